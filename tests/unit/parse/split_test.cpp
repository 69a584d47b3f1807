#include <gtest/gtest.h>

#include <iostream>

#include "parse/split.h"
#include "test_support.h"

using tova::Statement;
using tova::StatementList;
using tova::splitStatements;

TEST(SplitStatements, WorkedExample) {
    const std::string text =
        "list templist\n"
        "add templist \"target\"\n"
        "$setargmap$(extractlib templist)\n"
        "\n"
        "until (1) {\n"
        "    $print$(($whereami + \" $ \") \"nah\")\n"
        "    exec ($input)\n"
        "}\n";
    const StatementList expected = {
        {"list", "templist"},
        {"add", "templist", "\"target\""},
        {"$setargmap$(extractlib templist)"},
        {""},
        {"until", "(1)",
         "{\n    $print$(($whereami + \" $ \") \"nah\")\n    exec ($input)\n}"},
        {""},
    };
    EXPECT_EQ(splitStatements(text), expected);
}

struct SplitCase {
    const char* name;
    std::string text;
    StatementList expected;
};

class SplitCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCases, Splits) { EXPECT_EQ(splitStatements(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SplitCases,
    ::testing::Values(
        SplitCase{"EmptyText", "", {{""}}},
        SplitCase{"TrailingLineFeed", "a\n", {{"a"}, {""}}},
        SplitCase{"BlankLine", "a\n\nb", {{"a"}, {""}, {"b"}}},
        SplitCase{"TabSeparates", "a\tb\n\tc", {{"a", "b"}, {"c"}}},
        SplitCase{"CarriageReturnIsOrdinary", "a b\r\nc", {{"a", "b\r"}, {"c"}}},
        SplitCase{"LoneClosingBrace", "}", {{"}"}}},
        SplitCase{"BraceInsideParenthesesIsOrdinary", "({ x) y}", {{"({ x)", "y}"}}},
        SplitCase{"SingleQuotesHoldDoubleQuotes", "'a \"b\" c' 'd''e'", {{"'a \"b\" c'", "'d''e'"}}},
        SplitCase{"TwoBlanksGiveEmptyToken", "a  b", {{"a", "", "b"}}},
        SplitCase{"BlanksAtStartOfFirstLineKept", "  a", {{"", "", "a"}}},
        SplitCase{"IndentInsideBlockKept", "{\n  a\n}", {{"{\n  a\n}"}}},
        SplitCase{"QuotesInsideParenthesesAreOrdinary", "(\")\")\"", {{"(\")\")\""}}},
        SplitCase{"LineFeedInsideQuotesKept", "\"a\nb\" c", {{"\"a\nb\"", "c"}}},
        SplitCase{"StrayClosersAtDepthZero", ") ) }", {{")", ")", "}"}}},
        SplitCase{"TouchingTextStaysInToken", "(a)b \"c\"d", {{"(a)b", "\"c\"d"}}},
        SplitCase{"NonAsciiBytesAreOrdinary", "\xc3\xa4 b", {{"\xc3\xa4", "b"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitStatements, UnbalancedTextEndsWithStatus51) {
    for (const std::string text : {"\"abc", "(a", "{\n", "'", "{ \"}\""}) {
        try {
            splitStatements(text);
            ADD_FAILURE() << "no exit for " << text;
        } catch (const tova::ProgramExit& exit) {
            EXPECT_EQ(exit.status, 51) << text;
        }
    }
}

TEST(SplitStatements, QuotedClosingBraceEndsBlockEarly) {
    // Inside a block quotes are ordinary, so the quoted brace closes it.
    EXPECT_EQ(splitStatements("{ \"}\"; y\" z"), (StatementList{{"{ \"}\"; y\"", "z"}}));
}

TEST(SplitStatements, DebugTraceWritesEveryCharacterAndKeepsResult) {
    tova::testing::CapturedOutput output;
    const StatementList result = splitStatements("a\nb", 1);
    EXPECT_EQ(result, (StatementList{{"a"}, {"b"}}));
    EXPECT_EQ(output.text(),
              "debugging mode is activated, printing debug information while parsing.\n"
              "0/a\n1/\n\ndetected newline, reset\n2/b\n");
}

TEST(SplitStatements, DebugTraceWithoutHeaderForOtherValues) {
    tova::testing::CapturedOutput output;
    splitStatements("x", 2);
    EXPECT_EQ(output.text(), "0/x\n");
}
