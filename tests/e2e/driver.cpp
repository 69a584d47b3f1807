// End-to-end tests: every transcript in the transcript folder runs the real
// tova binary in a fresh temporary directory, types its lines into the REPL
// and compares what comes back. The transcript format is described in
// tests/e2e/README.md.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifndef TOVA_BINARY
#error "TOVA_BINARY must name the tova executable"
#endif
#ifndef TOVA_E2E_TRANSCRIPT_DIR
#error "TOVA_E2E_TRANSCRIPT_DIR must name the transcript folder"
#endif
#ifndef TOVA_SOURCE_DIR
#error "TOVA_SOURCE_DIR must name the source tree"
#endif

namespace fs = std::filesystem;

namespace {

// The one deadline for a whole run, counted from when input starts to flow. Both the poll loop and
// the wait loop in runTova check it, and when it passes they kill the child and mark the result as
// timed out.
constexpr auto runTimeLimit = std::chrono::seconds(60);
// Unless the session is raw, this is put in front of the expected output. If a lib directory
// exists once the fixtures are in place, "OK\n" follows it.
const std::string greeting = "\nThis is the built-in REPL.\ninitializing...";

// none leaves the work directory without lib. empty creates an empty lib directory. snapshot runs
// the binary once, answering "y", and requires a lib directory afterwards.
enum class LibSetup { none, empty, snapshot };

// The name is relative to the work directory. The text depends on the header: fixture content,
// expected content, space-joined sorted entry names for expect-dir, or a source-tree path for
// expect-same.
struct NamedText {
    std::string name;
    std::string text;
};

// One run of the binary, as a transcript describes it.
struct Session {
    std::string title;
    int firstLine = 0;
    // The expected exit status. A death by signal is compared as 128 plus the signal number.
    int status = 0;
    // Stays empty unless a "lib:" header sets it, so by default the REPL starts with an empty lib
    // directory.
    LibSetup lib = LibSetup::empty;
    bool raw = false;
    // Set by "stderr: any". It stops standard error from being required empty, but only when
    // neither stderr-contains nor stderr-line is given.
    bool stderrAny = false;
    // When false, the last line feed of the input is dropped, so the last line is typed without
    // Enter.
    bool finalLineFeed = true;
    // A session about what a fast path costs, not about a rule: the plain
    // reference build (every fast path off) skips it.
    bool fastPathsOnly = false;
    // Split on whitespace without quoting, so no single argument can hold a blank.
    std::vector<std::string> args;
    // Created before the files, so a fixture may go inside one of these directories.
    std::vector<std::string> dirs;
    std::vector<NamedText> files;
    std::vector<NamedText> expectFiles;
    std::vector<NamedText> expectDirs;
    std::vector<NamedText> expectSame;
    std::vector<std::string> expectNoFiles;
    std::vector<std::string> stderrContains;
    std::vector<std::string> stderrLines;  // when given, standard error is exactly these lines
    // Built from prompt lines and "> " lines, one input line each, in transcript order.
    std::string input;
    // The expected standard output, cut at every "..." line; empty pieces
    // are kept so that the first and the last piece anchor the two ends.
    std::vector<std::string> pieces{std::string{}};
    // The prompt of the last prompt line. The two closing prompts are expected with it, so it
    // stays "<dir>" when the body has no prompt line.
    std::string lastPrompt = "<dir>";
    // Parse errors. A session that has any is reported as failed and never run.
    std::vector<std::string> errors;
};

// name is the file stem with every character other than a letter or digit turned into '_', because
// it becomes the test's parameter name.
struct Transcript {
    std::string name;
    fs::path path;
};

struct RunResult {
    // Stays -1 when no wait status was collected: a failed pipe or fork, or a failed waitpid.
    int status = -1;
    bool timedOut = false;
    std::string out;
    std::string err;
};

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    // The size check comes first, because with a longer suffix the start offset would wrap around.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string readWholeFile(const fs::path& path) {
    // Binary mode keeps carriage returns as they are. A file that cannot be opened reads as empty
    // text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeWholeFile(const fs::path& path, const std::string& content) {
    // Parent directories are created first, so a fixture named "sub/a.txt" needs no dir header.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Text as a transcript would spell it: control characters escaped, and a
// final "\c" when the text does not end with a line feed.
std::string visible(const std::string& text, bool markOpenEnd = true) {
    // For example, "a\tb" is shown as "a\\tb\\c": the tab is escaped and the missing final line
    // feed is marked. A line feed itself stays a real line break.
    std::string shown;
    for (const unsigned char c : text) {
        if (c == '\\') shown += "\\\\";
        else if (c == '\r') shown += "\\r";
        else if (c == '\t') shown += "\\t";
        else if (c == '\n' || c >= 32) shown += static_cast<char>(c);
        else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            shown += code;
        }
    }
    // Callers pass false for every expected piece but the last, because a piece is cut at "..."
    // and its open end is not the end of the output.
    if (markOpenEnd && !text.empty() && text.back() != '\n') shown += "\\c";
    return shown;
}

