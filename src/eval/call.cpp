// Reading call tokens and calling builtins and user functions.
#include "eval/call.h"

#include <stdexcept>

#include "builtins/registry.h"
#include "eval/evaluate.h"
#include "exec/execute.h"
#include "exec/trace.h"
#include "parse/memo.h"
#include "parse/split.h"
#include "value/convert.h"

namespace tova {

namespace {

// "arg0", "arg1", ...: the names of arguments by position, made once.
const Scope::Name& argumentName(std::size_t position) {
    static std::vector<Scope::Name> names;
    while (names.size() <= position) names.push_back(Scope::makeName("arg" + std::to_string(names.size())));
    return names[position];
}

Value callBuiltin(BuiltinFn builtin, const CallCode& call, const Scope& scope) {
    Scope arguments;
    for (std::size_t i = 0; i < call.arguments.size(); ++i)
        arguments.bind(argumentName(i), share(makeString(call.arguments[i])));
    return builtin(withArguments(scope, arguments));
}

// The text a function Value runs: a func's own text, else its rendering.
const std::string& functionText(const Value& function, std::string& rendered) {
    if (function.type == Kind::Func || function.type == Kind::String) return function.text;
    rendered = toText(function);
    return rendered;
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
    const Ref<const CallCode> call = callCode(token);
    return callFunction(*call, scope);
}

Value callFunction(const CallCode& call, const Scope& scope) {
    if (!call.resolved) {
        const BuiltinRegistry& registry = builtinRegistry();
        const auto builtin = registry.find(call.name);
        call.builtin = builtin == registry.end() ? nullptr : builtin->second;
        call.resolved = !registry.empty();  // the registry is complete once filled
    }
    if (call.builtin != nullptr) return callBuiltin(call.builtin, call, scope);
    return callUserFunction(call, scope);
}

Value callUserFunction(const CallCode& call, const Scope& scope) {
    const Value* bound = findBinding(scope, call.name);
    if (bound == nullptr)
        throw std::runtime_error("call of \"" + call.name + "\", which is neither a builtin nor a variable");
    // What the function is, taken before any argument runs (an argument may
    // change it). Its body is cut only after the arguments have run.
    std::string rendered;
    const std::string& source = functionText(*bound, rendered);
    Ref<const BlockCode> body = keptFunctionBodyCode(source);
    const std::string snapshot = body ? std::string() : source;
    const SharedVector<std::string> argNames = bound->argNames;

    Scope arguments;
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
        // Extra arguments beyond the parameter names keep their positional name.
        ValueRef argument = share(evaluateExpression(argumentCode(call, i), scope, true));
        if (i < argNames.size()) arguments.bind(argNames[i], std::move(argument));
        else arguments.bind(argumentName(i), std::move(argument));
    }

    if (!body) body = functionBodyCode(snapshot);
    Scope callScope = withArguments(scope, arguments);
    FunctionFrame frame(call.name);
    return executeBlock(*body, &callScope, nullptr).value;
}

} // namespace tova
