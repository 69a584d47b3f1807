// The current folder as the session reads it: there, and removed under it.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "main/lost_folder.h"

namespace tova {
namespace {

namespace fs = std::filesystem;

// Works in a fresh folder under the temp directory, named with a random number so that repeated
// runs do not collide. It changes the process's working directory, which every test in the process
// shares.
TEST(LostFolder, AFolderRemovedUnderTheSessionCannotBeRead) {
    const fs::path previous = fs::current_path();
    const fs::path root = fs::temp_directory_path() / ("tova-lost-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "d");
    fs::current_path(root / "d");
    std::string problem;
    const std::optional<std::string> there = readableCurrentFolder(problem);
    ASSERT_TRUE(there.has_value());
    EXPECT_TRUE(fs::equivalent(*there, root / "d"));

    // Removing the folder while it is the current directory leaves the process in a folder that no
    // longer exists; readableCurrentFolder then returns nullopt and fills problem with the
    // system's message.
    fs::remove(root / "d");
    EXPECT_EQ(readableCurrentFolder(problem), std::nullopt);
    EXPECT_EQ(problem, "No such file or directory");
    // Restores the previous working directory before removing root, so that later tests in the
    // same process start in a folder that exists.
    fs::current_path(previous);
    fs::remove_all(root);
}

TEST(LostFolder, ThePromptAndTheNoticeNameTheLastFolderKnown) {
    EXPECT_EQ(lostFolderPrompt("/home/user/d"), "/home/user/d (gone) $ ");
    EXPECT_EQ(lostFolderNotice("/home/user/d", "No such file or directory"),
              "tova: the current folder /home/user/d is gone (No such file or directory); $cd$ to a folder that exists");
    EXPECT_EQ(lostFolderPrompt(""), "? (gone) $ ");  // none known: tova started in it
}

} // namespace
} // namespace tova
