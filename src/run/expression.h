// Operands and expressions: one token as a Value, and a row of operands and
// operator words evaluated strictly from left to right.
#pragma once

#include <cstdint>
#include <string>

#include "code/code.h"
#include "run/end_value.h"
#include "run/operators.h"
#include "support/fast_paths.h"
#include "value/scope.h"
#include "value/value.h"

namespace tova {

// The variable an operand token names, if the Scope binds it.
inline const Value* findVariable(const OperandCode& operand, const Scope& scope) {
    const ValueRef* found;
    if (operand.plainName) [[likely]] {
        found = scope.find(operand.token, operand.hash, operand.lookup);
    } else {
        // A token that does not start like a name (a number, quoted text, a
        // group) is a variable only where a list statement has bound such a
        // name; its hash is worked out only then, since such tokens can be long.
        if (fastPaths() && !Scope::anyUnusualNameBound()) return nullptr;
        found = scope.find(operand.token);
    }
    return found != nullptr ? found->get() : nullptr;
}

// The integer the integer walk reads from a variable or a call's result that
// stands alone: an integer holding nothing else. (A variable also holding a
// text or items is itself the value of a lone operand; that is left to the
// general walk.)
inline bool plainInteger(const Value& value, std::int64_t& out) {
    if (value.type != Kind::Integer || !holdsOnlyNumber(value)) return false;
    out = value.integer;
    return true;
}
// The integer an operation (or a negation) reads from an operand: only the
// `integer` field of an integer counts there, so one that also keeps a text
// (as `$int$` makes it) serves as well.
inline bool operandInteger(const Value& value, std::int64_t& out) {
    if (value.type != Kind::Integer) return false;
    out = value.integer;
    return true;
}

// How an operand token is read, decided by the first test that applies: a
// bound name wins over every other reading of the token; then quoted text
// and numbers stand for a literal Value; anything else (a call, a group, a
// block) must be run. `standing` receives the variable's or the literal's
// Value; a number that cannot be read fails here.
enum class Reading : std::uint8_t { Variable, Literal, Run };
inline Reading readOperand(const OperandCode& operand, const Scope& scope, const Value*& standing) {
    if ((standing = findVariable(operand, scope)) != nullptr) return Reading::Variable;
    if (operand.form != OperandCode::Form::Literal) return Reading::Run;
    standing = &operandLiteral(operand);
    return Reading::Literal;
}

// One token as a Value: a variable, a call, a parenthesised expression, a
// brace block (run at once when `runBlocks`, else kept as a func), a quoted
// string or a number.
Value evaluateOperand(const std::string& token, const Scope& scope, bool runBlocks);
Value evaluateOperand(const OperandCode& operand, const Scope& scope, bool runBlocks);

// The expression walked on numbers, integers and floats, without making a
// Value: true with the result when every operand is an integer or a float
// (an integer variable keeping a text counts as its number inside an
// operation; alone, only a plain integer or float is the expression's Value),
// and every operator gives a number. Gives what the general walk gives
// wherever it gives anything. After it gives up, not walked for a while.
bool walkNumbers(const ExpressionCode& code, const Scope& scope, Number& result);
// Whether the walk on numbers is worth trying now (counting a resting walk down).
inline bool mayWalkNumbers(const ExpressionCode& code) {
    if (!fastPaths() || !code.integerCandidate) return false;
    if (code.numberWalkRest == 0) [[likely]] return true;
    --code.numberWalkRest;
    return false;
}
inline bool evaluateNumberExpression(const ExpressionCode& code, const Scope& scope, Number& result) {
    return mayWalkNumbers(code) && walkNumbers(code, scope, result);
}
inline Value numberValue(const Number& number) {
    return number.isFloat ? makeFloat(number.floating) : makeInteger(number.integer);
}

// The expression walked on numbers where it can be, else on Values, the
// general case (walkOnValues).
Value walkOnValues(const ExpressionCode& code, const Scope& scope, bool runBlocks);
Value evaluateOnNumbersOrValues(const ExpressionCode& code, const Scope& scope, bool runBlocks);
inline Value evaluateOnValues(const ExpressionCode& code, const Scope& scope, bool runBlocks) {
    if (mayWalkNumbers(code)) return evaluateOnNumbersOrValues(code, scope, runBlocks);
    return walkOnValues(code, scope, runBlocks);
}
// The expression walked on integers, without making a Value: true with the
// result when every operand is an integer variable (holding nothing but its
// number where it stands alone), an integer literal, a repeatable call giving such an integer
// (CallCode::repeatable) or such a group, and every operator gives an
// integer; false, having run nothing but repeatable calls, as soon as it
// meets anything else. Both walks give the same result wherever this one
// gives any.
bool walkIntegers(const ExpressionCode& code, const Scope& scope, std::int64_t& result);
// The same walk, from its plan (see run/integer_plan.h) once the walk has
// first gone through and made one; after it gives up, not walked for a while
// (walkRest).
bool walkIntegersAndPlan(const ExpressionCode& code, const Scope& scope, std::int64_t& result);
inline bool evaluateIntegerExpression(const ExpressionCode& code, const Scope& scope, std::int64_t& result) {
    // The plain rule is the general walk alone.
    if (!fastPaths()) return false;
    // (Only an integer candidate is ever planned.) A plan holding literals or
    // groups stands only while such tokens cannot be variables.
    if (code.planState == PlanState::Planned &&
        !(code.integerPlan.needsUsualNames && Scope::anyUnusualNameBound())) [[likely]] {
        const IntegerNode& root = code.integerPlan.nodes.back();
        return root.evaluate(root, scope, result);
    }
    return code.integerCandidate && walkIntegersAndPlan(code, scope, result);
}

// Evaluates an expression, on integers where it can be: the caller is handed
// the integer, or else what makes the Value (called once, it gives the Value
// straight into the place the caller has for it), so that integer work (a
// loop's condition, a counter's assignment) makes no Value at all.
template <typename OnInteger, typename OnValue>
inline auto evaluateExpression(const ExpressionCode& code, const Scope& scope, bool runBlocks,
                               OnInteger&& onInteger, OnValue&& onValue) {
    std::int64_t number;
    if (evaluateIntegerExpression(code, scope, number)) return onInteger(number);
    return onValue([&] { return evaluateOnValues(code, scope, runBlocks); });
}
inline Value evaluateExpression(const ExpressionCode& code, const Scope& scope, bool runBlocks) {
    return evaluateExpression(code, scope, runBlocks, makeInteger, [](auto&& makeValue) { return makeValue(); });
}
Value evaluateExpression(const std::string& text, const Scope& scope, bool runBlocks);

// Evaluates an expression as evaluateExpression does, blocks run, and gives
// its Value to `place`, where a lone operand or one operation makes it right
// in its place.
void evaluateInto(EndValue& place, const ExpressionCode& code, const Scope& scope);

} // namespace tova
