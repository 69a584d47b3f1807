// An expression's integer walk laid out as a tree of operations, once the
// walk is known to go through.
//
// The integer walk (see run/expression.h) reads an expression's tokens in
// their fixed positions, calling itself for every group. For an expression
// it has once worked out from start to end, which operand meets which under
// which operator is fixed by the tokens alone: the plan is that tree, each
// node carrying the function that works out an operator on its two kinds of
// operands. Running the plan gives what the walk gives, and gives up (false)
// wherever the walk would: at a variable that holds no plain integer or is
// bound nowhere, at an operator that gives no integer.
#pragma once

#include <cstdint>
#include <vector>

#include "code/operators.h"

namespace tova {

struct OperandCode;
struct IntegerNode;
class Scope;

// One side of an operation: a variable, a number literal, or an operation.
struct IntegerTerm {
    enum class Kind : std::uint8_t { Variable, Constant, Node };
    Kind kind = Kind::Constant;
    std::int64_t constant = 0;
    const OperandCode* variable = nullptr;  // lives in the expression's code
    const IntegerNode* node = nullptr;      // lives in the same plan
};

struct IntegerNode {
    using Evaluate = bool (*)(const IntegerNode& node, const Scope& scope, std::int64_t& result);
    Evaluate evaluate = nullptr;  // chosen for the operator and the kinds of the two terms
    IntegerTerm left;
    IntegerTerm right;            // unused by a lone term and by a negation
};

// Nodes point at one another and at the operands of their expression's
// code, so a plan is made in place and never copied.
struct IntegerPlan {
    IntegerPlan() = default;
    IntegerPlan(const IntegerPlan&) = delete;
    IntegerPlan& operator=(const IntegerPlan&) = delete;
    IntegerPlan(IntegerPlan&&) = default;
    IntegerPlan& operator=(IntegerPlan&&) = default;

    std::vector<IntegerNode> nodes;  // the root last
    // A number literal or a group among the operands: such a token is read
    // as what it says only while no Scope binds a name that does not start
    // like one (see Scope::anyUnusualNameBound).
    bool needsUsualNames = false;
};

// Whether an expression has a plan: not tried until its integer walk first
// goes through, then made once, or found impossible once.
enum class PlanState : std::uint8_t { Untried, Planned, Impossible };

// The evaluations a walk that gave up is skipped for: the general walk gives
// the same result, and the walk is tried again afterwards, in case the
// expression's operands have come to be numbers.
inline constexpr std::uint8_t walkRest = 32;

// How deeply groups may nest and how many nodes a plan may have; larger
// expressions keep the walk.
inline constexpr std::size_t integerPlanDepth = 16;
inline constexpr std::size_t integerPlanNodes = 32;

} // namespace tova
