// The file builtins: any text runs as TOVA statements inside a sandbox folder
// that is made afresh for every input, holding links (to a file, to a folder,
// dangling, to itself, and to a folder beside the sandbox) and names with
// dots. A builtin of this target, $meddle$(path action), plays a second
// writer that changes a file through a handle of its own, in the middle of a
// writefile's text if the input wishes. After every run no half-made file of
// writefile may be left anywhere.
//
// Nothing reaches outside the scratch folder: every path the file builtins
// use passes a check that refuses absolute paths and ".." (so neither a path
// nor `cd` climbs out), and every link made here points inside the scratch
// folder; the scripts themselves cannot make links. Standard input is empty,
// the output is dropped and each run is stopped after a second.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>

#include "builtins/registry.h"
#include "run_limit.h"
#include "code/builtin.h"
#include "run/arguments.h"
#include "run/execute.h"
#include "run/interrupt.h"
#include "support/stack.h"
#include "value/convert.h"

namespace fs = std::filesystem;

using namespace fuzzing;

namespace {

// The scratch folder, as an absolute path, for the harness alone.
fs::path scratch;

// Only relative paths that never go up: from a folder inside the scratch
// folder, through links that point inside it, they stay inside it.
void keepInside(const std::string& path) {
    if (!path.empty() && path.front() == '/') throw std::runtime_error("fuzz sandbox: an absolute path");
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('/', start);
        const std::size_t length = (end == std::string::npos ? path.size() : end) - start;
        if (length == 2 && path.compare(start, 2, "..") == 0) throw std::runtime_error("fuzz sandbox: ..");
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

// $meddle$(path action): a second writer acting on the file through its own
// handle. 0 writes a text of its own, 1 removes the file, 2 puts a folder in
// its place, 3 a named pipe, 4 renames it to "moved", 5 cuts it.
tova::Value meddle(const tova::BuiltinCall& call) {
    const std::string path = tova::argumentText(call, 0);
    keepInside(path);
    if (path.find('\0') != std::string::npos) return tova::Value{};
    const long action = tova::hasArgument(call, 1) ? std::labs(tova::toInteger(tova::evaluateArgument(call, 1))) % 6 : 0;
    switch (action) {
    case 0: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            if (::write(fd, "meddled\n", 8) < 0) {}
            ::close(fd);
        }
        break;
    }
    case 1: ::unlink(path.c_str()); break;
    case 2: ::unlink(path.c_str()); ::mkdir(path.c_str(), 0755); break;
    case 3: ::unlink(path.c_str()); ::mkfifo(path.c_str(), 0644); break;
    case 4: ::rename(path.c_str(), "moved"); break;
    case 5: if (::truncate(path.c_str(), 0) != 0) {} break;
    }
    return tova::Value{};
}

const tova::BuiltinEntry meddleTable[] = {{"meddle", meddle}};

void write(const char* path, const char* text) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    if (::write(fd, text, std::char_traits<char>::length(text)) < 0) std::abort();
    ::close(fd);
}

// The sandbox "s" and the folder "out" beside it, made afresh; the run starts in "s".
void freshSandbox() {
    if (::chdir(scratch.c_str()) != 0) std::abort();
    std::error_code ignored;
    fs::remove_all("s", ignored);
    fs::remove_all("out", ignored);
    fs::create_directories("out/keep");
    fs::create_directories("s/e/d.d");
    write("out/keep/f", "kept\n");
    write("s/f.txt", "old\n");
    write("s/e/.hidden", "h\n");
    write("s/e/d.d/x.TOVA", "y = 1\n");
    fs::create_symlink("f.txt", "s/lf");
    fs::create_directory_symlink("e", "s/ld");
    fs::create_symlink("missing", "s/dangling");
    fs::create_symlink("self", "s/self");
    fs::create_directory_symlink("../../out/keep", "s/e/l");
    fs::create_symlink("../out/keep/f", "s/lout");
    if (::chdir("s") != 0) std::abort();
}

// A file that writefile makes under a name of its own only for the moment of
// giving it the target's name must never stay behind.
void noHalfMadeFiles() {
    std::error_code error;
    for (fs::recursive_directory_iterator entry(scratch, error), end; !error && entry != end; entry.increment(error))
        if (entry->path().filename().string().starts_with(".tova-new-")) {
            std::fprintf(stderr, "a half-made file was left: %s\n", entry->path().c_str());
            std::abort();
        }
}

void prepare() {
    char folder[] = "/tmp/tova_files_fuzz_XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    scratch = folder;
    // The scratch folder goes with the process (remove_all follows no link).
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    });
    if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
    static Discard discard;
    std::cout.rdbuf(&discard);
    tova::checkFilePathsWith(keepInside);
    stopLongRuns();
}

void registerBuiltinsAndMeddle() {
    tova::registerBuiltins();
    tova::registerGroup(meddleTable);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool prepared = (prepare(), true);
    (void)prepared;
    freshSandbox();
    runLimited(std::string(reinterpret_cast<const char*>(data), size), registerBuiltinsAndMeddle);
    noHalfMadeFiles();
    return 0;
}
