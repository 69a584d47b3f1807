// The about logo's shape, the scripts as they are compiled into the program,
// and what the REPL at a terminal takes from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "builtins/logo.h"
#include "builtins/registry.h"
#include "code/code.h"
#include "main/bootstrap.h"
#include "main/session.h"
#include "parse/split.h"
#include "value/codec.h"

namespace {

// Reads a script from the source tree under the directory given by the TOVA_SCRIPT_DIR macro. The
// file is opened in binary, so bytes such as \r reach the comparisons unchanged.
std::string readScript(const std::string& relativePath) {
    std::ifstream file(std::string(TOVA_SCRIPT_DIR) + "/" + relativePath, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// The token after "name =" in the bootstrap text, as the splitter cuts it.
std::string assignedToken(const std::string& name) {
    // Only three-token statements of the form name = token match, so the filled-in value must be
    // cut as one token; the first match is returned.
    for (const tova::Statement& statement : tova::splitStatements(std::string(tova::bootstrapText())))
        if (statement.size() == 3 && statement[0] == name && statement[1] == "=") return statement[2];
    // ADD_FAILURE records the miss without stopping the test, and the empty return then fails the
    // callers' checks on the token.
    ADD_FAILURE() << "no assignment of " << name;
    return {};
}

// Drops the first and last character, the quotes around a literal, so a token "abc" with its
// quotes gives abc; a token shorter than two characters gives an empty string.
std::string literalContent(const std::string& token) {
    return token.size() >= 2 ? token.substr(1, token.size() - 2) : std::string();
}

} // namespace

// Pins the banner's frame without comparing the art itself: 1243 bytes, three leading line feeds
// and then 23 art lines, each ending in a line feed, which gives the 3 + 23 = 26 line feeds
// counted.
TEST(AboutLogo, HasTheBannerShape) {
    const std::string logo(tova::aboutLogo());
    ASSERT_EQ(logo.size(), 1243u);
    EXPECT_EQ(std::count(logo.begin(), logo.end(), '\n'), 26);
    ASSERT_EQ(logo.substr(0, 3), "\n\n\n");
    ASSERT_EQ(logo.back(), '\n');

    std::istringstream art(logo.substr(3));
    std::string line;
    int lines = 0;
    while (std::getline(art, line)) {
        ++lines;
        SCOPED_TRACE(line);
        EXPECT_GE(line.size(), 30u);
        EXPECT_LE(line.size(), 61u);
        EXPECT_EQ(line.substr(0, 7), std::string(7, ' '));
        // Every art line may use only blanks and the characters listed here.
        EXPECT_EQ(line.find_first_not_of(" #%&(*,./@"), std::string::npos);
    }
    EXPECT_EQ(lines, 23);
}

// The first and last characters pin that the text starts with a line feed and ends with a closing
// brace and a line feed.
TEST(BootstrapText, IsTheReplScriptWithItsPlaceholdersFilled) {
    const std::string text(tova::bootstrapText());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '\n');
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
    EXPECT_EQ(text.find("@BONUS@"), std::string::npos);
    EXPECT_EQ(text.find("@LIB@"), std::string::npos);

    // Putting the placeholders back gives the script file unchanged.
    std::string restored = text;
    const std::string bonusLine = "bonus = " + assignedToken("bonus") + "\n";
    const std::string libLine = "lib = " + assignedToken("lib") + "\n";
    // bonus goes back in double quotes and lib in single quotes, the same kinds of literal that
    // the two tests below find at the start of each token.
    restored.replace(restored.find(bonusLine), bonusLine.size(), "bonus = \"@BONUS@\"\n");
    restored.replace(restored.find(libLine), libLine.size(), "lib = '@LIB@'\n");
    EXPECT_EQ(restored, readScript("repl.TOVA"));
}

// The bonus value is a double-quoted literal whose content is the base64 of bonus.TOVA.
TEST(BootstrapText, CarriesTheBonusScript) {
    const std::string token = assignedToken("bonus");
    ASSERT_FALSE(token.empty());
    ASSERT_EQ(token.front(), '"');
    EXPECT_EQ(tova::decodeBase64(literalContent(token)), readScript("bonus.TOVA"));
}

// The lib value is a single-quoted list text that decodes to two lists: the module file names, and
// at the same positions the base64 of each file's content, in the order dict, math, sizefile.
TEST(BootstrapText, LibSnapshotUnpacksToTheModules) {
    const std::string token = assignedToken("lib");
    ASSERT_FALSE(token.empty());
    ASSERT_EQ(token.front(), '\'');
    const tova::Items snapshot = tova::decodeListText(literalContent(token));
    ASSERT_EQ(snapshot.size(), 2u);
    const tova::Items& names = snapshot[0]->items;
    const tova::Items& contents = snapshot[1]->items;
    const std::string modules[] = {"dict.TOVA", "math.TOVA", "sizefile.TOVA"};
    ASSERT_EQ(names.size(), 3u);
    ASSERT_EQ(contents.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(modules[i]);
        EXPECT_EQ(names[i]->text, modules[i]);
        const std::string module = tova::decodeBase64(contents[i]->text);
        EXPECT_EQ(module, readScript("lib/" + modules[i]));
        // Each module ends in a line feed and holds no carriage return.
        EXPECT_TRUE(!module.empty() && module.back() == '\n');
        EXPECT_EQ(module.find('\r'), std::string::npos);
    }
}

// In the compiled bootstrap, findPromptStatement must find an exec statement whose first operand
// is ($input), the statement that runs what is typed at the prompt.
TEST(BootstrapText, EndsInTheLoopWhosePromptStatementRunsTypedLines) {
    const tova::Ref<const tova::BlockCode> code =
        tova::compileBlock(tova::splitStatements(std::string(tova::bootstrapText())));
    const tova::StatementCode* prompt = tova::findPromptStatement(*code);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->keyword, tova::Keyword::Exec);
    ASSERT_FALSE(prompt->operands.empty());
    EXPECT_EQ(prompt->operands.front(), "($input)");
}

