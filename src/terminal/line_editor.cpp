// Reading a line at the terminal through GNU readline, and the one piece of
// it that needs no terminal: following the screen line.
#include "terminal/line_editor.h"

#include "run/interrupt.h"
#include "support/failure.h"
#include "terminal/completion.h"

namespace tova {

void followScreenLine(std::string& screenLine, std::string_view written) {
    const std::size_t lastBreak = written.find_last_of("\n\r");
    if (lastBreak == std::string_view::npos) screenLine.append(written);
    else screenLine.assign(written.substr(lastBreak + 1));
}

} // namespace tova

#ifndef TOVA_HAVE_READLINE

namespace tova {

void startLineEditing() {}
bool lineEditingActive() { return false; }
std::optional<std::string> readEditedLine(const Scope&) { return std::nullopt; }
void keepHistoryIn(const std::string&) {}
ContinuedStatement::ContinuedStatement() = default;
ContinuedStatement::~ContinuedStatement() = default;
StatementRuns::StatementRuns() = default;
StatementRuns::~StatementRuns() = default;
bool cursorAtLineStart() { return true; }

} // namespace tova

#else

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <streambuf>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <readline/history.h>
#include <readline/readline.h>

#include "terminal/history.h"

namespace tova {

namespace {

// Stands between std::cout and the buffer it had, passing every byte on
// unchanged and keeping the text on the cursor's line: the prompt to edit behind.
struct ScreenFollower : std::streambuf {
    explicit ScreenFollower(std::streambuf* target) : target(target) {}

    std::streambuf* target;
    std::string screenLine;

