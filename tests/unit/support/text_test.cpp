// A Text grown in place must never change what a copy sharing its buffer reads.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/text.h"

using namespace tova;

namespace {

// How each text of a case is made from those before it.
struct Step {
    // SliceOf makes the slice of `from` showing the first place of `piece`
    // in it; Clear empties `from`.
    enum class Make { Fresh, CopyOf, Append, AppendItself, SliceOf, Clear } make;
    std::size_t from;  // the text copied, appended to, sliced or emptied
    std::string piece;
};

struct TextCase {
    const char* name;
    std::vector<Step> steps;               // each step makes the next text, or changes `from`
    std::vector<std::string> expected;     // what every text reads at the end
};

class TextSharing : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextSharing, EveryTextKeepsItsOwnBytes) {
    std::vector<Text> texts;
    for (const Step& step : GetParam().steps) {
        switch (step.make) {
        case Step::Make::Fresh: texts.emplace_back(step.piece); break;
        case Step::Make::CopyOf: texts.push_back(texts[step.from]); break;
        case Step::Make::Append: texts[step.from] += step.piece; break;
        case Step::Make::AppendItself: texts[step.from] += texts[step.from].view(); break;
        case Step::Make::SliceOf: {
            const std::string_view whole = texts[step.from].view();
            texts.push_back(texts[step.from].slice(whole.substr(whole.find(step.piece), step.piece.size())));
            break;
        }
        case Step::Make::Clear: texts[step.from] = Text(); break;
        }
    }
    std::vector<std::string> read;
    for (const Text& text : texts) read.push_back(text.str());
    EXPECT_EQ(read, GetParam().expected);
}

using M = Step::Make;

