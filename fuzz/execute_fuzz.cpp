// The executor: any text runs as TOVA statements, ending normally, with a
// failure the interpreter reports, or stopped after a second of running. It
// runs in a scratch folder of its own, with standard input empty, its output
// dropped, and without the builtins that could reach files outside the
// folder (cd, rm, mkdir, writefile, readfile, listdir).
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <streambuf>
#include <string>
#include <thread>

#include "builtins/registry.h"
#include "code/builtin.h"
#include "parse/split.h"
#include "run/execute.h"
#include "run/interrupt.h"
#include "support/stack.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto longestRun = std::chrono::seconds(1);

// When the input under way started running; zero between inputs.
std::atomic<Clock::rep> runStarted{0};

// Output that goes nowhere and never fails.
class Discard : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

void prepareScratch() {
    char folder[] = "/tmp/tova_fuzz_XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
    if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
    // Dropped, never failed: output that cannot be written stops a run.
    static Discard discard;
    std::cout.rdbuf(&discard);
    tova::registerBuiltins();
    for (const char* name : {"cd", "rm", "mkdir", "writefile", "readfile", "listdir"})
        tova::builtinRegistry().erase(name);
    // Stops a run that goes on too long, as Ctrl-C does at the terminal.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool prepared = (prepareScratch(), true);
    (void)prepared;
    const std::string text(reinterpret_cast<const char*>(data), size);
    tova::Scope variables;
    runStarted.store(Clock::now().time_since_epoch().count());
    try {
        // On a stack of its own, as the interpreter runs, so that the
        // recursion guard has room to stop a runaway script.
        // (Of 128 MiB: a runaway recursion meets the guard within the time a run may take.)
        tova::runOnLargeStack([&] { tova::executeText(text, nullptr, &variables); }, std::size_t(128) << 20);
    } catch (const tova::ProgramExit&) {
    } catch (const tova::Interrupted&) {
    } catch (const std::exception&) {
    }
    runStarted.store(0);
    tova::interruptRequested.store(false);
    return 0;
}
