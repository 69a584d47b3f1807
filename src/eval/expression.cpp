// Expressions: operands and operator words, strictly from left to right.
#include <optional>
#include <stdexcept>

#include "eval/depth.h"
#include "eval/evaluate.h"

namespace tova {

namespace {

[[noreturn]] void endsEarly(const ExpressionCode& code, const char* what) {
    throw std::runtime_error("expression \"" + code.text + "\" ends where " + what + " should follow");
}

// An operand's Value: a variable's or a literal's own Value, lent for as long
// as nothing can change it, or one made for the occasion.
class OperandValue {
public:
    explicit OperandValue(const Value* lent) : lent_(lent) {}
    explicit OperandValue(Value made) : made_(std::move(made)) {}

    const Value& get() const { return lent_ != nullptr ? *lent_ : *made_; }
    // The Value made for the occasion, which nothing else holds; null when lent.
    Value* owned() { return lent_ != nullptr ? nullptr : &*made_; }
    Value take() && { return lent_ != nullptr ? *lent_ : std::move(*made_); }
    // Takes a copy of a lent Value, before code runs that might change it.
    void keep() {
        if (lent_ == nullptr) return;
        made_ = *lent_;
        lent_ = nullptr;
    }

private:
    std::optional<Value> made_;
    const Value* lent_ = nullptr;
};

OperandValue operandValue(const OperandCode& operand, const Scope& scope, bool runBlocks) {
    if (const Value* variable = findVariable(operand, scope)) return OperandValue(variable);
    if (operand.form == OperandCode::Form::Literal) return OperandValue(&operandLiteral(operand));
    return OperandValue(evaluateOperandForm(operand, scope, runBlocks));
}

// The operator applied to a left operand the evaluation owns: a string
// joined to it grows in place instead of being copied.
Value combineOwned(OperandValue& left, const Value& right, Operator op) {
    if (Value* owned = left.owned(); op == Operator::Plus && owned != nullptr && joinInPlace(*owned, right))
        return std::move(*owned);
    return applyOperator(left.get(), right, op);
}

// Whether evaluating the operand may run code (a call, a group or a block),
// which could change Values in place.
bool mayRunCode(const OperandCode& operand) { return operand.form != OperandCode::Form::Literal; }

} // namespace

Value negate(const Value& value) { return makeInteger(value.integer == 0 ? 1 : 0); }

Value evaluateExpression(const std::string& text, const Scope& scope, bool runBlocks) {
    const Ref<const ExpressionCode> code = expressionCode(text);
    return evaluateExpression(*code, scope, runBlocks);
}

// The tokens stand in fixed positions: operand, operator, operand, pending
// operator, [not] operand, operator, operand, pending operator, ...
Value evaluateExpression(const ExpressionCode& code, const Scope& scope, bool runBlocks) {
    std::int64_t number;
    if (code.integerCandidate && evaluateIntegerExpression(code, scope, number)) return makeInteger(number);
    return evaluateExpressionWithValues(code, scope, runBlocks);
}

Value evaluateExpressionWithValues(const ExpressionCode& code, const Scope& scope, bool runBlocks) {
    checkStackDepth();
    const ExpressionToken* next = code.tokens.data();
    const ExpressionToken* const end = next + code.tokens.size();
    if (next == end) return makeInteger(0);

    // The first group: its result starts the accumulated result.
    bool negated = next->isNot;
    if (negated && ++next == end) endsEarly(code, "an operand");
    OperandValue first = operandValue((next++)->operand, scope, runBlocks);
    if (next == end) {
        Value only = std::move(first).take();
        if (negated) only = negate(only);
        return only;
    }
    Operator op = (next++)->op;
    if (next == end) endsEarly(code, "an operand");
    const OperandCode* secondCode = &(next++)->operand;
    if (mayRunCode(*secondCode)) first.keep();
    Value result = combineOwned(first, operandValue(*secondCode, scope, runBlocks).get(), op);
    if (negated) result = negate(result);

    // Every further group combines with the result through the pending operator.
    while (next != end) {
        const Operator pending = (next++)->op;
        if (next == end) break;
        negated = next->isNot;
        if (negated && ++next == end) endsEarly(code, "an operand");
        OperandValue group = operandValue((next++)->operand, scope, runBlocks);
        if (pending != Operator::None) {
            if (pending == Operator::Plus && joinInPlace(result, group.get())) group = OperandValue(std::move(result));
            else group = OperandValue(applyOperator(result, group.get(), pending));
            if (negated) group = OperandValue(negate(group.get()));
        }
        if (next == end) {
            result = std::move(group).take();
            if (negated && pending == Operator::None) result = negate(result);
            break;
        }
        op = (next++)->op;
        if (next == end) endsEarly(code, "an operand");
        secondCode = &(next++)->operand;
        if (mayRunCode(*secondCode)) group.keep();
        result = combineOwned(group, operandValue(*secondCode, scope, runBlocks).get(), op);
        if (negated) result = negate(result);
    }
    return result;
}

} // namespace tova
