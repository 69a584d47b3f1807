// Expressions: operands and operator words, strictly from left to right.
#include <stdexcept>

#include "eval/depth.h"
#include "eval/evaluate.h"
#include "parse/split.h"

namespace tova {

namespace {

// Reads the tokens of an expression in their fixed positions:
// operand, operator, operand, pending operator, [not] operand, operator, ...
class TokenReader {
public:
    TokenReader(const Statement& tokens, const std::string& text) : tokens_(tokens), text_(text) {}

    bool done() const { return next_ == tokens_.size(); }
    bool takeNot() {
        if (done() || tokens_[next_] != "not") return false;
        ++next_;
        return true;
    }
    const std::string& take(const char* what) {
        if (done())
            throw std::runtime_error("expression \"" + text_ + "\" ends where " + what +
                                     " should follow");
        return tokens_[next_++];
    }

private:
    const Statement& tokens_;
    const std::string& text_;
    std::size_t next_ = 0;
};

} // namespace

Value negate(const Value& value) { return makeInteger(value.integer == 0 ? 1 : 0); }

Value evaluateExpression(std::string text, const Scope& scope, bool runBlocks) {
    checkStackDepth();
    if (!text.empty() && text.front() == '(') {
        text.pop_back();
        text.erase(0, 1);
    }
    const StatementList statements = splitStatements(text);
    TokenReader reader(statements.front(), text);

    Value result = makeInteger(0);
    std::string pending;
    while (!reader.done()) {
        const bool negated = reader.takeNot();
        Value first = evaluateOperand(reader.take("an operand"), scope, runBlocks);
        if (!pending.empty()) {
            first = applyOperator(result, first, pending);
            if (negated) first = negate(first);
        }
        if (reader.done()) {
            result = std::move(first);
            if (negated && pending.empty()) result = negate(result);
            break;
        }
        const std::string& op = reader.take("an operator");
        Value second = evaluateOperand(reader.take("an operand"), scope, runBlocks);
        result = applyOperator(first, second, op);
        if (negated) result = negate(result);
        if (reader.done()) break;
        pending = reader.take("an operator");
    }
    return result;
}

} // namespace tova
