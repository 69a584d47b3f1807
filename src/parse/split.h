// The one parser: cuts source text into statements and statements into tokens.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/exit.h"

namespace tova {

using Statement = std::vector<std::string>;
using StatementList = std::vector<Statement>;

// Text that a quote, a parenthesis or a brace leaves open at its end: it ends
// the program with status 51, saying what is open and where.
struct UnbalancedText : ProgramExit {
    std::string description;  // one line, as describeOpenText gives it
};

// Statements end at line feeds and tokens at blanks, except inside quotes,
// braces or parentheses. Text left open at its end throws UnbalancedText.
// A non-zero `debug` traces every character on standard output.
StatementList splitStatements(const std::string& text, int debug = 0);

// The line (counted from 1) on which each statement of splitStatements(text)
// starts, one for each.
std::vector<std::size_t> statementStartLines(const std::string& text);

// What a text leaves open at its end, by the splitter's rules: at most one
// kind is open at a time (a quote opens only outside everything, a brace
// counts only outside parentheses, a parenthesis only outside braces), and a
// closer with nothing open is an ordinary character.
struct OpenText {
    char opener;          // '"', '\'', '(' or '{'
    int count;            // how many of that kind are open (1 for a quote)
    std::size_t offset;   // where the outermost of them stands in the text
    std::size_t line;     // its line and column, counted from 1
    std::size_t column;
};
// Nothing when every quote, parenthesis and brace the text opens is closed.
// Unlike splitStatements it never throws, so it tells whether a statement
// typed so far is complete.
std::optional<OpenText> findOpenText(const std::string& text);

// One line naming what is open and where, with the line it opened on, e.g.
// `the brace { opened at column 13 is not closed: compare (1) {`.
std::string describeOpenText(const std::string& text, const OpenText& open);

} // namespace tova
