// Integer arithmetic without Values: the fast path for counting, indexing and
// comparing, which is most of what loops and recursive functions compute.
#pragma once

#include <cstdint>

#include "eval/code.h"
#include "eval/scope.h"

namespace tova {

// Combines two integers as the operator does when both operands are integers;
// false for operators whose result is no integer. Arithmetic wraps in 64 bits;
// compared integers pass through single precision, as every integer read as a
// float does.
inline bool combineIntegers(std::int64_t left, std::int64_t right, Operator op, std::int64_t& result) {
    const auto wrap = [](std::uint64_t number) { return static_cast<std::int64_t>(number); };
    switch (op) {
    case Operator::Plus: result = wrap(std::uint64_t(left) + std::uint64_t(right)); return true;
    case Operator::Minus: result = wrap(std::uint64_t(left) - std::uint64_t(right)); return true;
    case Operator::Times: result = wrap(std::uint64_t(left) * std::uint64_t(right)); return true;
    case Operator::Divide:
        // A zero on either side gives 0; dividing by -1 wraps like negation.
        if (left == 0 || right == 0) result = 0;
        else if (right == -1) result = wrap(0 - std::uint64_t(left));
        else result = left / right;
        return true;
    case Operator::Less: result = float(left) < float(right); return true;
    case Operator::LessEqual: result = float(left) <= float(right); return true;
    case Operator::Greater: result = float(left) > float(right); return true;
    case Operator::GreaterEqual: result = float(left) >= float(right); return true;
    case Operator::Equal: result = float(left) == float(right); return true;
    case Operator::NotEqual: result = float(left) != float(right); return true;
    case Operator::And: result = left != 0 && right != 0; return true;
    case Operator::Or: result = left != 0 || right != 0; return true;
    case Operator::None:
    case Operator::Member:
    case Operator::Other: break;
    }
    return false;
}

// Evaluates the expression when every operand is an integer variable (holding
// nothing but its number), an integer literal or such a group, and every operator gives an integer; false
// (with nothing run) as soon as it meets anything else, and the expression is
// then left to the general evaluator. Both give the same result.
bool evaluateIntegerExpression(const ExpressionCode& code, const Scope& scope, std::int64_t& result);

} // namespace tova
