#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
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
