#include "run/integer_plan.h"

#include <array>
#include <utility>

#include "run/expression.h"
#include "run/operators.h"

namespace tova {

namespace {

using TermKind = IntegerTerm::Kind;
using Evaluate = IntegerNode::Evaluate;

// A variable's integer, as the walk reads it; false when it is bound nowhere.
// Alone it must hold nothing but its number; an operand of an operation or a
// negation gives only its number.
template <bool alone>
[[gnu::always_inline]] inline bool variableInteger(const Value* variable, std::int64_t& out) {
    if (variable == nullptr) return false;
    if constexpr (alone) return plainInteger(*variable, out);
    else return operandInteger(*variable, out);
}

// One term's integer, as the walk reads its operand.
template <TermKind kind, bool alone = false>
[[gnu::always_inline]] inline bool readTerm(const IntegerTerm& term, const Scope& scope, std::int64_t& out) {
    if constexpr (kind == TermKind::Constant) {
        out = term.constant;
        return true;
    } else if constexpr (kind == TermKind::Variable) {
        return variableInteger<alone>(findVariable(*term.variable, scope), out);
    } else {
        return term.node->evaluate(*term.node, scope, out);
    }
}

// The same without looking anything up: a variable is read only as its
// lookup cache remembers it for this Scope (Unknown otherwise), so that an
// operation on two remembered variables calls nothing and needs no frame.
enum class QuickRead : std::uint8_t { Read, GivesUp, Unknown };
template <TermKind kind, bool alone = false>
[[gnu::always_inline]] inline QuickRead quickTerm(const IntegerTerm& term, const Scope& scope, std::int64_t& out) {
    if constexpr (kind == TermKind::Variable) {
        // (A variable term's token starts like a name: its lookup is the cached one.)
        const ValueRef* found;
        if (!scope.remembered(term.variable->lookup, found)) return QuickRead::Unknown;
        return variableInteger<alone>(found != nullptr ? found->get() : nullptr, out) ? QuickRead::Read
                                                                                       : QuickRead::GivesUp;
    } else {
        return readTerm<kind, alone>(term, scope, out) ? QuickRead::Read : QuickRead::GivesUp;
    }
}

template <TermKind kind>
[[gnu::noinline]] bool evaluateTermLooking(const IntegerNode& node, const Scope& scope, std::int64_t& result) {
    return readTerm<kind, true>(node.left, scope, result);
}

// A lone term: the whole expression.
template <TermKind kind>
bool evaluateTerm(const IntegerNode& node, const Scope& scope, std::int64_t& result) {
    const QuickRead read = quickTerm<kind, true>(node.left, scope, result);
    if (read != QuickRead::Unknown) return read == QuickRead::Read;
    return evaluateTermLooking<kind>(node, scope, result);
}

template <TermKind kind>
bool evaluateNegation(const IntegerNode& node, const Scope& scope, std::int64_t& result) {
    if (!readTerm<kind>(node.left, scope, result)) return false;
    result = negateInteger(result);
    return true;
}

template <Operator op, TermKind left, TermKind right>
[[gnu::noinline]] bool evaluateOperationLooking(const IntegerNode& node, const Scope& scope, std::int64_t& result) {
    std::int64_t a, b;
    return readTerm<left>(node.left, scope, a) && readTerm<right>(node.right, scope, b) &&
           combineIntegers(a, b, op, result);
}

// The right term looked up, the left one read already.
template <Operator op, TermKind right>
[[gnu::noinline]] bool evaluateRightLooking(const IntegerNode& node, const Scope& scope, std::int64_t a,
                                            std::int64_t& result) {
    std::int64_t b;
    return readTerm<right>(node.right, scope, b) && combineIntegers(a, b, op, result);
}

template <Operator op, TermKind left, TermKind right>
bool evaluateOperation(const IntegerNode& node, const Scope& scope, std::int64_t& result) {
    std::int64_t a, b;
    const QuickRead first = quickTerm<left>(node.left, scope, a);
    if (first == QuickRead::Unknown) return evaluateOperationLooking<op, left, right>(node, scope, result);
    if (first == QuickRead::GivesUp) return false;
    const QuickRead second = quickTerm<right>(node.right, scope, b);
    if (second == QuickRead::Read) return combineIntegers(a, b, op, result);
    if (second == QuickRead::GivesUp) return false;
    // (A left operation is not worked out twice.)
    return evaluateRightLooking<op, right>(node, scope, a, result);
}

constexpr std::size_t termKinds = 3;
constexpr std::size_t operatorWords = static_cast<std::size_t>(Operator::Other) + 1;
using OperationRow = std::array<Evaluate, termKinds * termKinds>;

template <Operator op, std::size_t... pairs>
constexpr OperationRow operationRow(std::index_sequence<pairs...>) {
    return {&evaluateOperation<op, TermKind(pairs / termKinds), TermKind(pairs % termKinds)>...};
}
template <std::size_t... ops>
constexpr std::array<OperationRow, operatorWords> operationTable(std::index_sequence<ops...>) {
    return {operationRow<Operator(ops)>(std::make_index_sequence<termKinds * termKinds>())...};
}
// The function for each operator word and each pair of term kinds.
constexpr std::array<OperationRow, operatorWords> operations = operationTable(std::make_index_sequence<operatorWords>());
constexpr std::array<Evaluate, termKinds> terms = {&evaluateTerm<TermKind(0)>, &evaluateTerm<TermKind(1)>,
                                                   &evaluateTerm<TermKind(2)>};
constexpr std::array<Evaluate, termKinds> negations = {
    &evaluateNegation<TermKind(0)>, &evaluateNegation<TermKind(1)>, &evaluateNegation<TermKind(2)>};

std::size_t index(TermKind kind) { return static_cast<std::size_t>(kind); }

// Lays out the tree of one expression, following the walk's fixed token
// positions: [not] operand [operator operand] [pending operator] ...
class PlanBuilder {
public:
    explicit PlanBuilder(IntegerPlan& plan) : plan_(plan) { plan_.nodes.reserve(integerPlanNodes); }

