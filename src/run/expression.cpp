// Operands and expressions: operands and operator words, strictly from left to right.
#include "run/expression.h"

#include <new>
#include <stdexcept>
#include <type_traits>

#include "run/call.h"
#include "run/execute.h"
#include "run/integer_plan.h"
#include "run/interrupt.h"
#include "run/operators.h"
#include "support/failure.h"
#include "support/fast_paths.h"
#include "support/stack.h"

namespace tova {

namespace {

// What the block binds anew ends with it.
[[gnu::noinline]] Value runBlockOperand(const OperandCode& operand, const Scope& scope) {
    return runInPrivateScope(operandBlock(operand), scope).result();
}

// The forms of an operand that run code: a call, a group, a block.
Value runOperand(const OperandCode& operand, const Scope& scope, bool runBlocks) {
    switch (operand.form) {
    case OperandCode::Form::Call: return callFunction(operandCall(operand), scope);
    case OperandCode::Form::Group: return evaluateExpression(operandGroup(operand), scope, true);
    case OperandCode::Form::Block:
        if (!runBlocks) return makeFunc(std::string(operand.token));
        return runBlockOperand(operand, scope);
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
// run nothing but repeatable calls.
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
            if (pending == Operator::None) {
                if (negated) walk.negate(group);
                else if (!walk.alone(group)) return false;
            }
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

// Every shape but the two short ones, in a frame of its own: it holds more
// operands at once, which the short ways need not make room for.
template <typename Walk>
[[gnu::noinline]] bool walkRow(const ExpressionCode& code, Walk& walk, typename Walk::Result& result) {
    if (code.longTokens.empty()) [[likely]] {
        KeptTokens tokens(code);
        return walkTokens(code, tokens, walk, result);
    }
    CutTokens tokens(code);
    // What the walk lends from an operand made on the way ends with it.
    return walkTokens(code, tokens, walk, result) && walk.keep(result);
}

// The two commonest shapes, a lone operand and one operation, walked the short way.
template <typename Walk, typename Result>
[[gnu::always_inline]] inline bool walkShort(const ExpressionCode& code, Walk& walk, Result& result) {
    const ExpressionToken* next = code.tokens.data();
    if (code.shape == ExpressionCode::Shape::Operand) return walk.operand(next->operand, result) && walk.alone(result);
    // The left operand is read into the result, which the operation then replaces.
    if (!walk.operand(next[0].operand, result)) return false;
    walk.beforeRunning(next[2].operand, result);
    return walk.operandAndCombine(result, next[2].operand, next[1].op, result);
}

template <typename Walk>
[[gnu::always_inline]] inline bool walkExpression(const ExpressionCode& code, Walk& walk, typename Walk::Result& result) {
    if (code.shape != ExpressionCode::Shape::Other) return walkShort(code, walk, result);
    return walkRow(code, walk, result);
}

// An operand's Value: a variable's or a literal's own Value, lent for as long
// as nothing can change it, or one made for the occasion, right in its place:
// these live in the frames of every level of TOVA recursion, so no Value is
// made elsewhere to be moved in. `Place` is where a made Value lives: the
// operand's own EndValue, or (EndValue&) the place of a run's `end` value,
// which the walk then makes its result in (so the frames of a TOVA recursion
// hold no Value of their own for it).
template <typename Place>
class WalkedValue {
public:
    WalkedValue() requires(!std::is_reference_v<Place>) {}
    explicit WalkedValue(EndValue& place) requires std::is_reference_v<Place> : made_(place) {}
    WalkedValue(const WalkedValue&) = delete;
    WalkedValue& operator=(const WalkedValue&) = delete;
    WalkedValue& operator=(WalkedValue&& other) {
        if (other.lent_ != nullptr) lend(other.lent_);
        else make([&other] { return std::move(other.made_.given()); });
        return *this;
    }

    void lend(const Value* lent) {
        drop();
        lent_ = lent;
    }
    // `make` gives the Value, which is made right here; what this held before
    // is gone first, so `make` must not read it.
    template <typename Make>
    void make(Make&& make) {
        drop();
        makeFresh(make);
    }
    // The same for one that has held nothing yet.
    template <typename Make>
    void makeFresh(Make&& make) {
        made_.giveFresh(make);
    }
    // The place a user function's call gives its value in, holding nothing
    // (what this held before is gone first unless `fresh`).
    template <bool fresh>
    EndValue& placeForCall() {
        if constexpr (!fresh) drop();
        return made_;
    }

    const Value& get() const { return lent_ != nullptr ? *lent_ : made_.given(); }
    // The Value made for the occasion, which nothing else holds; null when lent.
    Value* owned() { return made_.isGiven() ? &made_.given() : nullptr; }
    bool isMade() const { return made_.isGiven(); }
    Value take() && { return lent_ != nullptr ? *lent_ : std::move(made_.given()); }
    // Takes a copy of a lent Value, before code runs that might change it
    // (and, for a run's place, once the walk is over).
    void keep() {
        if (lent_ == nullptr) return;
        const Value* lent = lent_;
        make([lent] { return *lent; });
    }

private:
    void drop() {
        made_.drop();
        lent_ = nullptr;
    }

    Place made_;
    const Value* lent_ = nullptr;
};
using OperandValue = WalkedValue<EndValue>;
using PlacedValue = WalkedValue<EndValue&>;

// The general walk, on Values of every kind.
struct ValueWalk {
    using Result = OperandValue;
    const Scope& scope;
    bool runBlocks;

    bool zero(Result& result) {
        result.make([] { return makeInteger(0); });
        return true;
    }
    template <typename Out>
    bool operand(const OperandCode& operand, Out& out) {
        const Value* standing;
        if (readOperand(operand, scope, standing) != Reading::Run) out.lend(standing);
        else run(operand, out);
        return true;
    }
    // Makes the operand's Value in `out`; `fresh` when `out` has held nothing yet.
    template <bool fresh = false, typename Out>
    void run(const OperandCode& operand, Out& out) {
        if (operand.form == OperandCode::Form::Call) return runCall<fresh>(operandCall(operand), out);
        const auto other = [&] { return runOperand(operand, scope, runBlocks); };
        if constexpr (fresh) out.makeFresh(other);
        else out.make(other);
    }
    // A call straight from here, as callFunction makes it: every level of a
    // TOVA recursion passes through. A user function gives its value right
    // in the operand's place (see callUserFunctionInto).
    template <bool fresh, typename Out>
    void runCall(const CallCode& call, Out& out) {
        checkInterrupt();
        if (!call.resolved || !fastPaths()) [[unlikely]] resolveCall(call);
        if (call.builtin == nullptr && fastPaths())
            return callUserFunctionInto(out.template placeForCall<fresh>(), call, scope);
        const auto made = [&] {
            return call.builtin != nullptr ? callBuiltinFunction(call, scope) : callUserFunction(call, scope);
        };
        if constexpr (fresh) out.makeFresh(made);
        else out.make(made);
    }
    // The right operand of one operation combined with the left, which `out`
    // is: a variable or literal is read where it stands; an operand that runs
    // code is made in a frame of its own, which a call in the left operand
    // (one of every level of a TOVA recursion) need not make room for.
    template <typename Out>
    bool operandAndCombine(Out& left, const OperandCode& second, Operator op, Out& out) {
        const Value* standing;
        if (readOperand(second, scope, standing) == Reading::Run) return runAndCombine(left, second, op, out);
        if (joinedInPlace(left, *standing, op, out)) return true;
        const Value& leftValue = left.get();
        const void* const outPlace = &out;
        if (outPlace == &left && left.isMade()) combineIntoOperand(leftValue, *standing, op, out);
        else out.make([&] { return applyOperator(leftValue, *standing, op); });
        return true;
    }
    template <typename Out>
    [[gnu::noinline]] bool runAndCombine(Out& left, const OperandCode& second, Operator op, Out& out) {
        Result right;
        run<true>(second, right);
        return combine(left, right, op, out);
    }
    // A left operand the walk owns takes a joined text in place instead of copying it.
    // (A placed result is always the left operand and the result at once.)
    template <typename Left, typename Out>
    static bool joinedInPlace(Left& left, const Value& right, Operator op, Out& out) {
        if (!fastPaths()) return false;
        Value* owned = left.owned();
        if (op != Operator::Plus || owned == nullptr || !joinInPlace(*owned, right)) return false;
        if constexpr (std::is_same_v<Left, OperandValue> && std::is_same_v<Out, OperandValue>) {
            if (&out != &left) out = std::move(left);
        }
        return true;
    }
    template <typename Left, typename Right, typename Out>
    bool combine(Left& left, const Right& right, Operator op, Out& out) {
        if (joinedInPlace(left, right.get(), op, out)) return true;
        // The result may replace an operand; a lent one stays where it is.
        const Value& leftValue = left.get();
        const Value& rightValue = right.get();
        const void* const outPlace = &out;
        if ((outPlace == &left && left.isMade()) || (outPlace == &right && right.isMade()))
            combineIntoOperand(leftValue, rightValue, op, out);
        else out.make([&] { return applyOperator(leftValue, rightValue, op); });
        return true;
    }
    // The result replaces an operand made for the occasion: made apart first,
    // or, for two integers giving an integer, written into it in place.
    template <typename Out>
    [[gnu::noinline]] static void combineIntoOperand(const Value& left, const Value& right, Operator op, Out& out) {
        std::int64_t leftNumber, rightNumber, number;
        if (fastPaths() && plainInteger(left, leftNumber) && plainInteger(right, rightNumber) &&
            combineIntegers(leftNumber, rightNumber, op, number))
            return setInteger(*out.owned(), number);
        Value combined = applyOperator(left, right, op);
        out.make([&combined] { return std::move(combined); });
    }
    [[gnu::noinline]] static void negate(Result& value) {
        Value negated = tova::negate(value.get());
        value.make([&negated] { return std::move(negated); });
    }
    template <typename Out>
    bool alone(Out&) {
        return true;
    }
    bool keep(Result& value) {
        value.keep();
        return true;
    }
    // A variable lent as the left operand is copied before an operand that
    // runs code, which could change it in place.
    template <typename Out>
    void beforeRunning(const OperandCode& next, Out& left) {
        if (next.form != OperandCode::Form::Literal) left.keep();
    }
    [[noreturn]] bool endsEarly(const ExpressionCode& code, const char* what) {
        throw failures::expressionEndsEarly(code.text, what);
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
    // The last operand read keeps more than its number (a text, items); an
    // operation reads only its number, but alone it is the expression's Value.
    bool heldMore = false;

    [[gnu::always_inline]] bool operand(const OperandCode& operand, Result& out) {
        const Value* standing;
        heldMore = false;
        switch (readOperand(operand, scope, standing)) {
        case Reading::Variable: return integerOperand(*standing, out);
        case Reading::Literal:
            if (standing->type != Kind::Integer) return false;
            out = standing->integer;
            return true;
        case Reading::Run: break;
        }
        if (operand.form == OperandCode::Form::Group) {
            // Groups are the one way this walk calls itself; repeatable
            // calls reach it again only through their arguments.
            checkStackDepth();
            return evaluateIntegerExpression(operandGroup(operand), scope, out);
        }
        return operand.form == OperandCode::Form::Call && integerCall(operand, out);
    }
    // A call that can be made again runs here: should the walk stop later,
    // the general walk makes it once more, and nothing can tell.
    [[gnu::noinline]] bool integerCall(const OperandCode& operand, Result& out) {
        const CallCode& call = operandCall(operand);
        if (!repeatableCall(call)) return false;
        checkStackDepth();
        return integerOperand(callFunction(call, scope), out);
    }
    bool integerOperand(const Value& value, Result& out) {
        if (!operandInteger(value, out)) return false;
        heldMore = !holdsOnlyNumber(value);
        return true;
    }
    bool alone(Result&) const { return !heldMore; }
    bool combine(Result left, Result right, Operator op, Result& out) { return combineIntegers(left, right, op, out); }
    [[gnu::always_inline]] bool operandAndCombine(Result& left, const OperandCode& second, Operator op, Result& out) {
        Result right;
        return operand(second, right) && combine(left, right, op, out);
    }
    void negate(Result& value) { value = negateInteger(value); }
    bool keep(Result&) { return true; }
    void beforeRunning(const OperandCode&, Result&) {}
    // An expression that would end with an error is left to the general walk.
    bool endsEarly(const ExpressionCode&, const char*) { return false; }
};

// The walk on numbers: integers as the integer walk reads them, and floats,
// combined as the operators combine numbers (combineNumbers).
struct NumberWalk {
    using Result = Number;
    const Scope& scope;
    // As in IntegerWalk: the last operand read is more than its number.
    bool heldMore = false;

    bool zero(Result& result) {
        result = Number{};
        return true;
    }
    [[gnu::always_inline]] bool operand(const OperandCode& operand, Result& out) {
        const Value* standing;
        heldMore = false;
        switch (readOperand(operand, scope, standing)) {
        case Reading::Variable:
        case Reading::Literal: return numberOperand(*standing, out);
        case Reading::Run: break;
        }
        if (operand.form == OperandCode::Form::Group) {
            checkStackDepth();
            const ExpressionCode& group = operandGroup(operand);
            out.isFloat = false;
            return evaluateIntegerExpression(group, scope, out.integer) ||
                   evaluateNumberExpression(group, scope, out);
        }
        return operand.form == OperandCode::Form::Call && numberCall(operand, out);
    }
    [[gnu::noinline]] bool numberCall(const OperandCode& operand, Result& out) {
        const CallCode& call = operandCall(operand);
        if (!repeatableCall(call)) return false;
        checkStackDepth();
        return numberOperand(callFunction(call, scope), out);
    }
    // A Value's number. Alone, it is the expression's Value only when it holds
    // nothing else, and (a float) an `integer` field of 0, as a float made by
    // an operation does.
    bool numberOperand(const Value& value, Result& out) {
        if (value.type == Kind::Integer) {
            out = {value.integer, 0, false};
        } else if (value.type == Kind::Float) {
            out = {value.integer, value.floating, true};
            heldMore = value.integer != 0;
        } else {
            return false;
        }
        heldMore = heldMore || !holdsOnlyNumber(value);
        return true;
    }
    bool alone(Result&) const { return !heldMore; }
    bool combine(const Result& left, const Result& right, Operator op, Result& out) {
        return combineNumbers(left, right, op, out);
    }
    [[gnu::always_inline]] bool operandAndCombine(Result& left, const OperandCode& second, Operator op, Result& out) {
        Result right;
        return operand(second, right) && combine(left, right, op, out);
    }
    void negate(Result& value) { value = {negateInteger(value.integer), 0, false}; }
    bool keep(Result&) { return true; }
    void beforeRunning(const OperandCode&, Result&) {}
    bool endsEarly(const ExpressionCode&, const char*) { return false; }
};

} // namespace

bool walkNumbers(const ExpressionCode& code, const Scope& scope, Number& result) {
    NumberWalk walk{scope};
    if (walkExpression(code, walk, result)) return true;
    code.numberWalkRest = walkRest;
    return false;
}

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

Value evaluateOnNumbersOrValues(const ExpressionCode& code, const Scope& scope, bool runBlocks) {
    Number number;
    if (walkNumbers(code, scope, number)) return numberValue(number);
    return walkOnValues(code, scope, runBlocks);
}

Value walkOnValues(const ExpressionCode& code, const Scope& scope, bool runBlocks) {
    checkStackDepth();
    // One operation on two operands that run nothing (variables, literals),
    // as conditions mostly are: worked out on them where they stand.
    // (An operand of the literal form, a name, number or quoted text, never runs.)
    if (fastPaths() && code.shape == ExpressionCode::Shape::Operation &&
        code.tokens[0].operand.form == OperandCode::Form::Literal &&
        code.tokens[2].operand.form == OperandCode::Form::Literal) {
        const Value* left;
        const Value* right;
        readOperand(code.tokens[0].operand, scope, left);
        readOperand(code.tokens[2].operand, scope, right);
        return applyOperator(*left, *right, code.tokens[1].op);
    }
    ValueWalk walk{scope, runBlocks};
    OperandValue result;
    walkExpression(code, walk, result);
    return std::move(result).take();
}

namespace {

// The general case of evaluateInto, in a frame of its own: a Value made
// apart and then given, for the shapes and places the short walk leaves.
[[gnu::noinline]] void giveEvaluated(EndValue& place, const ExpressionCode& code, const Scope& scope) {
    place.give([&] { return evaluateOnValues(code, scope, true); });
}

// One operation whose left operand is given in the place already: the right
// operand combined with it, as the short walk goes on.
[[gnu::noinline]] void combineIntoPlace(EndValue& place, const ExpressionCode& code, const Scope& scope) {
    ValueWalk walk{scope, true};
    PlacedValue result(place);
    walk.operandAndCombine(result, code.tokens[2].operand, code.tokens[1].op, result);
}

// A lone call, or a call as the left operand of one operation: the shapes
// through which a TOVA recursion passes at every level. The call is made
// from a frame that keeps only what the rest of the walk needs once it is
// back: the place, the expression and the Scope. The call is made as
// callFunction makes it, resolved and checked for Ctrl-C by the caller
// already, so that no rare path here keeps anything more in the frame.
[[gnu::noinline]] void callInto(EndValue& place, const ExpressionCode& code, const Scope& scope, const CallCode& call) {
    if (call.builtin != nullptr) place.giveFresh([&] { return callBuiltinFunction(call, scope); });
    else callUserFunctionInto(place, call, scope);
    if (code.shape == ExpressionCode::Shape::Operation) combineIntoPlace(place, code, scope);
}

// The short walk for every other lone operand or operation.
[[gnu::noinline]] void walkInto(EndValue& place, const ExpressionCode& code, const Scope& scope) {
    ValueWalk walk{scope, true};
    PlacedValue result(place);
    walkShort(code, walk, result);
    result.keep();
}

// The walk on numbers, in a frame of its own: the frame of evaluateInto is
// on the native stack at every level of a TOVA recursion.
[[gnu::noinline]] bool giveNumber(EndValue& place, const ExpressionCode& code, const Scope& scope) {
    Number number;
    if (!walkNumbers(code, scope, number)) return false;
    place.give([&number] { return numberValue(number); });
    return true;
}

} // namespace

void evaluateInto(EndValue& place, const ExpressionCode& code, const Scope& scope) {
    // The plain rule: the Value is made apart, then given.
    if (!fastPaths()) return giveEvaluated(place, code, scope);
    {
        std::int64_t number;
        if (evaluateIntegerExpression(code, scope, number)) return place.give([number] { return makeInteger(number); });
    }
    if (mayWalkNumbers(code) && giveNumber(place, code, scope)) return;
    if (place.isGiven() || code.shape == ExpressionCode::Shape::Other) return giveEvaluated(place, code, scope);
    checkStackDepth();
    // (A call's token reads as a variable only where such a name is bound.)
    const OperandCode& first = code.tokens[0].operand;
    const Value* standing;
    if (first.form == OperandCode::Form::Call && readOperand(first, scope, standing) == Reading::Run) {
        const CallCode& call = operandCall(first);
        checkInterrupt();
        if (!call.resolved || !fastPaths()) [[unlikely]] resolveCall(call);
        return callInto(place, code, scope, call);
    }
    walkInto(place, code, scope);
}

bool walkIntegers(const ExpressionCode& code, const Scope& scope, std::int64_t& result) {
    IntegerWalk walk{scope};
    return walkExpression(code, walk, result);
}

bool walkIntegersAndPlan(const ExpressionCode& code, const Scope& scope, std::int64_t& result) {
    if (fastPaths() && code.integerWalkRest != 0) {
        --code.integerWalkRest;
        return false;
    }
    if (!walkIntegers(code, scope, result)) {
        if (fastPaths()) code.integerWalkRest = walkRest;
        return false;
    }
    if (code.planState == PlanState::Untried)
        code.planState = buildIntegerPlan(code, code.integerPlan) ? PlanState::Planned : PlanState::Impossible;
    return true;
}

} // namespace tova
