/*
 * Fills the registry with the console, type, file and codec groups, in turn.
 */
#include "builtins/registry.h"

namespace tova {

void registerBuiltins() {
    for (const std::span<const BuiltinEntry> group : {consoleBuiltins, typeBuiltins, fileBuiltins, codecBuiltins})
        registerGroup(group);
}

} // namespace tova
