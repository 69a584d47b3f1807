// What the fuzz targets that run scripts share: each run for an interpreter
// of its own, made afresh, stopped once it has gone on for a second (as
// Ctrl-C stops it at the terminal), and standard output dropped without ever
// failing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

#include "run/execute.h"
#include "run/interpreter.h"
#include "run/interrupt.h"
#include "support/exit.h"
#include "support/stack.h"
#include "value/scope.h"

namespace fuzzing {

using Clock = std::chrono::steady_clock;

constexpr auto longestRun = std::chrono::seconds(1);

// The run under way, as the watcher sees it: when it started and its stop
// request. Nothing between runs; the interpreter the request belongs to
// outlives the mark.
struct RunUnderWay {
    std::mutex mutex;
    Clock::time_point started;
    std::atomic<bool>* stopRequest = nullptr;
};
inline RunUnderWay runUnderWay;

// Marks the run of the interpreter the thread runs for as started.
inline void markRunStarted() {
    const std::lock_guard<std::mutex> lock(runUnderWay.mutex);
    runUnderWay.started = Clock::now();
    runUnderWay.stopRequest = &tova::interruptRequest();
}

inline void markRunEnded() {
    const std::lock_guard<std::mutex> lock(runUnderWay.mutex);
    runUnderWay.stopRequest = nullptr;
}

// Starts the watcher that asks a run to stop once it has gone on too long.
inline void stopLongRuns() {
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const std::lock_guard<std::mutex> lock(runUnderWay.mutex);
            if (runUnderWay.stopRequest != nullptr && Clock::now() - runUnderWay.started > longestRun)
                runUnderWay.stopRequest->store(true);
        }
    }).detach();
}

// Runs the text as statements within the time limit, for an interpreter made
// for it whose registry `registerBuiltins` fills, on a stack of its own as the
// interpreter runs, so that the recursion guard has room to stop a runaway
// script (of 128 MiB: a runaway recursion meets the guard within the time a
// run may take). Every way a run can end is a normal end here.
inline void runLimited(const std::string& text, const std::function<void()>& registerBuiltins) {
    tova::Interpreter interpreter;
    const tova::CurrentInterpreter current(interpreter);
    registerBuiltins();
    tova::Scope variables;
    markRunStarted();
    try {
        tova::runOnLargeStack([&] { tova::executeText(text, nullptr, &variables); }, std::size_t(128) << 20);
    } catch (const tova::ProgramExit&) {
    } catch (const tova::Interrupted&) {
    } catch (const std::exception&) {
    }
    markRunEnded();
}

// Output that goes nowhere and never fails.
class Discard : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

} // namespace fuzzing
