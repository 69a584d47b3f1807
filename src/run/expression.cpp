// Operands and expressions: operands and operator words, strictly from left to right.
#include "run/expression.h"

#include <optional>
#include <stdexcept>

#include "run/call.h"
#include "run/execute.h"
#include "run/operators.h"
#include "support/stack.h"

namespace tova {

namespace {

// The forms of an operand that run code: a call, a group, a block.
Value runOperand(const OperandCode& operand, const Scope& scope, bool runBlocks) {
    switch (operand.form) {
    case OperandCode::Form::Call: return callFunction(operandCall(operand), scope);
    case OperandCode::Form::Group: return evaluateExpression(operandGroup(operand), scope, true);
    case OperandCode::Form::Block:
        if (!runBlocks) return makeFunc(std::string(operand.token));
        // What the block binds anew ends with it.
        return runInPrivateScope(operandBlock(operand), scope).result();
    case OperandCode::Form::Literal: break;
    }
    return operandLiteral(operand);
}

// The tokens of an expression with code kept for each.
class KeptTokens {
public:
    explicit KeptTokens(const ExpressionCode& code) : next_(code.tokens.data()), end_(next_ + code.tokens.size()) {}
    bool atEnd() const { return next_ == end_; }
    bool nextIsNot() const { return next_->isNot; }
    void skip() { ++next_; }
    const OperandCode& operand() { return (next_++)->operand; }
    Operator op() { return (next_++)->op; }

private:
    const ExpressionToken* next_;
    const ExpressionToken* const end_;
};

// The tokens of a very long expression, each made into an operand only when
// the walk reaches it. A walk needs at most two operands at a time (a group's
// two, Values lent from them included), so two places take turns.
class CutTokens {
public:
    explicit CutTokens(const ExpressionCode& code)
        : code_(code), next_(code.longTokens.data()), end_(next_ + code.longTokens.size()) {}
    bool atEnd() const { return next_ == end_; }
    bool nextIsNot() const { return *next_ == "not"; }
    void skip() { ++next_; }
    const OperandCode& operand() {
        latest_ ^= 1;
        made_[latest_] = compileOperand(*next_++, code_.sourceText, code_.depth);
        return made_[latest_];
    }
    Operator op() { return operatorFor(*next_++); }

private:
    const ExpressionCode& code_;
    const std::string_view* next_;
    const std::string_view* const end_;
    OperandCode made_[2];
    int latest_ = 0;
};

// Walks the tokens of an expression in their fixed positions: operand,
// operator, operand, pending operator, [not] operand, operator, operand,
// pending operator, and so on. The walk says what a result is and how
// operands are read and combined: on Values, or on integers, where it stops
// (false) at the first operand or operator that is not integer work, having
// run nothing.
template <typename Walk, typename Tokens>
[[gnu::always_inline]] inline bool walkTokens(const ExpressionCode& code, Tokens& tokens, Walk& walk,
                                              typename Walk::Result& result) {
    using Result = typename Walk::Result;
    if (tokens.atEnd()) return walk.zero(result);
    Operator pending = Operator::None;
    for (;;) {
        // One group: [not] operand, or [not] operand operator operand.
        const bool negated = tokens.nextIsNot();
        if (negated) {
            tokens.skip();
            if (tokens.atEnd()) return walk.endsEarly(code, "an operand");
        }
        Result group;
        if (!walk.operand(tokens.operand(), group)) return false;
        // The pending operator combines the result so far with the group's first operand.
        if (pending != Operator::None) {
            if (!walk.combine(result, group, pending, group)) return false;
            if (negated) walk.negate(group);
        }
        if (tokens.atEnd()) {
            if (negated && pending == Operator::None) walk.negate(group);
            result = std::move(group);
            return true;
        }
        const Operator op = tokens.op();
        if (tokens.atEnd()) return walk.endsEarly(code, "an operand");
        const OperandCode& second = tokens.operand();
        walk.beforeRunning(second, group);
        Result right;
        if (!walk.operand(second, right) || !walk.combine(group, right, op, result)) return false;
        if (negated) walk.negate(result);
        // A trailing pending operator is never applied.
        if (tokens.atEnd()) return true;
        pending = tokens.op();
        if (tokens.atEnd()) return true;
    }
}

template <typename Walk>
[[gnu::always_inline]] inline bool walkExpression(const ExpressionCode& code, Walk& walk, typename Walk::Result& result) {
    using Result = typename Walk::Result;
    // The two commonest shapes, a lone operand and one operation, take a short way.
    const ExpressionToken* const first = code.tokens.data();
    if (code.shape == ExpressionCode::Shape::Operand) return walk.operand(first->operand, result);
    if (code.shape == ExpressionCode::Shape::Operation) {
        Result left;
        if (!walk.operand(first[0].operand, left)) return false;
        walk.beforeRunning(first[2].operand, left);
        Result right;
        return walk.operand(first[2].operand, right) && walk.combine(left, right, first[1].op, result);
    }
    if (code.longTokens.empty()) [[likely]] {
        KeptTokens tokens(code);
        return walkTokens(code, tokens, walk, result);
    }
    CutTokens tokens(code);
    // What the walk lends from an operand made on the way ends with it.
    return walkTokens(code, tokens, walk, result) && walk.keep(result);
}

// An operand's Value: a variable's or a literal's own Value, lent for as long
// as nothing can change it, or one made for the occasion.
class OperandValue {
public:
    OperandValue() = default;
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

// The general walk, on Values of every kind.
struct ValueWalk {
    using Result = OperandValue;
    const Scope& scope;
    bool runBlocks;

