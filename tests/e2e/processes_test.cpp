// tova as other processes meet it: two runs writing one file, signals that
// end a run half-way, and standard output that cannot be written. Each test
// works in a scratch folder of its own; the runs synchronise on their output
// and input, never on time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#ifndef TOVA_BINARY
#error "TOVA_BINARY must name the tova executable"
#endif

namespace fs = std::filesystem;

namespace {

// Where a started run's standard streams go.
struct Streams {
    const char* input = "/dev/null";   // a file, or nullptr for a pipe from the test
    const char* output = nullptr;      // a file, or nullptr for a pipe to the test
    const char* errors = "errors.txt";
    bool outputClosed = false;
    bool brokenPipeIgnored = false;
    // The output is a pipe whose reading end is closed before the run starts,
    // so that no write of the run can ever find a reader.
    bool readerGone = false;
};

struct Started {
    pid_t pid = -1;
    int input = -1;   // the test's end of the pipe to the run's standard input
    int output = -1;  // the test's end of the pipe from its standard output
};

Started start(const std::vector<std::string>& words, const Streams& streams) {
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    if (streams.input == nullptr && pipe2(inPipe, O_CLOEXEC) != 0) return {};
    if (streams.output == nullptr && !streams.outputClosed && pipe2(outPipe, O_CLOEXEC) != 0) return {};
    if (streams.readerGone) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }
    std::vector<std::string> argvText{TOVA_BINARY};
    argvText.insert(argvText.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& word : argvText) argv.push_back(word.data());
    argv.push_back(nullptr);

