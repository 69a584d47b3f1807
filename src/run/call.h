// Calls of builtins and user functions: $name, $name$(arguments).
#pragma once

#include <cstddef>

#include "code/code.h"
#include "run/end_value.h"
#include "run/interrupt.h"
#include "support/fast_paths.h"
#include "value/scope.h"
#include "value/value.h"

namespace tova {

// "arg0", "arg1", ...: the names of arguments by position.
const Scope::Name& argumentName(std::size_t position);

// Lays the builtin call's argument entries over the calling Scope, into
// `call.scope` (see BuiltinCall).
void layArgumentEntries(const BuiltinCall& call);

// Looks the call's name up among the builtins, once they are registered.
void resolveCall(const CallCode& call);
// Whether the call can be made again with the same result (CallCode::repeatable).
inline bool repeatableCall(const CallCode& call) {
    if (!call.resolved || !fastPaths()) resolveCall(call);
    return call.repeatable;
}
Value callUserFunction(const CallCode& call, const Scope& scope);
// The same giving the function's value in `place`, which holds none: the
// body's `end` gives it there itself. (A failure may leave a part of it
// there; the run that owns the place is unwound by it too.)
void callUserFunctionInto(EndValue& place, const CallCode& call, const Scope& scope);
Value callBuiltinFunction(const CallCode& call, const Scope& scope);
// The names a call of `function` binds its arguments to: its parameter
// names, and beyond them (or without them) the positional ones.
const Ref<const Scope::ArgumentNames>& argumentNamesFor(const CallCode& call, const Value& function);

// Calls the builtin of the call's name if there is one, else the function
// Value bound under the name in `scope`. Inline, so that every level of a
// TOVA recursion goes straight to the function's body, with no frame between.
inline Value callFunction(const CallCode& call, const Scope& scope) {
    // A recursion through builtin arguments runs no statements; Ctrl-C stops it here.
    checkInterrupt();
    if (!call.resolved || !fastPaths()) [[unlikely]] resolveCall(call);
    if (call.builtin != nullptr) return callBuiltinFunction(call, scope);
    return callUserFunction(call, scope);
}

} // namespace tova
