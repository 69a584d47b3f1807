// The history file: where it is, how entries are written and read back, its
// limits, and a file that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "terminal/history.h"

namespace tova {
namespace {

namespace fs = std::filesystem;

TEST(HistoryFile, IsInTheHomeFolderUnlessTheSettingSaysOtherwise) {
    EXPECT_EQ(historyFilePath(nullptr, "/home/user"), "/home/user/.tova_history");
    EXPECT_EQ(historyFilePath(nullptr, "/home/user/"), "/home/user/.tova_history");
    EXPECT_EQ(historyFilePath("notes/h.txt", "/home/user"), "notes/h.txt");
    EXPECT_EQ(historyFilePath("", "/home/user"), std::nullopt);  // set and empty: off
    EXPECT_EQ(historyFilePath(nullptr, nullptr), std::nullopt);
    EXPECT_EQ(historyFilePath(nullptr, ""), std::nullopt);
}

// The file holds one line per entry, so line feeds and backslashes inside an entry must come back
// distinguishable. The entries mix a real line feed, a typed backslash-n, a trailing backslash, a
// tab and a carriage return.
TEST(HistoryFile, EntriesComeBackAsTheyWereTyped) {
    const std::vector<std::string> entries = {
        "x = 5",
        "double = {\n  end (arg0 * 2)\n}",  // a statement typed over three lines
        "$print$(\"a\\nb\")",               // a backslash that is no line feed
        "ends with \\",
        "tab\there\rand return",
    };
    const std::string text = historyFileText(entries);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);  // one line each
    EXPECT_EQ(historyEntries(text), entries);
}

// With historyEntryLimit + 5 entries the oldest five go, so the first kept is "x = 5".
TEST(HistoryFile, KeepsTheNewestEntriesWithinItsLimits) {
    std::vector<std::string> many;
    for (std::size_t i = 0; i < historyEntryLimit + 5; ++i) many.push_back("x = " + std::to_string(i));
    const std::vector<std::string> kept = historyEntries(historyFileText(many));
    ASSERT_EQ(kept.size(), historyEntryLimit);
    EXPECT_EQ(kept.front(), "x = 5");
    EXPECT_EQ(kept.back(), many.back());

    // With their line feeds these four take the byte limit plus 10 bytes. Dropping "old" still
    // leaves 6 over, and dropping the 'a' half fits, so the 'b' half and "new" remain.
    const std::vector<std::string> large = {"old", std::string(historyByteLimit / 2, 'a'),
                                            std::string(historyByteLimit / 2, 'b'), "new"};
    const std::string text = historyFileText(large);
    EXPECT_LE(text.size(), historyByteLimit);
    EXPECT_EQ(historyEntries(text), (std::vector<std::string>{large[2], "new"}));
    // A single entry of exactly the limit is one byte over once its line feed is added, so nothing
    // is kept.
    EXPECT_EQ(historyEntries(historyFileText({std::string(historyByteLimit, 'c')})), std::vector<std::string>{});
    EXPECT_EQ(historyEntries("a\n\n\nb"), (std::vector<std::string>{"a", "b"}));  // empty lines are no entries
}

// Each test gets a fresh temporary folder. Permissions are reset to owner_all first so the folder
// can be removed whatever rights it was left with.
class HistoryOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("tova-history-" + std::to_string(std::random_device{}()));
        fs::create_directory(root_);
    }
    void TearDown() override {
        fs::permissions(root_, fs::perms::owner_all);
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST_F(HistoryOnDisk, IsWrittenForItsOwnerAloneAndReadBack) {
    const std::string path = (root_ / "h").string();
    EXPECT_EQ(readHistoryFile(path), std::vector<std::string>{});  // none yet
    ASSERT_TRUE(writeHistoryFile(path, {"a = 1", "list l\nadd l 2"}));
    EXPECT_EQ(readHistoryFile(path), (std::vector<std::string>{"a = 1", "list l\nadd l 2"}));
    // Masking with perms::all drops the set-id and sticky bits, and exactly read and write for the
    // owner must remain.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(writeHistoryFile(path, {"b"}));  // replaced, not appended to
    EXPECT_EQ(readHistoryFile(path), std::vector<std::string>{"b"});
}

TEST_F(HistoryOnDisk, AFileThatCannotBeWrittenIsRefusedQuietly) {
    // A path in a missing folder yields false rather than an exception.
    EXPECT_FALSE(writeHistoryFile((root_ / "missing" / "h").string(), {"a"}));
    fs::create_directory(root_ / "folder");
    EXPECT_FALSE(writeHistoryFile((root_ / "folder").string(), {"a"}));  // no ordinary file
    EXPECT_EQ(readHistoryFile((root_ / "folder").string()), std::vector<std::string>{});
    // The failed write must leave the folder in place, not replaced by a file.
    EXPECT_TRUE(fs::is_directory(root_ / "folder"));
}

// Written directly, the file skips the limits historyFileText keeps. Reading must then keep only
// the newest historyEntryLimit lines, ending with the last one written.
TEST_F(HistoryOnDisk, AFileGrownLargeIsReadFromItsEnd) {
    const std::string path = (root_ / "h").string();
    {
        std::ofstream file(path);
        for (int i = 0; i < 400000; ++i) file << "line number " << i << '\n';  // over 7 MB
    }
    const std::vector<std::string> entries = readHistoryFile(path);
    ASSERT_EQ(entries.size(), historyEntryLimit);
    EXPECT_EQ(entries.back(), "line number 399999");
}

} // namespace
} // namespace tova
