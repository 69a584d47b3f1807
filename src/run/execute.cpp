// The executor: runs statements one after the other against two Scopes.
#include "run/execute.h"

#include <stdexcept>

#include "run/call.h"
#include "run/expression.h"
#include "run/interrupt.h"
#include "run/operators.h"
#include "run/run.h"
#include "run/trace.h"
#include "support/failure.h"
#include "support/stack.h"
#include "value/convert.h"

namespace tova {

namespace {

using KeywordHandler = void (*)(Run&, const StatementCode&);

// The statement of each keyword, in the order of the keyword table.
constexpr KeywordHandler keywordHandlers[] = {
    runCompare, runEach, runUntil, runEnd, runAdd, runRemove, runList, runWhere, runIndex, runExec, runAlso,
};
static_assert(std::size(keywordHandlers) == keywordCount, "one handler per keyword");

[[noreturn, gnu::cold, gnu::noinline]] void missingOperands(const KeywordEntry& entry, std::size_t found) {
    throw failures::missingOperands(entry.word, entry.operands, found, entry.usage);
}

// Every keyword statement is checked here for the operands its keyword needs.
void runKeyword(Run& run, const StatementCode& statement) {
    const KeywordEntry& entry = keywordEntry(statement.keyword);
    if (statement.operands.size() < entry.operands) missingOperands(entry, statement.operands.size());
    keywordHandlers[static_cast<std::size_t>(statement.keyword) - 1](run, statement);
}

[[noreturn, gnu::cold, gnu::noinline]] void notAVariable(std::string_view name) {
    throw failures::notAVariable(name);
}

// The Value bound to the statement's first operand, the outer Scope first;
// null when neither Scope binds it.
[[gnu::noinline]] const ValueRef* lookUpFirstOperand(const Run& run, const StatementCode& statement) {
    const std::string_view name = statement.operands[0];
    const std::size_t hash = statement.operandHashes[0];
    if (const ValueRef* found = run.outer.find(name, hash, statement.firstInOuter)) return found;
    // One table for both (a loop pass, an exec): the local one lacks it too.
    if (run.local.sameTable(run.outer)) return nullptr;
    return run.local.find(name, hash, statement.firstInLocal);
}
// The same, inline where the outer Scope's lookup is remembered (the
// statement loop keeps no more than that in its frame, one of every level
// of TOVA recursion).
[[gnu::always_inline]] inline const ValueRef* findFirstOperand(const Run& run, const StatementCode& statement) {
    const ValueRef* found;
    if (run.outer.remembered(statement.firstInOuter, found) && found != nullptr) [[likely]] return found;
    return lookUpFirstOperand(run, statement);
}

// A parenthesised row of names: the variable named first, then a member of
// it for every further name. It never creates anything.
[[gnu::noinline]] ValueRef resolveMemberPath(const Run& run, std::string_view target) {
    const Statement path = splitStatements(std::string(innerView(target))).front();
    const ValueRef* first = run.outer.find(path.front());
    if (first == nullptr) first = run.local.find(path.front());
    if (first == nullptr) notAVariable(path.front());
    ValueRef reached = *first;
    for (std::size_t i = 1; i < path.size(); ++i) {
        auto found = reached->members.find(path[i]);
        if (found == reached->members.end())
            throw failures::noSuchMember(target, path[i]);
        reached = found->second;
    }
    return reached;
}

// Bound nowhere: the local Scope gets it.
[[gnu::noinline]] ValueRef createTarget(Run& run, const StatementCode& statement) {
    ValueRef created = share(Value{});
    run.bindNew(statement.operands[0], statement.operandHashes[0], created);
    return created;
}

ValueRef resolveAssignmentTarget(Run& run, const StatementCode& statement) {
    const std::string_view target = statement.operands[0];
    if (target.front() == '(') return resolveMemberPath(run, target);
    if (const ValueRef* found = findFirstOperand(run, statement)) return *found;
    return createTarget(run, statement);
}

[[noreturn, gnu::cold, gnu::noinline]] void assignmentTooShort(std::string_view target) {
    throw failures::assignmentTooShort(target);
}

// The target combined with (or replaced by) a Value; kept out of the
// statement loop with its Values, so that the loop's frame, one of every
// level of TOVA recursion, stays small.
template <typename MakeValue>
[[gnu::noinline]] void assignValue(Value& target, bool combines, Operator compound, MakeValue&& makeValue) {
    Value assigned = makeValue();
    if (combines) {
        // The target is replaced by the join, so it may take the join in place.
        if (fastPaths() && compound == Operator::Plus && joinInPlace(target, assigned)) return;
        assigned = applyOperator(target, assigned, compound);
    }
    target = std::move(assigned);
}
// The same for an expression that is one variable or literal, read where it
// stands instead of copied first (it may be the target itself).
[[gnu::noinline]] void assignStanding(Value& target, bool combines, Operator compound, const Value& standing) {
    if (!combines) {
        target = standing;
        return;
    }
    if (fastPaths() && compound == Operator::Plus && joinInPlace(target, standing)) return;
    target = applyOperator(target, standing, compound);
}
[[gnu::noinline]] void combineWithInteger(Value& target, std::int64_t number, Operator compound) {
    target = applyOperator(target, makeInteger(number), compound);
}

[[gnu::always_inline]] inline void assignInteger(Value& target, const StatementCode& statement, std::int64_t number) {
    if (!statement.combines) return setInteger(target, number);
    if (target.type == Kind::Integer && combineIntegers(target.integer, number, statement.compound, number))
        return setInteger(target, number);
    combineWithInteger(target, number, statement.compound);
}

// The target, resolved already, takes the expression's Value.
[[gnu::noinline]] void assignEvaluated(Run& run, const StatementCode& statement, ValueRef target,
                                       const ExpressionCode& expression) {
    const Scope& view = run.view();
    evaluateExpression(
        expression, view, false, [&](std::int64_t number) { assignInteger(*target, statement, number); },
        [&](auto&& makeValue) {
            const Value* standing;
            if (fastPaths() && expression.shape == ExpressionCode::Shape::Operand &&
                readOperand(expression.tokens.front().operand, view, standing) != Reading::Run)
                return assignStanding(*target, statement.combines, statement.compound, *standing);
            assignValue(*target, statement.combines, statement.compound, makeValue);
        });
}

// The same for the target a binding holds, and for one resolved first:
// the reference to the target is taken here, out of the statement loop's
// frame, one of every level of TOVA recursion.
[[gnu::noinline]] void assignEvaluatedToBound(Run& run, const StatementCode& statement, const ValueRef& bound,
                                              const ExpressionCode& expression) {
    assignEvaluated(run, statement, bound, expression);
}
[[gnu::noinline]] void assignEvaluatedToResolved(Run& run, const StatementCode& statement,
                                                 const ExpressionCode& expression) {
    assignEvaluated(run, statement, resolveAssignmentTarget(run, statement), expression);
}

// target op expression: "=" (or any one character) assigns, "+=" and the like
// combine with the target's current content. The target Value is overwritten
// in place, so every Scope and list holding it sees the new content.
void runAssignment(Run& run, const StatementCode& statement) {
    if (statement.operands.size() < 3) assignmentTooShort(statement.operands.front());
    const ExpressionCode& expression = statementExpression(statement, 2);
    if (statement.targetIsName) {
        if (const ValueRef* found = findFirstOperand(run, statement)) [[likely]] {
            // Integer work runs no code, so the binding holds the target throughout.
            std::int64_t number;
            if (evaluateIntegerExpression(expression, run.view(), number))
                return assignInteger(**found, statement, number);
            return assignEvaluatedToBound(run, statement, *found, expression);
        }
    }
    assignEvaluatedToResolved(run, statement, expression);
}

[[gnu::noinline]] void runCallStatement(Run& run, const StatementCode& statement) {
    callFunction(statementCall(statement), run.view());
}

void runStatement(Run& run, const StatementCode& statement) {
    if (statement.keyword != Keyword::None) runKeyword(run, statement);
    else if (statement.isCall) runCallStatement(run, statement);
    else runAssignment(run, statement);
}

} // namespace

const Scope* Run::knownView() const {
    if (local.empty() || outer.sameTable(local)) return &outer;
    if (!fastPaths()) return nullptr;
    if (outer.empty()) return &local;
    if (merged_ && merged_->outer.sameTable(outer) && merged_->local.sameTable(local)) return &merged_->view;
    return nullptr;
}

const Scope& Run::mergedView() {
    // (view() has seen that the local Scope is neither empty nor the outer one.)
    if (!fastPaths()) return plainView();
    if (merged_ && merged_->outer.sameTable(outer) && merged_->local.sameTable(local)) return merged_->view;
    if (outer.empty()) return local;
    merged_ = std::make_unique<MergedView>(MergedView{outer, local, mergePreferring(outer, local), Scope::Name{}});
    return merged_->view;
}

const Scope& Run::plainView() {
    if (outer.empty()) return local;
    merged_ = std::make_unique<MergedView>(MergedView{outer, local, mergePreferring(outer, local), Scope::Name{}});
    return merged_->view;
}

namespace {

void bindPlain(Scope& table, const BoundName& name, ValueRef value) {
    if (name.kept != nullptr) table.bind(*name.kept, std::move(value));
    else table.bind(name.text, name.hash, std::move(value));
}

void bindAbove(Scope& table, const BoundName& name, ValueRef value) {
    if (name.kept != nullptr) table.bindOnTop(*name.kept, std::move(value));
    else table.bindOnTop(name.text, name.hash, std::move(value));
}

// A name bound again (as `index` in a loop does) is laid on top, so that
// lookups of the names below, which did not change, keep what they found; a
// new name joins the tables as they are, so that a table stays one tree where
// it was one (calls lay their arguments over it).
void bindInTable(Scope& table, const BoundName& name, ValueRef value) {
    if (table.find(name.text, name.hash) != nullptr) bindAbove(table, name, std::move(value));
    else bindPlain(table, name, std::move(value));
}

} // namespace

void Run::bind(std::string_view name, std::size_t hash, ValueRef value) {
    bindPlaced({name, hash}, std::move(value), outer.find(name, hash) != nullptr, false);
}

void Run::bindFound(const BoundName& name, ValueRef value, bool inOuter) {
    // A name found in the outer table while it is the local one too, as a loop pass starts.
    if (fastPaths() && inOuter && name.kept != nullptr && merged_ && outer.sameTable(local) && relaidInPlace(*name.kept, value))
        return;
    bindPlaced(name, std::move(value), inOuter, false);
}

void Run::bindNew(std::string_view name, std::size_t hash, ValueRef value) {
    bindPlaced({name, hash}, std::move(value), false, true);
}

void Run::bindPlainly(const BoundName& name, ValueRef value, bool inOuter) {
    bindPlain(inOuter ? outer : local, name, std::move(value));
    merged_.reset();
}

bool Run::relaidInPlace(const Scope::Name& name, ValueRef& value) {
    MergedView& kept = *merged_;
    // (The same statement binds the same kept name: another name of the same text is bound as usual.)
    if (kept.laid.text != name.text || !kept.local.sameTable(outer)) return false;
    // The view kept is the outer table kept: it sees the change too.
    if (!kept.view.sameTable(kept.outer) || !kept.outer.rebindInPlace(name, value, &kept.view)) return false;
    outer = kept.outer;
    return true;
}

void Run::bindPlaced(const BoundName& name, ValueRef value, bool inOuter, bool bindsNone) {
    if (!fastPaths()) return bindPlainly(name, std::move(value), inOuter);
    // The outer and the local table are one: the view is that table, before and after.
    const bool oneTable = outer.sameTable(local);
    const Scope* before = knownView();
    Scope& table = inOuter ? outer : local;
    // A view that was the very table bound in is that table afterwards too
    // (as in a loop pass or an exec, whose two Scopes start as one). Any
    // other view known is a table the binding leaves as it was: the kept
    // view, or the one of the run's tables not bound in.
    const bool viewIsTable = before != nullptr && before->sameTable(table);
    if (inOuter) bindAbove(outer, name, value);
    // A name the outer table lacks is new to the local one too when they are one.
    else if (bindsNone || outer.sameTable(local)) bindPlain(local, name, value);
    else bindInTable(local, name, value);
    if (before == nullptr || local.empty() || outer.sameTable(local) || outer.empty()) return;
    if (!merged_) merged_ = std::make_unique<MergedView>();
    MergedView& kept = *merged_;
    if (viewIsTable) {
        kept.view = table;
    } else {
        if (before != &kept.view) kept.view = *before;
        if (bindsNone) bindPlain(kept.view, name, std::move(value));
        else bindInTable(kept.view, name, std::move(value));
    }
    // (The table not bound in is mostly the one kept already.)
    if (!kept.outer.sameTable(outer)) kept.outer = outer;
    if (!kept.local.sameTable(local)) kept.local = local;
    if (inOuter && oneTable && name.kept != nullptr) kept.laid = *name.kept;
    else if (kept.laid.text) kept.laid = Scope::Name{};
}

BlockOutcome Run::runWithin(const BlockCode& code) {
    EndValue innerResult;
    Run inner(innerResult);
    inner.outer = outer;
    inner.local = local;
    inner.merged_ = std::move(merged_);
    runStatements(inner, code);
    outer = std::move(inner.outer);
    local = std::move(inner.local);
    merged_ = std::move(inner.merged_);
    return {std::move(innerResult), inner.ended()};
}

// The run's Scopes and kept view, set aside while a block runs on the run
// with Scopes of its own, and put back however the block ends. Mostly the
// run has bound nothing of its own and keeps no view (a function body), and
// the block starts from its outer Scope as it is: nothing but that is kept.
class Run::BlockScopes {
public:
    explicit BlockScopes(Run& run) : run_(run), outer_(run.outer) {
        if (!run.local.empty() || run.merged_) [[unlikely]] setAsideLocal();
    }
    BlockScopes(const BlockScopes&) = delete;
    BlockScopes& operator=(const BlockScopes&) = delete;
    ~BlockScopes() {
        run_.outer = std::move(outer_);
        if (!run_.local.empty() || !local_.empty() || run_.merged_ || merged_) [[unlikely]] putBackLocal();
    }

private:
    // (Out of line, with what they need for the work: the frame of the
    // common case, one of every level of a TOVA recursion through the
    // block, makes no room for it.)
    [[gnu::noinline]] void setAsideLocal() {
        merged_ = std::move(run_.merged_);
        if (run_.local.empty()) return;
        local_ = std::move(run_.local);
        run_.local = Scope();
        if (!outer_.sameTable(local_)) run_.outer = overlay(outer_, local_);
    }
    [[gnu::noinline]] void putBackLocal() {
        run_.local = std::move(local_);
        run_.merged_ = std::move(merged_);
    }

