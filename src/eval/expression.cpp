// Expressions: operands and operator words, strictly from left to right.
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

} // namespace

Value negate(const Value& value) { return makeInteger(value.integer == 0 ? 1 : 0); }

Value evaluateExpression(const std::string& text, const Scope& scope, bool runBlocks) {
    const Ref<const ExpressionCode> code = expressionCode(text);
    return evaluateExpression(*code, scope, runBlocks);
}

Value evaluateExpression(const ExpressionCode& code, const Scope& scope, bool runBlocks) {
    checkStackDepth();
    TokenReader reader(code);
    Value result = makeInteger(0);
    Operator pending = Operator::None;
    while (!reader.done()) {
        const bool negated = reader.takeNot();
        Value first = evaluateOperand(reader.take("an operand").operand, scope, runBlocks);
        if (pending != Operator::None) {
            first = applyOperator(result, first, pending);
            if (negated) first = negate(first);
        }
        if (reader.done()) {
            result = std::move(first);
            if (negated && pending == Operator::None) result = negate(result);
            break;
        }
        const Operator op = reader.take("an operator").op;
        Value second = evaluateOperand(reader.take("an operand").operand, scope, runBlocks);
        result = applyOperator(first, second, op);
        if (negated) result = negate(result);
        if (reader.done()) break;
        pending = reader.take("an operator").op;
    }
    return result;
}

} // namespace tova
