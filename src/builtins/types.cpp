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

// A string's byte length, or else the number of elements; `isString` is the
// kind the argument had when it was first evaluated. A text is measured
// where it lies; only a Value of another kind is rendered first.
std::size_t measure(const Value& measured, bool isString) {
    if (!isString) return toList(measured).size();
    if (measured.type == Kind::String || measured.type == Kind::Func) return measured.text.size();
    return toText(measured).size();
}

// The argument runs twice: once to learn whether it is a string, once more
// for the measure itself, so its side effects happen twice too. A variable
// has none: it is measured where it lies.
Value size(const BuiltinCall& call) {
    std::size_t count;
    if (const Value* variable = argumentInPlace(call, 0)) {
        count = measure(*variable, variable->type == Kind::String);
    } else {
        const bool isString = evaluateArgument(call, 0).type == Kind::String;
        count = measure(evaluateArgument(call, 0), isString);
    }
    return makeInteger(static_cast<std::int32_t>(count));
}

} // namespace

// Each of them computes only, from how many arguments (see BuiltinEntry);
// those whose result may be an integer say so.
const BuiltinEntry typeTable[] = {
    {"size", size, 1, true},
    {"turn", turn, 2, true},
    {"str", toStringKind, 1},
    {"int", toIntegerKind, 1, true},
    {"float", toFloatKind, 1},
    {"func", toFuncKind, 1},
    {"list", toListKind, 1, true},
    {"typeof", typeOf, 1},
};
const std::span<const BuiltinEntry> typeBuiltins = typeTable;

} // namespace tova
