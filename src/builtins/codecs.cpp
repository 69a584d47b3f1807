// encodelist, decodelist, base64encode, base64decode and setargmap.
#include <stdexcept>
#include <string>
#include <vector>

#include "builtins/registry.h"
#include "run/arguments.h"
#include "support/failure.h"
#include "value/codec.h"
#include "value/convert.h"

namespace tova {

namespace {

// The argument is not turned into a list: anything else has no elements and gives "()".
Value encodelist(const BuiltinCall& call) {
    return makeString(encodeListText(evaluateArgument(call, 0).items));
}

// Line feeds and carriage returns at the end are no part of the list text:
// a list text saved with writefile comes back from readfile with a line feed.
Value decodelist(const BuiltinCall& call) {
    std::string text = argumentText(call, 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return makeList(decodeListText(text));
}

Value base64encode(const BuiltinCall& call) { return makeString(encodeBase64(argumentText(call, 0))); }

Value base64decode(const BuiltinCall& call) { return makeString(decodeBase64(argumentText(call, 0))); }

// $setargmap$(name names): the first argument is the bare name of a variable,
// taken as written; the caller's Value behind it gets the parameter names.
Value setargmap(const BuiltinCall& call) {
    const Value* nameEntry = argumentSource(call, 0);
    if (nameEntry == nullptr)
        throw failures::setargmapWithoutName();
    const std::string name = toText(*nameEntry);
    const ValueRef* found = callScope(call).find(name);
    if (found == nullptr)
        throw failures::setargmapNoVariable(name);
    const ValueRef function = *found;

    std::vector<std::string> names;
    for (const ValueRef& element : toList(evaluateArgument(call, 1))) names.push_back(toText(*element));
    function->argNames = SharedVector<std::string>(std::move(names));
    return Value{};
}

} // namespace

// All but setargmap compute only, from their first argument (see BuiltinEntry).
const BuiltinEntry codecTable[] = {
    {"encodelist", encodelist, 1},
    {"decodelist", decodelist, 1},
    {"base64encode", base64encode, 1},
    {"base64decode", base64decode, 1},
    {"setargmap", setargmap},
};
const std::span<const BuiltinEntry> codecBuiltins = codecTable;

} // namespace tova
