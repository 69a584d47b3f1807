// The state of one run of statements, and the operations its statements share.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "code/code.h"
#include "run/end_value.h"
#include "value/scope.h"
#include "value/value.h"

namespace tova {

// Working copies of the Scopes a run was given, and how it ends.
struct Run {
    Scope outer;
    Scope local;
    EndValue result;  // set only by `end`; the integer 0 until then
    bool ended = false;

    // The evaluation view of the bindings as they are now: every binding of
    // the outer Scope, and those of the local one whose names it lacks. It
    // is rebuilt only when a binding has changed since it was last built.
    const Scope& view() {
        // Most runs see one table: nothing bound of their own, or a loop block
        // whose two Scopes are the same.
        if (local.empty() || outer.sameTable(local)) return outer;
        return mergedView();
    }

private:
    const Scope& mergedView();

    // The merged view and the two tables it was built from, for runs whose
    // two Scopes differ.
    struct MergedView {
        Scope outer;
        Scope local;
        Scope view;
    };
    std::unique_ptr<MergedView> merged_;
};

// Runs the statements one after the other in `run`, until one ends it.
void runStatements(Run& run, const BlockCode& code);

// The Scope a block of compare, each or until runs in: every binding of the
// run's outer Scope, with those of its local Scope laid over them.
inline Scope blockScope(const Run& run) { return overlay(run.outer, run.local); }

// The Value bound to the statement's first operand, a name, outer first; ends
// the run with an error when the name is bound nowhere.
ValueRef lookupName(const Run& run, const StatementCode& statement);
// Rebinds the name where the outer Scope has it, else in the local Scope.
void bindName(Run& run, const StatementCode& statement, std::size_t i, ValueRef value);

// Evaluates operand `i` of the statement against the run's view, blocks run.
Value evaluateInRun(Run& run, const StatementCode& statement, std::size_t i);
// Whether operand `i` of the statement, evaluated as a condition, holds:
// its integer reading is not 0.
bool conditionHolds(Run& run, const StatementCode& statement, std::size_t i);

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
using PromptRunner = void (*)(Run& run, const StatementCode& statement);
void setPromptStatement(const StatementCode* statement, PromptRunner runner);

} // namespace tova
