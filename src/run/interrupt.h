// Stopping a run from outside: Ctrl-C at the terminal while a statement runs.
#pragma once

#include <atomic>

#include "run/interpreter.h"

namespace tova {

// What a run that was stopped throws; the REPL's prompt catches it.
struct Interrupted {};

// The request to stop the run under way (Interpreter::interruptRequested):
// set from a signal handler (on whichever thread the signal lands), or by a
// harness that limits how long a run may take. The run looks at it each time
// a block of statements starts, so every loop pass and every call sees it;
// nothing sets it unless the entry has installed such a handler, which it
// does only at a terminal.
inline std::atomic<bool>& interruptRequest() { return interpreter().interruptRequested; }

[[noreturn]] void stopInterruptedRun();

// Throws Interrupted when a stop has been requested, clearing the request.
inline void checkInterrupt() {
    if (interruptRequest().load(std::memory_order_relaxed)) [[unlikely]]
        stopInterruptedRun();
}

} // namespace tova
