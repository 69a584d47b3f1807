// Running statements against Scopes.
#pragma once

#include "code/code.h"
#include "value/scope.h"
#include "run/end_value.h"
#include "parse/split.h"
#include "value/value.h"

namespace tova {

struct ExecutionResult {
    Value value;  // what `end` gave, else the integer 0
    Value ended;  // integer 1 when `end` stopped the run
};

// Runs the statements on working copies of `outer` and `local` (either may be
// null, both may be the same Scope) and writes the final bindings back into
// them. Variables bound only in a private local Scope vanish with the run.
ExecutionResult executeStatements(const StatementList& statements, Scope* outer, Scope* local);

// The same for kept code, with the outcome in its plain form.
struct BlockOutcome {
    EndValue value;  // set only by `end`
    bool ended;

    // What the run gives: the value of its `end`, else the integer 0.
    Value result() && { return std::move(value).take(); }
};
BlockOutcome executeBlock(const BlockCode& code, Scope* outer, Scope* local);
// The same with a Scope of the run's own as its outer Scope and no local one:
// what the run binds ends with it.
BlockOutcome runInPrivateScope(const BlockCode& code, Scope outer);

// Splits `text` and runs it like executeStatements.
ExecutionResult executeText(const std::string& text, Scope* outer, Scope* local);
// The same on the Scopes of a run under way (Run::runWithin); the outcome is dropped.
struct Run;
void executeText(const std::string& text, Run& run);

} // namespace tova