// Expands the escapes of an expected-output line or a fixture text.
// Returns false on an unknown escape. A trailing "\c" clears lineFeed.
bool unescape(const std::string& line, std::string& out, bool& lineFeed) {
    // Reset on each call, so the flag reports only this line. The text is appended to out, never
    // replacing it.
    lineFeed = true;
    std::size_t start = 0;
    // A backslash before a character that would give the line a meaning of
    // its own (<, >, #, .) just makes it plain output.
    if (line.size() >= 2 && line[0] == '\\' && std::strchr("<>#.", line[1]) != nullptr) {
        out += line[1];
        start = 2;
    }
    for (std::size_t i = start; i < line.size(); ++i) {
        if (line[i] != '\\') {
            out += line[i];
            continue;
        }
        // A backslash at the very end of the line has nothing to escape and is rejected.
        if (++i == line.size()) return false;
        switch (line[i]) {
        case '\\': out += '\\'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        // Both hex digits must be present before the end of the line; they become one byte, and i
        // moves past them.
        case 'x': {
            // \xHH: the byte with these two hex digits
            if (i + 2 >= line.size() || !std::isxdigit(static_cast<unsigned char>(line[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(line[i + 2])))
                return false;
            out += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
            i += 2;
            break;
        }
        case 'c':
            // "\c" is accepted only as the last two characters of the line.
            if (i + 1 != line.size()) return false;
            lineFeed = false;
            break;
        default: return false;
        }
    }
    return true;
}

// Splitting on whitespace drops blanks at the ends and runs of blanks; there are no quotes.
std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A prompt line: "<dir> $ typed" or "<parent>/sub $ typed". Gives the prompt
// path and the typed text.
bool readPromptLine(const std::string& line, std::string& prompt, std::string& typed) {
    // For example, "<dir>/sub $ ls" gives the prompt "<dir>/sub" and the typed text "ls". The
    // first blank ends the prompt, so a prompt path cannot contain one.
    if (!startsWith(line, "<dir>") && !startsWith(line, "<parent>")) return false;
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) return false;
    const std::string rest = line.substr(blank);
    // " $" and " $ " both mean Enter was pressed on an empty line.
    if (rest == " $" || rest == " $ ") typed.clear();
    else if (startsWith(rest, " $ ")) typed = rest.substr(3);
    else return false;
    prompt = line.substr(0, blank);
    return true;
}

// Header lines are "key: value" with one of the known keys; the first other
// line (a blank one is dropped) starts the body.
bool isHeaderLine(const std::string& line) {
    // Only the key is checked here, so a line such as "status: x" still counts as a header;
    // readHeader judges the value.
    static const char* const keys[] = {"status", "lib", "raw", "args", "final-line-feed", "dir", "file",
                                       "expect-file", "expect-dir", "expect-same", "expect-no-file",
                                       "stderr-contains", "stderr-line", "stderr", "fast-paths-only"};
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) return false;
    const std::string key = line.substr(0, colon);
    return std::any_of(std::begin(keys), std::end(keys), [&](const char* known) { return key == known; });
}