    bool zero(Result& result) {
        result = OperandValue(makeInteger(0));
        return true;
    }
    bool operand(const OperandCode& operand, Result& out) {
        const Value* standing;
        if (readOperand(operand, scope, standing) == Reading::Run) out = OperandValue(runOperand(operand, scope, runBlocks));
        else out = OperandValue(standing);
        return true;
    }
    // A left operand the walk owns takes a joined text in place instead of copying it.
    bool combine(Result& left, const Result& right, Operator op, Result& out) {
        if (Value* owned = left.owned(); op == Operator::Plus && owned != nullptr && joinInPlace(*owned, right.get())) {
            out = OperandValue(std::move(*owned));
            return true;
        }
        out = OperandValue(applyOperator(left.get(), right.get(), op));
        return true;
    }
    void negate(Result& value) { value = OperandValue(tova::negate(value.get())); }
    bool keep(Result& value) {
        value.keep();
        return true;
    }
    // A variable lent as the left operand is copied before an operand that
    // runs code, which could change it in place.
    void beforeRunning(const OperandCode& next, Result& left) {
        if (next.form != OperandCode::Form::Literal) left.keep();
    }
    [[noreturn]] bool endsEarly(const ExpressionCode& code, const char* what) {
        throw std::runtime_error("expression \"" + std::string(code.text) + "\" ends where " + what + " should follow");
    }
};

// The fast walk, on plain integers.
struct IntegerWalk {
    using Result = std::int64_t;
    const Scope& scope;

    bool zero(Result& result) {
        result = 0;
        return true;
    }
    [[gnu::always_inline]] bool operand(const OperandCode& operand, Result& out) {
        const Value* standing;
        switch (readOperand(operand, scope, standing)) {
        case Reading::Variable:
            // A variable also holding a text or items is itself the value of a
            // lone operand; that is left to the general walk.
            if (standing->type != Kind::Integer || !holdsOnlyNumber(*standing)) return false;
            out = standing->integer;
            return true;
        case Reading::Literal:
            if (standing->type != Kind::Integer) return false;
            out = standing->integer;
            return true;
        case Reading::Run: break;
        }
        if (operand.form != OperandCode::Form::Group) return false;
        // Groups are the only way this walk calls itself.
        checkStackDepth();
        return evaluateIntegerExpression(operandGroup(operand), scope, out);
    }
    bool combine(Result left, Result right, Operator op, Result& out) { return combineIntegers(left, right, op, out); }
    void negate(Result& value) { value = negateInteger(value); }
    bool keep(Result&) { return true; }
    void beforeRunning(const OperandCode&, Result&) {}
    // An expression that would end with an error is left to the general walk.
    bool endsEarly(const ExpressionCode&, const char*) { return false; }
};

} // namespace

Value evaluateOperand(const std::string& token, const Scope& scope, bool runBlocks) {
    return evaluateOperand(operandCode(token), scope, runBlocks);
}

Value evaluateOperand(const OperandCode& operand, const Scope& scope, bool runBlocks) {
    const Value* standing;
    if (readOperand(operand, scope, standing) == Reading::Run) return runOperand(operand, scope, runBlocks);
    return *standing;
}

Value evaluateExpression(const std::string& text, const Scope& scope, bool runBlocks) {
    const Ref<const ExpressionCode> code = expressionCode(text);
    return evaluateExpression(*code, scope, runBlocks);
}

Value evaluateOnValues(const ExpressionCode& code, const Scope& scope, bool runBlocks) {
    checkStackDepth();
    ValueWalk walk{scope, runBlocks};
    OperandValue result;
    walkExpression(code, walk, result);
    return std::move(result).take();
}

bool walkIntegers(const ExpressionCode& code, const Scope& scope, std::int64_t& result) {
    IntegerWalk walk{scope};
    return walkExpression(code, walk, result);
}

} // namespace tova
