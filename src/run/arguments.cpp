// How a builtin reads its arguments: each is an entry "arg<k>" of the call's
// Scope holding the argument's raw text, evaluated when the builtin asks.
//
// The entries are laid over the calling Scope only once something may see
// them. An argument that can only read variables, none named like an entry,
// evaluates alike with or without them, so until then it is evaluated
// against the calling Scope itself. Such arguments of a builtin that
// computes only may come evaluated already (BuiltinCall::given): each
// evaluation of one gives that Value.
#include "run/arguments.h"

#include <stdexcept>

#include "run/call.h"
#include "run/expression.h"
#include "support/failure.h"
#include "value/convert.h"

namespace tova {

namespace {

std::size_t argumentCount(const BuiltinCall& call) { return call.code.arguments.size(); }

// Whether argument k may be evaluated against the calling Scope: the call's
// own, reading variables only, and no entries laid yet (once laid, an
// argument's block may have changed one in place).
bool readsCallerOnly(const BuiltinCall& call, std::size_t k) {
    return fastPaths() && !call.scope && k < argumentCount(call) && call.code.readsOnlyCallerVariables[k] != 0;
}

// Whether the entry's text is the argument's: at once when it still shows
// the very bytes it was made with (which it does unless changed meanwhile).
bool sameText(const Text& entry, std::string_view argument) {
    const std::string_view shown = entry.view();
    return (shown.data() == argument.data() && shown.size() == argument.size()) || shown == argument;
}

// The call's Scope with its entries, laid now if they are not yet.
const Scope& entryScope(const BuiltinCall& call) {
    if (!call.scope) layArgumentEntries(call);
    return *call.scope;
}

} // namespace

const Value* argumentSource(const BuiltinCall& call, int k) {
    const auto position = static_cast<std::size_t>(k);
    const Scope::Name& name = argumentName(position);
    // Beyond the call's own arguments an entry can only be inherited.
    const Scope& scope = position < argumentCount(call) ? entryScope(call) : call.scope ? *call.scope : call.caller();
    const ValueRef* found = scope.find(*name.text, name.hash);
    return found != nullptr ? found->get() : nullptr;
}

bool hasArgument(const BuiltinCall& call, int k) {
    if (static_cast<std::size_t>(k) < argumentCount(call)) return true;
    return argumentSource(call, k) != nullptr;
}

Value evaluateArgument(const BuiltinCall& call, int k) {
    const auto position = static_cast<std::size_t>(k);
    if (position < call.given.size()) return call.given[position];
    if (readsCallerOnly(call, position)) return evaluateExpression(argumentCode(call.code, position), call.caller(), true);
    const Value* entry = argumentSource(call, k);
    if (entry == nullptr)
        throw failures::builtinArgumentMissing(position);
    const Scope& scope = entryScope(call);
    // An entry the call made, still holding the text it was made with, runs
    // the code kept for that argument; any other entry (inherited from an
    // enclosing function, or changed in place meanwhile) is cut from its text.
    if (position < BuiltinCall::keptEntries && position < argumentCount(call) && call.entries[position] == entry &&
        entry->type == Kind::String && sameText(entry->text, call.code.arguments[position]))
        return evaluateExpression(argumentCode(call.code, position), scope, true);
    return evaluateExpression(toText(*entry), scope, true);
}

std::string argumentText(const BuiltinCall& call, int k) { return toText(evaluateArgument(call, k)); }

const Value* argumentInPlace(const BuiltinCall& call, int k) {
    const auto position = static_cast<std::size_t>(k);
    if (position < call.given.size()) return &call.given[position];
    if (!readsCallerOnly(call, position)) return nullptr;
    const ExpressionCode& code = argumentCode(call.code, position);
    if (code.shape != ExpressionCode::Shape::Operand) return nullptr;
    return findVariable(code.tokens.front().operand, call.caller());
}

const Scope& callScope(const BuiltinCall& call) { return entryScope(call); }

} // namespace tova