void readHeader(Session& session, const std::string& line, int lineNumber) {
    // Errors are collected instead of thrown, so one pass reports every bad header in the
    // transcript.
    const auto fail = [&](const std::string& why) {
        session.errors.push_back("line " + std::to_string(lineNumber) + ": " + why + ": " + line);
    };
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) return fail("header line without \"key: value\"");
    const std::string key = line.substr(0, colon);
    const std::string value = line.substr(colon + 2);
    // The name ends at the first '=', so it cannot contain one. A trailing "\c" is rejected
    // because no line feed is added to the text anyway: "a=hi" writes "hi" with no final line
    // feed.
    const auto nameAndText = [&](std::vector<NamedText>& into, bool escapes) {
        const std::size_t equals = value.find('=');
        if (equals == std::string::npos) return fail("expected name=content");
        NamedText entry{value.substr(0, equals), {}};
        const std::string raw = value.substr(equals + 1);
        bool lineFeed = true;
        if (!escapes) entry.text = raw;
        else if (!unescape(raw, entry.text, lineFeed) || !lineFeed) return fail("bad escape");
        into.push_back(entry);
    };
    // atoi turns a value that is not a number into 0. Repeated scalar keys keep the last value,
    // and list keys append.
    if (key == "status") session.status = std::atoi(value.c_str());
    else if (key == "lib") {
        if (value == "yes") session.lib = LibSetup::snapshot;
        else if (value == "empty") session.lib = LibSetup::empty;
        else if (value == "no") session.lib = LibSetup::none;
        else fail("lib is yes, empty or no");
    } else if (key == "raw") session.raw = value == "yes";
    else if (key == "args") session.args = splitWords(value);
    else if (key == "final-line-feed") session.finalLineFeed = value != "no";
    else if (key == "dir") session.dirs.push_back(value);
    else if (key == "file") nameAndText(session.files, true);
    else if (key == "expect-file") nameAndText(session.expectFiles, true);
    else if (key == "expect-dir") nameAndText(session.expectDirs, false);
    else if (key == "expect-same") nameAndText(session.expectSame, false);
    else if (key == "expect-no-file") session.expectNoFiles.push_back(value);
    else if (key == "stderr-contains") session.stderrContains.push_back(value);
    else if (key == "stderr-line") session.stderrLines.push_back(value);
    else if (key == "stderr") session.stderrAny = value == "any";
    else if (key == "fast-paths-only") session.fastPathsOnly = value == "yes";
    else fail("unknown header");
}

void readBodyLine(Session& session, const std::string& line, int lineNumber) {
    std::string prompt, typed;
    // The order of these checks matters. An expected output line that begins with "#", "<", ">" or
    // is "..." must be written with a leading backslash.
    if (line == "#" || startsWith(line, "# ")) return;
    if (line == "...") {
        session.pieces.emplace_back();
        return;
    }
    if (readPromptLine(line, prompt, typed)) {
        // Only the prompt is expected, because the typed text is sent through the input pipe and
        // is not echoed. The next output line continues right after "$ ".
        session.pieces.back() += prompt + " $ ";
        session.input += typed + "\n";
        session.lastPrompt = prompt;
        return;
    }
    // Input that is sent without producing any expected output. A bare ">" sends an empty line.
    if (line == ">" || startsWith(line, "> ")) {
        session.input += (line.size() > 2 ? line.substr(2) : std::string{}) + "\n";
        return;
    }
    bool lineFeed = true;
    std::string text;
    if (!unescape(line, text, lineFeed)) {
        session.errors.push_back("line " + std::to_string(lineNumber) + ": bad escape: " + line);
        return;
    }
    session.pieces.back() += text;
    if (lineFeed) session.pieces.back() += '\n';
}

Session newSession(const std::string& title, int firstLine) {
    Session session;
    session.title = title;
    session.firstLine = firstLine;
    return session;
}

// Cuts a transcript file into its sessions. A file without "=== " lines is
// one session; otherwise each "=== title" line starts one.
std::vector<Session> readTranscript(const fs::path& path) {
    // getline strips the line feed but not a carriage return, so a carriage return stays part of
    // the line.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    const bool titled = std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return startsWith(l, "=== "); });
    std::vector<Session> sessions;
    bool inHeader = true;
    std::vector<std::pair<std::string, int>> body;

    // Body lines are held back until the session ends, so its trailing blank lines can be dropped
    // instead of each adding a line feed to the expected output.
    const auto finish = [&] {
        if (sessions.empty()) return;
        while (!body.empty() && body.back().first.empty()) body.pop_back();
        for (const auto& [text, number] : body) readBodyLine(sessions.back(), text, number);
        body.clear();
    };

    if (!titled) sessions.push_back(newSession(path.stem().string(), 1));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int number = static_cast<int>(i) + 1;
        if (startsWith(line, "=== ")) {
            finish();
            sessions.push_back(newSession(line.substr(4), number));
            inHeader = true;
            continue;
        }
        if (sessions.empty()) {
            // Before the first session only comments and blank lines belong.
            if (!line.empty() && line != "#" && !startsWith(line, "# ")) {
                // Only the first such line creates this session. Later lines then fall into it as
                // header or body, and its error keeps it from running.
                Session broken = newSession("(preamble)", number);
                broken.errors.push_back("line " + std::to_string(number) + ": text before the first === line");
                sessions.push_back(broken);
            }
            continue;
        }
        // A comment inside the header is skipped. The first line that is not a header ends the
        // header; if that line is blank it is dropped, otherwise it becomes the first body line.
        if (inHeader) {
            if (line == "#" || startsWith(line, "# ")) continue;
            if (isHeaderLine(line)) {
                readHeader(sessions.back(), line, number);
                continue;
            }
            inHeader = false;
            if (line.empty()) continue;
        }
        body.emplace_back(line, number);
    }
    finish();
    return sessions;
}

