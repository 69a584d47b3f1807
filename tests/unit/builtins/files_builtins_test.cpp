#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "code/builtin.h"
#include "run/arguments.h"
#include "value/convert.h"

namespace fs = std::filesystem;

using tova::Kind;
using tova::Scope;
using tova::Value;
using tova::testing::evaluate;
using tova::testing::runScript;

namespace {

// Every test runs inside its own fresh directory, which is also the current one.
class FileBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        std::random_device random;
        root_ = fs::temp_directory_path() / ("tova-files-" + std::to_string(random()));
        fs::create_directory(root_);
        fs::current_path(root_);
    }

    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(root_);
    }

    static void writeRaw(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    static std::string readRaw(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    template <typename Action>
    static std::string filesystemFailure(Action action) {
        try {
            action();
        } catch (const fs::filesystem_error& failure) {
            return failure.what();
        }
        return "no failure";
    }

    fs::path previous_;
    fs::path root_;
};

std::int64_t flag(const std::string& expression) {
    const Value result = evaluate(expression);
    EXPECT_EQ(result.type, Kind::Integer) << expression;
    return result.integer;
}

} // namespace

TEST_F(FileBuiltins, ReadfileEndsEveryLineWithALineFeed) {
    const struct {
        const char* content;
        const char* read;
    } cases[] = {
        {"a\nb", "a\nb\n"},
        {"a\nb\n", "a\nb\n"},
        {"\n\n", "\n\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        writeRaw("f.txt", c.content);
        const Value result = evaluate("$readfile$(\"f.txt\")");
        EXPECT_EQ(result.type, Kind::String);
        EXPECT_EQ(result.text, c.read);
    }
}

TEST_F(FileBuiltins, ReadfileOfWhatCannotBeOpenedIsEmpty) {
    fs::create_directory("folder");
    EXPECT_EQ(evaluate("$readfile$(\"missing.txt\")").text, "");
    EXPECT_EQ(evaluate("$readfile$(\"folder\")").text, "");
}

TEST_F(FileBuiltins, WritefileWritesTheTextAsItIs) {
    runScript("$writefile$(\"f.txt\" \"a\")");
    runScript("$writefile$(\"f.txt\" 12)");
    EXPECT_EQ(readRaw("f.txt"), "12");
    EXPECT_EQ(evaluate("$readfile$(\"f.txt\")").text, "12\n");
}

TEST_F(FileBuiltins, WritefileCutsTheFileBeforeItEvaluatesTheText) {
    writeRaw("f.txt", "old content\n");
    runScript("$writefile$(\"f.txt\" $readfile$(\"f.txt\"))");
    EXPECT_EQ(readRaw("f.txt"), "");
}

TEST_F(FileBuiltins, WritefileIntoAMissingFolderWritesNothing) {
    EXPECT_EQ(evaluate("$writefile$(\"nowhere/f.txt\" \"a\")").type, Kind::Unspecified);
    EXPECT_FALSE(fs::exists("nowhere"));
}

TEST_F(FileBuiltins, MkdirMakesOneLevel) {
    runScript("$mkdir$(\"lib\")");
    EXPECT_TRUE(fs::is_directory("lib"));
    writeRaw("lib/kept.txt", "x");
    runScript("$mkdir$(\"lib\")");
    EXPECT_TRUE(fs::exists("lib/kept.txt"));

    EXPECT_NE(filesystemFailure([] { runScript("$mkdir$(\"missing/child\")"); })
                  .find("cannot create directory"),
              std::string::npos);
    EXPECT_FALSE(fs::exists("missing"));

    writeRaw("plain", "x");
    EXPECT_NE(filesystemFailure([] { runScript("$mkdir$(\"plain\")"); })
                  .find("cannot create directory"),
              std::string::npos);
}

TEST_F(FileBuiltins, RmRemovesTreesFilesAndToleratesMissingPaths) {
    fs::create_directories("tree/inner/deeper");
    writeRaw("tree/a.txt", "a");
    writeRaw("tree/inner/deeper/b.txt", "b");
    writeRaw("single.txt", "s");
    runScript("$rm$(\"tree\")\n$rm$(\"single.txt\")\n$rm$(\"never-there\")");
    EXPECT_FALSE(fs::exists("tree"));
    EXPECT_FALSE(fs::exists("single.txt"));
}

TEST_F(FileBuiltins, RmRemovesALinkNotItsTarget) {
    fs::create_directory("target");
    writeRaw("target/kept.txt", "k");
    fs::create_directory_symlink("target", "link");
    runScript("$rm$(\"link\")");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status("link")));
    EXPECT_TRUE(fs::exists("target/kept.txt"));
}

