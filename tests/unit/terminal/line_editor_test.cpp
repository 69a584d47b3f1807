// The part of terminal line editing that needs no terminal: the screen line
// that becomes the prompt.
#include <gtest/gtest.h>

#include <string>

#include "terminal/line_editor.h"
#include "test_support.h"

namespace tova {
namespace {

TEST(ScreenLine, KeepsOnlyWhatFollowsTheLastLineBreak) {
    struct Case {
        std::string before;
        std::string written;
        std::string after;
    };
    const Case cases[] = {
        {"", "initializing...", "initializing..."},
        {"initializing...", "OK\n", ""},
        {"", "OK\n/home/user $ ", "/home/user $ "},
        {"/home", "/user $ ", "/home/user $ "},
        {"line 12", "\r", ""},                   // the next output overwrites the line
        {"", "line 1\rline 2", "line 2"},
        {"a\n", "", "a\n"},                      // nothing written, nothing changed
        {"old", "x\n\ny", "y"},
    };
    for (const Case& c : cases) {
        std::string screenLine = c.before;
        followScreenLine(screenLine, c.written);
        EXPECT_EQ(screenLine, c.after) << "'" << c.before << "' then '" << c.written << "'";
    }
}

} // namespace
} // namespace tova
