// The one parser: cuts source text into statements and statements into tokens.
#pragma once

#include <string>
#include <vector>

namespace tova {

using Statement = std::vector<std::string>;
using StatementList = std::vector<Statement>;

// Ends the program with this status (flushing standard output first), for the
// rules that stop the process from deep inside a run: unbalanced text, and
// reading past the end of input. It unwinds the run like any failure does, so
// every Value is released on the way out.
struct ProgramExit {
    int status;
};

inline constexpr int unbalancedTextStatus = 51;

// Statements end at line feeds and tokens at blanks, except inside quotes,
// braces or parentheses. Text left open at its end throws ProgramExit{51}.
// A non-zero `debug` traces every character on standard output.
StatementList splitStatements(const std::string& text, int debug = 0);

} // namespace tova
