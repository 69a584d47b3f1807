#include "run/report.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string_view>

#include "code/builtin.h"
#include "parse/split.h"
#include "run/interrupt.h"
#include "run/trace.h"
#include "support/failure.h"
#include "value/scope.h"

namespace tova {

namespace {

// The edits that turn one text into the other, swaps of neighbours counting one.
std::size_t editDistance(const std::string& a, const std::string& b) {
    const std::size_t n = b.size();
    std::vector<std::size_t> before(n + 1), previous(n + 1), current(n + 1);
    for (std::size_t j = 0; j <= n; ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= n; ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        before.swap(previous);
        previous.swap(current);
    }
    return previous[n];
}

std::string quoted(const std::string& text) { return '"' + shortenAround(text, {}, 60) + '"'; }

std::string describeChain(const std::vector<ChainLink>& functions) {
    // Runs of one name (recursion) read "name (N times)", and a long chain
    // keeps only its two ends.
    std::vector<std::string> links;
    for (const ChainLink& link : functions)
        links.push_back(link.times == 1 ? link.function : link.function + " (" + std::to_string(link.times) + " times)");
    constexpr std::size_t shownAtEachEnd = 5;
    if (links.size() > 2 * shownAtEachEnd + 1) {
        links.erase(links.begin() + shownAtEachEnd, links.end() - shownAtEachEnd);
        links.insert(links.begin() + shownAtEachEnd, "...");
    }
    std::string chain;
    for (const std::string& link : links) {
        if (!chain.empty()) chain += " -> ";
        chain += link;
    }
    return chain;
}

// What went wrong, and the part of the statement it concerns.
struct Explanation {
    std::vector<std::string> lines;
    std::string focus;
    bool interrupted = false;
    // The one line says all there is, after the statement and its place.
    bool oneLine = false;
};

// "arg0", "arg1", ...
bool isArgumentName(const std::string& text) {
    return text.size() > 3 && text.starts_with("arg") &&
           text.find_first_not_of("0123456789", 3) == std::string::npos;
}

std::string argumentCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " argument" : " arguments");
}

// A function reading an argument its call did not give: what it was given
// and what it needs; empty when the name is no argument it lacks.
std::string missingArgument(const std::string& name, const FailurePlace& place) {
    if (place.functions.empty()) return {};
    const std::string& function = place.functions.back().function;
    const std::string given = function + " was given " + argumentCount(place.argumentsGiven) + " but reads " + name;
    if (!place.parameters.empty()) {
        const auto found = std::find(place.parameters.begin(), place.parameters.end(), name);
        if (found == place.parameters.end()) return {};
        if (static_cast<std::size_t>(found - place.parameters.begin()) < place.argumentsGiven) return {};
        std::string names;
        for (const std::string& parameter : place.parameters) names += (names.empty() ? "" : " ") + parameter;
        return given + ": it needs " + argumentCount(place.parameters.size()) + " (" + names + ')';
    }
    if (!isArgumentName(name) || name.size() > 12) return {};
    const std::size_t needed = std::stoul(name.substr(3)) + 1;
    if (place.argumentsGiven >= needed) return {};
    return given + ": it needs at least " + argumentCount(needed);
}

