#include "run/trace.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string_view>

#include "run/run.h"
#include "value/convert.h"

namespace tova {

namespace {

// Read by the entry after the interpreter's thread has ended, or by the prompt.
TraceState& trace() { return interpreter().trace; }

std::string joinTokens(const Statement& statement) {
    std::string text;
    for (const std::string& token : statement) {
        if (token.empty()) continue;
        if (!text.empty()) text += ' ';
        text += token;
    }
    return text;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text with every run of blanks and line breaks made one blank, and for
// each character left the line it stood on.
struct FlatText {
    std::string text;
    std::vector<std::size_t> lines;
};
FlatText flatten(const std::string& text) {
    FlatText flat;
    flat.text.reserve(text.size());
    flat.lines.reserve(text.size());
    std::size_t line = 1;
    for (const char c : text) {
        if (isSpace(c)) {
            if (!flat.text.empty() && flat.text.back() != ' ') {
                flat.text += ' ';
                flat.lines.push_back(line);
            }
        } else {
            flat.text += c;
            flat.lines.push_back(line);
        }
        if (c == '\n') ++line;
    }
    return flat;
}

// Calls `found(at)` for every place where `needle` (not empty) stands in
// `text`, in order, until it returns true. Linear in both texts, however
// alike they are: the statement sought may be as long as the file, and
// repeat its own beginning (text nested thousands of levels deep).
template <typename Found>
void findEach(std::string_view text, std::string_view needle, Found&& found) {
    // For each length of a prefix of the needle, the longest proper prefix
    // that is also its suffix (Knuth, Morris and Pratt).
    std::vector<std::uint32_t> border(needle.size() + 1, 0);
    for (std::size_t i = 1, k = 0; i < needle.size(); ++i) {
        while (k > 0 && needle[i] != needle[k]) k = border[k];
        if (needle[i] == needle[k]) ++k;
        border[i + 1] = static_cast<std::uint32_t>(k);
    }
    for (std::size_t i = 0, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != needle[k]) k = border[k];
        if (text[i] == needle[k]) ++k;
        if (k == needle.size()) {
            if (found(i + 1 - k)) return;
            k = border[k];
        }
    }
}

// The line of the first place in `file` where `statement` stands as a whole
// statement (or at least starts a word), from line `from` to line `to`; 0 if none.
std::size_t lineOf(const FlatText& file, const std::string& statement, std::size_t from, std::size_t to) {
    const std::string needle = flatten(statement).text;
    if (needle.empty() || needle.size() > file.text.size()) return 0;
    std::size_t line = 0;
    findEach(file.text, needle, [&](std::size_t at) {
        if (at > 0 && file.text[at - 1] != ' ') return false;
        if (file.lines[at] < from || file.lines[at] > to) return false;
        line = file.lines[at];
        return true;
    });
    return line;
}

} // namespace

std::vector<ChainLink> FunctionFrame::chain() {
    std::vector<ChainLink> links;
    const CallCode* last = nullptr;  // a recursion makes one call again and again
    const auto add = [&links, &last](const CallCode& call) {
        if (&call == last || (!links.empty() && links.back().function == call.name)) ++links.back().times;
        else links.push_back({call.name, 1});
        last = &call;
    };
    for (const FunctionFrame* frame = trace().innermost; frame != nullptr; frame = frame->caller_) {
        if (frame->call_ != nullptr) {
            add(*frame->call_);
            continue;
        }
        const auto& run = static_cast<const CallRun&>(*frame);
        for (std::size_t i = 0, count = run.calls(); i < count; ++i) add(run.call(i));
    }
    std::reverse(links.begin(), links.end());
    return links;
}

const CallCode* FunctionFrame::innermostCall() {
    for (const FunctionFrame* frame = trace().innermost; frame != nullptr; frame = frame->caller_) {
        if (frame->call_ != nullptr) return frame->call_;
        const auto& run = static_cast<const CallRun&>(*frame);
        if (run.calls() > 0) return &run.call(0);
    }
    return nullptr;
}

const FailurePlace& failurePlace() { return trace().failure; }

void noteFailingStatement(const StatementCode& statement, Run& run) {
    trace().passing = &statement;
    FailurePlace& place = trace().failure;
    if (place.noted) return;
    place.noted = true;
    place.statement = joinTokens(splitStatements(std::string(statement.text)).front());
    place.functions = FunctionFrame::chain();
    if (const CallCode* call = FunctionFrame::innermostCall()) {
        place.argumentsGiven = call->arguments.size();
        // The function is found under its name where its body runs, as the
        // body sees its caller's variables.
        try {
            if (const ValueRef* function = run.view().find(call->name); function != nullptr && *function)
                for (const std::string& name : (*function)->argNames) place.parameters.push_back(name);
        } catch (...) {
            // The names only help the report.
        }
    }
    try {
        run.view().forEach([&](const std::string& name, const ValueRef& value) {
            place.namesInReach.push_back(name);
            if (value && value->type == Kind::Func) place.functionsInReach.push_back(name);
        });
    } catch (...) {
        // The names only help the report; without them it names no neighbours.
    }
}

void noteFailureInFile(const std::string& path, const std::string& text, const BlockCode& code) {
    const StatementCode* passing = trace().passing;
    trace().passing = nullptr;
    FailurePlace& place = trace().failure;
    if (!place.noted || !place.file.empty()) return;
    place.file = path;

    // The line the file's own failing statement starts on, and where it ends.
    std::size_t first = 0;
    std::size_t last = 0;
    const auto& statements = code.statements;
    if (passing != nullptr && passing >= statements.data() && passing < statements.data() + statements.size()) {
        // The code keeps the statements that hold any token; the others are blank lines.
        std::size_t wanted = static_cast<std::size_t>(passing - statements.data());
        const StatementList all = splitStatements(text);
        const std::vector<std::size_t> starts = statementStartLines(text);
        for (std::size_t i = 0; i < all.size(); ++i) {
            const bool kept = std::any_of(all[i].begin(), all[i].end(), [](const std::string& t) { return !t.empty(); });
            if (!kept) continue;
            if (wanted-- > 0) continue;
            first = starts[i];
            last = i + 1 < starts.size() ? starts[i + 1] - 1 : first + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
            break;
        }
    }
    // The innermost statement may stand inside that one (a block) or elsewhere
    // in the file (the body of a function the file defines).
    const FlatText flat = flatten(text);
    std::size_t line = first != 0 ? lineOf(flat, place.statement, first, last) : 0;
    if (line == 0) line = lineOf(flat, place.statement, 1, static_cast<std::size_t>(-1));
    place.line = line != 0 ? line : first;
}

void forgetFailure() {
    trace().failure = {};
    trace().passing = nullptr;
    trace().notices.clear();
}

void setNoticesImmediate(bool immediate) { trace().noticesAtOnce = immediate; }

bool noticesImmediate() { return trace().noticesAtOnce; }

void giveNotice(const std::string& text) {
    if (!trace().noticesAtOnce) {
        trace().notices.push_back(text);
        return;
    }
    std::cout.flush();
    std::cerr << "tova: " << text << '\n' << std::flush;
}

const std::vector<std::string>& keptNotices() { return trace().notices; }

} // namespace tova
