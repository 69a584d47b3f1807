// The state of one run of statements, and the operations its statements share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "code/code.h"
#include "run/end_value.h"
#include "run/execute.h"
#include "run/expression.h"
#include "run/interpreter.h"
#include "value/scope.h"
#include "value/value.h"

namespace tova {

// A name to bind, and the same kept with its text when the code keeps one:
// a binding made of it then shares the text instead of copying it.
struct BoundName {
    std::string_view text;
    std::size_t hash;
    const Scope::Name* kept = nullptr;
};

// Working copies of the Scopes a run was given, and how it ends.
struct Run {
    // The place `end` gives its value, kept outside the Run: a call made as
    // an operand gives the place its value is made in itself, so the frame
    // of every level of a TOVA recursion holds no empty Value.
    explicit Run(EndValue& result) : end_(reinterpret_cast<std::uintptr_t>(&result)) {}

    Scope outer;
    Scope local;

    // Given only by `end`; nothing given (the integer 0) until then.
    EndValue& result() const { return *reinterpret_cast<EndValue*>(end_ & ~endedMark); }
    // Whether `end` has ended the run.
    bool ended() const { return (end_ & endedMark) != 0; }
    void markEnded() { end_ |= endedMark; }

    // The evaluation view of the bindings as they are now: every binding of
    // the outer Scope, and those of the local one whose names it lacks.
    const Scope& view() {
        // Most runs see one table: nothing bound of their own, or a loop block
        // whose two Scopes are the same.
        if (local.empty() || outer.sameTable(local)) return outer;
        if (fastPaths() && merged_ && merged_->outer.sameTable(outer) && merged_->local.sameTable(local)) return merged_->view;
        return mergedView();
    }

    // Binds the name where the outer Scope has it, else in the local Scope.
    // Either way the view shows the new binding (the outer Scope's bindings
    // win, and the local one gets only names the outer lacks), so a view
    // known before is updated by that one binding instead of being rebuilt.
    void bind(std::string_view name, std::size_t hash, ValueRef value);
    // The same for a name that neither Scope binds, which spares the lookups.
    void bindNew(std::string_view name, std::size_t hash, ValueRef value);
    // The same when whether the outer Scope binds the name is known.
    void bindFound(const BoundName& name, ValueRef value, bool inOuter);

    // Runs code on this run's own bindings, as exec and also do: what the
    // code binds stays, the view with it; its `end` ends only the code.
    BlockOutcome runWithin(const BlockCode& code);
    // Runs a block on this run itself, as compare does: in Scopes of its own
    // laid in for as long as it runs (every binding of the run's, the local
    // ones over the outer ones), so what it binds anew ends with it, while
    // its `end` ends this run with its value. (No Run of the block's own: a
    // TOVA recursion through the block makes no room for one at each level.)
    void runBlock(const BlockCode& code);

private:
    // The address of the end value's place, and in its lowest bit (a place
    // is aligned, so the bit is free) whether the run has ended: one word
    // instead of two in the frame of every call.
    static constexpr std::uintptr_t endedMark = 1;
    static_assert(alignof(EndValue) > endedMark);
    std::uintptr_t end_;

    class BlockScopes;
    // Binds in the outer Scope (`inOuter`: it binds the name) or the local
    // one; `bindsNone`: no Scope binds it.
    void bindPlaced(const BoundName& name, ValueRef value, bool inOuter, bool bindsNone);
    const Scope& mergedView();
    // The view built afresh from the two Scopes, as the rule says.
    const Scope& plainView();
    // The binding as the rule says: in the outer Scope when `inOuter`, else in the local one.
    void bindPlainly(const BoundName& name, ValueRef value, bool inOuter);
    // The view when it is known without building it, else null.
    const Scope* knownView() const;
    // Binds the name laid on the outer table as the kept view's outer table
    // did before, when the outer table is again the one it was laid on (see
    // MergedView::laid); false, binding nothing, when it cannot.
    bool relaidInPlace(const Scope::Name& name, ValueRef& value);

