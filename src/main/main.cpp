// Program entry: reads the command line, registers the builtins and runs the
// built-in REPL script, or a script named on the command line.
#include <unistd.h>

#include <exception>
#include <functional>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "builtins/registry.h"
#include "main/bootstrap.h"
#include "main/command_line.h"
#include "main/script.h"
#include "main/session.h"
#include "parse/split.h"
#include "run/execute.h"
#include "run/interpreter.h"
#include "run/report.h"
#include "run/trace.h"
#include "support/exit.h"
#include "support/failure.h"
#include "support/output.h"
#include "support/stack.h"
#include "terminal/line_editor.h"

namespace {

void runRepl(bool session) {
    tova::registerBuiltins();
    const tova::Ref<const tova::BlockCode> code =
        tova::compileBlock(tova::splitStatements(std::string(tova::bootstrapText())));
    if (session) tova::startTerminalSession(*code);
    tova::Scope topLevel;
    tova::executeBlock(*code, &topLevel, nullptr);
}

// How a failure that leaves the run ends the program.
enum class FailureEnd {
    // The REPL fed by a pipe or a file: as an uncaught exception, the
    // runtime adding its own report with the exception's type and message
    // (the standard exception the failure stands for).
    RuntimeReport,
    // A script run by name: tova's report alone, and status 1, as other
    // interpreters end a failed script.
    Status1,
};

// Runs `work` on the interpreter's stack and gives the program's status. A
// failure is reported on standard error and then ends the program as `end`
// says.
int runInterpreter(const std::function<void()>& work, FailureEnd end) {
    std::exception_ptr failure;
    int status = 0;
    try {
        tova::runOnLargeStack(work);
    } catch (const tova::UnbalancedText& unbalanced) {
        std::cout.flush();
        if (end == FailureEnd::Status1) {
            // Reported as any failure of a script, with its statement and line.
            for (const std::string& line : tova::describeFailure(std::current_exception(), tova::ReportStyle::Alone))
                std::cerr << line << '\n';
        } else if (!unbalanced.description.empty() && tova::noticesImmediate()) {
            // Only said where no one relies on the silence of earlier versions.
            for (const std::string& line : tova::describeUnbalancedText(unbalanced)) std::cerr << line << '\n';
        }
        std::cerr << std::flush;
        status = unbalanced.status;
    } catch (const tova::ProgramExit& exit) {
        status = exit.status;
    } catch (...) {
        failure = std::current_exception();
    }
    // Output that could not be written fails a run that would end well.
    if (!failure && status == 0) {
        try {
            tova::flushStandardOutput();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    std::cout.flush();

    if (failure) {
        const tova::ReportStyle style =
            end == FailureEnd::Status1 ? tova::ReportStyle::Alone : tova::ReportStyle::BeforeRuntimeReport;
        for (const std::string& line : tova::describeFailure(failure, style)) std::cerr << line << '\n';
        std::cerr << std::flush;
        if (end == FailureEnd::Status1) return tova::failedScriptStatus;
        tova::rethrowAsReported(failure);
    }
    return status;
}

// Prints a word about the program itself (--help, --version). Output that
// cannot be written is a failure here too, said on standard error, with the
// status of a failed script.
int printAbout(const std::string& text) {
    std::cout << text;
    try {
        tova::flushStandardOutput();
    } catch (const std::system_error& failure) {
        std::cerr << "tova: " << failure.what() << '\n' << std::flush;
        return tova::failedScriptStatus;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The one interpreter of the program; the work run on its stack runs for it too.
    tova::Interpreter interpreter;
    const tova::CurrentInterpreter current(interpreter);
    tova::reserveStandardDescriptors();
    std::ios::sync_with_stdio(false);
    std::cin.tie(&std::cout);

    const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    const tova::CommandLine command = tova::readCommandLine(words);
    switch (command.mode) {
    case tova::CommandLine::Mode::Help: return printAbout(tova::commandLineHelp());
    case tova::CommandLine::Mode::Version: return printAbout(tova::versionLine());
    case tova::CommandLine::Mode::Usage:
        std::cerr << "tova: " << command.problem << '\n' << tova::usageText() << std::flush;
        return 2;
    case tova::CommandLine::Mode::Script: {
        std::string error;
        const std::optional<std::string> text = tova::readScript(command.script, error);
        if (!text) {
            std::cerr << "tova: cannot read " << command.script << ": " << error << '\n' << std::flush;
            return 2;
        }
        tova::setNoticesImmediate(true);
        if (command.script != "-") tova::startLineEditing();
        return runInterpreter([&] {
            tova::registerBuiltins();
            tova::runScript(command.script, *text, command.arguments);
        }, FailureEnd::Status1);
    }
    case tova::CommandLine::Mode::Repl: break;
    }

    // At a terminal, lines are edited before they run; this must be in place
    // before the first output, since the editor follows the screen line.
    tova::startLineEditing();
    const bool session = tova::atTerminal();
    // Notices that earlier versions did not give stay off a standard error that
    // a program reads, when the REPL itself is fed by one.
    tova::setNoticesImmediate(session || isatty(STDERR_FILENO) == 1);
    return runInterpreter([session] { runRepl(session); }, FailureEnd::RuntimeReport);
}
