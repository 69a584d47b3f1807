// The registry of builtins and how a builtin reads its arguments.
#include "builtins/registry.h"

#include <stdexcept>

#include "eval/call.h"
#include "eval/evaluate.h"
#include "value/convert.h"

namespace tova {

BuiltinRegistry& builtinRegistry() {
    static BuiltinRegistry registry;
    return registry;
}

void registerBuiltins() {
    BuiltinRegistry& registry = builtinRegistry();
    registerConsoleBuiltins(registry);
    registerTypeBuiltins(registry);
    registerFileBuiltins(registry);
    registerCodecBuiltins(registry);
}

const Value* argumentEntry(const Scope& scope, int k) {
    const Scope::Name& name = argumentName(static_cast<std::size_t>(k));
    return findBinding(scope, *name.text, name.hash);
}

bool hasArgument(const Scope& scope, int k) { return argumentEntry(scope, k) != nullptr; }

Value evaluateArgument(const Scope& scope, int k) {
    const Value* entry = argumentEntry(scope, k);
    if (entry == nullptr)
        throw std::runtime_error("a builtin was called without its argument " + std::to_string(k) +
                                 " (no \"arg" + std::to_string(k) + "\" exists here)");
    if (const ExpressionCode* code = keptArgumentCode(*entry, static_cast<std::size_t>(k)))
        return evaluateExpression(*code, scope, true);
    return evaluateExpression(toText(*entry), scope, true);
}

std::string argumentText(const Scope& scope, int k) { return toText(evaluateArgument(scope, k)); }

} // namespace tova