// A text read as a number that is none: a Value's text, or a token of code
// (or list text) that, were it a name, names no variable.
Explanation explainNotANumber(const std::string& text, bool token) {
    Explanation explanation;
    explanation.focus = text;
    std::string line = quoted(text) + " is not a number";
    const FailurePlace& place = failurePlace();
    if (token && Scope::startsLikeName(text)) {
        // A bare word in code is read as a number only when no variable has that name.
        line += " (and no variable of that name exists";
        const std::string missing = missingArgument(text, place);
        if (!missing.empty()) {
            line += ')';
            explanation.lines.push_back(line);
            explanation.lines.push_back(missing);
            return explanation;
        }
        const std::size_t open = text.find('(');
        if (open != std::string::npos && text.back() == ')' && text.find_first_of(" \t", 0) > open) {
            // name(arguments), as other languages call
            line += "; a call is written $" + text.substr(0, open) + '$' + text.substr(open);
        } else if (place.statement == "also " + text) {
            line += "; a module is named in quotes: also \"" + text + '"';
        } else if (findBuiltin(text) != nullptr) {
            line += "; to call the builtin, write $" + text;
        } else if (const std::string near = nearestName(text, place.namesInReach); !near.empty()) {
            line += "; did you mean \"" + near + "\"?";
        }
        line += ')';
        explanation.lines.push_back(line);
        return explanation;
    }
    explanation.lines.push_back(line);
    if (text.empty() && place.statement.find("$()") != std::string::npos)
        explanation.lines.push_back("empty parentheses give a call one empty argument, read as a number; "
                                    "a call without arguments is written $name");
    else if (!token && isArgumentName(text))
        explanation.lines.push_back("inside a builtin's arguments, " + text +
                                    " is that call's own argument text; take the value into a variable first: value = " +
                                    text);
    else if (!token && place.statement.find(" + ") != std::string::npos)
        explanation.lines.push_back("to join a number to a text, turn the number into text first: $str$(number)");
    return explanation;
}

// A call of a name that is neither a builtin nor a variable.
Explanation explainNoSuchFunction(const std::string& name) {
    std::vector<std::string> candidates = failurePlace().functionsInReach;
    for (const auto& entry : builtinRegistry()) candidates.push_back(entry.first);
    std::string line = "there is no builtin or variable named \"" + name + '"';
    if (const std::string near = nearestName(name, candidates); !near.empty()) line += "; did you mean \"" + near + "\"?";
    return {{line}, '$' + name};
}

// How a person says the file operation of each kind.
std::string_view fileOperationWords(FailureKind kind) {
    switch (kind) {
    case FailureKind::CannotChangeFolder: return "cannot change the current folder to";
    case FailureKind::CannotListFolder: return "cannot list the folder";
    case FailureKind::CannotMakeFolder: return "cannot make the folder";
    case FailureKind::CannotRemove: return "cannot remove";
    case FailureKind::CannotLookAt: return "cannot look at";
    default: return "cannot use";
    }
}

Explanation explainFileOperation(std::string_view words, const std::filesystem::filesystem_error& error) {
    const std::string path = error.path1().string();
    return {{std::string(words) + " \"" + path + "\": " + error.code().message()}, path};
}

