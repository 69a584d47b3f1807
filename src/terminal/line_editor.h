// Line editing at the terminal: when standard input and standard output are
// both terminals, `input` reads through GNU readline, with a history (kept in
// a file between sessions when the session asks for it)
// and completion of names. Without readline in the build, or on a pipe or a
// file, nothing here takes part and reading stays plain.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "value/scope.h"

namespace tova {

// Switches the editor on when it is built in and both standard streams are
// terminals. Runs before the first output, since the editor follows the screen
// line through std::cout from then on. Calling it again changes nothing.
void startLineEditing();
bool lineEditingActive();

// One line typed at the terminal, without its line feed. The text written since
// the last line break is the editor's prompt; it stays on the screen as it is.
// `scope` is where `input` was called: its names are offered for completion.
// Empty at end of input (Ctrl-D on an empty line); the cursor then stands at the
// start of a fresh line.
std::optional<std::string> readEditedLine(const Scope& scope);

// From now on the lines read are kept in the history file at `path` (see
// terminal/history.h) as well, after the entries it holds are taken into the
// history. Called once, after startLineEditing; nothing without the editor.
void keepHistoryIn(const std::string& path);

// While one lives, a statement is being typed over several lines: Ctrl-C
// drops all of it, so that reading throws Interrupted (run/interrupt.h)
// instead of starting the line afresh.
class ContinuedStatement {
public:
    ContinuedStatement();
    ~ContinuedStatement();
    ContinuedStatement(const ContinuedStatement&) = delete;
    ContinuedStatement& operator=(const ContinuedStatement&) = delete;
};

// While one lives, a typed statement runs, and a line read now is its input
// (`input` called by the statement): Ctrl-C stops the statement, so that
// reading throws Interrupted, and Ctrl-D on an empty line ends the reading as
// a failure of the statement (std::runtime_error) rather than ending tova.
class StatementRuns {
public:
    StatementRuns();
    ~StatementRuns();
    StatementRuns(const StatementRuns&) = delete;
    StatementRuns& operator=(const StatementRuns&) = delete;
};

// Whether nothing has been written to standard output since its last line
// break, as far as the editor follows the screen; true when it does not.
bool cursorAtLineStart();

// Brings `screenLine`, the text on the cursor's line before the cursor, up to
// date after `written` was output: a line feed or a carriage return starts over.
void followScreenLine(std::string& screenLine, std::string_view written);

} // namespace tova
