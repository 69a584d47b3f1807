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
    BuiltinCall(const Scope& caller, const CallCode& code) : code(code), caller_(&caller) {}
    // A call whose first arguments its caller has evaluated already, in
    // order (`given`), as evaluating them would give them: arguments that
    // only read variables, for a builtin that computes only from them (see
    // BuiltinEntry::computesFrom). The calling Scope is laid out by
    // `layCaller(context)` only if something asks for it.
    BuiltinCall(const CallCode& code, std::span<const Value> given, const Scope& (*layCaller)(void*), void* context)
        : code(code), given(given), layCaller_(layCaller), context_(context) {}

    // The Scope the call is evaluated in.
    const Scope& caller() const {
        if (caller_ == nullptr) [[unlikely]] caller_ = &layCaller_(context_);
        return *caller_;
    }
    // The call's code: its argument texts, and the code kept for each.
    const CallCode& code;
    // The Values of the first arguments, when evaluated already (see above).
    std::span<const Value> given;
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

private:
    mutable const Scope* caller_ = nullptr;
    const Scope& (*layCaller_)(void*) = nullptr;
    void* context_ = nullptr;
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
    // enclosing function, which may run anything.) Marked on every builtin
    // that computes only: the executor gives such a builtin its arguments
    // evaluated already (BuiltinCall::given).
    std::uint8_t computesFrom = 0;
    // Whether its result may be an integer: only such a builtin is made again
    // by an integer walk, which gains from it (see CallCode::repeatable).
    bool mayGiveInteger = false;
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
// The same for a builtin whose result may be an integer; 0 for any other.
std::size_t repeatableFrom(BuiltinFn builtin);

} // namespace tova
