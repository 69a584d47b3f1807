// What the prompt at a terminal says besides running lines: `help NAME`, the
// hint for a line that would do what nobody means (then not run), notes on
// extra arguments, and the value of a lone expression or call.
#pragma once

#include <string>

#include "main/line_check.h"
#include "run/run.h"

namespace tova {

// The line at the start of a session at a terminal that points to `help`.
std::string greetingHint();

// Answers `help NAME` (the typed line, without outer blanks); false for any
// other line.
bool answerHelp(const std::string& line);

// Looks at the complete typed text before it runs; says on standard error
// what it would do when it is a slip, and notes extra arguments. The check
// tells the caller whether and how to run it.
LineCheck lookBeforeRunning(Run& run, const std::string& text);

// Runs the text as the check says: its statements, or its value shown.
void runTypedText(Run& run, const std::string& text, const LineCheck& check);

} // namespace tova