    bool expression(const ExpressionCode& code, IntegerTerm& out, std::size_t depth) {
        if (!code.longTokens.empty() || !code.integerCandidate || depth > integerPlanDepth) return false;
        const std::vector<ExpressionToken>& tokens = code.tokens;
        const std::size_t size = tokens.size();
        if (size == 0) {
            out = IntegerTerm{};  // the integer 0
            return true;
        }
        std::size_t next = 0;
        Operator pending = Operator::None;
        IntegerTerm result;
        for (bool first = true;; first = false) {
            const bool negated = tokens[next].isNot;
            if (negated && ++next == size) return false;
            IntegerTerm group;
            if (!operand(tokens[next++].operand, group, depth)) return false;
            if (!first) {
                // A pending operator that combines nothing is left to the walk.
                if (pending == Operator::None || !operation(pending, result, group, group)) return false;
                if (negated && !negation(group)) return false;
            }
            if (next == size) {
                if (negated && first && !negation(group)) return false;
                out = group;
                return true;
            }
            const Operator op = tokens[next++].op;
            if (next == size) return false;
            IntegerTerm right;
            if (!operand(tokens[next++].operand, right, depth) || !operation(op, group, right, result)) return false;
            if (negated && !negation(result)) return false;
            // A trailing pending operator is never applied.
            if (next == size || (pending = tokens[next++].op, next == size)) {
                out = result;
                return true;
            }
        }
    }

    // The root: the last node made, or a node of its own for a lone term.
    bool finish(const IntegerTerm& root) {
        if (root.kind == TermKind::Node && root.node == &plan_.nodes.back()) return true;
        return add(IntegerNode{terms[index(root.kind)], root, {}}) != nullptr;
    }

private:
    bool operand(const OperandCode& operand, IntegerTerm& out, std::size_t depth) {
        if (operand.plainName) {
            out = IntegerTerm{TermKind::Variable, 0, &operand, nullptr};
            return true;
        }
        plan_.needsUsualNames = true;
        switch (operand.form) {
        case OperandCode::Form::Literal:
            if (!operand.literal || operand.literal->type != Kind::Integer) return false;
            out = IntegerTerm{TermKind::Constant, operand.literal->integer, nullptr, nullptr};
            return true;
        case OperandCode::Form::Group: return operand.group && expression(*operand.group, out, depth + 1);
        case OperandCode::Form::Call:
        case OperandCode::Form::Block: break;
        }
        return false;
    }
    // Only operators that give an integer for two integers.
    bool operation(Operator op, const IntegerTerm& left, const IntegerTerm& right, IntegerTerm& out) {
        std::int64_t unused;
        if (!combineIntegers(0, 0, op, unused)) return false;
        const Evaluate evaluate = operations[static_cast<std::size_t>(op)][index(left.kind) * termKinds + index(right.kind)];
        return node(IntegerNode{evaluate, left, right}, out);
    }
    bool negation(IntegerTerm& term) { return node(IntegerNode{negations[index(term.kind)], term, {}}, term); }
    bool node(const IntegerNode& made, IntegerTerm& out) {
        const IntegerNode* added = add(made);
        if (added == nullptr) return false;
        out = IntegerTerm{TermKind::Node, 0, nullptr, added};
        return true;
    }
    // Nodes point at one another, so the nodes never move: there is room for all from the start.
    const IntegerNode* add(const IntegerNode& made) {
        if (plan_.nodes.size() == integerPlanNodes) return nullptr;
        plan_.nodes.push_back(made);
        return &plan_.nodes.back();
    }

    IntegerPlan& plan_;
};

} // namespace

bool buildIntegerPlan(const ExpressionCode& code, IntegerPlan& plan) {
    plan = IntegerPlan{};
    PlanBuilder builder(plan);
    IntegerTerm root;
    if (builder.expression(code, root, 0) && builder.finish(root)) return true;
    plan = IntegerPlan{};
    return false;
}

} // namespace tova
