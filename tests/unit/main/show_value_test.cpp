// The value a lone expression or call shows at the prompt, and the note on
// calls that give a function more arguments than it reads.
#include <gtest/gtest.h>

#include <string>

#include "main/argument_note.h"
#include "main/show_value.h"
#include "test_support.h"

namespace {

using tova::testing::evaluate;

// shownValue gives the rendering of a value, with text in quotes, or nullopt when there is nothing
// to show. A number with a fraction shows with six decimals, so 2.5 gives 2.500000, and a list
// shows in brackets.
TEST(ShownValue, IsTheRenderingWithStringsQuoted) {
    const struct {
        const char* expression;
        std::optional<std::string> shown;
    } cases[] = {
        {"(1 + 2)", "3"},
        {"\"1\"", "\"1\""},
        {"(\"ab\" * 3)", "\"ababab\""},
        {"2.5", "2.500000"},
        {"'say \"hi\"'", "'say \"hi\"'"},  // a quote that lets the text be typed back
        {"$decodelist$('(\"a\" 1)')", "[\"a\", 1]"},
        {"$print$(\"\" \"nah\")", std::nullopt},  // a builtin that only acts gives nothing to show
    };
    for (const auto& c : cases) EXPECT_EQ(tova::shownValue(evaluate(c.expression)), c.shown) << c.expression;
    // A function bound in a scope shows as the source of its block.
    tova::Scope scope;
    tova::testing::runScript("f = { end 1 }", scope);
    EXPECT_EQ(tova::shownValue(*tova::testing::bound(scope, "f")), "{ end 1 }");
}

// endsWithValue holds when the block has an end followed by a value anywhere, even inside a
// compare. A bare end gives false, and so does a name like legend that only contains end.
TEST(ShownValue, FunctionsWithoutEndValueGiveNone) {
    const struct {
        const char* function;
        bool givesValue;
    } cases[] = {
        {"{ end 1 }", true},
        {"{\n\tx = 1\n\tend (x * 2)\n}", true},
        {"{ compare (arg0) { end 1 } }", true},
        {"{ x = 1 }", false},
        {"{ compare (1) { end } }", false},
        {"{ legend = 1\n\tend\n}", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tova::endsWithValue(tova::makeFunc(tova::Text(std::string(c.function)))), c.givesValue) << c.function;
}

// argumentsRead counts the highest argN read, plus one, so third reads only arg2 and still gives
// 3. Names like arg1x and xarg3 are no arguments, and a function given an argument map reads as
// many names as the map holds, two for named.
TEST(ArgumentNote, CountsWhatAFunctionReads) {
    tova::Scope scope;
    tova::testing::runScript(
        "none = { end 1 }\nboth = { end (arg0 + arg1) }\nthird = { compare (1) { end arg2 } }\n"
        "notargs = { end (arg1x + xarg3) }\nnamed = { end who }\nlist names\nadd names \"who\"\nadd names \"times\"\n"
        "$setargmap$(named names)",
        scope);
    const struct {
        const char* name;
        std::size_t read;
    } cases[] = {{"none", 0}, {"both", 2}, {"third", 3}, {"notargs", 0}, {"named", 2}};
    for (const auto& c : cases) EXPECT_EQ(tova::argumentsRead(*tova::testing::bound(scope, c.name)), c.read) << c.name;
}

// extraArgumentNotes looks at each call in a line, nested calls too, and notes only a bound
// function given more arguments than it reads: none reads 0 and is given 3, so all 3 are unused.
// Builtins, a value that is no function, unbound names, calls with enough arguments, and calls
// inside a function definition give no note.
TEST(ArgumentNote, NotesExtraArgumentsOfFunctionsOnly) {
    tova::testing::ensureBuiltins();
    tova::Scope scope;
    tova::testing::runScript("one = { end arg0 }\nnone = { end 1 }\ntext = \"a\"", scope);
    using Notes = std::vector<std::string>;
    EXPECT_EQ(tova::extraArgumentNotes("$one$(1 2)", scope),
              Notes{"one reads 1 argument and is given 2; the last one is not used"});
    EXPECT_EQ(tova::extraArgumentNotes("x = ($one$($none$(1 2 3)) + 1)", scope),
              Notes{"none reads 0 arguments and is given 3; the last 3 are not used"});
    for (const char* quiet : {"$one$(1)", "$print$(1 2 3)", "$none$()", "$text$(1)", "$nothing$(1 2)",
                              "f = { $one$(1 2) }"})
        EXPECT_EQ(tova::extraArgumentNotes(quiet, scope), Notes{}) << quiet;
}

} // namespace