    std::streamsize xsputn(const char* text, std::streamsize size) override {
        followScreenLine(screenLine, std::string_view(text, static_cast<std::size_t>(size)));
        return target->sputn(text, size);
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        followScreenLine(screenLine, std::string_view(&byte, 1));
        return target->sputc(byte);
    }
    int sync() override { return target->pubsync(); }
};

// Ctrl-C, and Ctrl-D on an empty line, stop the editing of a line. The key
// reader hands both to readline as this key, bound to stopReading, and notes
// which of them it was.
constexpr int stopKey = 3;
enum class Stop { Interrupt, EndOfInput };

// Everything the editor keeps between lines and while a line is read; there
// is one terminal, so there is one editor.
struct Editor {
    // Never freed: std::cout writes through it until the process ends.
    ScreenFollower* screen = nullptr;
    // The names of the Scope that `input` was called in, while a line is read.
    const Scope* namesInReach = nullptr;
    std::vector<std::string> offeredNames;
    std::size_t nextOffered = 0;
    Stop pendingStop = Stop::Interrupt;
    bool stopped = false;
    // A statement is being typed over several lines (ContinuedStatement).
    bool continuing = false;
    // A typed statement runs (StatementRuns).
    bool statementRuns = false;
    int endOfInputKey = 4; // the terminal's own, read at start
    // While a line is read, SIGINT and SIGTSTP are handled here: the handler, on
    // whichever thread the signal lands, writes the signal's number to this pipe,
    // which the key reader watches beside the terminal.
    int signalPipe[2] = {-1, -1};
    // The file the history is kept in between sessions, when there is one.
    std::optional<std::string> historyFile;
    // The history entry of the statement being typed, which its further lines join.
    std::optional<std::string> statementEntry;
};
Editor editor;

void noteSignal(int signal) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    if (write(editor.signalPipe[1], &byte, 1) < 0) {
        // The pipe is full: the reader has signals enough to act on.
    }
    errno = savedErrno;
}

struct NotedSignals {
    bool interrupt = false;
    bool suspend = false;
};

NotedSignals takeNotedSignals() {
    NotedSignals noted;
    char bytes[64];
    ssize_t got = 0;
    while ((got = read(editor.signalPipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (bytes[i] == SIGINT) noted.interrupt = true;
            if (bytes[i] == SIGTSTP) noted.suspend = true;
        }
    }
    return noted;
}

// Ctrl-Z: the terminal goes back to how the shell left it, the process stops,
// and once it is continued the line is shown again for editing.
void suspendReading() {
    rl_cleanup_after_signal();
    struct sigaction stopping{};
    struct sigaction ours{};
    stopping.sa_handler = SIG_DFL;
    sigemptyset(&stopping.sa_mask);
    sigaction(SIGTSTP, &stopping, &ours);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    rl_reset_after_signal();
    rl_forced_update_display();
}

int readKey(FILE* stream) {
    pollfd watched[2] = {{fileno(stream), POLLIN, 0}, {editor.signalPipe[0], POLLIN, 0}};
    for (;;) {
        rl_check_signals(); // a change of window size, noted by readline's own handler
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return EOF;
        }
        if (watched[1].revents & POLLIN) {
            const NotedSignals noted = takeNotedSignals();
            if (noted.suspend) suspendReading();
            if (noted.interrupt) {
                editor.pendingStop = Stop::Interrupt;
                return stopKey;
            }
            continue;
        }
        if (watched[0].revents == 0) continue;
        unsigned char key = 0;
        const ssize_t got = read(fileno(stream), &key, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got != 1) return EOF;
        if (key == editor.endOfInputKey && rl_end == 0) {
            editor.pendingStop = Stop::EndOfInput;
            return stopKey;
        }
        // A Ctrl-C that arrives as a key (signals off at the terminal) interrupts too.
        editor.pendingStop = Stop::Interrupt;
        return key;
    }
}

// The line is dropped and the cursor goes to the start of the next screen line.
int stopReading(int, int) {
    rl_point = rl_end;
    rl_redisplay();
    if (editor.pendingStop == Stop::Interrupt) rl_echo_signal_char(SIGINT);
    // A statement stopped in its $input ends as one stopped while it runs:
    // the report that follows starts the next line.
    if (editor.pendingStop != Stop::Interrupt || !editor.statementRuns) rl_crlf();
    rl_free_line_state();
    rl_replace_line("", 1);
    rl_point = rl_mark = 0;
    editor.stopped = true;
    rl_done = 1;
    return 0;
}

char* offerNextName(const char*, int state) {
    if (state == 0) editor.nextOffered = 0;
    if (editor.nextOffered >= editor.offeredNames.size()) return nullptr;
    return strdup(editor.offeredNames[editor.nextOffered++].c_str());
}

char** completeAtCursor(const char* word, int start, int) {
    rl_attempted_completion_over = 1; // never readline's own file names
    if (editor.namesInReach == nullptr) return nullptr;
    const std::string_view before(rl_line_buffer, static_cast<std::size_t>(start));
    try {
        Completions completions = completeWord(before, word, *editor.namesInReach);
        editor.offeredNames = std::move(completions.words);
        rl_completion_append_character = completions.closing;
    } catch (...) {
        return nullptr;
    }
    return rl_completion_matches(word, offerNextName);
}

// Readline reads and shows characters by the user's locale; the interpreter
// itself keeps the C locale, so the user's is set only while readline works.
struct UserLocale {
    std::string kept;
    UserLocale() {
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        kept = current != nullptr ? current : "C";
        std::setlocale(LC_CTYPE, "");
    }
    ~UserLocale() { std::setlocale(LC_CTYPE, kept.c_str()); }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;
};

// Ctrl-C and Ctrl-Z keep their usual meaning outside the editor: the handlers
// are there only while a line is read.
struct SignalsNotedWhileReading {
    struct sigaction previousInterrupt{};
    struct sigaction previousSuspend{};
    SignalsNotedWhileReading() {
        takeNotedSignals();
        struct sigaction action{};
        action.sa_handler = noteSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInterrupt);
        sigaction(SIGTSTP, &action, &previousSuspend);
        // Without job control the shell ignores Ctrl-Z for us; so does the editor.
        if (previousSuspend.sa_handler == SIG_IGN) sigaction(SIGTSTP, &previousSuspend, nullptr);
    }
    ~SignalsNotedWhileReading() {
        sigaction(SIGINT, &previousInterrupt, nullptr);
        sigaction(SIGTSTP, &previousSuspend, nullptr);
    }
    SignalsNotedWhileReading(const SignalsNotedWhileReading&) = delete;
    SignalsNotedWhileReading& operator=(const SignalsNotedWhileReading&) = delete;
};

