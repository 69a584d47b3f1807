#include "code/builtin.h"

namespace tova {

BuiltinRegistry& builtinRegistry() {
    static BuiltinRegistry registry;
    return registry;
}

void registerGroup(std::span<const BuiltinEntry> group) {
    BuiltinRegistry& registry = builtinRegistry();
    for (const BuiltinEntry& entry : group) registry.emplace(std::string(entry.name), entry.function);
}

BuiltinFn findBuiltin(std::string_view name) {
    const BuiltinRegistry& registry = builtinRegistry();
    const auto found = registry.find(name);
    return found == registry.end() ? nullptr : found->second;
}

} // namespace tova
