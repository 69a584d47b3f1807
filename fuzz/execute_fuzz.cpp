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
#include "run_limit.h"
#include "code/builtin.h"
#include "parse/split.h"
#include "run/execute.h"
#include "run/interrupt.h"
#include "support/stack.h"

using namespace fuzzing;

namespace {

void prepareScratch() {
    char folder[] = "/tmp/tova_fuzz_XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
    if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
    // Dropped, never failed: output that cannot be written stops a run.
    static Discard discard;
    std::cout.rdbuf(&discard);
    stopLongRuns();
}

void registerSafeBuiltins() {
    tova::registerBuiltins();
    for (const char* name : {"cd", "rm", "mkdir", "writefile", "readfile", "listdir"})
        tova::builtinRegistry().erase(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool prepared = (prepareScratch(), true);
    (void)prepared;
    runLimited(std::string(reinterpret_cast<const char*>(data), size), registerSafeBuiltins);
    return 0;
}
