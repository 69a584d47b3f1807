#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "run/expression.h"
#include "test_support.h"
#include "value/convert.h"

using namespace tova;

namespace {

// Two Values alike in every field a script can reach through a number:
// the integer field (which negation reads even of a float) and a float's
// extended number.
void expectSameNumberValue(const Value& fast, const Value& general) {
    ASSERT_EQ(fast.type, general.type);
    EXPECT_EQ(fast.integer, general.integer);
    EXPECT_TRUE(holdsOnlyNumber(general));
    if (general.type != Kind::Float) return;
    const long double a = fast.floating;
    const long double b = general.floating;
    // Bit for bit, so that extended precision and NaNs are compared exactly.
    EXPECT_TRUE(std::memcmp(&a, &b, 10) == 0) << toText(fast) << " vs " << toText(general);
}

Scope numbersScope() {
    Scope scope;
    const auto bind = [&scope](const char* name, Value value) { scope.bind(name, share(std::move(value))); };
    bind("i", makeInteger(7));
    bind("big", makeInteger(16777217));
    bind("zero", makeInteger(0));
    bind("x", makeFloat(2.0L));
    bind("y", makeFloat(1.5L));
    bind("tiny", makeFloat(0.1L));
    bind("fzero", makeFloat(0.0L));
    bind("nan", makeFloat(std::numeric_limits<long double>::quiet_NaN()));
    Value kept = makeInteger(9);  // as $int$("9") makes it
    kept.text = "9";
    bind("kept", kept);
    Value converted = makeFloat(5.0L);  // as $float$(5) makes it: the integer field stays
    converted.integer = 5;
    bind("converted", converted);
    return scope;
}

} // namespace

// The walk on numbers gives what the general walk gives, Value for Value:
// the float rules (extended precision, integers and literals through single
// precision, a zero on either side of `/`) and the comparisons.
TEST(NumberExpression, AgreesWithTheGeneralWalk) {
    tova::testing::ensureBuiltins();
    const Scope scope = numbersScope();
    for (const char* text : {
             "x", "0.1", "x + 1", "1 + x", "x - y", "x * y", "x / y", "y / 3", "i / x", "x / 0", "x / fzero",
             "fzero / x", "0 / y", "big + 0.5", "big * 1.0", "((y + (x / y)) / 2)",
             "x < 2", "x <= 2", "y > 1", "y >= 2", "x == 2", "x != 2", "big == 16777216.0", "big > 16777216.0",
             "big == 16777216", "tiny + 0.2", "tiny * 3", "x - (x * 2)", "kept + 0.5", "kept * x", "kept < x",
             "converted + 1", "not x", "not converted", "not fzero", "i + 1", "i < big", "nan == nan",
             "nan != nan", "nan < 1", "nan + 1", "x + 1  y", "x + 1 - not zero", "3.0e38 * 10.0", "$int$(y) * x",
             "$int$(y) + 1", "$int$(y)", "(x)", "((x + 1))",
         }) {
        SCOPED_TRACE(text);
        const ExpressionCode& code = *expressionCode(text);
        Number number;
        ASSERT_TRUE(evaluateNumberExpression(code, scope, number) || !fastPaths());
        if (!fastPaths()) continue;
        expectSameNumberValue(numberValue(number), walkOnValues(code, scope, true));
    }
}

// Alone, a Value that holds more than its number (a text, a float's integer
// field) is the expression's Value as it is; texts and lists are no numbers;
// `and` and `or` read floats as integers. All are left to the general walk.
TEST(NumberExpression, LeavesEverythingElseToTheGeneralWalk) {
    TOVA_FAST_PATH_TEST();
    tova::testing::ensureBuiltins();
    Scope scope = numbersScope();
    scope.bind("s", share(makeString("1.5")));
    for (const char* text : {"kept", "converted", "(converted)", "x + s", "s < x", "x + \"1\"", "x and 1",
                             "1 or y", "x -> y", "x % 2", "$float$(i)", "x + {1}", "not", "x +"}) {
        SCOPED_TRACE(text);
        Number number;
        EXPECT_FALSE(evaluateNumberExpression(*expressionCode(text), scope, number));
    }
}

// A walk that gave up rests for a number of evaluations and is then tried
// again: an expression whose operands come to be numbers is walked again.
TEST(NumberExpression, AWalkThatGaveUpIsTriedAgainAfterItsRest) {
    TOVA_FAST_PATH_TEST();
    Scope texts;
    texts.bind("a", share(makeString("1")));
    Scope numbers;
    numbers.bind("a", share(makeFloat(1.5L)));
    const ExpressionCode& code = *expressionCode("a * 2.0");
    Number number;
    EXPECT_FALSE(evaluateNumberExpression(code, texts, number));
    int resting = 0;
    while (!evaluateNumberExpression(code, numbers, number)) ++resting;
    EXPECT_EQ(resting, walkRest);
    EXPECT_EQ(numberValue(number).floating, 3.0L);
    // Resting or not, the expression's Value is the same.
    for (const Scope* scope : {&texts, &numbers}) {
        expectSameNumberValue(tova::testing::evaluate("a * 2.0", *scope), walkOnValues(code, *scope, true));
    }
}
