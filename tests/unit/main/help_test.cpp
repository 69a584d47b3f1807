// `help NAME`: an entry for every builtin, keyword and function of the REPL
// and the library, and every entry's example runs as it stands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "code/keywords.h"
#include "main/bootstrap.h"
#include "main/help.h"
#include "run/import.h"
#include "run/trace.h"
#include "builtins/registry.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

bool hasEntry(const std::string& name, std::string_view what) {
    for (const tova::HelpEntry& entry : tova::helpEntries())
        if (entry.name == name && entry.what.find(what) != std::string_view::npos) return true;
    return false;
}

TEST(Help, HasAnEntryForEveryBuiltinAndKeyword) {
    // The program's own builtins (tests may register more of their own).
    for (const auto group : {tova::consoleBuiltins, tova::typeBuiltins, tova::fileBuiltins, tova::codecBuiltins})
        for (const tova::BuiltinEntry& builtin : group)
            EXPECT_TRUE(hasEntry(std::string(builtin.name), "builtin")) << builtin.name;
    for (const std::string& keyword : tova::keywordList()) EXPECT_TRUE(hasEntry(keyword, "keyword")) << keyword;
}

// The function a script line defines: a lower-case name, then " = {".
std::string definedFunction(const std::string& line) {
    std::size_t end = 0;
    while (end < line.size() && line[end] >= 'a' && line[end] <= 'z') ++end;
    if (end == 0 || line.compare(end, 4, " = {") != 0) return {};
    return line.substr(0, end);
}

TEST(Help, HasAnEntryForEveryFunctionOfTheReplAndTheLibrary) {
    std::vector<fs::path> files{fs::path(TOVA_SCRIPT_DIR) / "repl.TOVA"};
    for (const auto& module : fs::directory_iterator(fs::path(TOVA_SCRIPT_DIR) / "lib")) files.push_back(module.path());
    std::size_t functions = 0;
    for (const fs::path& file : files) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            const std::string name = definedFunction(line);
            if (name.empty()) continue;
            ++functions;
            EXPECT_TRUE(hasEntry(name, "function")) << name << " of " << file.filename();
        }
    }
    EXPECT_GE(functions, 15u);
}

TEST(Help, PageShowsFormWhatAndExampleForANameAsWritten) {
    const std::string expected =
        "size (builtin)\n    $size$(value)\nthe length of a string in bytes, or the number of items of a list\n"
        "Example:\n    $print$($size$(\"hello\"))\n";
    for (const char* written : {"size", "$size", "$size$", "$size$(x)", "\"size\""})
        EXPECT_EQ(tova::helpAbout(written), expected) << written;
    // A word that is a keyword and a builtin has both.
    const std::optional<std::string> list = tova::helpAbout("list");
    ASSERT_TRUE(list);
    EXPECT_NE(list->find("list (builtin)"), std::string::npos);
    EXPECT_NE(list->find("list (keyword)"), std::string::npos);
    EXPECT_FALSE(tova::helpAbout("nothing"));
    EXPECT_EQ(tova::noHelpAbout("prnt"), "no help about \"prnt\"; did you mean \"print\"? (help alone lists the builtins)");
}

// A folder of the test's own, made current for as long as it lives.
class ScratchFolder {
public:
    ScratchFolder() : previous_(fs::current_path()) {
        std::string pattern = (fs::temp_directory_path() / "tova-help-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
        path_ = pattern;
        fs::current_path(path_);
    }
    ~ScratchFolder() {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

private:
    fs::path previous_;
    fs::path path_;
};

// Standard input replaced by a few typed lines for as long as it lives.
class TypedInput {
public:
    TypedInput() : lines_("you\n\n\n\n\n\n\n\n"), previous_(std::cin.rdbuf(lines_.rdbuf())) {}
    ~TypedInput() { std::cin.rdbuf(previous_); }
    TypedInput(const TypedInput&) = delete;
    TypedInput& operator=(const TypedInput&) = delete;

private:
    std::istringstream lines_;
    std::streambuf* previous_;
};

TEST(Help, EveryExampleRuns) {
    tova::testing::ensureBuiltins();
    tova::loadModulesForScripts(tova::builtInModules());
    // The REPL's definitions, as a session has them: the script up to its library check.
    const std::string repl(tova::bootstrapText());
    const std::string definitions = repl.substr(0, repl.find("\ncompare ("));
    for (const tova::HelpEntry& entry : tova::helpEntries()) {
        if (entry.example.empty()) continue;
        const ScratchFolder folder;
        const TypedInput input;
        tova::Scope scope;
        std::string output;
        try {
            tova::testing::runScript(definitions, scope);
            output = tova::testing::runScript(std::string(entry.example), scope);
        } catch (const std::exception& failure) {
            ADD_FAILURE() << "the example of " << entry.name << " (" << entry.what << ") fails: " << failure.what();
        } catch (...) {
            ADD_FAILURE() << "the example of " << entry.name << " (" << entry.what << ") fails";
        }
        tova::forgetFailure();
    }
}

} // namespace
