// Reading call tokens and calling builtins and user functions.
#include "eval/call.h"

#include <stdexcept>

#include "builtins/registry.h"
#include "eval/evaluate.h"
#include "exec/execute.h"
#include "exec/trace.h"
#include "parse/split.h"
#include "value/convert.h"

namespace tova {

namespace {

std::string argumentName(std::size_t position) { return "arg" + std::to_string(position); }

Value callBuiltin(BuiltinFn builtin, const CallToken& call, const Scope& scope) {
    Scope arguments;
    for (std::size_t i = 0; i < call.arguments.size(); ++i)
        arguments.insert_or_assign(argumentName(i), share(makeString(call.arguments[i])));
    return builtin(overlay(scope, arguments));
}

} // namespace

std::vector<std::string> splitOnDelimiter(const std::string& text, char delimiter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(delimiter, start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

CallToken readCallToken(const std::string& token) {
    std::vector<std::string> parts = splitOnDelimiter(token.substr(1), '$');
    CallToken call;
    if (parts.empty()) return call;
    call.name = parts.front();
    if (parts.size() == 1) return call;

    // Joining the further parts again restores the text after the name; its
    // outer "$(" and ")" are then dropped unexamined.
    std::string argumentText;
    for (std::size_t i = 1; i < parts.size(); ++i) argumentText += '$' + parts[i];
    if (argumentText.size() < 3)
        throw std::runtime_error("call " + token + " has no argument list in parentheses");
    argumentText.pop_back();
    argumentText.erase(0, 2);
    call.arguments = splitStatements(argumentText).front();
    return call;
}

Value callFunction(const std::string& token, const Scope& scope) {
    CallToken call = readCallToken(token);
    const BuiltinRegistry& registry = builtinRegistry();
    if (auto builtin = registry.find(call.name); builtin != registry.end())
        return callBuiltin(builtin->second, call, scope);
    return callUserFunction(call, scope);
}

Value callUserFunction(const CallToken& call, const Scope& scope) {
    const Value* bound = findBinding(scope, call.name);
    if (bound == nullptr)
        throw std::runtime_error("call of \"" + call.name + "\", which is neither a builtin nor a variable");
    const Value function = *bound;

    Scope arguments;
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
        // Extra arguments beyond the parameter names keep their positional name.
        std::string name = i < function.argNames.size() ? function.argNames[i] : argumentName(i);
        arguments.insert_or_assign(std::move(name),
                                   share(evaluateExpression(call.arguments[i], scope, true)));
    }

    std::string body = toText(function);
    body = body.size() < 2 ? std::string() : body.substr(1, body.size() - 2);
    Scope callScope = overlay(scope, arguments);
    FunctionFrame frame(call.name);
    return executeText(body, &callScope, nullptr).value;
}

} // namespace tova