    Started run;
    run.pid = fork();
    if (run.pid == 0) {
        const auto into = [](const char* path, int flags, int fd) {
            const int opened = open(path, flags, 0644);
            if (opened < 0 || dup2(opened, fd) < 0) _exit(126);
            close(opened);
        };
        if (streams.input != nullptr) into(streams.input, O_RDONLY, 0);
        else dup2(inPipe[0], 0);
        if (streams.outputClosed) close(1);
        else if (streams.output != nullptr) into(streams.output, O_WRONLY | O_CREAT | O_TRUNC, 1);
        else dup2(outPipe[1], 1);
        into(streams.errors, O_WRONLY | O_CREAT | O_TRUNC, 2);
        signal(SIGPIPE, streams.brokenPipeIgnored ? SIG_IGN : SIG_DFL);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (inPipe[0] >= 0) {
        close(inPipe[0]);
        run.input = inPipe[1];
    }
    if (outPipe[1] >= 0) {
        close(outPipe[1]);
        run.output = outPipe[0];  // none when the reader is gone
    }
    return run;
}

// The status as a shell gives it: 128 + the signal for a run a signal ended.
int finish(Started& run) {
    if (run.input >= 0) close(run.input);
    if (run.output >= 0) close(run.output);
    int status = 0;
    if (waitpid(run.pid, &status, 0) != run.pid) return -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// The next line of the run's standard output, without its line feed.
std::string nextLine(const Started& run) {
    std::string line;
    char c;
    while (read(run.output, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

std::string contentOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class Processes : public ::testing::Test {
protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);  // the test writes to runs that may have ended
        previous_ = fs::current_path();
        root_ = fs::temp_directory_path() / ("tova-processes-" + std::to_string(std::random_device{}()));
        fs::create_directory(root_);
        fs::current_path(root_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(root_);
    }
    fs::path previous_;
    fs::path root_;
};

// A text for writefile that says "ready" and then waits for its line.
const char* const slowWriter =
    "slow = {\n"
    "  $print$(\"ready\" \"n\")\n"
    "  end $input\n"
    "}\n"
    "$writefile$(\"f.txt\" $slow)\n";

} // namespace

// While one run evaluates its text for a file, others write the same file,
// one failing and one succeeding: the file always holds a whole text, the
// old one until the next is complete, and the last to finish wins.
TEST_F(Processes, TwoRunsWritingOneFileNeverLeaveItEmpty) {
    writeFile("f.txt", "old\n");
    writeFile("a.TOVA", slowWriter);
    writeFile("b.TOVA", "$writefile$(\"f.txt\" $int$(\"x\"))\n");
    writeFile("c.TOVA", "$writefile$(\"f.txt\" \"from c\")\n");
    Streams waiting;
    waiting.input = nullptr;
    waiting.errors = "/dev/null";
    Started a = start({"a.TOVA"}, waiting);
    ASSERT_GT(a.pid, 0);
    ASSERT_EQ(nextLine(a), "ready");
    EXPECT_EQ(contentOf("f.txt"), "old\n");

    Streams plain;
    plain.output = "/dev/null";
    plain.errors = "/dev/null";
    Started b = start({"b.TOVA"}, plain);
    EXPECT_NE(finish(b), 0);
    EXPECT_EQ(contentOf("f.txt"), "old\n");
    Started c = start({"c.TOVA"}, plain);
    EXPECT_EQ(finish(c), 0);
    EXPECT_EQ(contentOf("f.txt"), "from c");

    const std::string line = "from a\n";
    ASSERT_EQ(write(a.input, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    EXPECT_EQ(finish(a), 0);
    EXPECT_EQ(contentOf("f.txt"), "from a");
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.TOVA", "b.TOVA", "c.TOVA", "f.txt"}));
}

// A run ended by a signal while writefile evaluates its text leaves the old
// content at the file's name and nothing beside it, however often it happens.
TEST_F(Processes, ASignalWhileTheTextIsEvaluatedLeavesTheOldContent) {
    writeFile("f.txt", "old\n");
    writeFile("a.TOVA", slowWriter);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGKILL, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        Streams waiting;
        waiting.input = nullptr;
        waiting.errors = "/dev/null";
        Started a = start({"a.TOVA"}, waiting);
        ASSERT_GT(a.pid, 0);
        ASSERT_EQ(nextLine(a), "ready");
        kill(a.pid, signal);
        EXPECT_EQ(finish(a), 128 + signal);
        EXPECT_EQ(contentOf("f.txt"), "old\n");
        EXPECT_EQ(entries(), (std::vector<std::string>{"a.TOVA", "f.txt"}));
    }
}

// Output that cannot be written (a full disk, a closed standard output, a
// pipe whose reader has gone while SIGPIPE is ignored) fails the run with a
// message on standard error; the REPL fed by a pipe ends as at any failure.
TEST_F(Processes, OutputThatCannotBeWrittenIsAFailure) {
    writeFile("hello.TOVA", "$print$(\"hello\")\n");
    writeFile("unended.TOVA", "$print$(\"no line end\" \"nah\")\n");
    writeFile("lines.txt", "x = 1\n$print$(x)\n");
    struct Case {
        const char* name;
        std::vector<std::string> words;
        Streams streams;
        int status;        // -1: any failing status
    };
    Streams full;
    full.output = "/dev/full";
    Streams closed;
    closed.outputClosed = true;
    Streams ignored;
    ignored.brokenPipeIgnored = true;
    ignored.readerGone = true;
    Streams replFull = full;
    replFull.input = "lines.txt";
    const Case cases[] = {
        {"a full disk", {"hello.TOVA"}, full, -1},
        {"a full disk, no line ended", {"unended.TOVA"}, full, -1},
        {"a closed output", {"hello.TOVA"}, closed, -1},
        {"a pipe without a reader, SIGPIPE ignored", {"hello.TOVA"}, ignored, -1},
        {"the piped REPL on a full disk", {}, replFull, 134},
        {"--help on a full disk", {"--help"}, full, 1},
        {"--version on a full disk", {"--version"}, full, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started run = start(c.words, c.streams);
        ASSERT_GT(run.pid, 0);
        const int status = finish(run);
        if (c.status >= 0) EXPECT_EQ(status, c.status);
        else EXPECT_NE(status, 0);
        EXPECT_NE(contentOf("errors.txt").find("cannot write standard output"), std::string::npos)
            << contentOf("errors.txt");
    }
}
