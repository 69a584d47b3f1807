// size, turn, str, int, float, func, list and typeof: inspecting and changing kinds.
#include <cstdint>
#include <string>
#include <utility>

#include "builtins/registry.h"
#include "run/arguments.h"
#include "value/convert.h"

namespace tova {

namespace {

Value toStringKind(const BuiltinCall& call) { return convertValue(evaluateArgument(call, 0), "string"); }
Value toIntegerKind(const BuiltinCall& call) { return convertValue(evaluateArgument(call, 0), "integer"); }
Value toFloatKind(const BuiltinCall& call) { return convertValue(evaluateArgument(call, 0), "float"); }
Value toFuncKind(const BuiltinCall& call) { return convertValue(evaluateArgument(call, 0), "func"); }
Value toListKind(const BuiltinCall& call) { return convertValue(evaluateArgument(call, 0), "list"); }

// The value first, then the kind name; any name that is no kind leaves the value as it is.
Value turn(const BuiltinCall& call) {
    Value value = evaluateArgument(call, 0);
    const std::string kind = argumentText(call, 1);
    return convertValue(std::move(value), kind);
}

Value typeOf(const BuiltinCall& call) {
    return makeString(std::string(kindName(evaluateArgument(call, 0).type)));
}

// The argument runs twice: once to learn whether it is a string, once more
// for the measure itself, so its side effects happen twice too. A text is
// measured where it lies; only a Value of another kind is rendered first.
Value size(const BuiltinCall& call) {
    const bool isString = evaluateArgument(call, 0).type == Kind::String;
    const Value measured = evaluateArgument(call, 0);
    const bool ownText = measured.type == Kind::String || measured.type == Kind::Func;
    const std::size_t count = !isString ? toList(measured).size() : ownText ? measured.text.size() : toText(measured).size();
    return makeInteger(static_cast<std::int32_t>(count));
}

} // namespace

const BuiltinEntry typeTable[] = {
    {"size", size},
    {"turn", turn},
    {"str", toStringKind},
    {"int", toIntegerKind},
    {"float", toFloatKind},
    {"func", toFuncKind},
    {"list", toListKind},
    {"typeof", typeOf},
};
const std::span<const BuiltinEntry> typeBuiltins = typeTable;

} // namespace tova