TEST(BootstrapText, ScriptsWithoutThatLoopHaveNoPromptStatement) {
    // Neither an until loop without that statement nor exec ($input) outside a loop is enough for
    // findPromptStatement to find one, and an empty script gives none.
    for (const std::string script : {"", "x = 1", "until (1) { x = 1 }", "exec ($input)\nx = 1"}) {
        const tova::Ref<const tova::BlockCode> code = tova::compileBlock(tova::splitStatements(script));
        EXPECT_EQ(tova::findPromptStatement(*code), nullptr) << script;
    }
}

TEST(BuiltInModules, AreTheLibraryFilesAsTheyAre) {
    // Each built-in module's text must equal its file under lib byte for byte.
    const std::span<const tova::BuiltInModule> modules = tova::builtInModules();
    ASSERT_FALSE(modules.empty());
    for (const tova::BuiltInModule& module : modules) {
        SCOPED_TRACE(std::string(module.fileName));
        EXPECT_EQ(std::string(module.text), readScript("lib/" + std::string(module.fileName)));
    }
}

TEST(SessionHelp, ListsEveryBuiltinAndHowToLeave) {
    // Fills the registry first; the loop below checks that each registered name appears after a
    // blank in the help, and on an empty registry it would check nothing.
    tova::registerBuiltins();
    const std::string help = tova::sessionHelp();
    EXPECT_NE(help.find("exit"), std::string::npos);
    EXPECT_NE(help.find("README.md"), std::string::npos);
    for (const auto& entry : tova::builtinRegistry()) EXPECT_NE(help.find(" " + entry.first), std::string::npos) << entry.first;
    std::istringstream lines(help);
    // Every help line is at most 80 characters long.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}
