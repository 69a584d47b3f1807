// The code memo keeps a bounded amount; what it drops is made again, alike.
#include <gtest/gtest.h>

#include <string>

#include "code/code.h"
#include "code/memo.h"
#include "test_support.h"

using namespace tova;

namespace {

std::string exclaimed(const std::string& text) { return text + "!"; }

// The 20000 fillers of about 4000 bytes each go well beyond what the memo keeps, yet "hot" must
// come back as the same Ref with its maker run only once.
TEST(TextMemo, TextsInUseStayKeptWhileOthersComeAndGo) {
    TextMemo<std::string> memo;
    int madeHot = 0;
    const auto makeHot = [&madeHot](const std::string& text) {
        ++madeHot;
        return exclaimed(text);
    };
    const Ref<const std::string> hot = memo.get("hot", makeHot);
    const std::string filler(4000, 'x');
    for (int i = 0; i < 20000; ++i) {
        memo.get(filler + std::to_string(i), exclaimed);
        if (i % 100 == 0) {
            EXPECT_EQ(memo.get("hot", makeHot), hot);
        }
    }
    EXPECT_EQ(madeHot, 1);
}

TEST(TextMemo, ADroppedTextIsMadeAgainAlike) {
    TextMemo<std::string> memo;
    const Ref<const std::string> first = memo.get("first", exclaimed);
    const std::string filler(4000, 'y');
    for (int i = 0; i < 20000; ++i) memo.get(filler + std::to_string(i), exclaimed);
    // find only looks up a text and never makes one; an empty Ref means the text was dropped.
    EXPECT_EQ(memo.find("first"), Ref<const std::string>());
    const Ref<const std::string> again = memo.get("first", exclaimed);
    // The remade value is a new object, while the old Ref still reads correctly because its holder
    // keeps it alive.
    EXPECT_NE(again, first);
    EXPECT_EQ(*again, "first!");
    EXPECT_EQ(*first, "first!");
}

TEST(TextMemo, ATextForOneUseIsKeptFromItsSecondUse) {
    TextMemo<std::string> memo;
    SeenTexts seen;
    int made = 0;
    const auto make = [&made](const std::string& text) {
        ++made;
        return exclaimed(text);
    };
    // The first use makes the value without storing it, so find finds nothing; the second use
    // makes it again and keeps it, and later calls reuse it, so made ends at 2.
    EXPECT_EQ(*memo.getFromSecondUse("once", seen, make), "once!");
    EXPECT_EQ(memo.find("once"), Ref<const std::string>());
    const Ref<const std::string> second = memo.getFromSecondUse("once", seen, make);
    EXPECT_EQ(memo.find("once"), second);
    EXPECT_EQ(memo.getFromSecondUse("once", seen, make), second);
    EXPECT_EQ(memo.get("once", make), second);
    EXPECT_EQ(made, 2);
}

// Code made from many texts, run once each, and code made before them and
// run again after they have pushed it out of the cache.
TEST(CodeCache, CodeCutAgainAfterManyOtherTextsRunsTheSame) {
    // Trace over three runs: x goes 1, 2, 3; the compare fails on the first run, then adds 2 and 3
    // to y, which gives 5.
    const std::string early = "x = (x + 1)\ncompare (x > 1) { y = (y + x) }";
    Scope scope;
    tova::testing::runScript("x = 0\ny = 0\nlist l", scope);
    const Ref<const BlockCode> kept = blockCode(early);
    // Each line differs, so each is new text to cut and cache, and together they push the earlier
    // code out.
    for (int i = 0; i < 30000; ++i) tova::testing::runScript("add l " + std::to_string(i), scope);
    for (int round = 0; round < 3; ++round) tova::testing::runScript(early, scope);
    EXPECT_EQ(tova::testing::bound(scope, "x")->integer, 3);
    EXPECT_EQ(tova::testing::bound(scope, "y")->integer, 5);
    EXPECT_EQ(tova::testing::bound(scope, "l")->items.size(), 30000u);
    // The Ref taken before the fillers still holds its two statements after the cache has moved
    // on.
    EXPECT_EQ(kept->statements.size(), 2u);
}

} // namespace
