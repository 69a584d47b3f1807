// What the prompt makes of a typed line before it runs: statements to run,
// a value to show, or a slip answered with the TOVA form.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "main/line_check.h"
#include "test_support.h"

namespace {

using Verdict = tova::LineCheck::Verdict;

// The variables bound where the lines are checked.
const std::set<std::string, std::less<>> bound = {"x", "l", "f", "ends", "total"};

// Checks one typed line against the fixed set bound. The lambda tells checkTypedLine whether a
// name is bound, so every case below relies on x, l, f, ends and total being the only names it
// accepts; ends, for example, shows as a value and is not answered as a near keyword.
tova::LineCheck check(const std::string& line) {
    // Called on every check, so a case run alone under a filter still finds the builtins
    // registered.
    tova::testing::ensureBuiltins();  // print(x) names a builtin
    // bound.contains accepts the string_view directly because the set's std::less<> comparator is
    // transparent; with plain std::less<std::string> the lookup would need a std::string built
    // from name.
    return tova::checkTypedLine(line, [](std::string_view name) { return bound.contains(name); });
}

// One parameter of the suite. line is the whole typed text and may hold several statements joined
// by line feeds; verdict and hint are what checkTypedLine must give for it.
struct LineCase {
    const char* name;
    std::string line;
    Verdict verdict;
    // Every Run and Show case expects an empty hint, so the test also proves that those verdicts
    // carry no text.
    std::string hint;  // for a hint, the whole of it
};

// gtest finds this PrintTo by argument-dependent lookup when it prints a parameter in a failure
// message; printing only the typed line makes a failing case read as the text that was checked.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.line; }

// Carries nothing but the LineCase parameter; the three instantiations below give its cases the
// prefixes Statements, Values and Slips.
class TypedLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(TypedLines, AreCheckedBeforeTheyRun) {
    const LineCase& c = GetParam();
    // Each case makes one call, and both the verdict and the hint come from that single result.
    const tova::LineCheck result = check(c.line);
    EXPECT_EQ(result.verdict, c.verdict) << c.line;
    // The hint is compared in full, so its wording is part of what is tested. For
    // SlipInASecondStatement only the slip, x + 1, is quoted and not the whole two-line text,
    // which shows that each statement is checked on its own.
    EXPECT_EQ(result.hint, c.hint) << c.line;
}

// Statements that mean what they say run as typed, however they look.
INSTANTIATE_TEST_SUITE_P(
    Statements, TypedLines,
    ::testing::Values(
        LineCase{"Assignment", "x = 5", Verdict::Run, ""},
        LineCase{"CompoundAssignments", "x += 1\nx -= 1\nx *= 2\nx /= 2", Verdict::Run, ""},
        LineCase{"AssignmentOfACall", "y = $f$(1 2)", Verdict::Run, ""},
        LineCase{"FunctionOverSeveralLines", "double = {\n  end (arg0 * 2)\n}", Verdict::Run, ""},
        LineCase{"KeywordStatements", "list fresh\nadd l 2\nindex l 0 first\nwhere l 2 at\nremove l 0",
                 Verdict::Run, ""},
        LineCase{"BlockOverSeveralLines", "compare (x == 1) {\n  $print$(\"one\")\n}", Verdict::Run, ""},
        LineCase{"AlsoWithQuotes", "also \"math\"", Verdict::Run, ""},
        LineCase{"AlsoWithAVariable", "also total", Verdict::Run, ""},
        LineCase{"MemberPath", "(x y) = 1", Verdict::Run, ""},
        LineCase{"ForeignWordAsAVariable", "if = 1", Verdict::Run, ""},
        LineCase{"NearKeywordAsAVariable", "eachh = 1", Verdict::Run, ""},
        LineCase{"CallWithTheRunRest", "$print$(\"a\") $print$(\"b\")", Verdict::Run, ""},
        LineCase{"TwoStatementsOfCalls", "$print$(1)\n$print$(2)", Verdict::Run, ""},
        LineCase{"AssignmentWithoutValue", "x =", Verdict::Run, ""},
        LineCase{"Blank", "   ", Verdict::Run, ""},
        LineCase{"Unbalanced", "$print$(\"a\")) (", Verdict::Run, ""}));

// A lone name or expression, and a lone call, show their value.
INSTANTIATE_TEST_SUITE_P(
    Values, TypedLines,
    ::testing::Values(LineCase{"Name", "x", Verdict::Show, ""},
                      LineCase{"UnboundName", "nothing", Verdict::Show, ""},
                      LineCase{"Group", "(1 + 2)", Verdict::Show, ""},
                      LineCase{"GroupThenOperator", "(1 + 2) * 3", Verdict::Show, ""},
                      LineCase{"TextTimesNumber", "\"ab\" * 3", Verdict::Show, ""},
                      LineCase{"Text", "'a\"b'", Verdict::Show, ""},
                      LineCase{"Number", "-5", Verdict::Show, ""},
                      LineCase{"Block", "{ end 1 }", Verdict::Show, ""},
                      LineCase{"Call", "$f$(1)", Verdict::Show, ""},
                      LineCase{"CallWithoutArguments", "$whereami", Verdict::Show, ""},
                      LineCase{"VariableNamedNearAKeyword", "ends", Verdict::Show, ""}));

// Slips: not run, and answered.
INSTANTIATE_TEST_SUITE_P(
    Slips, TypedLines,
    ::testing::Values(
        LineCase{"NumberTarget", "1 + 2", Verdict::Hint,
                 "`1 + 2` would bind the name 1 to 2; to see a value type (1 + 2)"},
        LineCase{"NumberAssigned", "1 = 5", Verdict::Hint,
                 "`1 = 5` would bind the name 1, and 1 would then stand for that value wherever it is read; a name "
                 "starts with a letter"},
        LineCase{"OperatorThatAssigns", "x + 1", Verdict::Hint,
                 "`x + 1` would bind the name x to 1; to see a value type (x + 1)"},
        LineCase{"Comparison", "x == 1", Verdict::Hint,
                 "`x == 1` would leave x unspecified (== does not assign); to see a value type (x == 1)"},
        LineCase{"OtherLanguagesAssignment", "x := 1", Verdict::Hint,
                 "`x := 1` would leave x unspecified (:= does not assign); to assign write x = 1"},
        LineCase{"DoubledOperator", "x ++ 1", Verdict::Hint,
                 "`x ++ 1` would bind the name x to x + 1 (only the first character of ++ counts); write x += 1"},
        LineCase{"ValueOfSeveralOperands", "y = 1 + 2", Verdict::Hint,
                 "`y = 1 + 2` would bind y to 1 and leave out + 2: the value is one operand; to bind the whole, type "
                 "y = (1 + 2)"},
        LineCase{"QuotedTarget", "\"a\" = 1", Verdict::Hint,
                 "`\"a\" = 1` would bind the name \"a\", quotes and all; a name is written without quotes"},
        LineCase{"If", "if (x == 1) { y = 1 }", Verdict::Hint,
                 "`if` is no TOVA word: compare (condition) { block } runs the block once when the condition holds"},
        LineCase{"While", "while (x < 3) {\n  x += 1\n}", Verdict::Hint,
                 "`while` is no TOVA word: until (condition) { block } repeats the block while the condition holds"},
        LineCase{"For", "for (l) { }", Verdict::Hint,
                 "`for` is no TOVA word: each (list) { block } runs the block for every item, bound to element"},
        LineCase{"Def", "def f", Verdict::Hint,
                 "`def` is no TOVA word: a function is a block in a variable: name = { ... end value }, called as "
                 "$name$(arguments)"},
        LineCase{"FunctionWithParenthesis", "function(a) { }", Verdict::Hint,
                 "`function(a)` is no TOVA call: a function is a block in a variable: name = { ... end value }, "
                 "called as $name$(arguments)"},
        LineCase{"PrintCall", "print(x)", Verdict::Hint, "`print(x)` calls nothing: a call is written $print$(x)"},
        LineCase{"FunctionCallWithoutDollars", "f(5)", Verdict::Hint,
                 "`f(5)` calls nothing: a call is written $f$(5)"},
        LineCase{"PrintWord", "print x", Verdict::Hint,
                 "`print` is no TOVA word: a builtin is called as $print$(value)"},
        LineCase{"ExitCall", "exit()", Verdict::Hint,
                 "`exit()` is no TOVA call: type exit alone on the line to leave tova (or press Ctrl-D)"},
        LineCase{"QuestionMark", "?", Verdict::Hint,
                 "type help for the page, or help NAME about one builtin, keyword or function"},
        LineCase{"NearEach", "eachh (l) { }", Verdict::Hint,
                 "`eachh` is no keyword; did you mean each? each (list) { block }"},
        LineCase{"NearAdd", "ad l 2", Verdict::Hint, "`ad` is no keyword; did you mean add? add list value"},
        LineCase{"NearCompare", "comapre (1) { }", Verdict::Hint,
                 "`comapre` is no keyword; did you mean compare? compare (condition) { block }"},
        LineCase{"CallWithoutSecondDollar", "$print(x)", Verdict::Hint,
                 "`$print(x)` calls nothing: with arguments, a call is written $print$(x)"},
        LineCase{"BlankBeforeArguments", "$print$ (x)", Verdict::Hint,
                 "`$print$ (x)` leaves its arguments behind: write them right after the second $, without a blank: "
                 "$print$(x)"},
        LineCase{"AlsoWithoutQuotes", "also math", Verdict::Hint,
                 "`also math` reads math as a variable or a number; a module is named in quotes: also \"math\""},
        LineCase{"SlipInASecondStatement", "x = 1\nx + 1", Verdict::Hint,
                 "`x + 1` would bind the name x to 1; to see a value type (x + 1)"}));

// nearKeyword gives the keyword a misspelt word comes close to, or an empty string. The cases are
// eachh with one letter too many, ad with one letter missing, and comapre and unitl with two
// letters swapped.
TEST(NearKeyword, FindsTheKeywordMeantAndNoOther) {
    EXPECT_EQ(tova::nearKeyword("eachh"), "each");
    EXPECT_EQ(tova::nearKeyword("ad"), "add");
    EXPECT_EQ(tova::nearKeyword("comapre"), "compare");
    EXPECT_EQ(tova::nearKeyword("unitl"), "until");
    // A word that already is a keyword gives an empty string, so only misspellings get answered.
    EXPECT_EQ(tova::nearKeyword("each"), "");
    EXPECT_EQ(tova::nearKeyword("x"), "");
    EXPECT_EQ(tova::nearKeyword("total"), "");
    // Words far from every keyword, like x and total, and the empty word all give an empty string
    // too.
    EXPECT_EQ(tova::nearKeyword(""), "");
}

} // namespace
