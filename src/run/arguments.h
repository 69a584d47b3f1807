// The calling convention as a builtin sees it: a builtin asks for its
// argument k, raw or evaluated, and never learns how arguments are kept.
#pragma once

#include <string>

#include "code/builtin.h"
#include "value/scope.h"
#include "value/value.h"

namespace tova {

// Whether argument k is there: given to this call, or, beyond the call's own
// arguments, left in reach by an enclosing user function's positional ones.
bool hasArgument(const BuiltinCall& call, int k);
// Argument k as it was written, not evaluated; null when there is none.
const Value* argumentSource(const BuiltinCall& call, int k);
// Argument k evaluated in the call's Scope, blocks run; fails when there is none.
Value evaluateArgument(const BuiltinCall& call, int k);
// The same, rendered as text.
std::string argumentText(const BuiltinCall& call, int k);
// The variable argument k names, where it lies, when the argument is the
// lone name of one: evaluating it would give a copy of that Value and run
// nothing; or the Value the argument was given evaluated already
// (BuiltinCall::given). Null for any other argument.
const Value* argumentInPlace(const BuiltinCall& call, int k);
// The variables in reach of the call, for builtins that look names up.
const Scope& callScope(const BuiltinCall& call);

} // namespace tova