TEST_F(FileBuiltins, ListdirGivesBareEntryNames) {
    fs::create_directory("empty");
    fs::create_directories("lib/sub");
    writeRaw("lib/dict.TOVA", "");
    writeRaw("lib/math.TOVA", "");

    const Value empty = evaluate("$listdir$(\"empty\")");
    EXPECT_EQ(empty.type, Kind::List);
    EXPECT_TRUE(empty.items.empty());

    const Value listed = evaluate("$listdir$(\"lib\")");
    ASSERT_EQ(listed.type, Kind::List);
    std::vector<std::string> names;
    for (const auto& item : listed.items) {
        EXPECT_EQ(item->type, Kind::String);
        names.push_back(item->text);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dict.TOVA", "math.TOVA", "sub"}));
}

TEST_F(FileBuiltins, ListdirOfAFileOrAMissingPathFails) {
    writeRaw("plain", "x");
    for (const char* script : {"$listdir$(\"plain\")", "$listdir$(\"missing\")"}) {
        SCOPED_TRACE(script);
        EXPECT_NE(filesystemFailure([script] { runScript(script); })
                      .find("directory iterator cannot open directory"),
                  std::string::npos);
    }
}

TEST_F(FileBuiltins, ExistsAndIsdirFollowLinks) {
    fs::create_directory("folder");
    writeRaw("plain", "x");
    fs::create_directory_symlink("folder", "folder-link");
    fs::create_symlink("gone", "dangling");
    const struct {
        const char* path;
        std::int64_t exists;
        std::int64_t isdir;
    } cases[] = {
        {"missing", 0, 0},
        {"plain", 1, 0},
        {"folder", 1, 1},
        {"folder-link", 1, 1},
        {"dangling", 0, 0},
        {"plain/below", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string quoted = std::string("(\"") + c.path + "\")";
        EXPECT_EQ(flag("$exists$" + quoted), c.exists);
        EXPECT_EQ(flag("$isdir$" + quoted), c.isdir);
    }
}

TEST_F(FileBuiltins, ExistsFailsWhenTheStatusCannotBeRead) {
    // A name longer than any the file system allows is neither present nor absent.
    const std::string script = "$exists$(\"" + std::string(300, 'n') + "\")";
    EXPECT_NE(filesystemFailure([&script] { runScript(script); }).find("status"),
              std::string::npos);
}

TEST_F(FileBuiltins, CdIntoAFolderAndBack) {
    fs::create_directory("lib");
    const Value before = evaluate("$whereami");
    runScript("$cd$(\"lib\")");
    EXPECT_TRUE(fs::equivalent(fs::current_path(), root_ / "lib"));
    runScript("$cd$(\"..\")");
    EXPECT_EQ(evaluate("$whereami").text, before.text);

    writeRaw("plain", "x");
    EXPECT_NE(filesystemFailure([] { runScript("$cd$(\"plain\")"); })
                  .find("cannot set current path"),
              std::string::npos);
    EXPECT_EQ(evaluate("$whereami").text, before.text);
}

// Reading something that is no regular file must not wait for a writer that
// never comes, nor go on without end.
TEST_F(FileBuiltins, ReadfileOfWhatIsNoRegularFileIsEmpty) {
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    fs::create_directory("holder");
    ASSERT_EQ(::mkfifo("holder/pipe", 0600), 0);
    writeRaw("holder/plain.txt", "abc\n");
    for (const char* path : {"pipe", "/dev/zero", "/dev/urandom", "/dev/null", "holder"}) {
        SCOPED_TRACE(path);
        const Value result = evaluate(std::string("$readfile$(\"") + path + "\")");
        EXPECT_EQ(result.type, Kind::String);
        EXPECT_EQ(result.text, "");
    }

    // The library's folder size walks past the pipe, counting it as empty.
    fs::create_directory("lib");
    fs::copy_file(fs::path(TOVA_SCRIPT_DIR) / "lib" / "sizefile.TOVA", "lib/sizefile.TOVA");
    const std::string output = runScript("also \"sizefile\"\n$print$($sizeofdir$(\"holder\"))\n");
    EXPECT_EQ(output.substr(output.rfind('\n', output.size() - 2) + 1), "4\n");
}

TEST_F(FileBuiltins, WritefileWhoseTextFailsLeavesTheFileAsItWas) {
    writeRaw("kept.txt", "old content\n");
    const struct {
        const char* script;
        const char* failure;
    } cases[] = {
        {"$writefile$(\"kept.txt\" $int$(\"x\"))", "stoi"},
        {"$writefile$(\"kept.txt\" ($readfile$(\"kept.txt\") + $nosuch))", "nosuch"},
        {"$writefile$(\"fresh.txt\" $int$(\"x\"))", "stoi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        try {
            runScript(c.script);
            ADD_FAILURE() << "the text did not fail";
        } catch (const std::exception& failure) {
            EXPECT_NE(std::string(failure.what()).find(c.failure), std::string::npos) << failure.what();
        }
        EXPECT_EQ(readRaw("kept.txt"), "old content\n");
        EXPECT_FALSE(fs::exists("fresh.txt"));
        // Nothing is left beside the file either.
        EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
    }
}

TEST_F(FileBuiltins, WritefileThatFailsPartWayLeavesTheFileAsItWasAndSaysSo) {
    writeRaw("kept.txt", "old content\n");
    // Files may grow to 64 KiB only; beyond, a write fails (and does not end the process).
    rlimit previousLimit;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previousLimit;
    small.rlim_cur = 64 << 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string failure =
        filesystemFailure([] { runScript("$writefile$(\"kept.txt\" (\"0123456789abcdef\" * 10000))"); });
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_NE(failure.find("cannot write file"), std::string::npos) << failure;
    EXPECT_NE(failure.find("kept.txt"), std::string::npos) << failure;
    EXPECT_EQ(readRaw("kept.txt"), "old content\n");
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);

    const std::string full = filesystemFailure([] { runScript("$writefile$(\"/dev/full\" \"x\")"); });
    EXPECT_NE(full.find("cannot write file"), std::string::npos) << full;
    EXPECT_NE(full.find("/dev/full"), std::string::npos) << full;
}

TEST_F(FileBuiltins, WritefileReplacesTheContentOfTheSameFile) {
    writeRaw("target.txt", "old\n");
    fs::permissions("target.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("target.txt", "link");
    fs::create_directory("sub");
    runScript("$writefile$(\"link\" \"through the link\")");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("link")));
    EXPECT_EQ(readRaw("target.txt"), "through the link");
    EXPECT_EQ(fs::status("target.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // The text changes the current folder: the file named before is written.
    runScript("away = {\n$cd$(\"sub\")\nend \"written after moving\"\n}\n$writefile$(\"target.txt\" $away)");
    fs::current_path(root_);
    EXPECT_EQ(readRaw("target.txt"), "written after moving");
    EXPECT_FALSE(fs::exists("sub/target.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
}

// The system would read such a path only up to its NUL byte, which names
// another file ("a" here, set up in each case so that a fault shows).
TEST_F(FileBuiltins, APathHoldingANulByteNamesNoFile) {
    const std::string nulPath = "$base64decode$(\"YQBi\")";  // "a", NUL, "b"
    const struct {
        const char* builtin;
        bool folder;                // "a" is a folder, else a file holding "content"
        const char* failure;        // the operation text when it fails
        const char* result;         // else the Value rendered
    } cases[] = {
        {"exists", false, nullptr, "0"},
        {"isdir", true, nullptr, "0"},
        {"readfile", false, nullptr, ""},
        {"mkdir", false, "cannot create directory", nullptr},
        {"rm", false, "cannot remove all", nullptr},
        {"rm", true, "cannot remove all", nullptr},
        {"listdir", true, "directory iterator cannot open directory", nullptr},
        {"cd", true, "cannot set current path", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.builtin);
        if (c.folder) fs::create_directory("a");
        else writeRaw("a", "content");
        const std::string call = std::string("$") + c.builtin + "$(" + nulPath + ")";
        if (c.failure != nullptr) {
            const std::string failure = filesystemFailure([&call] { runScript(call); });
            EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
            EXPECT_NE(failure.find("Invalid argument"), std::string::npos) << failure;
        } else {
            EXPECT_EQ(tova::toText(evaluate(call)), c.result);
        }
        EXPECT_TRUE(fs::equivalent(fs::current_path(), root_));
        EXPECT_EQ(c.folder ? fs::is_directory("a") : readRaw("a") == "content", true);
        fs::remove_all("a");
        EXPECT_TRUE(fs::is_empty("."));
    }

    // writefile writes nothing, and makes no file of the name up to the NUL byte.
    runScript("$writefile$(" + nulPath + " \"text\")");
    EXPECT_TRUE(fs::is_empty("."));
    writeRaw("a", "content");
    runScript("$writefile$(" + nulPath + " \"text\")");
    EXPECT_EQ(readRaw("a"), "content");
}

// However the name of a link is written, rm removes the link and never what
// lies in its target.
TEST_F(FileBuiltins, RmRemovesALinkHoweverItsNameIsWritten) {
    for (const char* name : {"e/l", "e/l/", "e/l/.", "e/l//", "e/l/./", "e/l/./."}) {
        SCOPED_TRACE(name);
        fs::create_directories("out/keep");
        writeRaw("out/keep/f", "kept");
        fs::create_directories("e");
        fs::create_directory_symlink("../out/keep", "e/l");
        fs::current_path("e");
        runScript(std::string("$rm$(\"") + (name + 2) + "\")");
        fs::current_path(root_);
        EXPECT_EQ(readRaw("out/keep/f"), "kept");
        EXPECT_FALSE(fs::exists(fs::symlink_status("e/l")));
        fs::remove_all("e");
        fs::remove_all("out");
    }
}

TEST_F(FileBuiltins, RmOfAFolderNamedWithSlashesAndDotsRemovesThatFolder) {
    for (const char* name : {"tree/", "tree/.", "./tree/./"}) {
        SCOPED_TRACE(name);
        fs::create_directories("tree/inner");
        writeRaw("tree/inner/f", "x");
        runScript(std::string("$rm$(\"") + name + "\")");
        EXPECT_FALSE(fs::exists("tree"));
    }
}

// A path ending in ".." could name the folder above a link's target: refused,
// and nothing is removed.
TEST_F(FileBuiltins, RmOfAPathEndingInTwoDotsIsRefused) {
    fs::create_directories("out/keep");
    writeRaw("out/keep/f", "kept");
    writeRaw("out/g", "kept too");
    fs::create_directories("e");
    fs::create_directory_symlink("../out/keep", "e/l");
    for (const char* name : {"e/l/..", "e/l/../", "e/l/../."}) {
        SCOPED_TRACE(name);
        const std::string failure = filesystemFailure([name] { runScript(std::string("$rm$(\"") + name + "\")"); });
        EXPECT_NE(failure.find("cannot remove all"), std::string::npos) << failure;
        EXPECT_EQ(readRaw("out/keep/f"), "kept");
        EXPECT_EQ(readRaw("out/g"), "kept too");
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status("e/l")));
    }
}

namespace {

// What the file named by argument 0 holds on the disk at this moment, read
// past the interpreter: what any other process would read.
Value onDisk(const tova::BuiltinCall& call) {
    std::ifstream file(tova::argumentText(call, 0), std::ios::binary);
    return tova::makeString(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
}

const tova::BuiltinEntry onDiskTable[] = {{"ondisk", onDisk}};

} // namespace

// While its text is evaluated, the file reads as cut inside the program, but
// the old content stays at its name until the new one is complete.
TEST_F(FileBuiltins, WritefileLeavesTheOldContentOnDiskWhileItsTextIsEvaluated) {
    tova::testing::ensureBuiltins();
    if (tova::findBuiltin("ondisk") == nullptr) tova::registerGroup(onDiskTable);
    writeRaw("f.txt", "old\n");
    fs::create_symlink("f.txt", "link");
    Scope scope;
    runScript("seen = \"\"\n"
              "look = {\n"
              "  seen = ($readfile$(\"f.txt\") + \"|\" + $readfile$(\"link\") + \"|\" + $ondisk$(\"f.txt\"))\n"
              "  end \"new\"\n"
              "}\n"
              "$writefile$(\"link\" $look)",
              scope);
    EXPECT_EQ(tova::testing::bound(scope, "seen")->text, "||old\n");
    EXPECT_EQ(readRaw("f.txt"), "new");
    // Once written, the file reads as it is again.
    EXPECT_EQ(evaluate("$readfile$(\"f.txt\")").text, "new\n");
}

// A folder that takes no new names (or a disk without free inodes) leaves no
// way to replace the file without a moment where it holds neither text:
// writefile fails and the file keeps its content. A new file that cannot be
// made there writes nothing, as a file that cannot be opened.
TEST_F(FileBuiltins, WritefileThatCannotMakeTheNewFileBesideTheOldFailsAndKeepsIt) {
    fs::create_directory("closed");
    writeRaw("closed/f.txt", "old\n");
    fs::permissions("closed/f.txt", fs::perms::all);
    fs::permissions("closed", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // In a process of its own, which gives up the privilege to write anyway.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
        std::string failure = filesystemFailure([] { runScript("$writefile$(\"closed/f.txt\" \"new\")"); });
        if (failure.find("cannot write file") == std::string::npos) ::_exit(11);
        if (failure.find("Permission denied") == std::string::npos) ::_exit(12);
        runScript("$writefile$(\"closed/fresh.txt\" \"new\")");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    fs::permissions("closed", fs::perms::owner_all);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readRaw("closed/f.txt"), "old\n");
    EXPECT_EQ(std::distance(fs::directory_iterator("closed"), fs::directory_iterator()), 1);
}

TEST_F(FileBuiltins, WritefileOfAPathLongerThanTheSystemAllowsFails) {
    writeRaw("f.txt", "old\n");
    const std::string longName(300, 'd');
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += std::string(200, 'e') + "/";
    for (const std::string& path : {longName + "/f.txt", longName + ".txt", deep + "f.txt"}) {
        SCOPED_TRACE(path.substr(0, 20));
        const std::string failure =
            filesystemFailure([&path] { runScript("$writefile$(\"" + path + "\" \"text\")"); });
        EXPECT_NE(failure.find("cannot write file"), std::string::npos) << failure;
        EXPECT_NE(failure.find("File name too long"), std::string::npos) << failure;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

// also reads a module as readfile reads a file: a named pipe or a device is
// not read (it could wait forever or never end), and the module is empty.
TEST_F(FileBuiltins, AlsoOfAPipeOrADeviceReadsNothing) {
    ASSERT_EQ(::mkfifo("pipe.TOVA", 0600), 0);
    fs::create_symlink("/dev/zero", "zero.TOVA");
    fs::create_directory("lib");
    fs::create_symlink("/dev/urandom", "lib/random.TOVA");
    for (const char* name : {"pipe", "zero", "random"}) {
        SCOPED_TRACE(name);
        const std::string output = runScript(std::string("also \"") + name + "\"\n$print$(\"after\")");
        EXPECT_EQ(output, "reading file...\n\nOK.\nafter\n");
    }
}

// A run killed in the instant its new file took its own name leaves that file
// behind; a later writefile in the folder removes it, but only what is surely
// such a file: of its name's form, of a process that has ended, and not
// written to for long.
TEST_F(FileBuiltins, WritefileClearsWhatAnEndedRunLeftAndNothingElse) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string ended = std::to_string(child);
    const std::string running = std::to_string(::getppid());
    const std::string left = ".tova-new-" + ended + "-0123456789abcdef";
    const std::vector<std::string> kept = {
        ".tova-new-" + running + "-0123456789abcdef",  // its process still runs
        ".tova-new-" + ended + "-0123456789abcde",     // not of the form
        ".tova-new-" + ended + "-0123456789abcdeF",
        ".tova-" + ended + "-0123456789abcdef",        // someone else's
        ".tova-new-" + ended + "-fedcba9876543210",    // written to a moment ago
    };
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    writeRaw(left, "half");
    fs::last_write_time(left, old);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        writeRaw(kept[i], "keep");
        if (i + 1 < kept.size()) fs::last_write_time(kept[i], old);
    }
    fs::create_directory("sub");
    writeRaw("sub/" + left, "half");
    fs::last_write_time("sub/" + left, old);

    runScript("$writefile$(\"f.txt\" \"new\")");
    EXPECT_FALSE(fs::exists(left));
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_TRUE(fs::exists("sub/" + left));  // only the folder written to is cleared
    runScript("$writefile$(\"sub/f.txt\" \"new\")");
    EXPECT_FALSE(fs::exists("sub/" + left));
}