    Run& run_;
    Scope outer_;
    Scope local_;
    std::unique_ptr<MergedView> merged_;
};

void Run::runBlock(const BlockCode& code) {
    const BlockScopes setAside(*this);
    runStatements(*this, code);
}

const ValueRef& lookupBinding(const Run& run, const StatementCode& statement) {
    if (const ValueRef* found = findFirstOperand(run, statement)) return *found;
    notAVariable(statement.operands[0]);
}

ValueRef lookupName(const Run& run, const StatementCode& statement) { return lookupBinding(run, statement); }

void bindName(Run& run, const StatementCode& statement, std::size_t i, ValueRef value) {
    run.bind(statement.operands[i], statement.operandHashes[i], std::move(value));
}

namespace {

// The destination's name kept with the statement, made the first time it is bound.
[[gnu::cold, gnu::noinline]] void keepDestinationName(const StatementCode& statement) {
    statement.destination = Scope::makeName(std::string(statement.operands[2]));
}

} // namespace

void bindDestination(Run& run, const StatementCode& statement, ValueRef value) {
    const std::string_view name = statement.operands[2];
    const std::size_t hash = statement.operandHashes[2];
    const bool inOuter = run.outer.find(name, hash, statement.destinationInOuter) != nullptr;
    if (!statement.destination.text) [[unlikely]] keepDestinationName(statement);
    run.bindFound({name, hash, &statement.destination}, std::move(value), inOuter);
}

Value evaluateInRun(Run& run, const StatementCode& statement, std::size_t i) {
    return evaluateExpression(statementExpression(statement, i), run.view(), true);
}

namespace {

// The general walks of the two below, in frames of their own: integer work,
// the common case, needs no room for a Value.
[[gnu::noinline]] ValueRef sharedOfValues(const ExpressionCode& code, const Scope& view) {
    return share(evaluateOnValues(code, view, true));
}
[[gnu::noinline]] std::int64_t integerOfValues(const ExpressionCode& code, const Scope& view) {
    return toInteger(evaluateOnValues(code, view, true));
}

} // namespace

ValueRef sharedInRun(Run& run, const StatementCode& statement, std::size_t i) {
    const ExpressionCode& code = statementExpression(statement, i);
    const Scope& view = run.view();
    std::int64_t number;
    if (evaluateIntegerExpression(code, view, number)) return shareInteger(number);
    return sharedOfValues(code, view);
}

std::int64_t integerInRun(Run& run, const StatementCode& statement, std::size_t i) {
    const ExpressionCode& code = statementExpression(statement, i);
    const Scope& view = run.view();
    std::int64_t number;
    if (evaluateIntegerExpression(code, view, number)) return number;
    return integerOfValues(code, view);
}

namespace {

// A variable or literal compared with another for (in)equality, as a loop
// over characters tests them: two strings are decided on their texts, without
// the general walk making an integer Value to read again. False when the
// condition is not of that shape or the operands are not both strings.
bool textsCompared(const ExpressionCode& code, const Scope& view, bool& holds) {
    if (!fastPaths() || code.shape != ExpressionCode::Shape::Operation) return false;
    const Operator op = code.tokens[1].op;
    if (op != Operator::Equal && op != Operator::NotEqual) return false;
    const OperandCode& first = code.tokens[0].operand;
    const OperandCode& second = code.tokens[2].operand;
    if (first.form != OperandCode::Form::Literal || second.form != OperandCode::Form::Literal) return false;
    // Read in the order the walk reads them: an unreadable number fails alike.
    const Value* left;
    const Value* right;
    readOperand(first, view, left);
    readOperand(second, view, right);
    if (left->type != Kind::String || right->type != Kind::String) return false;
    holds = (left->text == right->text) == (op == Operator::Equal);
    return true;
}

// The general case, in a frame of its own: the texts' test above needs no
// room for a Value.
[[gnu::noinline]] bool conditionHoldsOnAnyValues(const ExpressionCode& code, const Scope& view) {
    return toInteger(evaluateOnValues(code, view, true)) != 0;
}

} // namespace

bool conditionHoldsOnValues(const ExpressionCode& code, const Scope& view) {
    bool holds;
    if (textsCompared(code, view, holds)) return holds;
    return conditionHoldsOnAnyValues(code, view);
}

void stopInterruptedRun() {
    interruptRequest().store(false, std::memory_order_relaxed);
    throw Interrupted{};
}

namespace {

// Notes the statement under way as the place of a failure that unwinds
// through it. The note is taken on the way out rather than by catching the
// failure and throwing it again: under AddressSanitizer a throw cleans the
// stack below it only while the stack is shallow, so a throw repeated at each
// level of a deep recursion would meet the stale marks of the frames already
// unwound and report them as errors. (A ProgramExit is noted as well; only a
// failure is reported.)
class StatementUnderWay {
public:
    explicit StatementUnderWay(Run& run) : run_(run) {}
    StatementUnderWay(const StatementUnderWay&) = delete;
    StatementUnderWay& operator=(const StatementUnderWay&) = delete;
    ~StatementUnderWay() {
        if (statement == nullptr) return;
        clearLeftFrames();
        try {
            noteFailingStatement(*statement, run_);
        } catch (...) {
            // Out of memory while unwinding: the failure goes on without its place.
        }
    }
    // Null once the statements have run without a failure.
    const StatementCode* statement = nullptr;

private:
    Run& run_;
};

} // namespace

void runStatements(Run& run, const BlockCode& code) {
    checkStackDepth();
    checkInterrupt();
    StatementUnderWay underWay(run);
    for (const StatementCode& statement : code.statements) {
        underWay.statement = &statement;
        runStatement(run, statement);
        if (run.ended()) break;
    }
    underWay.statement = nullptr;
}

BlockOutcome runInPrivateScope(const BlockCode& code, Scope outer) {
    EndValue result;
    Run run(result);
    run.outer = std::move(outer);
    runStatements(run, code);
    return {std::move(result), run.ended()};
}

BlockOutcome executeBlock(const BlockCode& code, Scope* outer, Scope* local) {
    EndValue result;
    Run run(result);
    if (outer != nullptr) run.outer = *outer;
    if (local != nullptr) run.local = *local;
    runStatements(run, code);
    if (outer != nullptr) *outer = std::move(run.outer);
    if (local != nullptr) *local = std::move(run.local);
    return {std::move(result), run.ended()};
}

ExecutionResult executeStatements(const StatementList& statements, Scope* outer, Scope* local) {
    const Ref<const BlockCode> code = compileBlock(statements);
    BlockOutcome outcome = executeBlock(*code, outer, local);
    const bool ended = outcome.ended;
    return {std::move(outcome).result(), makeInteger(ended ? 1 : 0)};
}

void executeText(const std::string& text, Run& run) {
    const Ref<const BlockCode> code = execTextCode(text);
    run.runWithin(*code);
}

ExecutionResult executeText(const std::string& text, Scope* outer, Scope* local) {
    const Ref<const BlockCode> code = execTextCode(text);
    BlockOutcome outcome = executeBlock(*code, outer, local);
    const bool ended = outcome.ended;
    return {std::move(outcome).result(), makeInteger(ended ? 1 : 0)};
}

} // namespace tova
