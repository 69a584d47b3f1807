/*
 * Pins down the Value model and its conversions: default Values, copying, setCharacter,
 * readInteger and readFloat limits, toText rendering, convertValue, valuesEqual and
 * positionOfEqual. Numbers read from text follow 32-bit integer and single-precision float limits
 * and fail with the messages "stoi" and "stof". Two integers compare exactly and two strings
 * compare as text. An integer beside a float or a numeric text keeps only single precision. listOf
 * shares each element so list Values can be written inline, and expectFailure checks both the
 * exception type and its exact message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "value/convert.h"

using namespace tova;

namespace {

// Shares each element in order and wraps the resulting Items in a list Value.
Value listOf(std::initializer_list<Value> elements) {
    Items items;
    for (const Value& element : elements) items.push_back(share(element));
    return makeList(std::move(items));
}

// Fails the test if action returns normally, and compares the exact what() text; an exception of
// another type escapes and fails the test as well.
template <typename Error, typename Action>
void expectFailure(Action action, const char* message) {
    try {
        action();
        ADD_FAILURE() << "expected a failure carrying " << message;
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), message);
    }
}

} // namespace

// A default Value is the unspecified kind with every payload empty or zero; elsewhere it renders
// as an empty string and encodes as nothing.
TEST(Value, DefaultIsUnspecifiedAndEmpty) {
    const Value value;
    EXPECT_EQ(value.type, Kind::Unspecified);
    EXPECT_EQ(kindName(value.type), "unspecified");
    EXPECT_TRUE(value.text.empty() && value.argNames.empty() && value.items.empty() && value.members.empty());
    EXPECT_EQ(value.integer, 0);
    EXPECT_EQ(value.floating, 0);
}

// A copy gets its own Items vector but shares the elements. Erasing from the copy leaves the
// source with 2 items. Writing through the copy's first remaining element, which is the source's
// second, changes the source.
TEST(Value, CopySharesElementsButNotTheList) {
    Value source = listOf({makeInteger(1), makeInteger(2)});
    Value copy = source;
    copy.items.erase(copy.items.begin());
    EXPECT_EQ(source.items.size(), 2u);
    *copy.items.front() = makeString("changed");
    EXPECT_EQ(source.items[1]->text, "changed");
}

// setCharacter must leave nothing behind that makeCharacter would not make:
// a string that still holds another payload is replaced whole.
TEST(Value, SetCharacterIsAssigningACharactersString) {
    // Each value starts as a string or integer, and three carry an extra payload: an integer of 7,
    // a negative-zero float, or a list item. All of these must be cleared.
    Value leftovers[5] = {makeString("ab"), makeInteger(3), makeString("ab"), makeString("ab"), makeString("ab")};
    leftovers[2].integer = 7;
    leftovers[3].floating = -0.0L;
    leftovers[4].items.push_back(share(makeInteger(1)));
    for (Value& value : leftovers) {
        setCharacter(value, 'x');
        const Value expected = makeCharacter('x');
        EXPECT_EQ(value.type, expected.type);
        EXPECT_EQ(value.text, expected.text);
        EXPECT_EQ(value.integer, 0);
        EXPECT_TRUE(value.floating.isZero());
        EXPECT_TRUE(value.items.empty() && value.argNames.empty() && value.members.empty());
    }
}

// Leading blanks and a sign are accepted, and reading stops at the first non-digit, so "1.9" gives
// 1 and "0x10" gives 0. One past the 32-bit maximum fails with out_of_range rather than wrapping.
TEST(ReadInteger, LimitsAndForms) {
    EXPECT_EQ(readInteger("2147483647"), 2147483647);
    EXPECT_EQ(readInteger("-2147483648"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(readInteger(" -7"), -7);
    EXPECT_EQ(readInteger("+7"), 7);
    EXPECT_EQ(readInteger("12abc"), 12);
    EXPECT_EQ(readInteger("1.9"), 1);
    EXPECT_EQ(readInteger("0x10"), 0);
    expectFailure<std::out_of_range>([] { readInteger("2147483648"); }, "stoi");
    expectFailure<std::out_of_range>([] { readInteger("3000000000"); }, "stoi");
    expectFailure<std::invalid_argument>([] { readInteger("abc"); }, "stoi");
    expectFailure<std::invalid_argument>([] { readInteger(""); }, "stoi");
}

// 0.1 comes back as its nearest single-precision value, 0.100000001490116119384765625. Values
// above the float range (1e39) or below its smallest (1e-50) fail with out_of_range instead of
// becoming infinity or zero.
TEST(ReadFloat, SinglePrecisionAndRangeErrors) {
    EXPECT_EQ(static_cast<long double>(readFloat("0.1")), 0.100000001490116119384765625L);
    EXPECT_EQ(readFloat(" 2.5x"), 2.5f);
    EXPECT_EQ(readFloat("1.5e3"), 1500.0f);
    EXPECT_TRUE(std::isinf(readFloat("inf")));
    EXPECT_TRUE(std::isnan(readFloat("NaN")));
    expectFailure<std::out_of_range>([] { readFloat("1e39"); }, "stof");
    expectFailure<std::out_of_range>([] { readFloat("1e-50"); }, "stof");
    expectFailure<std::invalid_argument>([] { readFloat("abc"); }, "stof");
}

// A string's float reading, as `<` and arithmetic read a numeric string, is
// the standard single-precision reading of its text, rounding, signs, leading
// zeros and what follows the digits included.
TEST(ReadFloat, StringValuesReadAsTheStandardReadingReadsTheirText) {
    // The texts cover rounding around 2^24 = 16777216, where 16777217 has no exact float, and
    // values past the int32 and int64 ranges. They also cover blanks, trailing text and special
    // values. The signbit check makes "-0" stay a negative zero.
    const char* texts[] = {"0", "-0", "+0", "7", "+7", "-7", "000123", "-000123", "12345",
                           "16777216", "16777217", "16777218", "16777219", "-16777219", "33554435",
                           "2147483647", "2147483648", "999999999999999999", "-999999999999999999",
                           "9999999999999999999", "123456789012345678901234567890", " 5", "5 ", "5x",
                           "1.5", "1e3", "0x10", "inf", "-nan"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const long double expected = readFloat(text);
        const long double read = toFloat(makeString(Text(text)));
        // NaN never equals itself, so a NaN reading is checked with isnan only.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(read));
            continue;
        }
        EXPECT_EQ(read, expected);
        EXPECT_EQ(std::signbit(read), std::signbit(expected));
    }
    // Texts without a leading number fail with the stof message, a lone sign included.
    for (const char* text : {"", "-", "+", "--1", "abc"}) {
        SCOPED_TRACE(text);
        expectFailure<std::invalid_argument>([&] { toFloat(makeString(Text(text))); }, "stof");
    }
}

// Floats render with six decimals, so 1.0e20 read in single precision shows the exact float it
// became. Lists render in brackets with ", " between items, and their strings are quoted. An
// unspecified item leaves an empty slot, as in "[1, , 2]".
TEST(ToText, RendersEveryKind) {
    const struct {
        Value value;
        const char* text;
    } cases[] = {
        {makeInteger(-7), "-7"},
        {makeInteger(0), "0"},
        {makeFloat(2.5), "2.500000"},
        {makeFloat(readFloat("0.1")), "0.100000"},
        {makeFloat(readFloat("1.0e20")), "100000002004087734272.000000"},
        {makeFloat(100000), "100000.000000"},
        {makeFloat(-0.5), "-0.500000"},
        {makeFunc("{ end 1 }"), "{ end 1 }"},
        {Value{}, ""},
        {listOf({}), "[]"},
        {listOf({makeInteger(1), makeString("a"), makeFloat(2.5)}), "[1, \"a\", 2.500000]"},
        {listOf({listOf({makeInteger(1), makeInteger(2)}), makeString("x")}), "[[1, 2], \"x\"]"},
        {listOf({makeInteger(1), Value{}, makeInteger(2)}), "[1, , 2]"},
        {listOf({makeFunc("{ a }")}), "[{ a }]"},
    };
    for (const auto& c : cases) EXPECT_EQ(toText(c.value), c.text);
}

// The func rendering writes top-level strings unquoted and puts " ," before each later item. A
// nested list keeps the toText form with quoted strings.
TEST(ConvertValue, FuncRenderingOfLists) {
    const Value nested = listOf({makeInteger(1), makeString("a"), listOf({makeInteger(2), makeString("b")})});
    const Value converted = convertValue(nested, "func");
    EXPECT_EQ(converted.type, Kind::String);
    EXPECT_EQ(converted.text, "[1 ,a ,[2, \"b\"]]");
    EXPECT_EQ(convertValue(listOf({}), "func").text, "[]");
    EXPECT_EQ(convertValue(listOf({makeString("a"), makeString("b")}), "func").text, "[a ,b]");
}

// The targets "list" and an unknown name leave the value unchanged, and a string converted to
// "func" stays a string. A float becomes an integer by truncating toward zero, so 2.9 gives 2 and
// -2.9 gives -2. 3e9 and NaN give the int32 minimum. 16777217 as a float rounds to 16777216.
TEST(ConvertValue, Matrix) {
    const struct {
        Value from;
        const char* target;
        Kind kind;
        const char* rendered;
    } cases[] = {
        {makeString(" -7"), "integer", Kind::Integer, "-7"},
        {makeString("12abc"), "integer", Kind::Integer, "12"},
        {makeFloat(2.9), "integer", Kind::Integer, "2"},
        {makeFloat(-2.9), "integer", Kind::Integer, "-2"},
        {makeFloat(3e9), "integer", Kind::Integer, "-2147483648"},
        {makeFloat(std::numeric_limits<long double>::quiet_NaN()), "integer", Kind::Integer, "-2147483648"},
        {makeInteger(16777217), "float", Kind::Float, "16777216.000000"},
        {makeString("2.5"), "float", Kind::Float, "2.500000"},
        {makeInteger(5), "list", Kind::Integer, "5"},
        {makeInteger(5), "nokind", Kind::Integer, "5"},
        {makeString("hello"), "func", Kind::String, "hello"},
        {makeFunc("{ x }"), "func", Kind::Func, "{ x }"},
        {makeFunc("{ x }"), "string", Kind::String, "{ x }"},
        // Decided: lists, funcs and unspecified Values read as the number 0.
        {listOf({makeInteger(3)}), "integer", Kind::Integer, "0"},
        {makeFunc("{ x }"), "float", Kind::Float, "0.000000"},
        {Value{}, "integer", Kind::Integer, "0"},
    };
    for (const auto& c : cases) {
        const Value converted = convertValue(c.from, c.target);
        EXPECT_EQ(converted.type, c.kind) << c.rendered;
        EXPECT_EQ(toText(converted), c.rendered);
    }
    // Strings that do not read as numbers fail in the same way readInteger and readFloat do.
    expectFailure<std::invalid_argument>([] { convertValue(makeString("abc"), "integer"); }, "stoi");
    expectFailure<std::out_of_range>([] { convertValue(makeString("3000000000"), "integer"); }, "stoi");
    expectFailure<std::out_of_range>([] { convertValue(makeString("1e39"), "float"); }, "stof");
}

// Only the payload of the target kind is set. A list converted to string keeps its items and
// argNames. "42" converted to integer keeps its text beside the integer 42.
TEST(ConvertValue, KeepsTheFieldsItDoesNotName) {
    Value list = listOf({makeInteger(1), makeInteger(2)});
    list.argNames = {"a"};
    const Value asText = convertValue(list, "string");
    EXPECT_EQ(asText.items.size(), 2u);
    EXPECT_EQ(toList(asText).size(), 2u);
    EXPECT_EQ(asText.argNames, std::vector<std::string>{"a"});

    const Value fromText = convertValue(makeString("42"), "integer");
    EXPECT_EQ(fromText.text, "42");
    EXPECT_EQ(fromText.integer, 42);
}

// Beside a number, a string is read as a number, so " 1" and "1abc" equal 1. Two strings compare
// as text, so "1.0" and "1" differ. A func, list or unspecified Value compares with a string by
// rendering, as [1, 2] shows. Two lists compare by rendering too, where a string item is quoted,
// so ["2"] differs from [2] and order matters.
TEST(ValuesEqual, Rules) {
    const Value twoTo24 = makeInteger(16777216);
    const struct {
        Value left;
        Value right;
        bool equal;
    } cases[] = {
        {makeString("1"), makeInteger(1), true},
        {makeString("1"), makeFloat(1), true},
        {makeString("1.0"), makeInteger(1), true},
        {makeString(" 1"), makeInteger(1), true},
        {makeString("1abc"), makeInteger(1), true},
        {makeString("1.0"), makeString("1"), false},
        {makeString("abc"), makeString("abc"), true},
        // Two integers are equal only as the same 64-bit value; beside a float
        // or a numeric text an integer keeps 24 significant bits.
        {makeInteger(16777217), twoTo24, false},
        {makeInteger(16777215), twoTo24, false},
        {makeInteger(INT64_MAX), makeInteger(INT64_MAX - 1), false},
        {makeInteger(16777217), makeFloat(16777216.0L), true},
        {makeFloat(16777216.0L), makeInteger(16777217), true},
        {makeInteger(16777217), makeString("16777216"), true},
        {makeString("16777216"), makeInteger(16777217), true},
        {makeFloat(0.0L), makeFloat(-0.0L), true},
        {makeFloat(std::numeric_limits<long double>::quiet_NaN()),
         makeFloat(std::numeric_limits<long double>::quiet_NaN()), false},
        {makeFunc("x"), makeString("x"), true},
        {listOf({makeInteger(1), makeInteger(2)}), makeString("[1, 2]"), true},
        {Value{}, makeString(""), true},
        {listOf({makeString("2")}), listOf({makeInteger(2)}), false},
        {listOf({makeInteger(1), makeInteger(2)}), listOf({makeInteger(1), makeInteger(2)}), true},
        {listOf({makeInteger(1), makeInteger(2)}), listOf({makeInteger(2), makeInteger(1)}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valuesEqual(c.left, c.right), c.equal) << toText(c.left) << " vs " << toText(c.right);
    // A non-numeric string beside a number fails with stof, showing that the comparison reads the
    // string as a float.
    expectFailure<std::invalid_argument>([] { valuesEqual(makeString("abc"), makeInteger(1)); }, "stof");
}

// Two scaffolds without members are equal, and members are compared by identity: two separately
// shared integers 1 differ, while the same ValueRef is equal.
TEST(ValuesEqual, ScaffoldsCompareMemberIdentity) {
    Value left;
    left.type = Kind::Scaffold;
    Value right = left;
    EXPECT_TRUE(valuesEqual(left, right));
    const ValueRef shared = share(makeInteger(1));
    left.members["a"] = shared;
    right.members["a"] = share(makeInteger(1));
    EXPECT_FALSE(valuesEqual(left, right));
    right.members["a"] = shared;
    EXPECT_TRUE(valuesEqual(left, right));
}

TEST(Rendering, ListThatContainsItselfEnds) {
    // A list item overwritten with a copy of its own list comes to hold itself.
    const ValueRef item = share(makeInteger(0));
    Value outer = makeList({item});
    *item = outer;
    // Rendering prints [...] where a list is met again on its own path: outer, then item, then
    // item again. Comparing a Value with itself returns true without recursing forever.
    EXPECT_EQ(toText(outer), "[[[...]]]");
    EXPECT_EQ(convertValue(outer, "func").text, "[[[...]]]");
    EXPECT_TRUE(valuesEqual(outer, outer));
    item->items.clear();  // break the cycle so the test does not leak
}

// The result is the index of the first matching item, or items.size(), here 5, when none matches.
// An integer needle meets an integer item only exactly. Against a float or a numeric string it is
// read as single precision, so 16777216 finds nothing but 16777217 finds index 0.
TEST(PositionOfEqual, FindsTheFirstItemEqualToTheNeedle) {
    const Items items = {share(makeInteger(16777217)), share(makeFloat(0.5)), share(makeString("3")),
                         share(makeInteger(0)), share(makeInteger(7))};
    const struct {
        Value needle;
        std::size_t position;
    } cases[] = {
        {makeInteger(16777216), 5},  // two integers compare exactly
        {makeInteger(16777217), 0},
        {makeFloat(16777216.0L), 0},
        {makeFloat(16777217.0L), 5}, // no single-precision value: no integer item equals it
        {makeFloat(0.5), 1},
        {makeInteger(3), 2},         // the text 3 reads as the number 3
        {makeFloat(-0.0L), 3},
        {makeInteger(8), 5},
        {makeInteger(7), 4},
        {makeFloat(7.0L), 4},
        {makeFloat(7.5L), 5},
        {makeInteger(16777215), 5},  // below 2^24 only the very integer matches
        {makeFloat(std::numeric_limits<long double>::quiet_NaN()), 5},
        {makeString("3"), 2},
        {makeString("7"), 4},
    };
    for (const auto& c : cases) EXPECT_EQ(positionOfEqual(items, c.needle), c.position) << toText(c.needle);

    // Large integers are told apart; an integer needle still meets a float or
    // numeric text item through single precision.
    const Items large = {share(makeInteger(20000001)), share(makeInteger(20000000)), share(makeFloat(16777216.0L)),
                         share(makeString("30000001"))};
    const struct {
        Value needle;
        std::size_t position;
    } largeCases[] = {
        {makeInteger(20000000), 1}, {makeInteger(20000001), 0}, {makeInteger(19999999), 4},
        {makeInteger(16777217), 2}, {makeInteger(30000000), 3}, {makeFloat(20000000.0L), 0},
    };
    for (const auto& c : largeCases) EXPECT_EQ(positionOfEqual(large, c.needle), c.position) << toText(c.needle);

    // A number needle reads every item it meets as a number.
    const Items withWord = {share(makeString("x")), share(makeInteger(1))};
    // The needle 1 reads "x" as a number first and throws before reaching the matching item. A
    // string needle compares "x" as text and goes on to find "1" at index 1.
    EXPECT_THROW(positionOfEqual(withWord, makeInteger(1)), std::invalid_argument);
    EXPECT_EQ(positionOfEqual(withWord, makeString("1")), 1u);
}
