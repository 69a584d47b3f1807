#include "eval/integers.h"

#include "eval/depth.h"
#include "eval/evaluate.h"

namespace tova {

namespace {

[[gnu::always_inline]] inline bool integerOperand(const OperandCode& operand, const Scope& scope, std::int64_t& result) {
    if (const Value* variable = findVariable(operand, scope)) {
        // A variable also holding a text or items is itself the value of a
        // lone operand; that is left to the general evaluator.
        if (variable->type != Kind::Integer || !holdsOnlyNumber(*variable)) return false;
        result = variable->integer;
        return true;
    }
    switch (operand.form) {
    case OperandCode::Form::Literal: {
        const Value& literal = operandLiteral(operand);
        if (literal.type != Kind::Integer) return false;
        result = literal.integer;
        return true;
    }
    case OperandCode::Form::Group:
        // Groups are the only way this evaluator calls itself.
        checkStackDepth();
        return evaluateIntegerExpression(operandGroup(operand), scope, result);
    case OperandCode::Form::Call:
    case OperandCode::Form::Block: break;
    }
    return false;
}

std::int64_t negateInteger(std::int64_t number) { return number == 0 ? 1 : 0; }

} // namespace

// Walks the tokens exactly as the general evaluator does (see there), on
// integers; a shape that would end with an error is left to it as well.
bool evaluateIntegerExpression(const ExpressionCode& code, const Scope& scope, std::int64_t& result) {
    if (!code.integerCandidate) return false;
    const ExpressionToken* next = code.tokens.data();
    // The two commonest shapes, a lone operand and one operation, come first.
    if (code.shape == ExpressionCode::Shape::Operand) return integerOperand(next->operand, scope, result);
    if (code.shape == ExpressionCode::Shape::Operation) {
        std::int64_t left;
        std::int64_t right;
        return integerOperand(next[0].operand, scope, left) && integerOperand(next[2].operand, scope, right) &&
               combineIntegers(left, right, next[1].op, result);
    }
    const ExpressionToken* const end = next + code.tokens.size();
    if (next == end) {
        result = 0;
        return true;
    }

    bool negated = next->isNot;
    if (negated && ++next == end) return false;
    std::int64_t first;
    if (!integerOperand((next++)->operand, scope, first)) return false;
    if (next == end) {
        result = negated ? negateInteger(first) : first;
        return true;
    }
    Operator op = (next++)->op;
    if (next == end) return false;
    std::int64_t second;
    if (!integerOperand((next++)->operand, scope, second) || !combineIntegers(first, second, op, result)) return false;
    if (negated) result = negateInteger(result);

    while (next != end) {
        const Operator pending = (next++)->op;
        if (next == end) break;
        negated = next->isNot;
        if (negated && ++next == end) return false;
        std::int64_t group;
        if (!integerOperand((next++)->operand, scope, group)) return false;
        if (pending != Operator::None) {
            if (!combineIntegers(result, group, pending, group)) return false;
            if (negated) group = negateInteger(group);
        }
        if (next == end) {
            result = negated && pending == Operator::None ? negateInteger(group) : group;
            break;
        }
        op = (next++)->op;
        if (next == end) return false;
        if (!integerOperand((next++)->operand, scope, second) || !combineIntegers(group, second, op, result))
            return false;
        if (negated) result = negateInteger(result);
    }
    return true;
}

} // namespace tova
