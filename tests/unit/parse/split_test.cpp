/*
 * Pins how splitStatements cuts text into statements of blank-separated tokens, keeping quotes,
 * parentheses and braces whole inside a token, and how it throws with status 51 when something is
 * left open at the end. findOpenText, describeOpenText and explainOpenText must agree with the
 * splitter on what is left open, where it opened, and which quoted bracket moved a group's close.
 * statementStartLines gives one starting line per statement. SourceText keeps one text and must
 * cut any part of it exactly as the splitter cuts that part on its own, including after many
 * earlier cuts and at thousands of nesting levels.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "parse/split.h"
#include "test_support.h"

using tova::Statement;
using tova::StatementList;
using tova::splitStatements;
using tova::SourceText;
using tova::StatementView;
using tova::UnbalancedText;

// Line feeds end a statement only at depth zero: the until block spans four lines yet is one
// token, the blank line gives a statement holding one empty token, and the trailing line feed
// gives one more.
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

// name becomes the test's name through the lambda in the instantiation, so it must be a valid
// gtest name.
struct SplitCase {
    const char* name;
    std::string text;
    StatementList expected;
};

class SplitCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCases, Splits) { EXPECT_EQ(splitStatements(GetParam().text), GetParam().expected); }

// Each blank or tab ends a token, so two blanks give an empty token between them; \r is no
// separator. Quotes count only at depth zero, closers with nothing open are ordinary characters,
// and text touching a group stays in its token.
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

// Text that ends with a quote, parenthesis or brace still open throws with status 51 instead of
// returning. In { "}" the quoted brace closes the block, so it is the last quote that is left
// open.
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

// The } closes the block; the quote after it then opens at depth zero and holds ; y up to the next
// quote, all in the same token, and z is the second token.
TEST(SplitStatements, QuotedClosingBraceEndsBlockEarly) {
    // Inside a block quotes are ordinary, so the quoted brace closes it.
    EXPECT_EQ(splitStatements("{ \"}\"; y\" z"), (StatementList{{"{ \"}\"; y\"", "z"}}));
}

// A second argument of 1 prints a header and then, for each character, its index, a slash and the
// character, with a note after each line feed; the statements come out as they do without tracing.
TEST(SplitStatements, DebugTraceWritesEveryCharacterAndKeepsResult) {
    tova::testing::CapturedOutput output;
    const StatementList result = splitStatements("a\nb", 1);
    EXPECT_EQ(result, (StatementList{{"a"}, {"b"}}));
    EXPECT_EQ(output.text(),
              "debugging mode is activated, printing debug information while parsing.\n"
              "0/a\n1/\n\ndetected newline, reset\n2/b\n");
}

// The value 2 traces the characters but prints no header.
TEST(SplitStatements, DebugTraceWithoutHeaderForOtherValues) {
    tova::testing::CapturedOutput output;
    splitStatements("x", 2);
    EXPECT_EQ(output.text(), "0/x\n");
}

// The balance check follows the splitter's rules: it finds something open
// exactly where the splitter would end with status 51.
struct OpenCase {
    const char* name;
    std::string text;
    char opener;  // '\0': the text balances
    // How many openers of that kind are left open. line and column both count from 1 and point at
    // the outermost of them: for f = { compare (1) { the count is 2 and the column is 5.
    int count;
    std::size_t line;
    std::size_t column;
};

class OpenTextCases : public ::testing::TestWithParam<OpenCase> {};

// findOpenText must find something exactly when the splitter throws, the throw's description must
// be describeOpenText's text, and offset must index the opener character itself.
TEST_P(OpenTextCases, FindsWhatIsLeftOpen) {
    const OpenCase& c = GetParam();
    const std::optional<tova::OpenText> open = tova::findOpenText(c.text);
    bool splitterEnds = false;
    try {
        splitStatements(c.text);
    } catch (const tova::UnbalancedText& unbalanced) {
        splitterEnds = true;
        EXPECT_EQ(unbalanced.status, 51);
        if (open) {
            EXPECT_EQ(unbalanced.description, tova::describeOpenText(c.text, *open));
        }
    }
    EXPECT_EQ(splitterEnds, open.has_value());
    if (c.opener == '\0') {
        EXPECT_FALSE(open.has_value());
        return;
    }
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->opener, c.opener);
    EXPECT_EQ(open->count, c.count);
    EXPECT_EQ(open->line, c.line);
    EXPECT_EQ(open->column, c.column);
    EXPECT_EQ(c.text[open->offset], c.opener);
}

// In $print$("abc it is the parenthesis, not the quote, that is left open, because quotes inside
// parentheses are ordinary. In { "}" the quote is left open, because its } already closed the
// block.
INSTANTIATE_TEST_SUITE_P(
    Texts, OpenTextCases,
    ::testing::Values(
        OpenCase{"Empty", "", '\0', 0, 0, 0},
        OpenCase{"ClosedBlockOverLines", "f = {\n  x = 1\n}\n", '\0', 0, 0, 0},
        OpenCase{"StrayClosers", ") }", '\0', 0, 0, 0},
        OpenCase{"QuotedBraceInsideParentheses", "$print$(\"{\")", '\0', 0, 0, 0},
        OpenCase{"OpenDoubleQuote", "$print$(\"abc", '(', 1, 1, 8},
        OpenCase{"OpenQuoteAtTop", "x = \"abc", '"', 1, 1, 5},
        OpenCase{"OpenSingleQuote", "x = 'a\nb", '\'', 1, 1, 5},
        OpenCase{"OpenBrace", "compare (1) {", '{', 1, 1, 13},
        OpenCase{"TwoOpenBraces", "f = { compare (1) {\n x = 1", '{', 2, 1, 5},
        OpenCase{"OpenOnLaterLine", "a = 1\nb = (2 +", '(', 1, 2, 5},
        OpenCase{"SecondBlockLeftOpen", "{ a }\n  { b", '{', 1, 2, 3},
        OpenCase{"QuoteInsideBlockIsOrdinary", "{ \"}\"", '"', 1, 1, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// The message names the opener and where it opened, or the count and the first one when several
// are open. It shows the opener's line from at most 40 characters before the opener to 40 from it,
// with ... where it is cut: in the last case 39 a's and a blank, then the quote and 39 b's.
TEST(DescribeOpenText, NamesWhatIsOpenWhereAndShowsItsLine) {
    const struct {
        std::string text;
        std::string description;
    } cases[] = {
        {"compare (1) {", "the brace { opened at column 13 is not closed: compare (1) {"},
        {"x = \"abc", "the quote \" opened at column 5 is not closed: x = \"abc"},
        {"a = 1\nf = { { b\nc", "2 braces are left open, the first opened at line 2, column 5: f = { { b"},
        {"(" + std::string(50, 'a') + " " + std::string(50, 'b'),
         "the parenthesis ( opened at column 1 is not closed: (" + std::string(39, 'a') + "..."},
        {std::string(50, 'a') + " \"" + std::string(50, 'b'),
         "the quote \" opened at column 52 is not closed: ..." + std::string(39, 'a') + " \"" +
             std::string(39, 'b') + "..."},
    };
    for (const auto& c : cases) {
        const std::optional<tova::OpenText> open = tova::findOpenText(c.text);
        ASSERT_TRUE(open.has_value()) << c.text;
        EXPECT_EQ(tova::describeOpenText(c.text, *open), c.description);
    }
}

// Inside braces and parentheses quotes are ordinary, so a bracket of the
// group's own kind between quotes moves where the group closes; the report of
// what is left open then names that bracket as the cause.
TEST(ExplainOpenText, NamesTheQuotedBracketThatMovedAGroupsClose) {
    const struct {
        std::string text;
        std::string cause;  // empty: no quoted bracket is to blame
    } cases[] = {
        {"(\"a\" + \")\")",
         "the ) at column 9 stands inside the quote \" opened at column 8, but inside parentheses quotes do not "
         "protect brackets, so it closed the parenthesis ( opened at column 1; put such a text in a variable "
         "outside the parentheses"},
        {"{ $print$(\"}\") }",
         "the } at column 12 stands inside the quote \" opened at column 11, but inside braces quotes do not "
         "protect brackets, so it closed the brace { opened at column 1; put such a text in a variable outside "
         "the braces"},
        {"f = {\n\t$print$('{')\n}",
         "the { at line 2, column 11 stands inside the quote ' opened at line 2, column 10, but inside braces "
         "quotes do not protect brackets, so it opened one more brace; put such a text in a variable outside "
         "the braces"},
        // The inner group closed; the quoted brace closed the outer one.
        {"{ { \"}\" } \"x }",
         "the } at column 6 stands inside the quote \" opened at column 5, but inside braces quotes do not "
         "protect brackets, so it closed the brace { opened at column 3; put such a text in a variable outside "
         "the braces"},
        // The nearest group before the open quote is to blame, not an earlier one.
        {"(\"(\" )) (\")\")",
         "the ) at column 11 stands inside the quote \" opened at column 10, but inside parentheses quotes do "
         "not protect brackets, so it closed the parenthesis ( opened at column 9; put such a text in a "
         "variable outside the parentheses"},
        // A bracket of the other kind between quotes changes nothing.
        {"x = (\"}\" + \"{\" + \"abc", ""},
        {"x = \"abc", ""},
        {"compare (1) {", ""},
        {"(a \"b c", ""},
    };
    // Each cause must also be carried by the UnbalancedText the splitter throws, so the splitter's
    // message and explainOpenText give the same cause.
    for (const auto& c : cases) {
        const std::optional<tova::OpenText> open = tova::findOpenText(c.text);
        ASSERT_TRUE(open.has_value()) << c.text;
        EXPECT_EQ(tova::explainOpenText(c.text, *open), c.cause) << c.text;
        try {
            splitStatements(c.text);
            ADD_FAILURE() << "no exit for " << c.text;
        } catch (const UnbalancedText& unbalanced) {
            EXPECT_EQ(unbalanced.cause, c.cause) << c.text;
        }
    }
}

TEST(StatementStartLines, OneLinePerStatementCountingLinesInsideBlocks) {
    const struct {
        std::string text;
        std::vector<std::size_t> lines;
    } cases[] = {
        {"", {1}},
        {"a\nb\n", {1, 2, 3}},
        {"f = {\n  x = 1\n}\ny = 2", {1, 4}},
        {"s = \"a\nb\"\n\nt", {1, 3, 4}},
        {"\n\n{\n}", {1, 2, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tova::statementStartLines(c.text), c.lines) << c.text;
        EXPECT_EQ(tova::statementStartLines(c.text).size(), splitStatements(c.text).size()) << c.text;
    }
}

// A kept source text cuts any part of itself (here, the inside of each of
// its groups, however deeply nested) exactly as the splitter cuts that part
// on its own, unbalanced parts included.
// (Each text, once as it is first cut, and once after so many cuts that
// its tokens are crossed by the jumps laid out for it.)
void expectEveryPartCutAsTheSplitterDoes(bool jumping) {
    // Each substring of each text, from every start to every end, must split alike: the same
    // number of statements and the same tokens when it balances, and UnbalancedText from both when
    // it does not.
    for (const std::string& text : {
             std::string("f = {\n\tcompare ((a + (b * c)) > 1) { end \"x (y\" }\n\tend ('q}' + $g$((1 2) {3}))\n}\n"),
             std::string("a (b \"c ) d\" ( e ) ) {f {g} 'h { i'} ) ( } \"j\""),
             std::string("x = ((((1))))\ny = {{{{ z }}}}\n"),
             std::string("(((1 (2))))))) ((a)(b)'c'd)e)f) {x}{y}\tz)\n(\"q\"r)s)"),
         }) {
        SCOPED_TRACE(text);
        const SourceText source(text);
        if (jumping) {
            // plain is the first character that opens no quote or group, so this one-character
            // part balances; splitting it 100000 times first makes every comparison below run on a
            // SourceText that has already cut many parts.
            const std::size_t plain = text.find_first_not_of(" \t\n\"'({");
            for (int i = 0; i < 100000; ++i) source.split(source.text().substr(plain, 1));
        }
        for (std::size_t open = 0; open < text.size(); ++open) {
            for (std::size_t close = open + 1; close <= text.size(); ++close) {
                const std::string_view part = std::string_view(source.text()).substr(open, close - open);
                std::optional<StatementList> expected;
                try {
                    // The splitter's answer is the reference, and nullopt stands for an unbalanced
                    // part.
                    expected = splitStatements(std::string(part));
                } catch (const UnbalancedText&) {
                }
                try {
                    const std::vector<SourceText::Cut> cuts = source.split(part);
                    // If split returns for a part on which the splitter threw, this assertion
                    // fails, so both must fail on exactly the same parts.
                    ASSERT_TRUE(expected.has_value()) << part;
                    ASSERT_EQ(cuts.size(), expected->size()) << part;
                    for (std::size_t i = 0; i < cuts.size(); ++i)
                        EXPECT_EQ(StatementView(cuts[i].tokens.begin(), cuts[i].tokens.end()),
                                  StatementView((*expected)[i].begin(), (*expected)[i].end()))
                            << part;
                } catch (const UnbalancedText&) {
                    EXPECT_FALSE(expected.has_value()) << part;
                }
            }
        }
    }
}

// Compares the parts on a SourceText that has made no earlier cuts.
TEST(SourceText, CutsEveryInnerPartAsTheSplitterDoes) { expectEveryPartCutAsTheSplitterDoes(false); }

// Compares the same parts after the 100000 earlier one-character cuts.
TEST(SourceText, CutsEveryPartAlikeOnceItsTokensAreCrossedByJumps) { expectEveryPartCutAsTheSplitterDoes(true); }

// Text trailing a group, read again at each of thousands of levels, is read
// at the cost of its tokens once the jumps are laid out: a part deep inside
// gives the tokens the splitter gives, and an unbalanced one still fails.
TEST(SourceText, TextTrailingAGroupAtEveryLevelIsCutAlike) {
    // Builds 5000 parentheses around 1, followed by text trailing the group: ()(x)'y' and then
    // 15000 closers, most of them stray at depth zero.
    const std::size_t depth = 5000;
    const std::string trailing = "()(x)'y'" + std::string(3 * depth, ')');
    const std::string text = std::string(depth, '(') + "1" + std::string(depth, ')') + trailing;
    const SourceText source(text);
    std::string_view part = source.text();
    for (std::size_t level = 0; level < depth; ++level) {
        const std::vector<SourceText::Cut> cuts = source.split(part);
        ASSERT_EQ(cuts.size(), 1u);
        ASSERT_EQ(cuts[0].tokens.size(), 1u);
        // The whole part is one token, since no blank separates anything, and dropping its first
        // and last character removes one ( from the front and one ) from the end. After all 5000
        // rounds the part is 1, then 5000 ), then ()(x)'y', then 10000 ).
        part = cuts[0].tokens[0].substr(1, cuts[0].tokens[0].size() - 2);
    }
    const StatementList expected = splitStatements(std::string(part));
    const std::vector<SourceText::Cut> cuts = source.split(part);
    ASSERT_EQ(cuts.size(), expected.size());
    EXPECT_EQ(StatementView(cuts[0].tokens.begin(), cuts[0].tokens.end()),
              StatementView(expected[0].begin(), expected[0].end()));
    // Cut within the quote, the part leaves it open.
    const std::string_view open = part.substr(0, part.find("'y'") + 2);
    // The part ends after the y, before its closing quote, so both the kept text and the splitter
    // must throw.
    EXPECT_THROW(source.split(open), UnbalancedText);
    EXPECT_THROW(splitStatements(std::string(open)), UnbalancedText);
}
