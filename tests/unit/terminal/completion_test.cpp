// The words Tab offers: calls after `$`, keywords and variables, modules
// after `also "` and files inside the quotes of a file builtin.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "terminal/completion.h"
#include "test_support.h"

namespace tova {
namespace {

namespace fs = std::filesystem;

// Four variables of different kinds let the tests tell which kinds of value each context offers.
class Completion : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureBuiltins();
        // Together with whereto, it lets "wh" at line start match one keyword and two variables.
        scope.bind("where", share(makeInteger(1))); // a variable named like a keyword
        scope.bind("whereto", share(makeString("x")));
        // A function value, offered after $ as "range$(", while the float ratio with the same
        // prefix is not.
        scope.bind("range", share(makeFunc("{ end 1 }")));
        scope.bind("ratio", share(makeFloat(0.5)));
    }
    // before is the line up to the word being completed, and it decides which kind of name is
    // offered.
    std::vector<std::string> complete(const std::string& before, const std::string& word) const {
        return completionCandidates(before, word, scope);
    }
    Scope scope;
};

// A builtin taking arguments is offered with "$(" appended, and the integer variable where is not
// offered after $.
TEST_F(Completion, AfterDollarOffersBuiltinsAndFunctions) {
    EXPECT_EQ(complete("$", "wher"), (std::vector<std::string>{"whereami"})); // called without arguments
    EXPECT_EQ(complete("$", "pri"), (std::vector<std::string>{"print$("}));
    EXPECT_EQ(complete("$print$($", "ra"), (std::vector<std::string>{"range$("})); // not the float ratio
    EXPECT_EQ(complete("x = $", "re"), (std::vector<std::string>{"readfile$("}));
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

// With an empty word every callable name comes once and in sorted order, while the string whereto
// is left out.
TEST_F(Completion, AnEmptyWordOffersEverythingInReach) {
    const std::vector<std::string> names = complete("$", "");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::count(names.begin(), names.end(), "print$("), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "range$("), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "whereto"), 0);
}

// An open quote that follows neither also nor a file builtin puts the word inside text, where
// nothing is offered.
TEST_F(Completion, AClosedTextOrAPlainTextOffersNothing) {
    EXPECT_EQ(complete("$print$(\"", "wh"), (std::vector<std::string>{}));      // inside a text
    EXPECT_EQ(complete("x = \"", "ra"), (std::vector<std::string>{}));
}

// A blank follows a completed keyword, and nothing follows a call, whose candidate already ends in
// "$(".
TEST_F(Completion, KeywordsEndWithABlankAndCallsWithNothing) {
    EXPECT_EQ(completeWord("", "eac", scope).closing, ' ');
    EXPECT_EQ(completeWord("$", "pri", scope).closing, '\0');
}

// Modules and files are looked for in the current folder: each test has a
// fresh one of its own.
class CompletionOnDisk : public Completion {
protected:
    void SetUp() override {
        Completion::SetUp();
        previous_ = fs::current_path();
        // A random folder name keeps runs apart, and moving into it makes relative module and file
        // lookups see only the files made here.
        root_ = fs::temp_directory_path() / ("tova-completion-" + std::to_string(std::random_device{}()));
        fs::create_directories(root_ / "lib");
        fs::current_path(root_);
        for (const char* file : {"lib/mathx.TOVA", "lib/notes.txt", "mine.TOVA", "matrix.txt", ".hidden.txt",
                                 "sub/deep.txt"}) {
            // A name with no folder part, such as "mine.TOVA", has an empty parent_path, so "."
            // stands in for it.
            fs::create_directories(fs::path(file).parent_path().empty() ? "." : fs::path(file).parent_path());
            std::ofstream(file) << "x = 1\n";
        }
        offerBuiltInModules({"math", "dict", "sizefile"});
    }
    void TearDown() override {
        // The library module list is reset and the starting folder restored before removal, so
        // later tests start as before.
        offerBuiltInModules({});
        fs::current_path(previous_);
        fs::remove_all(root_);
    }
    fs::path previous_;
    fs::path root_;
};

TEST_F(CompletionOnDisk, AfterAlsoOffersModulesFromLibTheFolderAndTheLibrary) {
    struct Case {
        std::string before;
        std::string word;
        std::vector<std::string> words;
    };
    // math comes from the offered library, mathx from lib and mine from the folder itself, each
    // without its .TOVA ending. A single quote opens the name too.
    const Case cases[] = {
        {"also \"", "mat", {"math", "mathx"}},
        {"also \"", "mi", {"mine"}},
        {"  also  '", "s", {"sizefile"}},
        {"compare (1) { also \"", "d", {"dict"}},
        {"also \"", "notes", {}},       // not a module
        {"x = \"", "mat", {}},          // no also
        {"also \"lib\" \"", "mat", {}}, // a second text is no module name
    };
    for (const Case& c : cases)
        EXPECT_EQ(complete(c.before, c.word), c.words) << c.before << c.word;
    // A module name is closed with the quote that opened it.
    EXPECT_EQ(completeWord("also \"", "mi", scope).closing, '"');
    EXPECT_EQ(completeWord("also '", "mi", scope).closing, '\'');
}

TEST_F(CompletionOnDisk, InAFileBuiltinsFirstArgumentOffersFilesAndFolders) {
    struct Case {
        std::string before;
        std::string word;
        std::vector<std::string> words;
    };
    // Files are offered by the path typed so far, with folders ending in "/". A name beginning
    // with a dot is offered only when the word begins with one.
    const Case cases[] = {
        {"$readfile$(\"", "ma", {"matrix.txt"}},
        {"x = $readfile$( \"", "s", {"sub/"}},
        {"$cd$(\"", "", {"lib/", "matrix.txt", "mine.TOVA", "sub/"}}, // hidden files stay hidden
        {"$exists$(\"", ".h", {".hidden.txt"}},
        {"$print$($readfile$(\"", "sub/d", {"sub/deep.txt"}},
        {"$writefile$(\"", "lib/m", {"lib/mathx.TOVA"}},
        {"$writefile$(\"out.txt\" \"", "ma", {}}, // the text written is no file name
        {"$print$(\"", "ma", {}},
        {"$readfile$(\"", "nothing/x", {}},       // no such folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(complete(c.before, c.word), c.words) << c.before << c.word;
    // A file name is closed with the opening quote, which ends the argument.
    EXPECT_EQ(completeWord("$readfile$(\"", "ma", scope).closing, '"');
    EXPECT_EQ(completeWord("$readfile$(\"", "s", scope).closing, '\0'); // a folder's name goes on
}

} // namespace
} // namespace tova
