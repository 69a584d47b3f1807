// The state of one run of statements, and the operations its statements share.
#pragma once

#include <string>
#include <vector>

#include "eval/scope.h"
#include "value/value.h"

namespace tova {

using Operands = std::vector<std::string>;

// Working copies of the Scopes a run was given, and how it ends.
struct Run {
    Scope outer;
    Scope local;
    Value result;
    bool ended = false;
};

// Outer bindings win: the view every expression of a run is evaluated in.
Scope mergeScopes(const Scope& outer, const Scope& local);
// Local bindings win: the Scope a block of compare, each or until runs in.
Scope makeBlockScope(const Scope& outer, const Scope& local);

// The Value bound to the name, outer first; ends the run with an error when
// the name is bound nowhere.
ValueRef lookupName(const Run& run, const std::string& name);
// Rebinds the name where the outer Scope has it, else in the local Scope.
void bindName(Run& run, const std::string& name, ValueRef value);

// Evaluates an expression token against a view built now, blocks run.
Value evaluateInRun(const Run& run, const std::string& token, bool runBlocks = true);
// Whether a condition's Value counts as true.
bool isTrue(const Value& value);
// The block token without its braces.
std::string blockText(const std::string& token);

// Ends the run with an error when a statement has fewer operands than it needs.
void requireOperands(const std::string& keyword, const Operands& operands, std::size_t count);

void runEnd(Run& run, const Operands& operands);
void runCompare(Run& run, const Operands& operands);
void runEach(Run& run, const Operands& operands);
void runUntil(Run& run, const Operands& operands);
void runExec(Run& run, const Operands& operands);
void runList(Run& run, const Operands& operands);
void runAdd(Run& run, const Operands& operands);
void runIndex(Run& run, const Operands& operands);
void runWhere(Run& run, const Operands& operands);
void runRemove(Run& run, const Operands& operands);
void runAlso(Run& run, const Operands& operands);

} // namespace tova
