// The parts of terminal line editing that need no terminal: the screen line
// that becomes the prompt, and the names offered for completion.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

class Completion : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureBuiltins();
        scope.bind("where", share(makeInteger(1))); // a variable named like a keyword
        scope.bind("whereto", share(makeString("x")));
        scope.bind("range", share(makeFunc("{ end 1 }")));
        scope.bind("ratio", share(makeFloat(0.5)));
    }
    std::vector<std::string> complete(const std::string& before, const std::string& word) const {
        return completionCandidates(before, word, scope);
    }
    Scope scope;
};

TEST_F(Completion, AfterDollarOffersBuiltinsAndFunctions) {
    EXPECT_EQ(complete("$", "wher"), (std::vector<std::string>{"whereami"}));
    EXPECT_EQ(complete("$print$($", "ra"), (std::vector<std::string>{"range"})); // not the float ratio
    EXPECT_EQ(complete("x = $", "re"), (std::vector<std::string>{"readfile"}));
}

TEST_F(Completion, AtLineStartOffersKeywordsAndVariables) {
    EXPECT_EQ(complete("", "wh"), (std::vector<std::string>{"where", "whereto"})); // keyword and variable once
    EXPECT_EQ(complete("  ", "ea"), (std::vector<std::string>{"each"}));
    EXPECT_EQ(complete("", "ra"), (std::vector<std::string>{"range", "ratio"}));
}

TEST_F(Completion, ElsewhereOffersVariablesOnly) {
    EXPECT_EQ(complete("x = ", "ea"), (std::vector<std::string>{}));
    EXPECT_EQ(complete("$print$(", "wh"), (std::vector<std::string>{"where", "whereto"}));
}

TEST_F(Completion, AnEmptyWordOffersEverythingInReach) {
    const std::vector<std::string> names = complete("$", "");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::count(names.begin(), names.end(), "print"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "range"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "whereto"), 0);
}

} // namespace
} // namespace tova
