// The interpreter's record: everything one interpreter keeps beyond the
// Scopes its runs work on. The program makes one; a harness that runs texts
// one after the other makes a fresh one for each, and two interpreters in one
// process see nothing of each other's.
//
// The thread that runs an interpreter points at its record (a pointer per
// thread, set by CurrentInterpreter), so the hot paths reach it with a load;
// the layers below reach their parts of it (ValueState, CodeState) the same
// way. Work run on a large stack runs for the interpreter of the thread that
// started it.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code/code.h"
#include "code/code_state.h"
#include "support/ref.h"
#include "value/scope.h"
#include "value/value_state.h"

namespace tova {

struct Run;
class FunctionFrame;

// One link of the chain of calls: a function, and how many times in a row
// it was called (a recursion is one link).
struct ChainLink {
    std::string function;
    std::size_t times = 1;
    bool operator==(const ChainLink&) const = default;
};

// What is known of the failure under way.
struct FailurePlace {
    bool noted = false;
    std::string statement;                  // the innermost failing statement, its tokens joined
    std::vector<ChainLink> functions;       // the calls that led to it, outermost first
    std::vector<std::string> namesInReach;  // the variables that statement could see
    std::vector<std::string> functionsInReach;  // those of them holding a function
    std::string file;                       // the module or script file it stands in, if any
    std::size_t line = 0;                   // its line there; 0 when unknown
    // Of the innermost function under way: the arguments its call gave, and
    // the parameter names it binds them to (none: arg0, arg1, ...).
    std::size_t argumentsGiven = 0;
    std::vector<std::string> parameters;
};

// The calls under way, the failure and the notices kept for its report (run/trace).
struct TraceState {
    // The innermost mark of user function calls under way; the marks form a chain.
    const FunctionFrame* innermost = nullptr;
    FailurePlace failure;
    // The statement the failure last passed through; only compared, while the
    // code it belongs to is still held by the run that catches the failure.
    const StatementCode* passing = nullptr;
    // Whether notices are written at once rather than kept (the entry decides).
    bool noticesAtOnce = false;
    std::vector<std::string> notices;
};

// A library module built into the program.
struct BuiltInModule {
    std::string_view fileName;  // "math.TOVA"
    std::string_view text;
};

// How `also` reads modules (run/import).
struct ModuleReading {
    // Scripts run by name fall back to the library built into the program,
    // read modules quietly and fail on one found nowhere.
    bool forScripts = false;
    std::span<const BuiltInModule> builtInLibrary;
};

// The names calls bind their arguments to by position, made once (run/call).
struct ArgumentNameTables {
    // Of positions beyond the common ones; a deque keeps them where they are as it grows.
    std::deque<Scope::Name> rare;
    // For each number of arguments, their positional names.
    std::vector<Ref<const Scope::ArgumentNames>> positional;
};

// The REPL's prompt statement and what runs it instead of exec (run/control).
using PromptRunner = void (*)(Run& run, const StatementCode& statement);

struct Interpreter {
    Interpreter() = default;
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    ValueState values;
    CodeState code;
    // Set to stop the run under way (run/interrupt.h): from a signal handler
    // too, so it stays a lock-free atomic.
    std::atomic<bool> interruptRequested{false};
    TraceState trace;
    // The executor's frames, slots and Value stack (run/vm.cpp), made on first use.
    std::shared_ptr<void> machine;
    ArgumentNameTables argumentNames;
    ModuleReading modules;
    const StatementCode* promptStatement = nullptr;
    PromptRunner promptRunner = nullptr;
    // `input` met the end of standard input once (builtins/console.cpp).
    bool inputEnded = false;
};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// The interpreter the thread runs for; null on a thread that runs none.
inline thread_local Interpreter* currentInterpreter = nullptr;

inline Interpreter& interpreter() { return *currentInterpreter; }

// Makes `interpreter` the one the calling thread runs for, as long as it
// lives; the one before comes back after.
class CurrentInterpreter {
public:
    explicit CurrentInterpreter(Interpreter& interpreter);
    ~CurrentInterpreter();
    CurrentInterpreter(const CurrentInterpreter&) = delete;
    CurrentInterpreter& operator=(const CurrentInterpreter&) = delete;

private:
    Interpreter* previous_;
};

} // namespace tova
