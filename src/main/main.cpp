// Program entry: registers the builtins and runs the built-in REPL script.
#include <exception>
#include <iostream>

#include "terminal/line_editor.h"
#include "builtins/registry.h"
#include "support/stack.h"
#include "run/execute.h"
#include "run/report.h"
#include "main/bootstrap.h"
#include "parse/split.h"

namespace {

void runBootstrap() {
    tova::registerBuiltins();
    const tova::StatementList statements = tova::splitStatements(std::string(tova::bootstrapText()));
    tova::Scope topLevel;
    tova::executeStatements(statements, &topLevel, nullptr);
}

} // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::cin.tie(&std::cout);
    // At a terminal, lines are edited before they run; this must be in place
    // before the first output, since the editor follows the screen line.
    tova::startLineEditing();

    std::exception_ptr failure;
    int status = 0;
    try {
        tova::runOnLargeStack(runBootstrap);
    } catch (const tova::ProgramExit& exit) {
        status = exit.status;
    } catch (...) {
        failure = std::current_exception();
    }
    std::cout.flush();

    if (failure) {
        // Say where the failure arose, then let it end the program as an
        // uncaught exception: the runtime reports its type and message.
        for (const std::string& line : tova::describeFailure(failure, tova::ReportStyle::BeforeRuntimeReport))
            std::cerr << line << '\n';
        std::cerr << std::flush;
        std::rethrow_exception(failure);
    }
    return status;
}
