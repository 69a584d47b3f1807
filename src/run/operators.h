// The meaning of every operator word: integer arithmetic, said once, and the
// operators on Values of every kind.
#pragma once

#include <cstdint>

#include "code/operators.h"
#include "value/convert.h"
#include "value/value.h"

namespace tova {

// Integer arithmetic wraps in 64 bits, so it is done on the unsigned type.
inline std::int64_t wrappingSum(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(std::uint64_t(a) + std::uint64_t(b));
}
inline std::int64_t wrappingDifference(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(std::uint64_t(a) - std::uint64_t(b));
}
inline std::int64_t wrappingProduct(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(std::uint64_t(a) * std::uint64_t(b));
}
// Truncated toward zero; a zero on either side gives 0, and dividing by -1
// wraps like negation (the smallest integer stays itself).
inline std::int64_t integerQuotient(std::int64_t dividend, std::int64_t divisor) {
    if (dividend == 0 || divisor == 0) return 0;
    if (divisor == -1) return wrappingDifference(0, dividend);
    return dividend / divisor;
}

// Combines two integers as the operator does when both operands are integers;
// false for operators whose result is no integer. (Always inlined: with the
// operator known at the call, it is one instruction or two.)
[[gnu::always_inline]] inline bool combineIntegers(std::int64_t left, std::int64_t right, Operator op, std::int64_t& result) {
    switch (op) {
    case Operator::Plus: result = wrappingSum(left, right); return true;
    case Operator::Minus: result = wrappingDifference(left, right); return true;
    case Operator::Times: result = wrappingProduct(left, right); return true;
    case Operator::Divide: result = integerQuotient(left, right); return true;
    // Two integers compare by their 64-bit values (see comparedAsIntegers).
    case Operator::Less: result = left < right; return true;
    case Operator::LessEqual: result = left <= right; return true;
    case Operator::Greater: result = left > right; return true;
    case Operator::GreaterEqual: result = left >= right; return true;
    case Operator::Equal: result = left == right; return true;
    case Operator::NotEqual: result = left != right; return true;
    case Operator::And: result = left != 0 && right != 0; return true;
    case Operator::Or: result = left != 0 || right != 0; return true;
    case Operator::None:
    case Operator::Member:
    case Operator::Other: break;
    }
    return false;
}

// Float arithmetic, in extended precision; a zero on either side of `/` gives 0.
inline long double floatSum(long double a, long double b) { return a + b; }
inline long double floatDifference(long double a, long double b) { return a - b; }
inline long double floatProduct(long double a, long double b) { return a * b; }
inline long double floatQuotient(long double dividend, long double divisor) {
    if (dividend == 0 || divisor == 0) return 0;
    return dividend / divisor;
}

// A number as a walk on numbers carries it: an integer, or a float together
// with the `integer` field its Value holds (which negation reads).
struct Number {
    std::int64_t integer = 0;
    long double floating = 0;
    bool isFloat = false;
};
inline long double floatOf(const Number& number) {
    return number.isFloat ? number.floating : integerAsFloat(number.integer);
}

// Combines two numbers as the operator does: two integers as combineIntegers
// does; with a float on either side, both read as floats (an integer through
// single precision), arithmetic in extended precision giving a float and the
// comparisons an integer. False for the operators that read a float as an
// integer (and, or) and for those that give no number.
inline bool combineNumbers(const Number& left, const Number& right, Operator op, Number& result) {
    if (!left.isFloat && !right.isFloat) {
        result.isFloat = false;
        return combineIntegers(left.integer, right.integer, op, result.integer);
    }
    const long double a = floatOf(left);
    const long double b = floatOf(right);
    long double made;
    switch (op) {
    case Operator::Plus: made = floatSum(a, b); break;
    case Operator::Minus: made = floatDifference(a, b); break;
    case Operator::Times: made = floatProduct(a, b); break;
    case Operator::Divide: made = floatQuotient(a, b); break;
    case Operator::Less: result = {a < b, 0, false}; return true;
    case Operator::LessEqual: result = {a <= b, 0, false}; return true;
    case Operator::Greater: result = {a > b, 0, false}; return true;
    case Operator::GreaterEqual: result = {a >= b, 0, false}; return true;
    case Operator::Equal: result = {a == b, 0, false}; return true;
    case Operator::NotEqual: result = {a != b, 0, false}; return true;
    default: return false;
    }
    result = {0, made, true};
    return true;
}

// The meaning of one operator word for two operands. Two integers, the
// commonest case, are worked out on the spot; the rest out of line.
Value applyOperatorToOtherValues(const Value& left, const Value& right, Operator op);
inline Value applyOperator(const Value& left, const Value& right, Operator op) {
    std::int64_t number;
    if (left.type == Kind::Integer && right.type == Kind::Integer &&
        combineIntegers(left.integer, right.integer, op, number))
        return makeInteger(number);
    return applyOperatorToOtherValues(left, right, op);
}

// Whether the operator orders its operands: `<`, `<=`, `>`, `>=`.
inline bool isOrdering(Operator op) {
    return op == Operator::Less || op == Operator::LessEqual || op == Operator::Greater ||
           op == Operator::GreaterEqual;
}
// Whether two Values stand in the order `op` (an ordering) names: two integers
// by their 64-bit values, any other pair by their float readings, the left
// one read first.
bool ordered(const Value& left, const Value& right, Operator op);

// `left + right` made in `left` itself, for a `left` the caller owns: a
// joined text grows in place. False (nothing changed) unless both are strings.
bool joinInPlace(Value& left, const Value& right);

// Integer 1 when the `integer` field is 0, else integer 0; nothing is converted.
inline std::int64_t negateInteger(std::int64_t number) { return number == 0 ? 1 : 0; }
inline Value negate(const Value& value) { return makeInteger(negateInteger(value.integer)); }

} // namespace tova
