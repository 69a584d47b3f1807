// encodelist, decodelist, base64encode, base64decode and setargmap.
#include <stdexcept>
#include <string>
#include <vector>

#include "builtins/registry.h"
#include "value/codec.h"
#include "value/convert.h"

namespace tova {

namespace {

// The argument is not turned into a list: anything else has no elements and gives "()".
Value encodelist(const Scope& scope) {
    return makeString(encodeListText(evaluateArgument(scope, 0).items));
}

Value decodelist(const Scope& scope) { return makeList(decodeListText(argumentText(scope, 0))); }

Value base64encode(const Scope& scope) { return makeString(encodeBase64(argumentText(scope, 0))); }

Value base64decode(const Scope& scope) { return makeString(decodeBase64(argumentText(scope, 0))); }

// $setargmap$(name names): the first argument is the bare name of a variable,
// taken as written; the caller's Value behind it gets the parameter names.
Value setargmap(const Scope& scope) {
    const Value* nameEntry = argumentEntry(scope, 0);
    if (nameEntry == nullptr)
        throw std::runtime_error("setargmap needs the name of a function variable as its first argument");
    const std::string name = toText(*nameEntry);
    const ValueRef* found = scope.find(name);
    if (found == nullptr)
        throw std::runtime_error("setargmap: there is no variable named " + name +
                                 " (write the name bare, without quotes)");
    const ValueRef function = *found;

    std::vector<std::string> names;
    for (const ValueRef& element : toList(evaluateArgument(scope, 1))) names.push_back(toText(*element));
    function->argNames = SharedVector<std::string>(std::move(names));
    return Value{};
}

} // namespace

void registerCodecBuiltins(BuiltinRegistry& registry) {
    registry.emplace("encodelist", encodelist);
    registry.emplace("decodelist", decodelist);
    registry.emplace("base64encode", base64encode);
    registry.emplace("base64decode", base64decode);
    registry.emplace("setargmap", setargmap);
}

} // namespace tova
