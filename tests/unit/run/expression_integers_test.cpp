#include <gtest/gtest.h>

#include <cstdint>

#include "run/expression.h"
#include "test_support.h"

using namespace tova;
using tova::testing::evaluate;

namespace {

// The same integers twice: plain, and carrying a leftover text (as `$int$`
// leaves one). Both must agree.
struct TwoScopes {
    Scope plain;
    Scope general;
    void bind(const char* name, std::int64_t number) {
        plain.bind(name, share(makeInteger(number)));
        Value withText = makeInteger(number);
        withText.text = "leftover";
        general.bind(name, share(withText));
    }
};

// The expression walked on Values only.
Value evaluateGenerally(const char* text, const Scope& scope) {
    tova::testing::ensureBuiltins();
    return evaluateOnValues(*expressionCode(text), scope, true);
}

} // namespace

TEST(IntegerExpression, AgreesWithTheGeneralEvaluator) {
    TOVA_FAST_PATH_TEST();
    TwoScopes scopes;
    scopes.bind("i", 7);
    scopes.bind("zero", 0);
    scopes.bind("big", INT64_MAX);
    scopes.bind("small", INT64_MIN);
    scopes.bind("n", 16777217);
    for (const char* text : {
             "i", "not i", "not zero", "i + 1", "i - 10 * 2", "1 * (i * 3) / 2", "i / zero", "zero / i",
             "small / -1", "big + 1", "small - 1", "big * 2", "-7 / 2", "i < 8", "i <= 7", "i > 7",
             "i >= 8", "n == 16777216", "n != 16777216", "i and zero", "i or zero", "not i == 7",
             "1 + 2  5", "i + 1 - not zero + 1", "i + 1  not zero * 3", "i + 1 + not zero * 3", "i + 1  not zero", "zero == 1 and not zero",
             "((i + 1) * (i - 1))", "(not (i < 3))", "i + 2 -",
         }) {
        SCOPED_TRACE(text);
        const Ref<const ExpressionCode> code = expressionCode(text);
        std::int64_t fast = 0;
        ASSERT_TRUE(evaluateIntegerExpression(*code, scopes.plain, fast));
        for (const Scope* scope : {&scopes.plain, &scopes.general}) {
            const Value general = evaluateGenerally(text, *scope);
            EXPECT_EQ(general.type, Kind::Integer);
            EXPECT_EQ(fast, general.integer);
        }
    }
}

TEST(IntegerExpression, LeavesEverythingElseToTheGeneralEvaluator) {
    TwoScopes scopes;
    scopes.bind("i", 7);
    Scope scope = scopes.plain;
    scope.bind("f", share(makeFloat(1.5)));
    scope.bind("s", share(makeString("12")));
    for (const char* text : {"f + 1", "i + s", "i + 1.5", "i + \"1\"", "i + $str$(s)", "i + {1}", "i -> i",
                             "i % 2", "1  2", "1 + 2 not 0", "not", "i +", "(s)"}) {
        SCOPED_TRACE(text);
        std::int64_t fast = 0;
        EXPECT_FALSE(evaluateIntegerExpression(*expressionCode(text), scope, fast));
    }
    // A lone variable is itself the value: an integer also holding a text keeps it.
    std::int64_t unused = 0;
    EXPECT_FALSE(evaluateIntegerExpression(*expressionCode("i"), scopes.general, unused));
}

// Once the integer walk has gone through, later evaluations run its plan:
// they must give the same integers, and give up where the walk would.
TEST(IntegerExpression, ThePlanGivesWhatTheWalkGivesAndGivesUpWhereItWould) {
    TOVA_FAST_PATH_TEST();
    TwoScopes scopes;
    scopes.bind("i", 7);
    scopes.bind("zero", 0);
    for (const char* text : {"i", "not i", "i - 10 * 2", "1 * (i * 3) / 2", "zero / i", "not i == 7",
                             "i + 1 - not zero + 1", "i + 1 + not zero * 3", "((i + 1) * (i - 1))",
                             "(not (i < 3))", "i + 2 -", "((((i))))", "i and (zero or (i > (zero - 1)))"}) {
        SCOPED_TRACE(text);
        const Ref<const ExpressionCode> code = expressionCode(text);
        std::int64_t walked = 0;
        std::int64_t planned = 0;
        ASSERT_TRUE(evaluateIntegerExpression(*code, scopes.plain, walked));
        ASSERT_TRUE(evaluateIntegerExpression(*code, scopes.plain, planned));
        EXPECT_EQ(code->planState, PlanState::Planned);
        EXPECT_EQ(planned, walked);
        EXPECT_EQ(planned, evaluateGenerally(text, scopes.general).integer);
    }

    const Ref<const ExpressionCode> code = expressionCode("zero + (i * 3)");
    std::int64_t result = 0;
    ASSERT_TRUE(evaluateIntegerExpression(*code, scopes.plain, result));
    ASSERT_TRUE(evaluateIntegerExpression(*code, scopes.plain, result));
    ASSERT_EQ(code->planState, PlanState::Planned);
    Scope changed = scopes.plain;
    changed.bind("i", share(makeFloat(1.5)));
    EXPECT_FALSE(evaluateIntegerExpression(*code, changed, result));
    // An operand keeping a text gives its integer to the operation.
    ASSERT_TRUE(evaluateIntegerExpression(*code, scopes.general, result));
    EXPECT_EQ(result, 21);
    Scope without;
    without.bind("zero", share(makeInteger(0)));
    EXPECT_FALSE(evaluateIntegerExpression(*code, without, result));

    // A name bound with the text of a literal hides the literal from then on.
    Scope unusual = scopes.plain;
    unusual.bind("3", share(makeInteger(100)));
    ASSERT_TRUE(evaluateIntegerExpression(*code, unusual, result));
    EXPECT_EQ(result, 700);
}

// Integers that keep a text (as `$int$` makes them) are operands like any
// other integer, in the walk and in its plan; alone, such an integer is the
// expression's Value, text and all, which only the general walk gives.
TEST(IntegerExpression, IntegersKeepingATextAreOperandsButNotLoneValues) {
    TOVA_FAST_PATH_TEST();
    TwoScopes scopes;
    scopes.bind("i", 7);
    scopes.bind("zero", 0);
    for (const char* text : {"i + 0", "zero < i", "not i", "2 * (i + 0)", "1 - ((i * 1))", "i and zero", "1 + (2 * i)",
                             "i + 1  not zero", "i == 7"}) {
        SCOPED_TRACE(text);
        const Ref<const ExpressionCode> code = expressionCode(text);
        for (int pass = 0; pass < 2; ++pass) {  // the walk, then its plan
            std::int64_t fast = 0;
            ASSERT_TRUE(evaluateIntegerExpression(*code, scopes.general, fast));
            EXPECT_EQ(fast, evaluateGenerally(text, scopes.general).integer);
        }
    }
    for (const char* text : {"i", "(i)", "((i))", "1 + 2  i", "zero + 1  (i)"}) {
        SCOPED_TRACE(text);
        const Ref<const ExpressionCode> code = expressionCode(text);
        std::int64_t fast = 0;
        // Planned from a plain integer first, then met keeping a text.
        ASSERT_TRUE(evaluateIntegerExpression(*code, scopes.plain, fast));
        ASSERT_TRUE(evaluateIntegerExpression(*code, scopes.plain, fast));
        EXPECT_FALSE(evaluateIntegerExpression(*code, scopes.general, fast));
        const Value general = evaluate(text, scopes.general);
        EXPECT_EQ(general.text, "leftover");
        EXPECT_EQ(general.integer, 7);
    }
}
