// Expressions: operands and operator words, strictly from left to right.
#include <optional>
#include <stdexcept>

#include "eval/depth.h"
#include "eval/evaluate.h"

namespace tova {

namespace {

// Reads the tokens of an expression in their fixed positions:
// operand, operator, operand, pending operator, [not] operand, operator, ...
class TokenReader {
public:
    explicit TokenReader(const ExpressionCode& code) : code_(code) {}

    bool done() const { return next_ == code_.tokens.size(); }
    bool takeNot() {
        if (done() || !code_.tokens[next_].isNot) return false;
        ++next_;
        return true;
    }
    const ExpressionToken& take(const char* what) {
        if (done())
            throw std::runtime_error("expression \"" + code_.text + "\" ends where " + what +
                                     " should follow");
        return code_.tokens[next_++];
    }

private:
    const ExpressionCode& code_;
    std::size_t next_ = 0;
};

// An operand's Value: a variable's or a literal's own Value, lent for as long
// as nothing can change it, or one made for the occasion.
class OperandValue {
public:
    explicit OperandValue(const Value* lent) : lent_(lent) {}
    explicit OperandValue(Value made) : made_(std::move(made)) {}

    const Value& get() const { return lent_ != nullptr ? *lent_ : *made_; }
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
    return OperandValue(evaluateOperand(operand, scope, runBlocks));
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

Value evaluateExpression(const ExpressionCode& code, const Scope& scope, bool runBlocks) {
    checkStackDepth();
    if (code.tokens.empty()) return makeInteger(0);
    TokenReader reader(code);
    Value result;
    Operator pending = Operator::None;
    while (!reader.done()) {
        const bool negated = reader.takeNot();
        OperandValue first = operandValue(reader.take("an operand").operand, scope, runBlocks);
        if (pending != Operator::None) {
            first = OperandValue(applyOperator(result, first.get(), pending));
            if (negated) first = OperandValue(negate(first.get()));
        }
        if (reader.done()) {
            result = std::move(first).take();
            if (negated && pending == Operator::None) result = negate(result);
            break;
        }
        const Operator op = reader.take("an operator").op;
        const OperandCode& secondCode = reader.take("an operand").operand;
        if (mayRunCode(secondCode)) first.keep();
        const OperandValue second = operandValue(secondCode, scope, runBlocks);
        result = applyOperator(first.get(), second.get(), op);
        if (negated) result = negate(result);
        if (reader.done()) break;
        pending = reader.take("an operator").op;
    }
    return result;
}

} // namespace tova
