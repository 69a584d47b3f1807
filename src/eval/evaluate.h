// Operands, expressions and operators.
#pragma once

#include <string>

#include "eval/code.h"
#include "eval/integers.h"
#include "eval/scope.h"
#include "value/value.h"

namespace tova {

// One token as a Value: a variable, a call, a parenthesised expression, a
// brace block (run at once when `runBlocks`, else kept as a func), a quoted
// string or a number.
Value evaluateOperand(const std::string& token, const Scope& scope, bool runBlocks);
Value evaluateOperand(const OperandCode& operand, const Scope& scope, bool runBlocks);
// The same for a token already known not to name a variable.
Value evaluateOperandForm(const OperandCode& operand, const Scope& scope, bool runBlocks);

// A row of operands and operator words, evaluated strictly from left to right.
Value evaluateExpression(const std::string& text, const Scope& scope, bool runBlocks);
Value evaluateExpression(const ExpressionCode& code, const Scope& scope, bool runBlocks);
// The same without first trying integer arithmetic, for callers that have
// tried it already.
Value evaluateExpressionWithValues(const ExpressionCode& code, const Scope& scope, bool runBlocks);

// The meaning of one operator word for two operands. Two integers, the
// commonest case, are worked out on the spot; the rest out of line.
Value applyOperator(const Value& left, const Value& right, const std::string& op);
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

// The variable an operand token names, if the Scope binds it.
inline const Value* findVariable(const OperandCode& operand, const Scope& scope) {
    if (!operand.plainName && !Scope::anyUnusualNameBound()) return nullptr;
    const ValueRef* found = scope.find(operand.token, operand.hash, operand.lookup);
    return found != nullptr ? found->get() : nullptr;
}

// Integer 1 when the `integer` field is 0, else integer 0; nothing is converted.
Value negate(const Value& value);

} // namespace tova
