// Calls of builtins and user functions: $name, $name$(arguments).
#pragma once

#include <string>
#include <vector>

#include "eval/code.h"
#include "eval/scope.h"
#include "value/value.h"

namespace tova {

// A call token cut into the name and the argument tokens.
struct CallToken {
    std::string name;
    std::vector<std::string> arguments;
};

std::vector<std::string> splitOnDelimiter(const std::string& text, char delimiter);

// "arg0", "arg1", ...: the names of arguments by position.
const Scope::Name& argumentName(std::size_t position);

// The kept code of argument `k` of the builtin call under way, when `entry`
// is that call's own entry for it, unchanged; else null.
const ExpressionCode* keptArgumentCode(const Value& entry, std::size_t k);
CallToken readCallToken(const std::string& token);

// Calls the builtin of that name if there is one, else the function Value
// bound under the name in `scope`.
Value callFunction(const std::string& token, const Scope& scope);
Value callFunction(const CallCode& call, const Scope& scope);
Value callUserFunction(const CallCode& call, const Scope& scope);

} // namespace tova
