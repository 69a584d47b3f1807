// Program entry: registers the builtins and runs the built-in REPL script.
#include <pthread.h>

#include <cstdio>
#include <exception>
#include <iostream>

#include "builtins/registry.h"
#include "exec/execute.h"
#include "exec/trace.h"
#include "main/bootstrap.h"
#include "parse/split.h"

namespace {

// Scripts may recurse deeply (user functions, nested calls in arguments), and
// every level of TOVA recursion is native recursion here. The interpreter
// therefore runs on a thread with a large stack; pages are only committed as
// they are touched.
constexpr std::size_t interpreterStackSize = std::size_t(256) << 20;

struct Outcome {
    int status = 0;
    std::exception_ptr failure;
};

void runBootstrap() {
    tova::registerBuiltins();
    const tova::StatementList statements = tova::splitStatements(std::string(tova::bootstrapText()));
    tova::Scope topLevel;
    tova::executeStatements(statements, &topLevel, nullptr);
}

void* interpreterThread(void* outcomeAddress) {
    auto& outcome = *static_cast<Outcome*>(outcomeAddress);
    try {
        runBootstrap();
    } catch (const tova::ProgramExit& exit) {
        outcome.status = exit.status;
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    return nullptr;
}

bool runOnLargeStack(Outcome& outcome) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, interpreterStackSize);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, interpreterThread, &outcome) == 0;
    pthread_attr_destroy(&attributes);
    if (started) pthread_join(thread, nullptr);
    return started;
}

} // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::cin.tie(&std::cout);

    Outcome outcome;
    if (!runOnLargeStack(outcome)) interpreterThread(&outcome);
    std::cout.flush();

    if (outcome.failure) {
        // Say where the failure arose, then let it end the program as an
        // uncaught exception: the runtime reports its type and message.
        const std::string place = tova::describeFailure();
        if (!place.empty()) std::cerr << place << '\n' << std::flush;
        std::rethrow_exception(outcome.failure);
    }
    return outcome.status;
}
