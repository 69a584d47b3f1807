// The fast paths against the plain rules: any text runs as TOVA statements
// twice in one process, once with every fast path off and once with them on,
// and both runs must give the same standard output, the same failure (its
// type and message) and the same variables at the end, each with the same
// rendering. A difference aborts: it is a fault in a fast path.
//
// Each run starts as the first run of a process would, for an interpreter
// made for it (no code kept, no failure noted), in a new empty scratch folder
// of the same name, with
// standard input empty, and without the builtins that could reach files
// outside the folder (cd, rm, mkdir, writefile, readfile, listdir). A run that
// goes on for more than a second is stopped, and one that meets the native
// stack's guard fails at a depth that depends on the frames of each way:
// their inputs are not compared.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "builtins/registry.h"
#include "run_limit.h"
#include "code/builtin.h"
#include "code/code.h"
#include "run/execute.h"
#include "run/interpreter.h"
#include "run/interrupt.h"
#include "run/trace.h"
#include "support/exit.h"
#include "support/failure.h"
#include "support/fast_paths.h"
#include "support/stack.h"
#include "value/convert.h"
#include "value/scope.h"

using namespace fuzzing;

namespace {

// The folder each run starts in, made new (and empty) for each run.
constexpr const char* scratchName = "run";

// Standard output as a run writes it: its length, a hash of all of it, and
// its start, kept for the report of a difference.
class OutputDigest : public std::streambuf {
public:
    bool operator==(const OutputDigest& other) const { return size_ == other.size_ && hash_ == other.hash_; }
    const std::string& start() const { return start_; }

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) take(static_cast<char>(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        for (std::streamsize i = 0; i < count; ++i) take(text[i]);
        return count;
    }

private:
    static constexpr std::size_t keptStart = 4096;
    void take(char c) {
        hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        ++size_;
        if (start_.size() < keptStart) start_ += c;
    }
    std::uint64_t hash_ = 14695981039346656037ull;
    std::size_t size_ = 0;
    std::string start_;
};

// What one run showed.
struct Outcome {
    OutputDigest output;
    std::string failure;  // the exception's type and message; empty when the run ended normally
    bool comparable = true;
    std::vector<std::pair<std::string, std::string>> variables;  // name, kind and rendering; in name order
};

// A rendering as long as the largest text a program may make is kept by its length and hash.
std::string shortened(const std::string& text) {
    if (text.size() <= 512) return text;
    return text.substr(0, 256) + "... (" + std::to_string(text.size()) + " bytes, hash " +
           std::to_string(std::hash<std::string>{}(text)) + ")";
}

// Its type and message, and the kind and subject the interpreter gave it.
std::string failureOf(const std::exception& failure) {
    std::string said = std::string(typeid(failure).name()) + ": " + failure.what();
    if (const tova::Failure* facts = tova::failureFacts(failure))
        said += " (kind " + std::to_string(static_cast<int>(facts->kind())) + ", subject " + facts->subject() + ")";
    return said;
}

// Standard input as a process that has read nothing finds it: empty.
void emptyStandardInput() {
    std::cin.clear();
    if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
}

// The interpreter's registry, without the builtins that reach files outside the folder.
void registerSafeBuiltins() {
    tova::registerBuiltins();
    for (const char* name : {"cd", "rm", "mkdir", "writefile", "readfile", "listdir"})
        tova::builtinRegistry().erase(name);
}

void runOnce(const std::string& text, bool fast, Outcome& outcome) {
    tova::fastPathsOn = fast;
    // An interpreter of its own, as the first run of a process has.
    tova::Interpreter interpreter;
    const tova::CurrentInterpreter current(interpreter);
    registerSafeBuiltins();
    emptyStandardInput();
    std::filesystem::create_directory(scratchName);
    if (chdir(scratchName) != 0) std::abort();
    std::streambuf* const console = std::cout.rdbuf(&outcome.output);
    tova::Scope variables;
    markRunStarted();
    // On a stack of its own, as the interpreter runs, so that the recursion
    // guard has room to stop a runaway script. (Of 128 MiB: a runaway
    // recursion meets the guard within the time a run may take.)
    const auto guarded = [&](auto&& work) {
        try {
            tova::runOnLargeStack(work, std::size_t(128) << 20);
        } catch (const tova::ProgramExit& exit) {
            outcome.failure = "exit with status " + std::to_string(exit.status);
        } catch (const tova::Interrupted&) {
            outcome.comparable = false;
        } catch (const std::bad_alloc&) {
            // Either way may take more memory for the same work.
            outcome.comparable = false;
        } catch (const std::exception& failure) {
            outcome.failure = failureOf(failure);
            const tova::Failure* facts = tova::failureFacts(failure);
            if (facts != nullptr && facts->kind() == tova::FailureKind::RecursionTooDeep) outcome.comparable = false;
        }
    };
    guarded([&] { tova::executeText(text, nullptr, &variables); });
    markRunEnded();
    std::cout.rdbuf(console);
    // The variables the run ends with, rendered in name order (a rendering
    // runs no code, but a deeply nested list needs the large stack too).
    std::string renderFailure;
    const auto render = [&] {
        variables.forEach([&](const std::string& name, const tova::ValueRef& value) {
            outcome.variables.emplace_back(name, std::string(tova::kindName(value->type)) + " " + shortened(tova::toText(*value)));
        });
    };
    try {
        tova::runOnLargeStack(render, std::size_t(128) << 20);
    } catch (const std::exception& failure) {
        outcome.variables.emplace_back("(rendering failed)", failureOf(failure));
    }
    std::sort(outcome.variables.begin(), outcome.variables.end());
    variables = tova::Scope();
    if (chdir("..") != 0) std::abort();
    std::filesystem::remove_all(scratchName);
    emptyStandardInput();
}

[[noreturn]] void reportDifference(const std::string& what, const std::string& plain, const std::string& fast) {
    std::cerr << "plain and fast runs differ in " << what << "\n--- plain:\n"
              << plain << "\n--- fast:\n"
              << fast << "\n";
    std::abort();
}

std::string listed(const std::vector<std::pair<std::string, std::string>>& variables) {
    std::string text;
    for (const auto& [name, rendering] : variables) text += name + " = " + rendering + "\n";
    return text;
}

void prepare() {
    char folder[] = "/tmp/tova_differential_XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
    stopLongRuns();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool prepared = (prepare(), true);
    (void)prepared;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Outcome plain;
    Outcome fast;
    runOnce(text, false, plain);
    runOnce(text, true, fast);
    if (!plain.comparable || !fast.comparable) return 0;
    if (!(plain.output == fast.output)) reportDifference("standard output", plain.output.start(), fast.output.start());
    if (plain.failure != fast.failure) reportDifference("the failure", plain.failure, fast.failure);
    if (plain.variables != fast.variables)
        reportDifference("the variables", listed(plain.variables), listed(fast.variables));
    return 0;
}
