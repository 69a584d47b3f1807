// Code as it is run: texts cut once and kept with what can be known of them
// before they run.
//
// TOVA code stays text and is split anew each time it runs. The same text
// always splits the same way, so each text is cut once and kept here, and
// every part is worked out on its first use (which is also when a part that
// does not balance ends the program, exactly as a fresh split would).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "code/builtin.h"
#include "code/integer_plan.h"
#include "code/keywords.h"
#include "code/operators.h"
#include "parse/split.h"
#include "support/ref.h"
#include "value/scope.h"
#include "value/value.h"

namespace tova {

struct ExpressionCode;
struct BlockCode;
struct CallCode;

// The text code was cut from, kept alive by every piece of code cut from it:
// tokens are views into it.
using SourceRef = Ref<const SourceText>;

// One operand token; its first character decides what it is when it is not
// the name of a variable.
struct OperandCode {
    enum class Form : std::uint8_t { Call, Group, Block, Literal };
    std::string_view token;
    std::size_t hash;  // of a token that starts like a name, for the variable lookup
    bool plainName;    // the token starts like a name
    Form form;
    std::uint32_t depth;  // of the groups, blocks and calls around the operand
    mutable Scope::LookupCache lookup;
    SourceRef sourceText;
    // Filled on first use.
    mutable Ref<const CallCode> call;
    mutable Ref<const ExpressionCode> group;
    mutable Ref<const BlockCode> block;
    mutable Ref<const Value> literal;
};

// A token of an expression, ready for either role its position may give it.
struct ExpressionToken {
    OperandCode operand;
    Operator op;
    bool isNot;
};

struct ExpressionCode {
    std::string_view text;
    SourceRef sourceText;
    std::uint32_t depth = 0;
    std::vector<ExpressionToken> tokens;
    // The tokens of an expression too long to keep code for each of them:
    // they are cut into operands afresh, one at a time, each time it runs,
    // so that its code stays a small multiple of its text. Empty otherwise.
    StatementView longTokens;
    // No token is a block or quoted text: the expression may compute an
    // integer without running anything but repeatable calls (CallCode).
    bool integerCandidate = false;
    // One operand, or operand, operator, operand (neither led by `not`).
    enum class Shape : std::uint8_t { Operand, Operation, Other };
    Shape shape = Shape::Other;
    // The integer walk laid out as a tree, made after it first goes through.
    mutable PlanState planState = PlanState::Untried;
    mutable IntegerPlan integerPlan;
    // How many evaluations from now on skip the integer walk, and the walk on
    // numbers, after one gave up: an expression over floats or texts is not
    // walked again, in vain, on every pass (see walkRest).
    mutable std::uint8_t integerWalkRest = 0;
    mutable std::uint8_t numberWalkRest = 0;

    // The memory this code takes, for the bound of the code cache.
    std::size_t keptSize() const;
};

// $name or $name$(arguments).
struct CallCode {
    std::string name;
    std::size_t nameHash = 0;
    mutable Scope::LookupCache lookup;  // of the name, for a user function
    std::vector<std::string_view> arguments;
    SourceRef sourceText;  // the text the arguments are views into
    std::uint32_t depth = 0;
    // Per argument: its text holds no `$` (no call), no `{` (no block) and no
    // "arg" followed by a digit, so evaluating it only reads variables, and
    // none of them can be an argument entry of a builtin called here.
    std::vector<std::uint8_t> readsOnlyCallerVariables;  // 1 or 0 (bytes read quicker than bits)
    // Filled on first use.
    mutable std::vector<Ref<const ExpressionCode>> argumentCode;
    // The builtin of that name, looked up once the registry is filled.
    mutable bool resolved = false;
    mutable BuiltinFn builtin = nullptr;
    // The builtin computes only from arguments this call gives, and no
    // argument runs code: the call can be made again with the same result,
    // and nothing can tell (BuiltinEntry::computesFrom).
    mutable bool repeatable = false;
    // The names the arguments of the function last called here are bound
    // to, for as long as the function's parameter names are the same (the
    // function Value's names share their elements with `parameters`).
    struct ArgumentNames {
        SharedVector<std::string> parameters;
        Ref<const Scope::ArgumentNames> names;
    };
    mutable ArgumentNames argumentNames;
    // What the call keeps from one laying of its arguments to the next (see withArgumentLayer).
    mutable Scope::LayerSite layerSite;
    // The compiled body the executor's loop last entered from here (run/compile.h).
    mutable std::shared_ptr<void> compiledSite;

