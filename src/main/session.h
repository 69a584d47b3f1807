// The REPL at a terminal: a failing line is reported and the prompt comes
// back, a statement whose quotes, parentheses or braces are still open
// continues on the next line, Ctrl-C stops a statement that runs (also in
// its $input), `exit`, `quit`, `help` and `watch` are understood, the history
// is kept in its file, and a removed current folder leaves a prompt that
// says so. Through a pipe or from a file none of this takes part and the REPL
// script runs exactly as it is written.
#pragma once

#include <string>

#include "code/code.h"

namespace tova {

// Whether standard input and standard output are both terminals.
bool atTerminal();

// The statement of the REPL script that reads and runs what is typed: the
// `exec` in the body of the script's last statement, its endless loop. Null
// when the script does not end that way.
const StatementCode* findPromptStatement(const BlockCode& replScript);

// Makes that statement run typed lines as a terminal session does, and
// installs the Ctrl-C handler that stops running statements. Returns false,
// changing nothing, when the script has no prompt statement.
bool startTerminalSession(const BlockCode& replScript);

// What `help` prints.
std::string sessionHelp();

// What the prompt shows while a statement continues on another line.
inline constexpr const char* continuationPrompt = "... ";

} // namespace tova
