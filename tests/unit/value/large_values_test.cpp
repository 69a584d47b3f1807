// Lists nested deeper than the native stack could follow, lists that share
// their sub-lists level after level, and lists that hold themselves: they are
// released, rendered, encoded and compared to the end, or fail with a clear
// error when their text would exceed the largest text.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "support/stack.h"
#include "value/codec.h"
#include "value/convert.h"

using namespace tova;

namespace {

// A stack on which the native recursion of a deep walk would overflow.
constexpr std::size_t smallStack = 2 * stackReserve + (std::size_t(1) << 20);
constexpr int deep = 200000;

// [[[...[]...]]] with `depth` pairs of brackets inside the outermost; the
// innermost list holds `innermost` when given.
Value nested(int depth, const Value* innermost = nullptr) {
    Value list = innermost != nullptr ? makeList({share(*innermost)}) : makeList();
    for (int i = 0; i < depth; ++i) list = makeList({share(std::move(list))});
    return list;
}

// Each level holds the level below twice; the lowest holds the integer 1.
Value sharedLevels(int levels) {
    Value list = makeList({share(makeInteger(1))});
    for (int i = 0; i < levels; ++i) {
        const ValueRef below = share(std::move(list));
        list = makeList({below, below});
    }
    return list;
}

template <typename Action>
std::string lengthFailure(Action action) {
    try {
        action();
    } catch (const std::length_error& error) {
        return error.what();
    }
    return "no failure";
}

} // namespace

TEST(DeepList, IsRenderedEncodedComparedAndReleasedOnASmallStack) {
    runOnLargeStack(
        [] {
            const Value list = nested(deep);
            // (Compared as truth values, so that a failure does not print them.)
            const std::string rendered = toText(list);
            EXPECT_TRUE(rendered == std::string(deep + 1, '[') + std::string(deep + 1, ']'));
            EXPECT_TRUE(convertValue(list, "func").text == rendered);
            EXPECT_TRUE(encodeListText(list.items) == std::string(deep + 1, '(') + std::string(deep + 1, ')'));

            const Value same = nested(deep);
            const Value text = makeString("x");
            const Value other = nested(deep, &text);
            EXPECT_TRUE(valuesEqual(list, same));
            EXPECT_FALSE(valuesEqual(list, other));
            EXPECT_EQ(positionOfEqual({share(other), share(same)}, list), 1u);
        },
        smallStack);
}

TEST(DeepList, ThatHoldsItselfFarDownShowsWhereItDoes) {
    runOnLargeStack(
        [] {
            // 100 levels; then the innermost list is overwritten with a copy
            // of the list ten levels below the top, whose items it then shares.
            const ValueRef innermost = share(makeList());
            Value list = makeList({innermost});
            ValueRef tenthFromTop;
            for (int level = 1; level < 100; ++level) {
                list = makeList({share(std::move(list))});
                if (level == 90) tenthFromTop = list.items.front();
            }
            *innermost = *tenthFromTop;
            // Down to the innermost, one level more into the shared items,
            // whose first item is on the way down already.
            EXPECT_EQ(toText(list), std::string(101, '[') + "[...]" + std::string(101, ']'));
            EXPECT_TRUE(valuesEqual(list, list));
            innermost->items.clear();  // break the cycle so that the test does not leak
        },
        smallStack);
}

TEST(SharedLevels, CompareEqualToThemselvesAtOnce) {
    const Value list = sharedLevels(40);
    const Value copy = list;
    EXPECT_TRUE(valuesEqual(list, list));
    EXPECT_TRUE(valuesEqual(list, copy));
    EXPECT_EQ(positionOfEqual({share(makeInteger(1)), share(copy)}, list), 1u);
}

TEST(SharedLevels, ThatWouldRenderBeyondTheLargestTextFail) {
    const Value list = sharedLevels(40);
    const Value other = sharedLevels(40);
    for (const auto& [what, action] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"rendering", [&] { toText(list); }},
             {"func rendering", [&] { convertValue(list, "func"); }},
             {"comparing with another", [&] { valuesEqual(list, other); }},
             {"encoding", [&] { encodeListText(list.items); }},
         }) {
        SCOPED_TRACE(what);
        EXPECT_NE(lengthFailure(action).find("largest text"), std::string::npos);
    }
}

TEST(SharedLevels, WithinTheLargestTextRenderInFull) {
    std::string rendered = "[1]";
    std::string encoded = "(1)";
    for (int level = 0; level < 16; ++level) {
        rendered = "[" + rendered + ", " + rendered + "]";
        encoded = "(" + encoded + " " + encoded + ")";
    }
    const Value list = sharedLevels(16);
    EXPECT_EQ(toText(list), rendered);
    EXPECT_EQ(encodeListText(list.items), encoded);
}
