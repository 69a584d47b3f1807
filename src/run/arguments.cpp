// How a builtin reads its arguments: each is an entry "arg<k>" of the call's
// Scope holding the argument's raw text, evaluated when the builtin asks.
#include "run/arguments.h"

#include <stdexcept>

#include "run/call.h"
#include "run/expression.h"
#include "value/convert.h"

namespace tova {

const Value* argumentSource(const BuiltinCall& call, int k) {
    const Scope::Name& name = argumentName(static_cast<std::size_t>(k));
    const ValueRef* found = call.scope.find(*name.text, name.hash);
    return found != nullptr ? found->get() : nullptr;
}

bool hasArgument(const BuiltinCall& call, int k) { return argumentSource(call, k) != nullptr; }

Value evaluateArgument(const BuiltinCall& call, int k) {
    const Value* entry = argumentSource(call, k);
    if (entry == nullptr)
        throw std::runtime_error("a builtin was called without its argument " + std::to_string(k) +
                                 " (no \"arg" + std::to_string(k) + "\" exists here)");
    // An entry the call made, still holding the text it was made with, runs
    // the code kept for that argument; any other entry (inherited from an
    // enclosing function, or changed in place meanwhile) is cut from its text.
    const auto position = static_cast<std::size_t>(k);
    if (position < BuiltinCall::keptEntries && position < call.code.arguments.size() &&
        call.entries[position] == entry && entry->type == Kind::String && entry->text == call.code.arguments[position])
        return evaluateExpression(argumentCode(call.code, position), call.scope, true);
    return evaluateExpression(toText(*entry), call.scope, true);
}

std::string argumentText(const BuiltinCall& call, int k) { return toText(evaluateArgument(call, k)); }

const Scope& callScope(const BuiltinCall& call) { return call.scope; }

} // namespace tova
