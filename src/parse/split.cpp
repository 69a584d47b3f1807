#include "parse/split.h"

#include <iostream>

namespace tova {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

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
    if (depths.total() > 0) throw ProgramExit{unbalancedTextStatus};
    return result;
}

} // namespace tova