    // The merged view and the two tables it is the view of, for runs whose
    // two Scopes differ: built when no view is known, then kept up to date
    // by every binding the run makes.
    struct MergedView {
        Scope outer;
        Scope local;
        Scope view;
        // When set, `outer` is `local` with this name laid on top, and the
        // view is `outer`. A loop pass starts from the same table every time
        // and binds its destination again: the binding laid the last time is
        // then given the new Value in its node, instead of a node being laid
        // and released every pass, and lookups in the outer table stay found.
        Scope::Name laid;
    };
    std::unique_ptr<MergedView> merged_;
};

// Runs the statements one after the other in `run`, until one ends it.
void runStatements(Run& run, const BlockCode& code);

// The Scope a block of compare, each or until runs in: every binding of the
// run's outer Scope, with those of its local Scope laid over them.
// Mostly the outer Scope itself: a run with nothing of its own, or a loop pass.
inline Scope blockScope(const Run& run) {
    if (run.local.empty() || run.outer.sameTable(run.local)) return run.outer;
    return overlay(run.outer, run.local);
}

// The Value bound to the statement's first operand, a name, outer first; ends
// the run with an error when the name is bound nowhere.
ValueRef lookupName(const Run& run, const StatementCode& statement);
// The same as the binding itself, for a statement that reads the Value before
// any code runs (and takes a reference of its own when code is to run).
const ValueRef& lookupBinding(const Run& run, const StatementCode& statement);
// Binds operand `i` of the statement, a name, as Run::bind does.
void bindName(Run& run, const StatementCode& statement, std::size_t i, ValueRef value);
// The same for the third operand, the destination of index and where, which a
// loop binds again every pass: its lookup in the outer Scope is remembered.
void bindDestination(Run& run, const StatementCode& statement, ValueRef value);

// Evaluates operand `i` of the statement against the run's view, blocks run.
Value evaluateInRun(Run& run, const StatementCode& statement, std::size_t i);
// The same in a new heap Value, made in its place when it is an integer.
ValueRef sharedInRun(Run& run, const StatementCode& statement, std::size_t i);
// The integer reading of operand `i` of the statement (a position), read
// without making a Value when the expression computes an integer.
std::int64_t integerInRun(Run& run, const StatementCode& statement, std::size_t i);
// Whether operand `i` of the statement, evaluated as a condition, holds:
// its integer reading is not 0.
bool conditionHoldsOnValues(const ExpressionCode& code, const Scope& view);
inline bool conditionHolds(Run& run, const StatementCode& statement, std::size_t i) {
    const ExpressionCode& code = statementExpression(statement, i);
    const Scope& view = run.view();
    std::int64_t number;
    if (evaluateIntegerExpression(code, view, number)) return number != 0;
    return conditionHoldsOnValues(code, view);
}

// What `index` binds: the list's item at `position` itself (shared), or a
// new string of the text's character there; a position outside fails.
ValueRef indexedItem(const Value& target, std::int64_t position);
// What `remove` does: the list's item at `position` removed; a position outside fails.
void removeItem(Value& target, std::int64_t position);

// The keyword statements; each is called with at least the operands its
// entry in the keyword table names.
void runEnd(Run& run, const StatementCode& statement);
void runCompare(Run& run, const StatementCode& statement);
void runEach(Run& run, const StatementCode& statement);
void runUntil(Run& run, const StatementCode& statement);
void runExec(Run& run, const StatementCode& statement);
void runList(Run& run, const StatementCode& statement);
void runAdd(Run& run, const StatementCode& statement);
void runIndex(Run& run, const StatementCode& statement);
void runWhere(Run& run, const StatementCode& statement);
void runRemove(Run& run, const StatementCode& statement);
void runAlso(Run& run, const StatementCode& statement);

// The REPL's prompt statement (an exec) and what runs it instead of exec,
// set by the entry for a session at a terminal; null for none. Every other
// exec statement runs its text as usual.
// (PromptRunner: run/interpreter.h.)
void setPromptStatement(const StatementCode* statement, PromptRunner runner);

} // namespace tova
