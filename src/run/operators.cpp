// The meaning of every operator word.
#include "run/operators.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "support/failure.h"

namespace tova {

namespace {

bool eitherFloat(const Value& left, const Value& right) {
    return left.type == Kind::Float || right.type == Kind::Float;
}

// Two strings join; any other pair, a string with a number included, takes the numeric path below
// and is read through toFloat or toInteger.
Value add(const Value& left, const Value& right) {
    if (left.type == Kind::String && right.type == Kind::String) {
        // The left text grows in place when it can (see Text), so that a
        // variable replaced by itself joined with more is not copied whole.
        Text joined = left.text;
        joined += right.text;
        return makeString(std::move(joined));
    }
    // A float on either side makes the result a float: integer 2 plus float 1.5 gives float 3.5.
    if (eitherFloat(left, right)) return makeFloat(floatSum(toFloat(left), toFloat(right)));
    return makeInteger(wrappingSum(toInteger(left), toInteger(right)));
}

Value subtract(const Value& left, const Value& right) {
    if (eitherFloat(left, right)) return makeFloat(floatDifference(toFloat(left), toFloat(right)));
    return makeInteger(wrappingDifference(toInteger(left), toInteger(right)));
}

Value multiply(const Value& left, const Value& right) {
    if (left.type == Kind::String && right.type == Kind::Integer) {
        // The count is the low 32 bits of the integer field; below 1 gives the empty text.
        const auto count = static_cast<std::int32_t>(right.integer);
        std::string repeated;
        // An empty text or a count of 0 or less leaves `repeated` empty, so the loop and the size
        // check are skipped.
        if (count > 0 && !left.text.empty()) {
            const std::size_t size = left.text.size();
            // Dividing the limit by the count, rather than multiplying size by count, keeps the
            // test itself from overflowing; for a text of size 10 and a count of 3, 30 bytes are
            // reserved.
            if (size > textSizeLimit / static_cast<std::size_t>(count))
                throw failures::repetitionTooLong(size, count);
            repeated.reserve(size * static_cast<std::size_t>(count));
            for (std::int32_t i = 0; i < count; ++i) repeated += left.text;
        }
        return makeString(std::move(repeated));
    }
    if (eitherFloat(left, right)) return makeFloat(floatProduct(toFloat(left), toFloat(right)));
    return makeInteger(wrappingProduct(toInteger(left), toInteger(right)));
}

// A zero on either side gives 0; a zero on the left leaves the right unread.
Value divide(const Value& left, const Value& right) {
    // With a float on either side, the left is tested for zero before the right is converted: 0 /
    // 5.5 gives float 0.
    if (eitherFloat(left, right)) {
        const long double dividend = toFloat(left);
        if (dividend == 0) return makeFloat(0);
        return makeFloat(floatQuotient(dividend, toFloat(right)));
    }
    const std::int64_t dividend = toInteger(left);
    if (dividend == 0) return makeInteger(0);
    // integerQuotient truncates toward zero and gives 0 for a zero divisor, so 7 / 2 gives 3 and 7
    // / 0 gives 0.
    return makeInteger(integerQuotient(dividend, toInteger(right)));
}

// One comparison serves both the 64-bit integer and the long double readings; an operator that is
// no ordering gives false.
template <typename Number>
bool holds(Number left, Number right, Operator op) {
    switch (op) {
    case Operator::Greater: return left > right;
    case Operator::GreaterEqual: return left >= right;
    case Operator::Less: return left < right;
    case Operator::LessEqual: return left <= right;
    default: return false;
    }
}

// The right operand's text is the key; a name the left does not hold gives an empty Value, and a
// found one is returned by value.
Value member(const Value& left, const Value& right) {
    auto found = left.members.find(toText(right));
    if (found == left.members.end()) return Value{};
    return *found->second;
}

} // namespace

bool ordered(const Value& left, const Value& right, Operator op) {
    // When comparedAsIntegers does not hold, both sides are read as floats, so integer 3 against
    // float 2.5 under `>` holds.
    if (comparedAsIntegers(left, right)) return holds(left.integer, right.integer, op);
    const long double leftNumber = toFloat(left);
    const long double rightNumber = toFloat(right);
    return holds(leftNumber, rightNumber, op);
}

bool joinInPlace(Value& left, const Value& right) {
    if (left.type != Kind::String || right.type != Kind::String) return false;
    // Only a plain string may grow in place: one with argument names, items or members is refused,
    // since the result must match a fresh makeString.
    if (!left.argNames.empty() || !left.items.empty() || !left.members.empty()) return false;
    // What makeString gives: the joined text and nothing else.
    left.text += right.text;
    left.integer = 0;
    left.floating = 0;
    return true;
}

Value applyOperatorToOtherValues(const Value& left, const Value& right, Operator op) {
    switch (op) {
    case Operator::And: return makeInteger(toInteger(left) != 0 && toInteger(right) != 0 ? 1 : 0);
    case Operator::Or: return makeInteger(toInteger(left) != 0 || toInteger(right) != 0 ? 1 : 0);
    case Operator::Equal: return makeInteger(valuesEqual(left, right) ? 1 : 0);
    case Operator::NotEqual: return makeInteger(valuesEqual(right, left) ? 0 : 1);
    case Operator::Greater:
    case Operator::GreaterEqual:
    case Operator::Less:
    case Operator::LessEqual: return makeInteger(ordered(left, right, op) ? 1 : 0);
    case Operator::Plus: return add(left, right);
    case Operator::Minus: return subtract(left, right);
    case Operator::Times: return multiply(left, right);
    case Operator::Divide: return divide(left, right);
    case Operator::Member: return member(left, right);
    // None and Other fall through to the empty Value after the switch.
    case Operator::None:
    case Operator::Other: break;
    }
    return Value{};
}

} // namespace tova