// Runs the binary with cwd as its working directory, feeding input, and
// collects both output streams. Kills it after the time limit.
RunResult runTova(const fs::path& cwd, const std::vector<std::string>& args, const std::string& input) {
    RunResult result;
    int inPipe[2], outPipe[2], errPipe[2];
    // O_CLOEXEC keeps the original pipe ends out of the executed binary. The descriptors that dup2
    // installs as 0, 1 and 2 do not carry the flag.
    if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        result.err = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    const std::string binary = TOVA_BINARY;
    std::vector<std::string> argvText{binary};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into argvText, which outlives the execv call.
    for (auto& word : argvText) argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // The parent sets SIGPIPE to ignored. An ignored signal is inherited through fork and
        // exec, so it is put back to default for the binary.
        signal(SIGPIPE, SIG_DFL);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // 126 and 127 follow the shell's conventions for "could not run" and "not found"; _exit
        // skips the test process's exit handlers in the child.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    // The child's pipe ends are closed in the parent on both paths, so end of file arrives once
    // the child's copies close.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        close(errPipe[0]);
        result.err = std::string("fork: ") + std::strerror(errno);
        return result;
    }

    // Writing input to a child that has already exited then fails with EPIPE instead of killing
    // the test process.
    signal(SIGPIPE, SIG_IGN);
    // A non-blocking write keeps a full input pipe from stalling the loop while the child waits
    // for its output to be read.
    fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    int inFd = inPipe[1], outFd = outPipe[0], errFd = errPipe[0];
    std::size_t written = 0;
    // With no input, standard input is closed at once, so the binary reads end of file straight
    // away.
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + runTimeLimit;
    // The loop runs until both output pipes reach end of file. poll ignores entries whose
    // descriptor is negative, so closed pipes stay in the array harmlessly.
    while (outFd >= 0 || errFd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3] = {{inFd, POLLOUT, 0}, {outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (poll(fds, 3, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // POLLERR or POLLHUP means the child closed its end. The write then fails with an error
        // other than EAGAIN, and the input pipe is closed. Closing after the last byte gives the
        // child end of file.
        if (inFd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(inFd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
        // A read of 0 is end of file. Any error other than EINTR or EAGAIN also closes the pipe,
        // so the loop cannot spin on it.
        const auto drain = [](int& fd, short events, std::string& into) {
            if (fd < 0 || !(events & (POLLIN | POLLHUP | POLLERR))) return;
            char buffer[65536];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                close(fd);
                fd = -1;
            }
        };
        drain(outFd, fds[1].revents, result.out);
        drain(errFd, fds[2].revents, result.err);
    }
    // Reached with descriptors still open only after a timeout or a failed poll.
    for (int fd : {inFd, outFd, errFd})
        if (fd >= 0) close(fd);

    int waitStatus = 0;
    // Polling with WNOHANG and short sleeps lets the deadline still apply to a child that closed
    // its outputs but keeps running.
    while (true) {
        const pid_t done = waitpid(pid, &waitStatus, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return result;
        if (std::chrono::steady_clock::now() > deadline && !result.timedOut) {
            result.timedOut = true;
            kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // For example, a child killed by SIGKILL reports status 137.
    if (WIFEXITED(waitStatus)) result.status = WEXITSTATUS(waitStatus);
    else if (WIFSIGNALED(waitStatus)) result.status = 128 + WTERMSIG(waitStatus); // as a shell reports it
    return result;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not rescanned.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Output with the temporary paths written as the transcripts write them.
std::string withPlaceholders(std::string text, const fs::path& work) {
    // The work path is replaced first, because it contains the parent path. In the other order,
    // "/tmp/tova-e2e-abc/work/f" would become "<parent>/work/f" instead of "<dir>/f".
    replaceAll(text, work.string(), "<dir>");
    replaceAll(text, work.parent_path().string(), "<parent>");
    return text;
}

// Matches actual against the pieces of the expectation; between two pieces
// any text may stand.
bool matchesPieces(const std::vector<std::string>& pieces, const std::string& actual) {
    // A single piece must match exactly. Otherwise the first piece is a prefix, the middle pieces
    // are found in order at their first occurrence, and the last piece is a suffix. For example,
    // {"a\n", "b\n", "c\n"} matches "a\nxb\nyc\n".
    if (pieces.size() == 1) return actual == pieces.front();
    if (!startsWith(actual, pieces.front())) return false;
    std::size_t at = pieces.front().size();
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        at = actual.find(pieces[i], at);
        if (at == std::string::npos) return false;
        at += pieces[i].size();
    }
    // The size check keeps the suffix from overlapping text that a middle piece has already used.
    return actual.size() >= at + pieces.back().size() && endsWith(actual, pieces.back());
}

std::string sortedEntries(const fs::path& dir) {
    std::vector<std::string> names;
    // Only direct entries are listed. An empty directory yields the empty string.
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const auto& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

// A fresh directory <tmp>/work, removed again at the end unless
// TOVA_E2E_KEEP is set.
struct Workspace {
    fs::path root;
    fs::path work;
    Workspace() {
        // mkdtemp replaces the XXXXXX in place and creates the directory.
        std::string pattern = (fs::temp_directory_path() / "tova-e2e-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        // The canonical path lets paths the binary prints through a symlinked temporary directory
        // still match the placeholders. Because of it, "<parent>" names root.
        root = fs::canonical(pattern);
        work = root / "work";
        fs::create_directory(work);
    }
    ~Workspace() {
        if (std::getenv("TOVA_E2E_KEEP") != nullptr) return;
        // Errors are ignored, so a failed removal cannot throw out of the destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
};

void runSession(const Session& session) {
    SCOPED_TRACE("session \"" + session.title + "\" (line " + std::to_string(session.firstLine) + ")");
    for (const auto& error : session.errors) ADD_FAILURE() << "transcript: " << error;
    // FAIL() and ASSERT below return only from this function, so a fatal failure ends this session
    // alone; the Workspace is still removed.
    if (!session.errors.empty()) return;

    Workspace space;
    SCOPED_TRACE("directory " + space.work.string());
    if (session.lib == LibSetup::empty) fs::create_directory(space.work / "lib");
    if (session.lib == LibSetup::snapshot) {
        const RunResult setup = runTova(space.work, {}, "y\n");
        // The binary is first run without arguments and with "y" as input, and the session relies
        // on the lib directory that run leaves behind.
        if (setup.status != 0 || !fs::is_directory(space.work / "lib")) {
            FAIL() << "preparing lib by answering y failed, status " << setup.status << "\n"
                   << visible(setup.out) << "\n" << setup.err;
        }
    }
    for (const auto& dir : session.dirs) fs::create_directories(space.work / dir);
    for (const auto& file : session.files) {
        // For example, a fixture named "lib" collides with the directory that the default lib
        // setup creates.
        if (fs::is_directory(space.work / file.name)) FAIL() << "fixture " << file.name << " is a directory (set lib: no?)";
        writeWholeFile(space.work / file.name, file.text);
    }

    std::string input = session.input;
    if (!session.finalLineFeed && !input.empty() && input.back() == '\n') input.pop_back();

    std::vector<std::string> pieces = session.pieces;
    if (!session.raw) {
        // The "OK" check runs after dirs and files are set up, so a lib created by a dir header
        // also counts.
        pieces.front() = greeting + (fs::is_directory(space.work / "lib") ? "OK\n" : "") + pieces.front();
        // At the end of input the REPL reads one empty line, prompts once more
        // and then ends with status 0.
        if (session.status == 0) pieces.back() += session.lastPrompt + " $ " + session.lastPrompt + " $ ";
    }

    const RunResult run = runTova(space.work, session.args, input);
    // Without an exit status the other checks mean nothing, so a timeout ends the session here.
    ASSERT_FALSE(run.timedOut) << "tova did not end within " << runTimeLimit.count() << " s; output so far:\n"
                               << visible(withPlaceholders(run.out, space.work));
    const std::string out = withPlaceholders(run.out, space.work);
    const std::string err = withPlaceholders(run.err, space.work);

    EXPECT_EQ(session.status, run.status) << "stderr:\n" << err;
    if (pieces.size() == 1) {
        // Both sides go through visible, so a mismatch shows escapes and a missing final line
        // feed.
        EXPECT_EQ(visible(pieces.front()), visible(out));
    } else if (!matchesPieces(pieces, out)) {
        std::string expected;
        // The message rebuilds the expectation with its "..." lines, marking an open end only on
        // the last piece.
        for (std::size_t i = 0; i < pieces.size(); ++i) expected += (i ? "...\n" : "") + visible(pieces[i], i + 1 == pieces.size());
        ADD_FAILURE() << "standard output does not match\nexpected:\n" << expected << "\nactual:\n" << visible(out);
    }
    for (const auto& wanted : session.stderrContains)
        EXPECT_NE(err.find(wanted), std::string::npos) << "stderr lacks \"" << wanted << "\":\n" << err;
    // stderr-line requires the exact text, and any stderr-contains checks still apply. Otherwise
    // standard error must be empty unless one of the other two headers relaxes that.
    if (!session.stderrLines.empty()) {
        std::string expected;
        for (const auto& line : session.stderrLines) expected += line + '\n';
        EXPECT_EQ(expected, err) << "standard error is not exactly the stderr-line lines";
    } else if (session.stderrContains.empty() && !session.stderrAny) {
        EXPECT_EQ("", err) << "unexpected standard error";
    }

    for (const auto& file : session.expectFiles) {
        const fs::path path = space.work / file.name;
        if (!fs::is_regular_file(path)) {
            ADD_FAILURE() << "expected file " << file.name << " is missing";
            continue;
        }
        EXPECT_EQ(visible(file.text), visible(readWholeFile(path))) << "content of " << file.name;
    }
    for (const auto& name : session.expectNoFiles)
        EXPECT_FALSE(fs::exists(fs::symlink_status(space.work / name))) << name << " should not exist";
    for (const auto& dir : session.expectDirs) {
        const fs::path path = space.work / dir.name;
        if (!fs::is_directory(path)) {
            ADD_FAILURE() << "expected directory " << dir.name << " is missing";
            continue;
        }
        EXPECT_EQ(dir.text, sortedEntries(path)) << "entries of " << dir.name;
    }
    for (const auto& same : session.expectSame) {
        // The expected text names a file in the source tree, and the two files are compared byte
        // for byte.
        const fs::path source = fs::path(TOVA_SOURCE_DIR) / same.text;
        if (!fs::is_regular_file(space.work / same.name)) {
            ADD_FAILURE() << "expected file " << same.name << " is missing";
            continue;
        }
        EXPECT_EQ(readWholeFile(source), readWholeFile(space.work / same.name))
            << same.name << " differs from " << same.text << " of the source tree";
    }
}

std::vector<Transcript> findTranscripts() {
    std::vector<Transcript> found;
    std::error_code error;
    // The environment variable overrides the folder chosen at build time. The error code turns a
    // missing folder into an empty list instead of an exception.
    const char* const chosen = std::getenv("TOVA_E2E_TRANSCRIPT_DIR");
    const fs::path folder = chosen != nullptr ? chosen : TOVA_E2E_TRANSCRIPT_DIR;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const fs::path path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".tova" && path.extension() != ".txt")) continue;
        std::string name = path.stem().string();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        found.push_back({name, path});
    }
    // Sorting fixes the order of the tests, whatever order the directory lists them in.
    std::sort(found.begin(), found.end(), [](const Transcript& a, const Transcript& b) { return a.name < b.name; });
    return found;
}

// googletest uses this to show a parameter as its transcript path.
void PrintTo(const Transcript& transcript, std::ostream* out) { *out << transcript.path; }

class TranscriptTest : public ::testing::TestWithParam<Transcript> {};

TEST_P(TranscriptTest, Run) {
    const Transcript& transcript = GetParam();
    ASSERT_TRUE(fs::is_regular_file(TOVA_BINARY)) << "no tova binary at " << TOVA_BINARY;
    const std::vector<Session> sessions = readTranscript(transcript.path);
    // A file with no session at all fails the test, instead of passing with nothing checked.
    ASSERT_FALSE(sessions.empty()) << "no session in " << transcript.path;
    // Sessions run in file order, each in its own workspace, and a failed session does not stop
    // the ones after it.
    for (const auto& session : sessions) {
#ifdef TOVA_PLAIN
        if (session.fastPathsOnly) continue;
#endif
        runSession(session);
    }
}

// findTranscripts runs when the test suites are registered, before any test starts.
INSTANTIATE_TEST_SUITE_P(Transcripts, TranscriptTest, ::testing::ValuesIn(findTranscripts()),
                         [](const ::testing::TestParamInfo<Transcript>& info) { return info.param.name; });

} // namespace
