// The builtin functions and how they are called.
#pragma once

#include <map>
#include <string>

#include "eval/scope.h"
#include "value/value.h"

namespace tova {

// A builtin receives the calling Scope with one string entry per argument laid
// over it ("arg0", "arg1", ...: the raw argument texts) and evaluates those
// texts itself.
using BuiltinFn = Value (*)(const Scope& scope);
using BuiltinRegistry = std::map<std::string, BuiltinFn, std::less<>>;

BuiltinRegistry& builtinRegistry();
void registerBuiltins();

// The entry "arg<k>", or null when the Scope has none.
const Value* argumentEntry(const Scope& scope, int k);
bool hasArgument(const Scope& scope, int k);
// Argument k evaluated in the builtin's Scope, blocks run.
Value evaluateArgument(const Scope& scope, int k);
// The same, rendered as text.
std::string argumentText(const Scope& scope, int k);

// The groups of builtins, each registering itself into the registry.
void registerConsoleBuiltins(BuiltinRegistry& registry);
void registerTypeBuiltins(BuiltinRegistry& registry);
void registerFileBuiltins(BuiltinRegistry& registry);
void registerCodecBuiltins(BuiltinRegistry& registry);

} // namespace tova
