// Reading call tokens and calling builtins and user functions.
#include "eval/call.h"

#include <deque>
#include <stdexcept>

#include "builtins/registry.h"
#include "eval/evaluate.h"
#include "exec/execute.h"
#include "exec/trace.h"
#include "parse/split.h"
#include "value/convert.h"

namespace tova {

namespace {

Scope::Name makeArgumentName(std::size_t position) { return Scope::makeName("arg" + std::to_string(position)); }

const std::vector<Scope::Name> commonArgumentNames = [] {
    std::vector<Scope::Name> names;
    for (std::size_t i = 0; i < 16; ++i) names.push_back(makeArgumentName(i));
    return names;
}();

// Calls with more arguments are rare; a deque keeps the names where they are as it grows.
[[gnu::noinline]] const Scope::Name& rareArgumentName(std::size_t position) {
    static std::deque<Scope::Name> names;
    const std::size_t first = commonArgumentNames.size();
    while (first + names.size() <= position) names.push_back(makeArgumentName(first + names.size()));
    return names[position - first];
}

} // namespace

const Scope::Name& argumentName(std::size_t position) {
    if (position < commonArgumentNames.size()) return commonArgumentNames[position];
    return rareArgumentName(position);
}

namespace {

// The builtin call under way, so that a builtin evaluating one of its own
// argument entries can use the code kept for that argument instead of
// cutting the entry's text again.
struct BuiltinCall {
    static constexpr std::size_t keptEntries = 8;
    const CallCode& call;
    const Value* entries[keptEntries];
    const BuiltinCall* enclosing;
};
thread_local const BuiltinCall* builtinCallUnderWay = nullptr;

class BuiltinCallFrame {
public:
    explicit BuiltinCallFrame(const BuiltinCall& call) : enclosing_(builtinCallUnderWay) { builtinCallUnderWay = &call; }
    ~BuiltinCallFrame() { builtinCallUnderWay = enclosing_; }
    BuiltinCallFrame(const BuiltinCallFrame&) = delete;
    BuiltinCallFrame& operator=(const BuiltinCallFrame&) = delete;

private:
    const BuiltinCall* enclosing_;
};

Value callBuiltin(BuiltinFn builtin, const CallCode& call, const Scope& scope) {
    Scope arguments;
    BuiltinCall underWay{call, {}, builtinCallUnderWay};
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
        ValueRef entry = share(makeString(call.arguments[i]));
        if (i < BuiltinCall::keptEntries) underWay.entries[i] = entry.get();
        arguments.bind(argumentName(i), std::move(entry));
    }
    const BuiltinCallFrame frame(underWay);
    return builtin(withArguments(scope, arguments));
}

// The text a function Value runs: a func's own text, else its rendering.
Text functionText(const Value& function) {
    if (function.type == Kind::Func || function.type == Kind::String) return function.text;
    return Text(toText(function));
}

} // namespace

const ExpressionCode* keptArgumentCode(const Value& entry, std::size_t k) {
    const BuiltinCall* call = builtinCallUnderWay;
    // Only the very entry this call made, still holding the text it was made with.
    if (call == nullptr || k >= BuiltinCall::keptEntries || k >= call->call.arguments.size()) return nullptr;
    if (call->entries[k] != &entry || entry.type != Kind::String || entry.text != call->call.arguments[k])
        return nullptr;
    return &argumentCode(call->call, k);
}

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
    const ValueRef* binding = scope.find(call.name, call.nameHash, call.lookup);
    const Value* bound = binding != nullptr ? binding->get() : nullptr;
    if (bound == nullptr)
        throw std::runtime_error("call of \"" + call.name + "\", which is neither a builtin nor a variable");
    // What the function is, taken before any argument runs (an argument may
    // change it). Its body is cut only after the arguments have run.
    const Text text = functionText(*bound);
    Ref<const BlockCode> body = keptFunctionBodyCode(text);
    const SharedVector<std::string> argNames = bound->argNames;

    Scope arguments;
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
        // Extra arguments beyond the parameter names keep their positional name.
        ValueRef argument = share(evaluateExpression(argumentCode(call, i), scope, true));
        if (i < argNames.size()) arguments.bind(argNames[i], std::move(argument));
        else arguments.bind(argumentName(i), std::move(argument));
    }

    if (!body) body = functionBodyCode(text);
    FunctionFrame frame(call.name);
    return runInPrivateScope(*body, withArguments(scope, arguments)).result();
}

} // namespace tova