void setUpReadline() {
    rl_readline_name = "tova";
    rl_instream = stdin;
    rl_outstream = stdout;
    rl_catch_signals = 0;
    rl_change_environment = 0;
    rl_getc_function = readKey;
    rl_attempted_completion_function = completeAtCursor;
    rl_basic_word_break_characters = " \t\n\"'(){}$";
    rl_completer_word_break_characters = rl_basic_word_break_characters;
    using_history();

    const UserLocale locale;
    rl_initialize();
    rl_bind_key_in_map(stopKey, stopReading, emacs_standard_keymap);
    rl_bind_key_in_map(stopKey, stopReading, vi_insertion_keymap);
    rl_bind_key_in_map(stopKey, stopReading, vi_movement_keymap);

    termios terminal{};
    if (tcgetattr(STDIN_FILENO, &terminal) == 0 && terminal.c_cc[VEOF] != _POSIX_VDISABLE)
        editor.endOfInputKey = terminal.c_cc[VEOF];
}

// A line read becomes a history entry of its own, or, when it continues a
// statement, joins that statement's entry: Up brings the statement back whole.
void rememberLine(const std::string& line) {
    if (editor.continuing && editor.statementEntry) {
        *editor.statementEntry += '\n';
        *editor.statementEntry += line;
        if (history_length > 0) free_history_entry(remove_history(history_length - 1));
        add_history(editor.statementEntry->c_str());
    } else if (!line.empty()) {
        editor.statementEntry = line;
        add_history(line.c_str());
    } else {
        editor.statementEntry.reset();
        return;
    }
    if (!editor.historyFile) return;
    std::vector<std::string> entries;
    if (HIST_ENTRY** list = history_list(); list != nullptr)
        for (; *list != nullptr; ++list) entries.emplace_back((*list)->line);
    writeHistoryFile(*editor.historyFile, entries);
}

} // namespace

void startLineEditing() {
    if (editor.screen != nullptr) return;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
    if (pipe2(editor.signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
    editor.screen = new ScreenFollower(std::cout.rdbuf());
    std::cout.rdbuf(editor.screen);
    setUpReadline();
}

bool lineEditingActive() { return editor.screen != nullptr; }

ContinuedStatement::ContinuedStatement() { editor.continuing = true; }
ContinuedStatement::~ContinuedStatement() { editor.continuing = false; }

StatementRuns::StatementRuns() { editor.statementRuns = true; }
StatementRuns::~StatementRuns() { editor.statementRuns = false; }

bool cursorAtLineStart() { return editor.screen == nullptr || editor.screen->screenLine.empty(); }

std::optional<std::string> readEditedLine(const Scope& scope) {
    std::cout.flush();
    const std::string prompt = editor.screen->screenLine;
    char* line = nullptr;
    bool interrupted = false;
    {
        const UserLocale locale;
        const SignalsNotedWhileReading signals;
        editor.namesInReach = &scope;
        rl_already_prompted = 1; // the prompt is on the editor.screen already
        for (;;) {
            editor.stopped = false;
            line = readline(prompt.c_str());
            if (!editor.stopped) break;
            std::free(line);
            line = nullptr;
            if (editor.pendingStop == Stop::EndOfInput) break;
            if (editor.continuing || editor.statementRuns) {
                interrupted = true;
                break;
            }
            rl_already_prompted = 0; // the fresh line needs the prompt drawn
        }
        editor.namesInReach = nullptr;
        std::fflush(rl_outstream);
    }
    editor.screen->screenLine.clear();
    if (interrupted) throw Interrupted{};
    if (line == nullptr) {
        if (editor.statementRuns) throw failures::inputEnded();
        return std::nullopt;
    }
    std::string text(line);
    std::free(line);
    rememberLine(text);
    return text;
}

void keepHistoryIn(const std::string& path) {
    if (editor.screen == nullptr || editor.historyFile) return;
    for (const std::string& entry : readHistoryFile(path)) add_history(entry.c_str());
    stifle_history(static_cast<int>(historyEntryLimit));
    editor.historyFile = path;
}

} // namespace tova

#endif
