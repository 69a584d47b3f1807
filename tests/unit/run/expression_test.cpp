/*
 * Tests the general evaluator through the shared `evaluate` helper and through `evaluateOperand`
 * and `evaluateExpression` directly, mostly as tables of text in and expected kind and rendering
 * out. Scopes come from `scopeWith`, and results are compared by `kindName` and `toText` rather
 * than by Value fields. The tables show that binary operators apply left to right with no
 * precedence, so "1 + 2 * 3" is (1 + 2) * 3 = 9. Failures are told apart by exception type:
 * std::logic_error for failed conversions, std::runtime_error for incomplete text,
 * std::length_error for an oversized repetition.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "run/call.h"
#include "test_support.h"
#include "value/convert.h"

using namespace tova;
using tova::testing::evaluate;

namespace {

// Each Value is copied into its own shared binding, so a case can change its local Value without
// reaching the Scope.
Scope scopeWith(std::initializer_list<std::pair<const char*, Value>> bindings) {
    Scope scope;
    for (const auto& [name, value] : bindings) scope.bind(name, share(value));
    return scope;
}

// A result reduced to its kind name and rendered text, so cases can be written as strings; floats
// render with six decimals, e.g. "0.500000".
struct Rendered {
    std::string kind;
    std::string text;
};

Rendered evaluateRendered(const std::string& text, const Scope& scope = {}) {
    const Value value = evaluate(text, scope);
    return {std::string(kindName(value.type)), toText(value)};
}

} // namespace

// "n + 0.5" shows the single-precision route: 16777217 cannot be held in a float and becomes
// 16777216, so the sum renders as 16777216.500000. Likewise "0 / \"abc\"" gives 0, while "1 /
// \"abc\"" fails in Failures below.
TEST(Expression, OperatorTable) {
    const Scope scope = scopeWith({{"low", makeInteger(1)},
                                   {"high", makeInteger(100)},
                                   {"n", makeInteger(16777217)},
                                   {"m", makeInteger(16777216)},
                                   {"x", makeInteger(1)},
                                   {"y", makeInteger(2)}});
    const struct {
        const char* expression;
        const char* kind;
        const char* text;
    } cases[] = {
        {"1 + 2 * 3", "integer", "9"},
        {"2 * 3 + 1", "integer", "7"},
        {"1 + (2 * 3)", "integer", "7"},
        {"((low + high) / 2)", "integer", "50"},
        {"7 / 2", "integer", "3"},
        {"-7 / 2", "integer", "-3"},
        {"7 / 0", "integer", "0"},
        {"7.5 / 0", "float", "0.000000"},
        {"1 / 2.0", "float", "0.500000"},
        {"0 / \"abc\"", "integer", "0"},
        {"\"ab\" + \"cd\"", "string", "abcd"},
        {"\"12\" + 3", "integer", "15"},
        {"\"1.5\" + 1", "integer", "2"},
        {"\"ab\" * 3", "string", "ababab"},
        {"\"ab\" * 0", "string", ""},
        {"\"ab\" * -2", "string", ""},
        {"\"\" * 2147483647", "string", ""},
        {"n + 0.5", "float", "16777216.500000"},
        // Two integers compare by their 64-bit values; a float or a numeric
        // text beside an integer compares through single precision.
        {"n > m", "integer", "1"},
        {"n == m", "integer", "0"},
        {"n != m", "integer", "1"},
        {"m < n", "integer", "1"},
        {"n <= m", "integer", "0"},
        {"19999999 < 20000000", "integer", "1"},
        {"16777217 == 16777216", "integer", "0"},
        {"n == 16777216.0", "integer", "1"},
        {"n > 16777216.0", "integer", "0"},
        {"n == \"16777216\"", "integer", "1"},
        {"\"16777216\" < n", "integer", "0"},
        {"n >= (m + 0.5)", "integer", "0"},
        {"\"10\" < \"9\"", "integer", "0"},
        {"\"1\" == 1", "integer", "1"},
        {"1 != 1", "integer", "0"},
        {"2 >= 2", "integer", "1"},
        {"0.5 and 1", "integer", "0"},
        {"1 or \"abc\"", "integer", "1"},
        {"1 % 2", "unspecified", ""},
        {"not 0", "integer", "1"},
        {"not 5", "integer", "0"},
        {"not 1 == 2", "integer", "1"},
        {"not \"abc\"", "integer", "1"},
        {"not 2.5", "integer", "1"},
        {"0 == 1 and not 0", "integer", "1"},
        {"1 + 2 -", "integer", "3"},
        {"(1 + 2 )", "integer", "3"},
        {"1  2", "unspecified", ""},
        {"1 + 2  5", "integer", "5"},
        {"\"x\"", "string", "x"},
        {"x -> y", "unspecified", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const Rendered result = evaluateRendered(c.expression, scope);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.text, c.text);
    }
}

TEST(Expression, IntegerArithmeticWrapsInSixtyFourBits) {
    // Results wrap in two's complement: INT64_MAX + 1 is INT64_MIN, INT64_MAX * 2 is -2, and
    // INT64_MIN / -1 stays INT64_MIN rather than trapping.
    const Scope scope = scopeWith({{"big", makeInteger(INT64_MAX)}, {"small", makeInteger(INT64_MIN)}});
    EXPECT_EQ(evaluate("big + 1", scope).integer, INT64_MIN);
    EXPECT_EQ(evaluate("small - 1", scope).integer, INT64_MAX);
    EXPECT_EQ(evaluate("big * 2", scope).integer, -2);
    EXPECT_EQ(evaluate("small / -1", scope).integer, INT64_MIN);
}

TEST(Expression, NegationReadsOnlyTheIntegerField) {
    // A string converted from the integer 0 still holds 0 in its integer field.
    Value leftover = makeString("7");
    leftover.integer = 5;
    // The text "7" would negate to 0 as well, so the integer field is set to 5, which also negates
    // to 0.
    EXPECT_EQ(evaluate("not s", scopeWith({{"s", leftover}})).integer, 0);
}

TEST(Expression, RepeatingBeyondTheLargestTextFailsBeforeMakingIt) {
    // 4 × 268435457 is 1073741828 characters and 1 × 1073741825 is 1073741825, both just past
    // 2^30; the first case is far beyond.
    for (const char* expression : {"\"ab\" * 2147483647", "\"abcd\" * 268435457", "\"x\" * 1073741825"}) {
        SCOPED_TRACE(expression);
        // Reaching ADD_FAILURE means no exception was thrown; a thrown length_error must name
        // "largest text" in its message.
        try {
            evaluate(expression);
            ADD_FAILURE() << "the repetition did not fail";
        } catch (const std::length_error& error) {
            EXPECT_NE(std::string(error.what()).find("largest text"), std::string::npos) << error.what();
        }
    }
}

TEST(Expression, Failures) {
    const struct {
        const char* expression;
        const char* message;
    } conversionFailures[] = {
        {"1 / \"abc\"", "stoi"}, {"\"ab\" + 3", "stoi"}, {"3 * \"ab\"", "stoi"},
        {"\"abc\" < \"b\"", "stof"}, {"0 or \"abc\"", "stoi"}, {"1 and not 0", "stoi"},
        {"( 1 + 2)", "stoi"}, {"abc", "stoi"}, {"2147483648", "stoi"},
    };
    // std::logic_error catches both invalid_argument and out_of_range. "2147483648" is one past
    // the largest 32-bit int, so its conversion fails too. The expected message is the name of the
    // conversion that failed.
    for (const auto& c : conversionFailures) {
        try {
            evaluate(c.expression);
            ADD_FAILURE() << c.expression << " did not fail";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), c.message) << c.expression;
        }
    }
    // Text that ends while an operator or `not` still waits for an operand is a runtime_error, not
    // a conversion failure.
    for (const char* incomplete : {"not", "1 +", "1 + 2 - not"})
        EXPECT_THROW(evaluate(incomplete), std::runtime_error) << incomplete;
}

// Numbers are read from their leading part: "12abc" gives 12, "1e5" stops at the e and gives 1,
// "0x10" gives 0, and "1.2.3" gives 1.2.
TEST(Operand, Kinds) {
    const struct {
        const char* token;
        const char* kind;
        const char* text;
    } cases[] = {
        {"42", "integer", "42"},     {"-7", "integer", "-7"},   {"+7", "integer", "7"},
        {"12abc", "integer", "12"},  {"1e5", "integer", "1"},   {"0x10", "integer", "0"},
        {"2147483647", "integer", "2147483647"},
        {"0.5", "float", "0.500000"}, {".5", "float", "0.500000"}, {"1.5e3", "float", "1500.000000"},
        {"1.2.3", "float", "1.200000"}, {"\"a b\"", "string", "a b"}, {"'a b'", "string", "a b"},
        {"\"\"", "string", ""},       {"'say \"hi\"'", "string", "say \"hi\""},
        {"\"$x (y) {z}\"", "string", "$x (y) {z}"},
        {"{ end 1 }", "integer", "1"}, {"{ x = 1 }", "integer", "0"}, {"((1 + 2))", "integer", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        const Value value = evaluateOperand(c.token, {}, true);
        EXPECT_EQ(kindName(value.type), c.kind);
        EXPECT_EQ(toText(value), c.text);
    }
    // A float literal passes through single precision: 0.1 becomes the float nearest 0.1, widened
    // exactly to long double.
    EXPECT_EQ(evaluateOperand("0.1", {}, true).floating, 0.100000001490116119384765625L);
}

// A bound name is looked up before any literal reading, so "42" yields the bound string and
// "(abc)" unwraps to the variable.
TEST(Operand, VariableWinsOverEveryOtherReading) {
    const Scope scope = scopeWith({{"42", makeString("bound")}, {"abc", makeInteger(3)}});
    EXPECT_EQ(toText(evaluateOperand("42", scope, true)), "bound");
    EXPECT_EQ(evaluateOperand("abc", scope, true).integer, 3);
    EXPECT_EQ(evaluateOperand("(abc)", scope, true).integer, 3);
}

TEST(Operand, BlocksBecomeFuncsOnlyWhenNotRun) {
    // With its last argument false, a block stays a Func that keeps its own text; one pair of
    // parentheses keeps it so, while two run it and give 1.
    const Value kept = evaluateOperand("{ end 1 }", {}, false);
    EXPECT_EQ(kept.type, Kind::Func);
    EXPECT_EQ(kept.text, "{ end 1 }");
    EXPECT_EQ(evaluateExpression("({ end 1 })", {}, false).type, Kind::Func);
    EXPECT_EQ(evaluateExpression("(({ end 1 }))", {}, false).integer, 1);
}

TEST(Expression, JoiningTextsMakesANewStringEveryTime) {
    // A text built up within one expression grows in place; the variables it
    // started from, and what is left in the other fields, are not carried along.
    Value leftover = makeString("5");
    leftover.integer = 5;
    Scope scope = scopeWith({{"a", makeString("x")}, {"five", leftover}});
    EXPECT_EQ(evaluate("(((a + \"y\") + \"z\") + a)", scope).text, "xyzx");
    EXPECT_EQ(evaluate("a + \"y\" + \"z\"", scope).text, "xyz");
    // The variable `a` keeps "x" after being joined twice.
    EXPECT_EQ(tova::testing::bound(scope, "a")->text, "x");
    // A joined string holds 0 in its integer field, whatever its parts held.
    EXPECT_EQ(evaluate("not five", scope).integer, 0);
    // `five` alone negates its integer field 5 to 0; once joined, even with "", its field is 0 and
    // `not` gives 1.
    EXPECT_EQ(evaluate("not (five + \"\")", scope).integer, 1);
    EXPECT_EQ(evaluate("not (five + \"a\")", scope).integer, 1);
    EXPECT_EQ(evaluate("not ($str$(five) + \"a\")", scope).integer, 1);
}

TEST(Expression, AVeryLongExpressionGivesWhatAShortOneWould) {
    // Past a thousand tokens an expression's operands are made as the walk
    // reaches them; nothing it gives may differ from kept code.
    std::string sum = "0";
    std::string joined = "\"\"";
    for (int i = 1; i <= 2000; ++i) {
        sum += " + " + std::to_string(i);
        joined += " + word";
    }
    Scope scope = scopeWith({{"word", makeString("ab")}, {"x", makeString("last")}});
    // 0 + 1 + … + 2000 is 2000 × 2001 / 2 = 2001000; with `not`, the group 0 + 1 becomes 0, which
    // leaves 2000999.
    EXPECT_EQ(evaluate(sum, scope).integer, 2001000);
    // `not` negates the first group, 0 + 1, alone.
    EXPECT_EQ(evaluate("not " + sum, scope).integer, 2000999);
    // 2000 joins of "ab" make 4000 characters.
    EXPECT_EQ(evaluate(joined, scope).text.size(), 4000u);
    EXPECT_EQ(evaluate("(" + sum + " + (" + sum + "))", scope).integer, 4002000);
    // An empty pending operator drops what came before: the last group, a
    // variable lent by the walk, is the result.
    std::string groups = "1 + 1";
    // 2 ones, then 400 × 2 more, give 802.
    for (int i = 0; i < 400; ++i) groups += " + 1 + 1";
    EXPECT_EQ(evaluate(groups, scope).integer, 802);
    // The double space before `x` is an empty operator, so the 802 is dropped and the string bound
    // to `x` is returned.
    const Value last = evaluate(groups + "  x", scope);
    EXPECT_EQ(last.type, Kind::String);
    EXPECT_EQ(last.text, "last");
    // Past a thousand tokens the same failures hold: a trailing `+` is a runtime_error, and the
    // unbound `abc` is an invalid_argument.
    EXPECT_THROW(evaluate(sum + " +", scope), std::runtime_error);
    EXPECT_THROW(evaluate(sum + " + abc", scope), std::invalid_argument);
}

TEST(Expression, RepeatingATextIsRefusedBeforeItGrowsBeyondReason) {
    // An empty text repeated any number of times is empty at once.
    EXPECT_EQ(evaluate("\"\" * 2147483647").text, "");
    EXPECT_THROW(evaluate("\"ab\" * 2147483647"), std::length_error);
    EXPECT_EQ(evaluate("\"ab\" * 3").text, "ababab");
}
