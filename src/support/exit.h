// Ending the program from deep inside a run, and the statuses it ends with.
#pragma once

namespace tova {

// Ends the program with this status (flushing standard output first), for the
// rules that stop the process from deep inside a run: unbalanced text, and
// reading past the end of input. It unwinds the run like any failure does, so
// every Value is released on the way out.
struct ProgramExit {
    int status;
};

inline constexpr int endOfInputStatus = 0;
inline constexpr int unbalancedTextStatus = 51;
// Any other failure of a script run by name.
inline constexpr int failedScriptStatus = 1;

} // namespace tova
