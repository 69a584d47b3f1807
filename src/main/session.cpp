#include "main/session.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "code/builtin.h"
#include "main/speak_up.h"
#include "main/bootstrap.h"
#include "main/lost_folder.h"
#include "main/watch.h"
#include "parse/split.h"
#include "run/execute.h"
#include "run/interrupt.h"
#include "run/report.h"
#include "run/run.h"
#include "run/trace.h"
#include "support/stack.h"
#include "terminal/completion.h"
#include "terminal/history.h"
#include "terminal/line_editor.h"
#include "value/convert.h"

namespace tova {

namespace {

// Ctrl-C stops a statement only while a typed line runs; at any other moment
// (the prompt being written, say) it keeps its usual meaning and ends tova.
// While a line is edited, the line editor handles Ctrl-C itself.
std::atomic<bool> typedLineRuns{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");
// The stop request of the session's interpreter, for the handler, which may
// run on any thread: set before the handler is installed.
std::atomic<std::atomic<bool>*> sessionInterruptRequest{nullptr};
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free, "read in a signal handler");

void onInterrupt(int signal) {
    std::atomic<bool>* const request = sessionInterruptRequest.load(std::memory_order_relaxed);
    if (typedLineRuns.load(std::memory_order_relaxed) && request != nullptr) {
        request->store(true, std::memory_order_relaxed);
        return;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installInterruptHandler() {
    sessionInterruptRequest.store(&interruptRequest(), std::memory_order_relaxed);
    struct sigaction action{};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

// Marks a typed line as running for as long as it lives; a stop requested
// too late to take effect is dropped with it.
struct TypedLineRunning {
    TypedLineRunning() {
        interruptRequest().store(false, std::memory_order_relaxed);
        typedLineRuns.store(true, std::memory_order_relaxed);
    }
    ~TypedLineRunning() {
        typedLineRuns.store(false, std::memory_order_relaxed);
        interruptRequest().store(false, std::memory_order_relaxed);
    }
    TypedLineRunning(const TypedLineRunning&) = delete;
    TypedLineRunning& operator=(const TypedLineRunning&) = delete;
    // A line the statement reads with $input is its own: Ctrl-C and Ctrl-D there end the statement.
    const StatementRuns reads;
};

std::string withoutOuterBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// One more line of the statement under way, read by the prompt statement's
// own operand ($input), under the continuation prompt.
std::string readLine(Run& run, const StatementCode& statement) {
    return toText(evaluateInRun(run, statement, 0));
}

void report(const std::exception_ptr& failure) {
    bool interrupted = false;
    try {
        std::rethrow_exception(failure);
    } catch (const Interrupted&) {
        interrupted = true;
    } catch (...) {
    }
    // The report starts a line of its own; after Ctrl-C the terminal has
    // shown ^C where the cursor stood.
    if (interrupted || !cursorAtLineStart()) std::cout << '\n';
    std::cout.flush();
    for (const std::string& line : describeFailure(failure, ReportStyle::Alone)) std::cerr << line << '\n';
    std::cerr << std::flush;
}

// What the watch saw the line do, on standard error below what the line wrote.
void showWatch(const WatchedLine& watched, const Scope& after) {
    const std::vector<std::string> lines = watchLines(watched.before, after, watched.inside);
    if (lines.empty()) return;
    if (!cursorAtLineStart()) std::cout << '\n';
    std::cout.flush();
    for (const std::string& line : lines) std::cerr << line << '\n';
    std::cerr << std::flush;
}

// Runs what is typed at the prompt: a statement, or several lines of one,
// reported and forgotten when it fails. Its variables are written back only
// when it succeeds, as for any text run by exec.
void runTypedStatement(Run& run, const StatementCode& statement) {
    std::string text = readLine(run, statement);
    const std::string word = withoutOuterBlanks(text);
    if (word == "exit" || word == "quit") throw ProgramExit{endOfInputStatus};
    if (word == "help") {
        std::cout << sessionHelp() << std::flush;
        return;
    }
    if (answerHelp(word)) return;
    if (word == "watch") {
        std::cout.flush();
        std::cerr << toggleWatch() << '\n' << std::flush;
        return;
    }
    try {
        const ContinuedStatement continued;
        while (findOpenText(text)) {
            std::cout << continuationPrompt;
            text += '\n';
            text += readLine(run, statement);
        }
    } catch (const Interrupted&) {
        return;  // Ctrl-C dropped the statement
    }
    const LineCheck check = lookBeforeRunning(run, text);
    if (check.verdict == LineCheck::Verdict::Hint) return;

    std::optional<WatchedLine> watched;
    if (watchOn()) watched = WatchedLine{watchSnapshot(run.view()), namesMadeInside(text, run.view())};
    std::exception_ptr failure;
    {
        const TypedLineRunning running;
        try {
            runTypedText(run, text, check);
        } catch (const UnbalancedText&) {
            failure = std::current_exception();
        } catch (const ProgramExit&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        report(failure);
        forgetFailure();
    }
    // A deep recursion leaves its stack pages and freed memory with the
    // process; the session gives them back before it waits for the next line.
    releaseIdleMemory();
    if (watched) showWatch(*watched, run.view());
}

// Runs a typed statement. When it leaves the current folder gone (removed
// while tova stood in it), the REPL script could not show its prompt, which
// names the folder: the session says so once and goes on with a prompt of
// its own, the last folder known marked as gone, until a statement changes
// to a folder that exists.
void runTypedLines(Run& run, const StatementCode& statement) {
    static std::string knownFolder;
    std::string problem;
    if (std::optional<std::string> folder = readableCurrentFolder(problem)) knownFolder = std::move(*folder);
    runTypedStatement(run, statement);
    if (readableCurrentFolder(problem)) return;
    std::cout.flush();
    std::cerr << lostFolderNotice(knownFolder, problem) << '\n' << std::flush;
    do {
        std::cout << lostFolderPrompt(knownFolder);
        runTypedStatement(run, statement);
    } while (!readableCurrentFolder(problem));
}

} // namespace

bool atTerminal() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

const StatementCode* findPromptStatement(const BlockCode& replScript) {
    if (replScript.statements.empty()) return nullptr;
    const StatementCode& loop = replScript.statements.back();
    if (loop.keyword != Keyword::Until || loop.operands.size() < 2) return nullptr;
    for (const StatementCode& statement : statementBlock(loop, 1).statements)
        if (statement.keyword == Keyword::Exec) return &statement;
    return nullptr;
}

bool startTerminalSession(const BlockCode& replScript) {
    const StatementCode* prompt = findPromptStatement(replScript);
    if (prompt == nullptr) return false;
    setPromptStatement(prompt, runTypedLines);
    installInterruptHandler();
    std::cout << greetingHint();
    std::vector<std::string> modules;
    for (const BuiltInModule& module : builtInModules())
        modules.emplace_back(module.fileName.substr(0, module.fileName.rfind('.')));
    offerBuiltInModules(std::move(modules));
    if (const std::optional<std::string> historyFile = historyFileFromEnvironment()) keepHistoryIn(*historyFile);
    return true;
}

std::string sessionHelp() {
    std::string page =
        "Every line typed here runs as TOVA statements; variables stay from line to line.\n"
        "  exit, quit, Ctrl-D   leave tova\n"
        "  help                 this page\n"
        "  help NAME            a builtin, keyword or function, with an example\n"
        "  watch                show what each line makes and changes (again: stop)\n"
        "  Ctrl-C               drop the line being typed, or stop the running statement\n"
        "A line whose quotes, parentheses or braces are still open continues on the\n"
        "next, after the prompt \"" +
        std::string(continuationPrompt) +
        "\", until they close. A line that fails is reported,\n"
        "and the prompt comes back.\n"
        "The language in brief: README.md of tova, section \"The language in brief\".\n"
        "Builtins, called as $name or $name$(arguments):\n";
    std::string row = " ";
    for (const auto& entry : builtinRegistry()) {
        if (row.size() + 1 + entry.first.size() > 78) {
            page += row;
            page += '\n';
            row.assign(1, ' ');
        }
        row += ' ';
        row += entry.first;
    }
    page += row + '\n';
    page +=
        "The REPL adds range, savelib, extractlib and bonus; the library modules are\n"
        "loaded with also \"math\", also \"dict\" and also \"sizefile\".\n";
    return page;
}

} // namespace tova
