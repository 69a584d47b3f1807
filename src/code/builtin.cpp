/*
 * Keeps each interpreter's builtins in its code state: registerGroup files every entry by name and
 * lists the ones that compute only, which computesFrom and repeatableFrom search by function
 * pointer.
 */
#include "code/builtin.h"

#include <utility>
#include <vector>

#include "code/code_state.h"

namespace tova {

BuiltinRegistry& builtinRegistry() { return codeState().builtins; }

void registerGroup(std::span<const BuiltinEntry> group) {
    CodeState& state = codeState();
    for (const BuiltinEntry& entry : group) {
        // emplace leaves a name already present untouched, so between two entries of one name the
        // first registered stays.
        state.builtins.emplace(std::string(entry.name), entry.function);
        if (entry.computesFrom != 0)
            state.computingBuiltins.push_back({entry.function, entry.computesFrom, entry.mayGiveInteger});
    }
}

std::size_t computesFrom(BuiltinFn builtin) {
    for (const CodeState::Computing& computing : codeState().computingBuiltins)
        if (computing.function == builtin) return computing.arguments;
    return 0;
}

std::size_t repeatableFrom(BuiltinFn builtin) {
    // A computing builtin that never gives an integer yields 0 here, as an unlisted one does.
    for (const CodeState::Computing& computing : codeState().computingBuiltins)
        if (computing.function == builtin) return computing.mayGiveInteger ? computing.arguments : 0;
    return 0;
}

BuiltinFn findBuiltin(std::string_view name) {
    const BuiltinRegistry& registry = builtinRegistry();
    const auto found = registry.find(name);
    return found == registry.end() ? nullptr : found->second;
}

} // namespace tova
