// Stopping a run from outside: Ctrl-C at the terminal while a statement runs.
#pragma once

#include <atomic>

namespace tova {

// What a run that was stopped throws; the REPL's prompt catches it.
struct Interrupted {};

// Set from a signal handler (on whichever thread the signal lands) to stop
// the run under way. The run looks at it each time a block of statements
// starts, so every loop pass and every call sees it; nothing sets it unless
// the entry has installed such a handler, which it does only at a terminal.
inline std::atomic<bool> interruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

[[noreturn]] void stopInterruptedRun();

// Throws Interrupted when a stop has been requested, clearing the request.
inline void checkInterrupt() {
    if (interruptRequested.load(std::memory_order_relaxed)) [[unlikely]]
        stopInterruptedRun();
}

} // namespace tova