    std::size_t keptSize() const;
};

struct StatementCode {
    std::string_view text;  // the statement's text, for the failure report
    Keyword keyword;
    bool isCall;        // a call statement: the first operand is the call
    // The tokens that are not empty, after the keyword (all of them when there
    // is none), as far as the statement uses them: tokens after its last
    // operand are ignored.
    StatementView operands;
    // Of the operands a statement can take as names (a target, a list, a
    // destination: the first and the third), for their lookups.
    std::size_t operandHashes[3] = {};
    Operator compound = Operator::None;      // of an assignment: "+=" combines with "+"
    bool combines = false;     // an assignment whose operator is longer than one character
    bool targetIsName = false;  // an assignment to a variable, not to a member path
    std::uint32_t depth = 0;
    SourceRef sourceText;
    // The last lookups of the first operand (an assignment's target, a list
    // statement's list) in the run's two Scopes.
    mutable Scope::LookupCache firstInOuter;
    mutable Scope::LookupCache firstInLocal;
    // The last lookup of the third operand (the destination of index and
    // where) in the outer Scope.
    mutable Scope::LookupCache destinationInOuter;
    // That name with its hash, made on its first binding.
    mutable Scope::Name destination{};
    // Filled on first use, one slot per operand.
    mutable std::vector<Ref<const ExpressionCode>> expressions;
    mutable std::vector<Ref<const BlockCode>> blocks;
    mutable Ref<const CallCode> call;
};

struct BlockCode {
    std::vector<StatementCode> statements;
    // The forms the executor's loop compiled this code into, one for each
    // shape of argument names (run/compile.h); kept here, with the code.
    mutable std::shared_ptr<void> compiled;

    std::size_t keptSize() const;
};

// The kept code of a text (cut on first use; unbalanced text ends the program).
Ref<const ExpressionCode> expressionCode(const std::string& text);
Ref<const BlockCode> blockCode(const std::string& text);
// The same for a text run by exec or typed at the prompt, most of which run
// once: kept from its second use on.
Ref<const BlockCode> execTextCode(const std::string& text);
// The body of a function Value whose text is `functionText` (its braces dropped),
// and the same only when it is kept already (so nothing is cut now).
Ref<const BlockCode> functionBodyCode(const Text& functionText);
Ref<const BlockCode> keptFunctionBodyCode(const Text& functionText);
// Code for statements already cut, not kept.
Ref<const BlockCode> compileBlock(const StatementList& statements);
// An operand token's code, not kept.
OperandCode operandCode(const std::string& token);
OperandCode compileOperand(std::string_view token, const SourceRef& source, std::uint32_t depth);
// How many tokens an expression may have and still keep code for each.
inline constexpr std::size_t longestKeptExpression = 1024;

// The parts of code, worked out on first use (the fill* functions), and
// then read straight from their slots.
const CallCode& fillOperandCall(const OperandCode& operand);
const ExpressionCode& fillOperandGroup(const OperandCode& operand);
const BlockCode& fillOperandBlock(const OperandCode& operand);
const Value& fillOperandLiteral(const OperandCode& operand);
const ExpressionCode& fillArgumentCode(const CallCode& call, std::size_t i);
const ExpressionCode& fillStatementExpression(const StatementCode& statement, std::size_t i);
const BlockCode& fillStatementBlock(const StatementCode& statement, std::size_t i);
const CallCode& fillStatementCall(const StatementCode& statement);

inline const CallCode& operandCall(const OperandCode& operand) {
    return operand.call ? *operand.call : fillOperandCall(operand);
}
inline const ExpressionCode& operandGroup(const OperandCode& operand) {
    return operand.group ? *operand.group : fillOperandGroup(operand);
}
inline const BlockCode& operandBlock(const OperandCode& operand) {
    return operand.block ? *operand.block : fillOperandBlock(operand);
}
inline const Value& operandLiteral(const OperandCode& operand) {
    return operand.literal ? *operand.literal : fillOperandLiteral(operand);
}
inline const ExpressionCode& argumentCode(const CallCode& call, std::size_t i) {
    return call.argumentCode[i] ? *call.argumentCode[i] : fillArgumentCode(call, i);
}
inline const ExpressionCode& statementExpression(const StatementCode& statement, std::size_t i) {
    return statement.expressions[i] ? *statement.expressions[i] : fillStatementExpression(statement, i);
}
inline const BlockCode& statementBlock(const StatementCode& statement, std::size_t i) {
    return statement.blocks[i] ? *statement.blocks[i] : fillStatementBlock(statement, i);
}
inline const CallCode& statementCall(const StatementCode& statement) {
    return statement.call ? *statement.call : fillStatementCall(statement);
}

// The text between the first and the last character, whatever they are.
std::string_view innerView(std::string_view token);

} // namespace tova
