// What the fuzz targets that run scripts share: a run stopped once it has
// gone on for a second, as Ctrl-C stops it at the terminal, and standard
// output dropped without ever failing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <streambuf>
#include <string>
#include <thread>

#include "run/execute.h"
#include "run/interrupt.h"
#include "support/exit.h"
#include "support/stack.h"
#include "value/scope.h"

namespace fuzzing {

using Clock = std::chrono::steady_clock;

constexpr auto longestRun = std::chrono::seconds(1);

// When the run under way started; zero between runs.
inline std::atomic<Clock::rep> runStarted{0};

inline void markRunStarted() { runStarted.store(Clock::now().time_since_epoch().count()); }
inline void markRunEnded() { runStarted.store(0); }

// Starts the watcher that asks a run to stop once it has gone on too long.
inline void stopLongRuns() {
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const Clock::rep started = runStarted.load();
            if (started != 0 && Clock::now().time_since_epoch().count() - started >
                                    std::chrono::duration_cast<Clock::duration>(longestRun).count())
                tova::interruptRequested.store(true);
        }
    }).detach();
}

// Runs the text as statements within the time limit, on a stack of its own
// as the interpreter runs, so that the recursion guard has room to stop a
// runaway script (of 128 MiB: a runaway recursion meets the guard within the
// time a run may take). Every way a run can end is a normal end here.
inline void runLimited(const std::string& text) {
    tova::Scope variables;
    markRunStarted();
    try {
        tova::runOnLargeStack([&] { tova::executeText(text, nullptr, &variables); }, std::size_t(128) << 20);
    } catch (const tova::ProgramExit&) {
    } catch (const tova::Interrupted&) {
    } catch (const std::exception&) {
    }
    markRunEnded();
    tova::interruptRequested.store(false);
}

// Output that goes nowhere and never fails.
class Discard : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

} // namespace fuzzing
