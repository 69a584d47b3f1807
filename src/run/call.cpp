// Calling builtins and user functions.
#include "run/call.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "run/execute.h"
#include "run/expression.h"
#include "run/interpreter.h"
#include "run/interrupt.h"
#include "run/run.h"
#include "run/trace.h"
#include "run/vm.h"
#include "support/failure.h"
#include "support/fast_paths.h"
#include "value/convert.h"

namespace tova {

namespace {

Scope::Name makeArgumentName(std::size_t position) { return Scope::makeName("arg" + std::to_string(position)); }

const std::vector<Scope::Name> commonArgumentNames = [] {
    std::vector<Scope::Name> names;
    for (std::size_t i = 0; i < 16; ++i) names.push_back(makeArgumentName(i));
    return names;
}();

// Calls with more arguments are rare; their names are made as they are met.
[[gnu::noinline]] const Scope::Name& rareArgumentName(std::size_t position) {
    std::deque<Scope::Name>& names = interpreter().argumentNames.rare;
    const std::size_t first = commonArgumentNames.size();
    while (first + names.size() <= position) names.push_back(makeArgumentName(first + names.size()));
    return names[position - first];
}

// The bindings of a call's arguments, given one after the other and then
// made into a table at once; a call with few arguments keeps them here.
class ArgumentBindings {
public:
    explicit ArgumentBindings(std::size_t count) {
        if (count > few) {
            many_.reset(new Slot[count]);
            bindings_ = many_.get();
        }
    }
    ArgumentBindings(const ArgumentBindings&) = delete;
    ArgumentBindings& operator=(const ArgumentBindings&) = delete;
    ~ArgumentBindings() {
        for (std::size_t i = 0; i < given_; ++i) binding(i).~Binding();
    }

    void add(const Scope::Name& name, ValueRef value) {
        new (&bindings_[given_]) Scope::Binding{&name, std::move(value)};
        ++given_;
    }
    Scope table() {
        Scope::Binding* first = reinterpret_cast<Scope::Binding*>(bindings_);
        return Scope::ofBindings(first, first + given_);
    }

private:
    static constexpr std::size_t few = 8;
    struct Slot {
        alignas(Scope::Binding) unsigned char bytes[sizeof(Scope::Binding)];
    };
    Scope::Binding& binding(std::size_t i) { return *std::launder(reinterpret_cast<Scope::Binding*>(&bindings_[i])); }

