#include "parse/split.h"

#include <iostream>

namespace tova {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The nesting rules, which the splitter and the balance check both follow.
struct Depths {
    int doubleQuote = 0;
    int singleQuote = 0;
    int brace = 0;
    int parenthesis = 0;

    int total() const { return doubleQuote + singleQuote + brace + parenthesis; }
    bool inQuote() const { return doubleQuote != 0 || singleQuote != 0; }

    // Quotes open only at depth 0; a brace counts only outside quotes and
    // parentheses, a parenthesis only outside quotes and braces.
    void track(char c, int depthBefore) {
        switch (c) {
        case '"':
            if (doubleQuote == 1) doubleQuote = 0;
            else if (depthBefore == 0) doubleQuote = 1;
            break;
        case '\'':
            if (singleQuote == 1) singleQuote = 0;
            else if (depthBefore == 0) singleQuote = 1;
            break;
        case '{':
            if (!inQuote() && parenthesis == 0) ++brace;
            break;
        case '}':
            if (depthBefore > 0 && !inQuote() && parenthesis == 0) --brace;
            break;
        case '(':
            if (!inQuote() && brace == 0) ++parenthesis;
            break;
        case ')':
            if (depthBefore > 0 && !inQuote() && brace == 0) --parenthesis;
            break;
        default: break;
        }
    }
};

void traceCharacter(std::size_t position, char c) {
    std::cout << static_cast<int>(position) << '/' << c << '\n' << std::flush;
    if (c == '\n') std::cout << "detected newline, reset\n" << std::flush;
}

[[noreturn]] void throwUnbalanced(const std::string& text) {
    const std::optional<OpenText> open = findOpenText(text);
    throw UnbalancedText{{unbalancedTextStatus}, open ? describeOpenText(text, *open) : std::string()};
}

// At most this many characters of the line are shown on each side of the opener.
constexpr std::size_t shownAroundOpener = 40;

} // namespace

StatementList splitStatements(const std::string& text, int debug) {
    if (debug == 1)
        std::cout << "debugging mode is activated, printing debug information while parsing.\n"
                  << std::flush;

    StatementList result;
    Statement statement;
    std::string token;
    Depths depths;
    bool lineStart = false;

    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const int depthBefore = depths.total();
        if (debug != 0) traceCharacter(i, c);

        if (c == '\n' && depthBefore == 0) {
            statement.push_back(std::move(token));
            result.push_back(std::move(statement));
            token.clear();
            statement.clear();
            lineStart = true;
            continue;
        }
        depths.track(c, depthBefore);
        if (isBlank(c) && lineStart) continue;

        token += c;
        if (depths.total() == 0 && isBlank(c)) {
            token.pop_back();
            statement.push_back(std::move(token));
            token.clear();
        }
        lineStart = false;
    }

    statement.push_back(std::move(token));
    result.push_back(std::move(statement));
    if (depths.total() > 0) throwUnbalanced(text);
    return result;
}

std::vector<std::size_t> statementStartLines(const std::string& text) {
    std::vector<std::size_t> starts{1};
    Depths depths;
    std::size_t line = 1;
    for (const char c : text) {
        const int depthBefore = depths.total();
        if (c == '\n') {
            ++line;
            if (depthBefore == 0) {
                starts.push_back(line);
                continue;
            }
        }
        depths.track(c, depthBefore);
    }
    return starts;
}

std::optional<OpenText> findOpenText(const std::string& text) {
    Depths depths;
    std::size_t outermost = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int depthBefore = depths.total();
        if (text[i] == '\n' && depthBefore == 0) continue;
        depths.track(text[i], depthBefore);
        if (depthBefore == 0 && depths.total() > 0) outermost = i;
    }
    if (depths.total() == 0) return std::nullopt;
    OpenText open{text[outermost], 1, outermost, 1, 1};
    if (depths.brace > 0) open.count = depths.brace;
    if (depths.parenthesis > 0) open.count = depths.parenthesis;
    const std::size_t lineStart = text.rfind('\n', outermost);
    open.column = outermost + 1 - (lineStart == std::string::npos ? 0 : lineStart + 1);
    for (std::size_t i = 0; i < outermost; ++i)
        if (text[i] == '\n') ++open.line;
    return open;
}

std::string describeOpenText(const std::string& text, const OpenText& open) {
    std::string what;
    switch (open.opener) {
    case '"':
    case '\'': what = std::string("the quote ") + open.opener; break;
    case '(': what = open.count == 1 ? "the parenthesis (" : std::to_string(open.count) + " parentheses"; break;
    default: what = open.count == 1 ? "the brace {" : std::to_string(open.count) + " braces"; break;
    }
    std::string where = open.line > 1 ? "line " + std::to_string(open.line) + ", column " : "column ";
    where += std::to_string(open.column);
    std::string line = open.count == 1 ? what + " opened at " + where + " is not closed"
                                       : what + " are left open, the first opened at " + where;

    // The line the opener stands on, cut short around it.
    const std::size_t start = open.offset + 1 - open.column;
    std::size_t end = text.find('\n', open.offset);
    if (end == std::string::npos) end = text.size();
    std::size_t from = start;
    std::size_t to = end;
    if (open.offset - from > shownAroundOpener) from = open.offset - shownAroundOpener;
    if (to - open.offset > shownAroundOpener) to = open.offset + shownAroundOpener;
    std::string excerpt = text.substr(from, to - from);
    for (char& c : excerpt)
        if (c == '\t' || c == '\r') c = ' ';
    if (from > start) excerpt = "..." + excerpt;
    if (to < end) excerpt += "...";
    return line + ": " + excerpt;
}

} // namespace tova
