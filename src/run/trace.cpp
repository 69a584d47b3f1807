#include "run/trace.h"

#include <algorithm>

namespace tova {

namespace {

constexpr std::size_t longestShownStatement = 120;

struct FailurePlace {
    bool noted = false;
    std::string statement;
    std::vector<std::string> functions;
};
// Read by the entry after the interpreter thread has ended.
FailurePlace failurePlace;

std::string joinTokens(const Statement& statement) {
    std::string text;
    for (const std::string& token : statement) {
        if (token.empty()) continue;
        if (!text.empty()) text += ' ';
        text += token;
    }
    return text;
}

// One line of at most `longestShownStatement` characters.
std::string shorten(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (text.size() > longestShownStatement) text = text.substr(0, longestShownStatement - 3) + "...";
    return text;
}

} // namespace

std::vector<std::string> FunctionFrame::chain() {
    std::vector<std::string> names;
    for (const FunctionFrame* frame = innermost; frame != nullptr; frame = frame->caller_) names.push_back(frame->name_);
    std::reverse(names.begin(), names.end());
    return names;
}

void noteFailingStatement(std::string_view statement) {
    if (failurePlace.noted) return;
    failurePlace.noted = true;
    failurePlace.statement = joinTokens(splitStatements(std::string(statement)).front());
    failurePlace.functions = FunctionFrame::chain();
}

// The chain of calls, outermost first. Runs of one name (recursion) are
// folded into "name (N times)", and a long chain keeps only its two ends.
static std::string describeChain(const std::vector<std::string>& functions) {
    std::vector<std::string> links;
    for (std::size_t i = 0; i < functions.size();) {
        std::size_t run = 1;
        while (i + run < functions.size() && functions[i + run] == functions[i]) ++run;
        links.push_back(run == 1 ? functions[i] : functions[i] + " (" + std::to_string(run) + " times)");
        i += run;
    }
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

std::string describeFailure() {
    if (!failurePlace.noted) return {};
    std::string line = "tova: failed in statement: " + shorten(failurePlace.statement);
    if (!failurePlace.functions.empty())
        line += " (in function " + describeChain(failurePlace.functions) + ')';
    return line;
}

} // namespace tova
