// Reading the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/command_line.h"

namespace {

using Mode = tova::CommandLine::Mode;
using Words = std::vector<std::string>;

// The words exclude the program name. After a script name, every word, options included, becomes
// an argument; "-" counts as a script name; "--" lets a name starting with a dash be the script,
// but "--" alone is a usage error.
TEST(CommandLine, TellsTheModeTheScriptAndItsArguments) {
    const struct {
        Words words;
        Mode mode;
        std::string script;
        Words arguments;
    } cases[] = {
        {{}, Mode::Repl, "", {}},
        {{"run.TOVA"}, Mode::Script, "run.TOVA", {}},
        {{"run.TOVA", "a", "--help", "-"}, Mode::Script, "run.TOVA", {"a", "--help", "-"}},
        {{"-"}, Mode::Script, "-", {}},
        {{"-", "x"}, Mode::Script, "-", {"x"}},
        {{"--", "-odd.TOVA", "y"}, Mode::Script, "-odd.TOVA", {"y"}},
        {{"--help"}, Mode::Help, "", {}},
        {{"-h"}, Mode::Help, "", {}},
        {{"--version"}, Mode::Version, "", {}},
        // Followed by more words, these are not read: the REPL starts, as it
        // did before command lines were read.
        {{"--help", "-n", "lib"}, Mode::Repl, "", {}},
        {{"--version", "x"}, Mode::Repl, "", {}},
        {{"-x"}, Mode::Usage, "", {}},
        {{"--verbose", "run.TOVA"}, Mode::Usage, "", {}},
        {{"--"}, Mode::Usage, "", {}},
    };
    for (const auto& c : cases) {
        const tova::CommandLine line = tova::readCommandLine(c.words);
        std::string shown;
        // Joins the words for failure messages only.
        for (const std::string& word : c.words) shown += word + ' ';
        EXPECT_EQ(line.mode, c.mode) << shown;
        EXPECT_EQ(line.script, c.script) << shown;
        EXPECT_EQ(line.arguments, c.arguments) << shown;
        // A problem text is present exactly when the mode is Usage.
        EXPECT_EQ(line.problem.empty(), c.mode != Mode::Usage) << shown;
    }
}

TEST(CommandLine, AnUnknownOptionIsNamed) {
    // The problem names the offending option, and the word after it is not taken as a script.
    EXPECT_EQ(tova::readCommandLine(Words{"-q", "file"}).problem, "unknown option -q");
}

} // namespace
