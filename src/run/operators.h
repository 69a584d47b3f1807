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
// false for operators whose result is no integer.
inline bool combineIntegers(std::int64_t left, std::int64_t right, Operator op, std::int64_t& result) {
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

// `left + right` made in `left` itself, for a `left` the caller owns: a
// joined text grows in place. False (nothing changed) unless both are strings.
bool joinInPlace(Value& left, const Value& right);

// Integer 1 when the `integer` field is 0, else integer 0; nothing is converted.
inline std::int64_t negateInteger(std::int64_t number) { return number == 0 ? 1 : 0; }
inline Value negate(const Value& value) { return makeInteger(negateInteger(value.integer)); }

} // namespace tova
