// The builtin function type and the registry that names the builtins.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "value/scope.h"
#include "value/value.h"

namespace tova {

struct CallCode;

// A builtin call as the builtin receives it. Builtins read their arguments
// only through the calling convention's functions (run/arguments.h), which
// alone know how the arguments are kept.
struct BuiltinCall {
    BuiltinCall(const Scope& caller, const CallCode& code) : caller(caller), code(code) {}

    // The Scope the call is evaluated in.
    const Scope& caller;
    // The call's code: its argument texts, and the code kept for each.
    const CallCode& code;
    // The calling Scope with one string entry per argument laid over it
    // ("arg0", "arg1", ...: the raw argument texts), made only when something
    // may see the entries: an argument that runs code or names an entry, or a
    // builtin that asks for its Scope. Until then nothing can have seen them.
    mutable std::optional<Scope> scope;
    // The entries made for the first arguments: while an entry is still the
    // call's own, its kept code is evaluated instead of cutting its text again.
    // Set, for the call's own arguments, when the entries are laid; read only then.
    static constexpr std::size_t keptEntries = 8;
    mutable std::array<const Value*, keptEntries> entries;
};

using BuiltinFn = Value (*)(const BuiltinCall& call);

// One builtin of a group, as the group's table lists it.
struct BuiltinEntry {
    std::string_view name;
    BuiltinFn function;
    // Not 0 when it only evaluates its first `computesFrom` arguments and
    // computes its result from them: it writes, reads and changes nothing
    // else, so a call that gives it those arguments itself, none running
    // code, gives the same result when made once more, and nothing can tell.
    // (A call giving fewer would have it read an entry inherited from an
    // enclosing function, which may run anything.) Marked where an integer
    // walk gains from it (see CallCode::repeatable): on builtins whose result
    // may be an integer.
    std::uint8_t computesFrom = 0;
};

using BuiltinRegistry = std::map<std::string, BuiltinFn, std::less<>>;

// The registry of the interpreter under way (each has its own): empty until
// the builtins are registered, read-only after.
BuiltinRegistry& builtinRegistry();
// Adds a group's builtins under their names.
void registerGroup(std::span<const BuiltinEntry> group);
// The builtin of that name, or null.
BuiltinFn findBuiltin(std::string_view name);
// How many arguments the builtin computes only from (BuiltinEntry::computesFrom); 0 for none.
std::size_t computesFrom(BuiltinFn builtin);

} // namespace tova
