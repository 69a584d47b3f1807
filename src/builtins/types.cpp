// size, turn, str, int, float, func, list and typeof: inspecting and changing kinds.
#include <cstdint>
#include <string>
#include <utility>

#include "builtins/registry.h"
#include "value/convert.h"

namespace tova {

namespace {

Value toStringKind(const Scope& scope) { return convertValue(evaluateArgument(scope, 0), "string"); }
Value toIntegerKind(const Scope& scope) { return convertValue(evaluateArgument(scope, 0), "integer"); }
Value toFloatKind(const Scope& scope) { return convertValue(evaluateArgument(scope, 0), "float"); }
Value toFuncKind(const Scope& scope) { return convertValue(evaluateArgument(scope, 0), "func"); }
Value toListKind(const Scope& scope) { return convertValue(evaluateArgument(scope, 0), "list"); }

// The value first, then the kind name; any name that is no kind leaves the value as it is.
Value turn(const Scope& scope) {
    Value value = evaluateArgument(scope, 0);
    const std::string kind = argumentText(scope, 1);
    return convertValue(std::move(value), kind);
}

Value typeOf(const Scope& scope) {
    return makeString(std::string(kindName(evaluateArgument(scope, 0).type)));
}

// The argument runs twice: once to learn whether it is a string, once more
// for the measure itself, so its side effects happen twice too.
Value size(const Scope& scope) {
    const bool isString = evaluateArgument(scope, 0).type == Kind::String;
    const Value measured = evaluateArgument(scope, 0);
    const std::size_t count = isString ? toText(measured).size() : toList(measured).size();
    return makeInteger(static_cast<std::int32_t>(count));
}

} // namespace

void registerTypeBuiltins(BuiltinRegistry& registry) {
    registry.emplace("size", size);
    registry.emplace("turn", turn);
    registry.emplace("str", toStringKind);
    registry.emplace("int", toIntegerKind);
    registry.emplace("float", toFloatKind);
    registry.emplace("func", toFuncKind);
    registry.emplace("list", toListKind);
    registry.emplace("typeof", typeOf);
}

} // namespace tova
