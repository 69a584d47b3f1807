// Lists nested far deeper than the native stack, and lists that hold the same
// sub-list over and over.
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/stack.h"
#include "value/convert.h"
#include "value/value.h"

using namespace tova;

namespace {

// A list holding a list holding a list ... `depth` levels down to an empty one.
Value nestedList(int depth) {
    Value list = makeList();
    for (int i = 0; i < depth; ++i) list = makeList(Items{share(list)});
    return list;
}

// Each level holds the level below twice: 2^levels leaves, in `levels` lists.
Value doublingList(int levels, Value leaf = makeInteger(1)) {
    Value list = makeList(Items{share(std::move(leaf))});
    for (int i = 0; i < levels; ++i) {
        const ValueRef below = share(list);
        list = makeList(Items{below, below});
    }
    return list;
}

TEST(DeepData, AListNestedAMillionLevelsIsReleasedWithoutRecursion) {
    // On the test's own small stack, a release that recursed would crash.
    Value list = nestedList(1000000);
    list = makeInteger(0);
    EXPECT_EQ(list.type, Kind::Integer);
}

TEST(DeepData, LeavesBesideADeepNestingAreReleasedOnTheWay) {
    // Items that hold no Values are destroyed as they are met, the lists
    // below still one after the other; a text the leaves share stays.
    const Value kept = makeString("kept");
    Value list = makeList();
    for (int i = 0; i < 300000; ++i)
        list = makeList(Items{shareInteger(i), share(kept), share(list), share(makeList(Items{shareInteger(i)}))});
    list = makeInteger(0);
    EXPECT_EQ(std::string(kept.text.view()), "kept");
}

TEST(DeepData, ADeepListRendersInFullOnASmallStack) {
    const Value list = nestedList(1000000);
    std::string text;
    // A stack of 16 MiB could not hold a million levels of recursion.
    runOnLargeStack([&] { text = toText(list); }, std::size_t(16) << 20);
    EXPECT_EQ(text, std::string(1000001, '[') + std::string(1000001, ']'));
}

TEST(DeepData, ListsWithTheVerySameItemsAreEqualWithoutRendering) {
    const Value list = doublingList(40);
    Value copy = list;
    EXPECT_TRUE(valuesEqual(list, list));
    EXPECT_TRUE(valuesEqual(list, copy));
    EXPECT_TRUE(valuesEqual(list, makeList(Items{list.items[0], list.items[1]})));
    // Results stay those of the renderings where they must be rendered.
    EXPECT_FALSE(valuesEqual(doublingList(3), doublingList(4)));
    EXPECT_TRUE(valuesEqual(doublingList(3), doublingList(3)));
    EXPECT_FALSE(valuesEqual(makeList(Items{share(makeString("2"))}), makeList(Items{share(makeInteger(2))})));
}

TEST(DeepData, RenderingThatWouldSpellAnEnormousTextStops) {
    // Leaves of a mebibyte each reach the bound after a few hundred of them.
    EXPECT_THROW(toText(doublingList(40, makeString(std::string(std::size_t(1) << 20, 'x')))), std::length_error);
}

} // namespace