// What a failure the interpreter made says, from its kind and subject.
Explanation explainFailure(const Failure& failure, const std::exception& error) {
    const std::string& subject = failure.subject();
    switch (failure.kind()) {
    case FailureKind::TextNotANumber: return explainNotANumber(subject, false);
    case FailureKind::TokenNotANumber: return explainNotANumber(subject, true);
    case FailureKind::IntegerOutOfRange:
        return {{quoted(subject) + " is beyond the range of an integer (-2147483648 to 2147483647)"}, subject};
    case FailureKind::FloatOutOfRange: return {{quoted(subject) + " is beyond the range of a float"}, subject};
    case FailureKind::NoSuchFunction: return explainNoSuchFunction(subject);
    case FailureKind::NoSuchModule: {
        Explanation explanation{{failure.message()}, {}};
        explanation.oneLine = true;
        return explanation;
    }
    case FailureKind::CannotMakeFolder:
    case FailureKind::CannotRemove:
    case FailureKind::CannotListFolder:
    case FailureKind::CannotChangeFolder:
    case FailureKind::CannotLookAt:
    case FailureKind::CannotWriteFile:
    case FailureKind::CannotFindCurrentFolder:
        if (const auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
            return explainFileOperation(fileOperationWords(failure.kind()), *file);
        return {};
    default: return {};
    }
}

std::vector<std::string> whatDoesNotBalance(const UnbalancedText& unbalanced) {
    std::vector<std::string> lines{"the text does not balance: " + unbalanced.description};
    if (!unbalanced.cause.empty()) lines.push_back(unbalanced.cause);
    return lines;
}

Explanation explain(const std::exception_ptr& failure, ReportStyle style) {
    const bool alone = style == ReportStyle::Alone;
    try {
        std::rethrow_exception(failure);
    } catch (const Interrupted&) {
        Explanation explanation;
        explanation.interrupted = true;
        return explanation;
    } catch (const UnbalancedText& unbalanced) {
        return {whatDoesNotBalance(unbalanced), {}};
    } catch (const std::bad_alloc&) {
        return {{"out of memory"}, {}};
    } catch (const std::exception& error) {
        Explanation explanation;
        if (const Failure* facts = failureFacts(error)) explanation = explainFailure(*facts, error);
        else if (const auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
            explanation = explainFileOperation("cannot use", *file);  // the library's own, of no known operation
        // The runtime's report repeats the message, which the interpreter wrote in the script's terms.
        if (explanation.lines.empty() && alone) explanation.lines.push_back(error.what());
        return explanation;
    } catch (...) {
        if (alone) return {{"the statement failed"}, {}};
    }
    return {};
}

} // namespace

std::vector<std::string> describeUnbalancedText(const UnbalancedText& unbalanced) {
    std::vector<std::string> lines = whatDoesNotBalance(unbalanced);
    for (std::string& line : lines) line.insert(0, "tova: ");
    return lines;
}

std::string nearestName(const std::string& name, const std::vector<std::string>& candidates) {
    // A slip is one edit in a short name, more in longer ones; names of one
    // or two characters have too many neighbours to guess among.
    if (name.size() < 3) return {};
    const std::size_t allowed = std::max<std::size_t>(1, name.size() / 3);
    std::string nearest;
    std::size_t best = allowed + 1;
    for (const std::string& candidate : candidates) {
        if (candidate == name) continue;
        const std::size_t length = candidate.size();
        if ((length > name.size() ? length - name.size() : name.size() - length) > allowed) continue;
        const std::size_t distance = editDistance(name, candidate);
        if (distance < best || (distance == best && candidate < nearest)) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

std::string shortenAround(std::string text, const std::string& focus, std::size_t width) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (text.size() <= width) return text;
    const std::string_view cut = "...";
    std::size_t at = focus.empty() ? std::string::npos : text.find(focus);
    // The start will do when it shows the focus with a little of what follows it.
    const std::size_t following = width / 12;
    if (at == std::string::npos || at + focus.size() + following <= width - cut.size())
        return text.substr(0, width - cut.size()) + "...";
    // Room on both sides of the focus, as far as the text reaches.
    const std::size_t room = width - 2 * cut.size();
    std::size_t from = focus.size() >= room ? at : at - std::min(at, (room - focus.size()) / 2);
    if (from + room >= text.size()) return "..." + text.substr(text.size() - (width - cut.size()));
    return "..." + text.substr(from, room) + "...";
}

std::vector<std::string> describeFailure(const std::exception_ptr& failure, ReportStyle style) {
    const Explanation explanation = explain(failure, style);
    const FailurePlace& place = failurePlace();
    std::vector<std::string> lines;
    if (place.noted) {
        std::string line = shortenAround(place.statement, explanation.focus);
        if (!place.functions.empty()) line += " (in function " + describeChain(place.functions) + ')';
        if (!place.file.empty()) line += " at " + place.file + (place.line != 0 ? ':' + std::to_string(place.line) : "");
        if (explanation.oneLine && explanation.lines.size() == 1) {
            lines.push_back("tova: " + line + ": " + explanation.lines.front());
            for (const std::string& notice : keptNotices()) lines.push_back("tova: " + notice);
            return lines;
        }
        lines.push_back((explanation.interrupted ? "tova: interrupted in statement: " : "tova: failed in statement: ") +
                        line);
    } else if (explanation.interrupted) {
        lines.push_back("tova: interrupted");
    }
    for (const std::string& line : explanation.lines) lines.push_back("tova: " + line);
    for (const std::string& notice : keptNotices()) lines.push_back("tova: " + notice);
    return lines;
}

} // namespace tova