// g++ 12 warns of an overlapping copy inside the suite's name joining, which
// cannot happen (a known false alarm of -Wrestrict in Release builds).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
INSTANTIATE_TEST_SUITE_P(
    Cases, TextSharing,
    ::testing::Values(
        // a = "x", b = a, a += "y": b stays "x".
        TextCase{"CopyKeepsItsLengthWhenTheSourceGrows",
                 {{M::Fresh, 0, "x"}, {M::CopyOf, 0, ""}, {M::Append, 0, "y"}},
                 {"xy", "x"}},
        TextCase{"CopyGrownInPlaceLeavesTheSourceAsItWas",
                 {{M::Fresh, 0, "x"}, {M::CopyOf, 0, ""}, {M::Append, 1, "y"}},
                 {"x", "xy"}},
        // Two copies of one text both append: the second must not write over
        // the bytes the first appended.
        TextCase{"SecondCopyAppendingDoesNotOverwriteTheFirst",
                 {{M::Fresh, 0, "ab"}, {M::CopyOf, 0, ""}, {M::CopyOf, 0, ""}, {M::Append, 1, "c"},
                  {M::Append, 2, "d"}, {M::Append, 0, "e"}},
                 {"abe", "abc", "abd"}},
        TextCase{"CopyOfAGrownTextGrowsOn",
                 {{M::Fresh, 0, "a"}, {M::Append, 0, "b"}, {M::CopyOf, 0, ""}, {M::Append, 1, "c"},
                  {M::Append, 0, "d"}, {M::Append, 1, "e"}},
                 {"abd", "abce"}},
        TextCase{"EmptyTextsGrow",
                 {{M::Fresh, 0, ""}, {M::CopyOf, 0, ""}, {M::Append, 0, "a"}, {M::Append, 1, ""}},
                 {"a", ""}},
        TextCase{"AppendingItselfWhileShared",
                 {{M::Fresh, 0, "ab"}, {M::CopyOf, 0, ""}, {M::AppendItself, 0, ""}, {M::AppendItself, 0, ""},
                  {M::AppendItself, 1, ""}},
                 {"abababab", "abab"}},
        TextCase{"AppendingItselfAlone",
                 {{M::Fresh, 0, "abc"}, {M::AppendItself, 0, ""}, {M::AppendItself, 0, ""}},
                 {"abcabcabcabc"}},
        // A long piece moves the text to a new buffer; the copy keeps the old one.
        TextCase{"PieceBeyondTheRoom",
                 {{M::Fresh, 0, "a"}, {M::CopyOf, 0, ""}, {M::Append, 0, std::string(1000, 'b')}, {M::Append, 1, "c"}},
                 {std::string(1000, 'b').insert(0, "a"), "ac"}},
        // A slice shares the bytes of the text it is cut from, and keeps them.
        TextCase{"SliceOutlivesTheWhole",
                 {{M::Fresh, 0, "abcdef"}, {M::SliceOf, 0, "cd"}, {M::Clear, 0, ""}},
                 {"", "cd"}},
        TextCase{"SliceAndWholeGrowApart",
                 {{M::Fresh, 0, "abcdef"}, {M::SliceOf, 0, "bc"}, {M::Append, 1, "x"}, {M::Append, 0, "g"},
                  {M::Append, 1, "y"}},
                 {"abcdefg", "bcxy"}},
        TextCase{"WholeGrowingWithinItsRoomLeavesTheSlice",
                 {{M::Fresh, 0, "ab"}, {M::Append, 0, "c"}, {M::SliceOf, 0, "bc"}, {M::Append, 0, "d"},
                  {M::Append, 0, std::string(100, 'e')}},
                 {std::string("abcd").append(100, 'e'), "bc"}},
        TextCase{"SliceOfASliceOutlivesBoth",
                 {{M::Fresh, 0, "abcdef"}, {M::SliceOf, 0, "bcde"}, {M::SliceOf, 1, "cd"}, {M::Clear, 0, ""},
                  {M::Clear, 1, ""}},
                 {"", "", "cd"}},
        TextCase{"SliceAppendingItself",
                 {{M::Fresh, 0, "abcdef"}, {M::SliceOf, 0, "cd"}, {M::AppendItself, 1, ""}, {M::CopyOf, 1, ""},
                  {M::AppendItself, 1, ""}},
                 {"abcdef", "cdcdcdcd", "cdcd"}},
        TextCase{"SliceOfTheWholeTextAndOfNothing",
                 {{M::Fresh, 0, "abc"}, {M::SliceOf, 0, "abc"}, {M::SliceOf, 0, ""}, {M::Append, 1, "d"}},
                 {"abc", "abcd", ""}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The pattern `s = (s + piece)`: a copy joined with a piece replaces the text.
// Every text read along the way stays as it was, and the text moves to a new
// buffer only now and then, not on every piece.
TEST(Text, ReplacedByItsOwnJoinGrowsInPlaceAndEarlierCopiesStay) {
    Text built;
    std::string expected;
    std::vector<std::pair<Text, std::string>> kept;
    std::set<const void*> buffers;
    for (int i = 0; i < 5000; ++i) {
        const std::string piece = std::to_string(i) + ",";
        Text joined = built;
        joined += piece;
        built = joined;
        expected += piece;
        buffers.insert(built.bytesAddress());
        if (i % 500 == 0) kept.emplace_back(built, expected);
    }
    EXPECT_EQ(built.str(), expected);
    for (const auto& [text, wanted] : kept) EXPECT_EQ(text.str(), wanted);
    EXPECT_LT(buffers.size(), 40u);
}

// A view lent by a Text stays valid while other Texts sharing its buffer grow
// and move away.
TEST(Text, ViewsOfASharedTextOutliveTheGrowthOfItsCopies) {
    Text source = std::string("start");
    Text grown = source;
    const std::string_view seen = source.view();
    for (int i = 0; i < 2000; ++i) grown += "more text ";
    EXPECT_EQ(seen, "start");
    EXPECT_EQ(source, "start");
    EXPECT_EQ(grown.size(), 5u + 2000u * 10u);
}

// A text held alone grows by reallocation, which may move it, even while the
// piece appended is the text itself.
TEST(Text, AloneItGrowsInPlaceEvenByItself) {
    Text text = std::string(1000, 'a');
    std::string expected(1000, 'a');
    for (int i = 0; i < 11; ++i) {
        text += text.view();
        expected += expected;
        text += "b";
        expected += "b";
    }
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
    Text copy = text;
    copy += copy.view();
    EXPECT_TRUE(text == expected);
    EXPECT_TRUE(copy == expected + expected);
}

TEST(Text, EqualityReadsTheTextNotTheBuffer) {
    Text a = std::string("ab");
    Text b = a;
    b += "c";
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a.sharesBytesWith(b));
    Text c = std::string("abc");
    EXPECT_TRUE(b == c);
    Text d = a;
    EXPECT_TRUE(d.sharesBytesWith(a));
    EXPECT_TRUE(d == a);
}

} // namespace
