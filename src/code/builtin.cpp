#include "code/builtin.h"

#include <utility>
#include <vector>

namespace tova {

BuiltinRegistry& builtinRegistry() {
    static BuiltinRegistry registry;
    return registry;
}

namespace {

// The builtins that compute only: a few, looked up when a call site is first resolved.
std::vector<std::pair<BuiltinFn, std::size_t>>& computingBuiltins() {
    static std::vector<std::pair<BuiltinFn, std::size_t>> builtins;
    return builtins;
}

} // namespace

void registerGroup(std::span<const BuiltinEntry> group) {
    BuiltinRegistry& registry = builtinRegistry();
    for (const BuiltinEntry& entry : group) {
        registry.emplace(std::string(entry.name), entry.function);
        if (entry.computesFrom != 0) computingBuiltins().emplace_back(entry.function, entry.computesFrom);
    }
}

std::size_t computesFrom(BuiltinFn builtin) {
    for (const auto& [function, arguments] : computingBuiltins())
        if (function == builtin) return arguments;
    return 0;
}

BuiltinFn findBuiltin(std::string_view name) {
    const BuiltinRegistry& registry = builtinRegistry();
    const auto found = registry.find(name);
    return found == registry.end() ? nullptr : found->second;
}

} // namespace tova
