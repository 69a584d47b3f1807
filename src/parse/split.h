// The one parser: cuts source text into statements and statements into tokens.
#pragma once

#include <string>
#include <vector>

#include "support/exit.h"

namespace tova {

using Statement = std::vector<std::string>;
using StatementList = std::vector<Statement>;

// Statements end at line feeds and tokens at blanks, except inside quotes,
// braces or parentheses. Text left open at its end throws ProgramExit{51}.
// A non-zero `debug` traces every character on standard output.
StatementList splitStatements(const std::string& text, int debug = 0);

} // namespace tova