    Slot few_[few];
    Slot* bindings_ = few_;
    std::size_t given_ = 0;
    std::unique_ptr<Slot[]> many_;
};

// A builtin receives its raw argument texts as string entries "arg0",
// "arg1", ... laid over the calling Scope, and evaluates them itself. The
// entries are laid only when something may see them (layArgumentEntries).
Value callBuiltin(BuiltinFn builtin, const CallCode& code, const Scope& scope) {
    return builtin(BuiltinCall(scope, code));
}

// A call's argument Values while they are evaluated; few of them kept here.
class ArgumentValues {
public:
    explicit ArgumentValues(std::size_t count) : values_(count > few ? new ValueRef[count] : few_) {}
    ArgumentValues(const ArgumentValues&) = delete;
    ArgumentValues& operator=(const ArgumentValues&) = delete;
    ~ArgumentValues() {
        if (values_ != few_) delete[] values_;
    }
    ValueRef& operator[](std::size_t i) { return values_[i]; }
    ValueRef* data() { return values_; }

private:
    static constexpr std::size_t few = 8;
    ValueRef few_[few];
    ValueRef* values_;
};

// The names of `count` arguments by position, shared by every call of that many.
const Ref<const Scope::ArgumentNames>& positionalNames(std::size_t count) {
    std::vector<Ref<const Scope::ArgumentNames>>& kept = interpreter().argumentNames.positional;
    if (kept.size() <= count) kept.resize(count + 1);
    Ref<const Scope::ArgumentNames>& names = kept[count];
    if (!names) {
        std::vector<Scope::Name> made;
        for (std::size_t i = 0; i < count; ++i) made.push_back(argumentName(i));
        names = Scope::argumentNames(std::move(made));
    }
    return names;
}

// The names of the call's arguments for a function of these parameter names:
// theirs, and beyond them the positional ones. Made once for the names a call
// site meets (see CallCode::argumentNames).
[[gnu::noinline]] const Ref<const Scope::ArgumentNames>& namedArguments(const CallCode& call,
                                                                        const SharedVector<std::string>& parameters) {
    CallCode::ArgumentNames& kept = call.argumentNames;
    if (!kept.parameters.sharesElementsWith(parameters)) {
        std::vector<Scope::Name> names;
        for (std::size_t i = 0; i < call.arguments.size(); ++i)
            names.push_back(i < parameters.size() ? Scope::makeName(parameters[i]) : argumentName(i));
        kept = {parameters, Scope::argumentNames(std::move(names))};
    }
    return kept.names;
}

// A user function's argument, evaluated into a Value of its own; an integer
// is made right in its place: in `old`, the last Value of the argument at
// this call site, when nothing else can reach it and it holds a number only.
[[gnu::always_inline]] inline ValueRef evaluateArgument(const CallCode& call, std::size_t i, const Scope& scope,
                                                    ValueRef* old = nullptr) {
    return evaluateExpression(
        argumentCode(call, i), scope, true,
        [old](std::int64_t number) {
            if (old != nullptr && old->unique() && holdsOnlyNumber(**old)) {
                (*old)->type = Kind::Integer;
                (*old)->integer = number;
                return std::move(*old);
            }
            ValueRef made = ValueRef::make();
            made->type = Kind::Integer;
            made->integer = number;
            return made;
        },
        [](auto&& makeValue) { return share(makeValue()); });
}

// The text a function Value runs: a func's own text, else its rendering.
Text functionText(const Value& function) {
    if (function.type == Kind::Func || function.type == Kind::String) return function.text;
    return Text(toText(function));
}

} // namespace

const Scope::Name& argumentName(std::size_t position) {
    if (position < commonArgumentNames.size()) return commonArgumentNames[position];
    return rareArgumentName(position);
}

void layArgumentEntries(const BuiltinCall& call) {
    const CallCode& code = call.code;
    ArgumentBindings arguments(code.arguments.size());
    for (std::size_t i = 0; i < code.arguments.size(); ++i) {
        // A view of the code's own text: calls nested in arguments keep no copy at every level.
        ValueRef entry = share(makeString(code.sourceText->slice(code.arguments[i])));
        if (i < BuiltinCall::keptEntries) call.entries[i] = entry.get();
        arguments.add(argumentName(i), std::move(entry));
    }
    call.scope = withArguments(call.caller(), arguments.table());
}

void resolveCall(const CallCode& call) {
    call.builtin = findBuiltin(call.name);
    call.resolved = !builtinRegistry().empty();  // the registry is complete once filled
    const std::size_t computed = call.builtin != nullptr ? repeatableFrom(call.builtin) : 0;
    call.repeatable = computed != 0 && call.arguments.size() >= computed;
    for (const std::uint8_t readsOnly : call.readsOnlyCallerVariables) call.repeatable = call.repeatable && readsOnly != 0;
}

Value callBuiltinFunction(const CallCode& call, const Scope& scope) { return callBuiltin(call.builtin, call, scope); }

const Ref<const Scope::ArgumentNames>& argumentNamesFor(const CallCode& call, const Value& function) {
    return function.argNames.empty() ? positionalNames(call.arguments.size()) : namedArguments(call, function.argNames);
}

namespace {

// The call's arguments evaluated and laid over the calling Scope as a layer.
[[gnu::noinline]] Scope layArguments(const CallCode& call, const Value& function, const Scope& scope) {
    const std::size_t count = call.arguments.size();
    // Extra arguments beyond the parameter names keep their positional name.
    // (Held here: an argument may call this very call site with other names.)
    const Ref<const Scope::ArgumentNames> names =
        function.argNames.empty() ? positionalNames(count) : namedArguments(call, function.argNames);
    Scope::KeptChain kept = Scope::takeKeptChain(call.layerSite, *names);
    ArgumentValues values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = evaluateArgument(call, i, scope, kept.oldValue(i));
    return withArgumentLayer(scope, *names, values.data(), call.layerSite, kept);
}

[[noreturn, gnu::cold, gnu::noinline]] void noFunctionNamed(const std::string& name) {
    throw failures::noSuchFunction(name);
}

// The rule of a call, step by step: the function bound to the name is taken
// (its text and parameter names) before any argument runs, as an argument may
// change it; the arguments are evaluated from left to right, each into a
// Value of its own; they are bound one after the other over the calling
// Scope, under the function's parameter names and beyond them arg0, arg1, ...
// by position (of two alike, the later wins); and the body is cut from the
// text only then.
[[gnu::noinline]] Ref<const BlockCode> prepareCallPlainly(const CallCode& call, const Scope& scope, Scope& called) {
    const Value* bound = findBinding(scope, call.name, call.nameHash);
    if (bound == nullptr) noFunctionNamed(call.name);
    const Text text = functionText(*bound);
    const SharedVector<std::string> parameters = bound->argNames;
    const std::size_t count = call.arguments.size();
    std::vector<ValueRef> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(share(evaluateExpression(argumentCode(call, i), scope, true)));
    called = scope;
    for (std::size_t i = 0; i < count; ++i) {
        if (i < parameters.size()) called.bind(parameters[i], std::move(values[i]));
        else called.bind(argumentName(i), std::move(values[i]));
    }
    return functionBodyCode(text);
}

// Everything a call does before its body runs: what the function is, taken
// before any argument runs (an argument may change it), the arguments
// evaluated and laid over the calling Scope into `called`, and the body, cut
// only after the arguments have run. (Apart from the call itself, so that
// the frame that stays while the body runs, one of every level of TOVA
// recursion, holds nothing of this.)
[[gnu::noinline]] Ref<const BlockCode> prepareCall(const CallCode& call, const Scope& scope, Scope& called) {
    if (!fastPaths()) return prepareCallPlainly(call, scope, called);
    const ValueRef* binding = scope.find(call.name, call.nameHash, call.lookup);
    const Value* bound = binding != nullptr ? binding->get() : nullptr;
    if (bound == nullptr) noFunctionNamed(call.name);
    const Text text = functionText(*bound);
    Ref<const BlockCode> body = keptFunctionBodyCode(text);
    const std::size_t count = call.arguments.size();
    if (count == 1) {
        // One argument, as most calls have: it goes into the upper tree, as
        // the one node a recursion lays again and again.
        if (bound->argNames.empty()) {
            called = withArgument(scope, argumentName(0), evaluateArgument(call, 0, scope));
        } else {
            // (Held here: an argument may call this very call site with other names.)
            const Ref<const Scope::ArgumentNames> names = namedArguments(call, bound->argNames);
            called = withArgument(scope, names->names[0], evaluateArgument(call, 0, scope));
        }
    } else if (count > 0) {
        called = layArguments(call, *bound, scope);
    } else {
        called = scope;
    }
    if (!body) body = functionBodyCode(text);
    return body;
}

} // namespace

// The body runs in a Scope of its own: what it binds anew ends with it.
// (Not made through callUserFunctionInto: the two frames together would be
// larger, at each level of a recursion through this way.)
Value callUserFunction(const CallCode& call, const Scope& scope) {
    EndValue result;
    if (fastPaths() && callCompiled(result, call, scope)) return std::move(result).take();
    Run run(result);
    const Ref<const BlockCode> body = prepareCall(call, scope, run.outer);
    FunctionFrame frame(call);
    runStatements(run, *body);
    return std::move(result).take();
}

void callUserFunctionInto(EndValue& place, const CallCode& call, const Scope& scope) {
    // The plain rule: the function's value is made apart, then given.
    if (!fastPaths()) return place.give([&] { return callUserFunction(call, scope); });
    if (callCompiled(place, call, scope)) return;
    Run run(place);
    const Ref<const BlockCode> body = prepareCall(call, scope, run.outer);
    FunctionFrame frame(call);
    runStatements(run, *body);
    if (!place.isGiven()) place.giveFresh([] { return makeInteger(0); });
}

} // namespace tova
