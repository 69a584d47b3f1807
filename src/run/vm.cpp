// The executor's loop over compiled bodies, with its own stack of frames.
//
// A frame's arguments live in slots, not in a Scope: a compiled body binds
// no names, so an argument name always means its slot, and every other name
// means what the Scope beneath the arguments (the frame's base) binds. Only
// when something may look names up as the Scope rules say (a builtin, a call
// the tree walk makes, a callee whose argument names do not hide this frame's,
// the failure report) are the arguments laid over the base as a call lays
// them, by one accessor (viewOf), which keeps what it laid for the frame.
#include "run/vm.h"

#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

#include "run/call.h"
#include "run/compile.h"
#include "run/expression.h"
#include "run/interrupt.h"
#include "run/operators.h"
#include "run/run.h"
#include "run/trace.h"
#include "support/stack.h"
#include "value/convert.h"

namespace tova {

namespace {

struct Frame {
    Frame(const CompiledBody& body, Ref<const BlockCode> code, const Scope& base, std::size_t slotBase,
          std::size_t stackBase, const std::string& name)
        : body(&body), code(std::move(code)), base(&base), slotBase(slotBase), stackBase(stackBase), trace(name) {}
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    const CompiledBody* body;
    Ref<const BlockCode> code;  // holds the body while it runs
    const Scope* base;          // the Scope beneath the arguments
    std::size_t slotBase;       // where the frame's argument slots start
    std::size_t stackBase;      // the height of the Value stack when the frame began
    std::uint32_t resume = 0;   // the step to go on at once the callee returns
    std::optional<Scope> view;  // the arguments laid over the base, once needed
    FunctionFrame trace;        // the call in the chain of calls under way
};

// A call whose arguments are being evaluated.
struct Pending {
    const CompiledBody* body;
    Ref<const BlockCode> code;
    const Scope* base;
};

// The interpreter runs on one thread; tests may run others, each with its own.
struct Machine {
    std::deque<Frame> frames;  // a deque: frames never move while others are pushed
    std::vector<ValueRef> slots;
    std::vector<Value> stack;
    std::vector<Pending> pending;
};

Machine& theMachine() {
    static thread_local Machine kept;
    return kept;
}

// The one accessor of a frame's names as the Scope rules lay them out: the
// arguments over the base, the later of two alike winning.
const Scope& viewOf(Machine& machine, Frame& frame) {
    const std::vector<Scope::Name>& names = frame.body->names->names;
    if (names.empty()) return *frame.base;
    if (!frame.view) {
        if (names.size() == 1) {
            frame.view = withArgument(*frame.base, names[0], machine.slots[frame.slotBase]);
        } else {
            std::vector<Scope::Binding> bindings;
            bindings.reserve(names.size());
            for (std::size_t i = 0; i < names.size(); ++i)
                bindings.push_back({&names[i], machine.slots[frame.slotBase + i]});
            frame.view = withArguments(*frame.base, bindings.data(), bindings.data() + bindings.size());
        }
    }
    return *frame.view;
}

// Whether a callee's argument names hide every argument name of the caller:
// the callee's Scope is then its arguments over the caller's base.
bool hides(const Scope::ArgumentNames& callee, const Scope::ArgumentNames& caller) {
    if (callee.shape == caller.shape) return true;
    for (const Scope::Name& name : caller.names) {
        bool found = false;
        for (const Scope::Name& other : callee.names)
            if (other.hash == name.hash && *other.text == *name.text) found = true;
        if (!found) return false;
    }
    return true;
}

void push(Machine& machine, const Value& value) { machine.stack.push_back(value); }

// The failure's place in every frame it leaves, innermost first, as the tree
// walk notes the statements a failure passes through; then the frames go.
class Unwinding {
public:
    Unwinding(Machine& machine, std::size_t entry, const std::uint32_t& step)
        : machine_(machine), entry_(entry), step_(step), pendingBase_(machine.pending.size()) {}
    Unwinding(const Unwinding&) = delete;
    Unwinding& operator=(const Unwinding&) = delete;
    ~Unwinding() {
        if (done) return;
        bool top = true;
        while (machine_.frames.size() > entry_) {
            Frame& frame = machine_.frames.back();
            note(frame, top ? step_ : frame.resume - 1);
            top = false;
            machine_.stack.resize(frame.stackBase);
            machine_.slots.resize(frame.slotBase);
            machine_.frames.pop_back();
        }
        machine_.pending.resize(pendingBase_);
    }
    bool done = false;

private:
    void note(Frame& frame, std::uint32_t step) {
        clearLeftFrames();
        try {
            EndValue unused;
            Run run(unused);
            run.outer = viewOf(machine_, frame);
            for (const StatementCode* statement : frame.body->places[frame.body->steps[step].place])
                noteFailingStatement(*statement, run);
        } catch (...) {
            // Out of memory while unwinding: the failure goes on without its place.
        }
    }

    Machine& machine_;
    std::size_t entry_;
    const std::uint32_t& step_;
    std::size_t pendingBase_;
};

[[noreturn, gnu::cold, gnu::noinline]] void noSuchFunction(const CallCode& call) {
    throw std::runtime_error("call of \"" + call.name + "\", which is neither a builtin nor a variable");
}

[[noreturn, gnu::cold, gnu::noinline]] void endsEarly(const ExpressionCode& code) {
    throw std::runtime_error("expression \"" + std::string(code.text) + "\" ends where an operand should follow");
}

void combineTop(std::vector<Value>& stack, Operator op) {
    Value& left = stack[stack.size() - 2];
    const Value& right = stack.back();
    std::int64_t number;
    if (left.type == Kind::Integer && right.type == Kind::Integer && combineIntegers(left.integer, right.integer, op, number))
        setInteger(left, number);
    else
        left = applyOperator(left, right, op);
    stack.pop_back();
}

// The compiled callee of a user function call made from compiled code, or
// null when the tree walk is to make the call. The site remembers it.
const CallSite* compiledCallee(CallSite& site, const Value& function, const CallCode& call) {
    if (function.type != Kind::Func && function.type != Kind::String) return nullptr;
    const Ref<const Scope::ArgumentNames>& names = argumentNamesFor(call, function);
    if (site.compiled != nullptr && function.text.sharesBytesWith(site.text) && site.shape == names->shape)
        return &site;
    const Ref<const Scope::ArgumentNames> held = names;
    Ref<const BlockCode> body = keptFunctionBodyCode(function.text);
    const CompiledBody* compiled = body ? compiledBody(*body, held) : nullptr;
    if (compiled == nullptr) return nullptr;
    site = {function.text, held->shape, std::move(body), compiled, held};
    return &site;
}

// Runs the frames from `entry` on until the entry frame returns, giving its value in `place`.
void runFrames(Machine& machine, std::size_t entry, EndValue& place) {
    Frame* frame = &machine.frames.back();
    const Instruction* steps = frame->body->steps.data();
    std::uint32_t at = 0;
    Unwinding unwinding(machine, entry, at);
    std::vector<Value>& stack = machine.stack;
    for (;;) {
        const Instruction& step = steps[at];
        switch (step.step) {
        case Step::Argument: push(machine, *machine.slots[frame->slotBase + step.index]); ++at; break;
        case Step::Variable: {
            const OperandCode& operand = *static_cast<const OperandCode*>(step.code);
            const ValueRef* found = frame->base->find(operand.token, operand.hash, operand.lookup);
            push(machine, found != nullptr ? **found : operandLiteral(operand));
            ++at;
            break;
        }
        case Step::Literal: {
            const OperandCode& operand = *static_cast<const OperandCode*>(step.code);
            const Value* found = Scope::anyUnusualNameBound() ? findBinding(*frame->base, operand.token) : nullptr;
            push(machine, found != nullptr ? *found : operandLiteral(operand));
            ++at;
            break;
        }
        case Step::Bound: {
            const OperandCode& operand = *static_cast<const OperandCode*>(step.code);
            if (Scope::anyUnusualNameBound()) [[unlikely]] {
                if (const Value* found = findBinding(*frame->base, operand.token)) {
                    push(machine, *found);
                    at = step.index;
                    break;
                }
            }
            ++at;
            break;
        }
        case Step::Zero: stack.push_back(makeInteger(0)); ++at; break;
        case Step::Combine: combineTop(stack, step.op); ++at; break;
        case Step::Negate: setInteger(stack.back(), negateInteger(stack.back().integer)); ++at; break;
        case Step::Nip: stack.erase(stack.end() - 2); ++at; break;
        case Step::EndsEarly: endsEarly(*static_cast<const ExpressionCode*>(step.code));
        case Step::Test: {
            const bool holds = toInteger(stack.back()) != 0;
            stack.pop_back();
            at = holds ? at + 1 : step.index;
            break;
        }
        case Step::EnterBlock: checkInterrupt(); ++at; break;
        case Step::Drop: stack.pop_back(); ++at; break;
        case Step::CallBegin: {
            const CallCode& call = *static_cast<const CallCode*>(step.code);
            checkInterrupt();
            if (call.builtin != nullptr) {
                Value made = callBuiltinFunction(call, viewOf(machine, *frame));
                stack.push_back(std::move(made));
                at = step.index;
                break;
            }
            const Value* function;
            if (step.calleeSlot >= 0) {
                function = machine.slots[frame->slotBase + static_cast<std::size_t>(step.calleeSlot)].get();
            } else {
                const ValueRef* found = frame->base->find(call.name, call.nameHash, call.lookup);
                if (found == nullptr) noSuchFunction(call);
                function = found->get();
            }
            CallSite& site = frame->body->sites[step.site];
            const CallSite* callee = compiledCallee(site, *function, call);
            if (callee == nullptr) {
                // The tree walk makes the call whole, arguments and all.
                Value made = callUserFunction(call, viewOf(machine, *frame));
                stack.push_back(std::move(made));
                at = step.index;
                break;
            }
            const Scope* base =
                hides(*callee->names, *frame->body->names) ? frame->base : &viewOf(machine, *frame);
            machine.pending.push_back({callee->compiled, callee->body, base});
            ++at;
            break;
        }
        case Step::CallEnd: {
            const CallCode& call = *static_cast<const CallCode*>(step.code);
            Pending callee = std::move(machine.pending.back());
            machine.pending.pop_back();
            const std::size_t slotBase = machine.slots.size();
            const std::size_t first = stack.size() - step.index;
            for (std::size_t i = first; i < stack.size(); ++i) machine.slots.push_back(share(std::move(stack[i])));
            stack.resize(first);
            if (machine.frames.size() >= deepestFrames) recursionTooDeep();
            checkInterrupt();
            frame->resume = at + 1;
            machine.frames.emplace_back(*callee.body, std::move(callee.code), *callee.base, slotBase, stack.size(),
                                        call.name);
            frame = &machine.frames.back();
            steps = frame->body->steps.data();
            at = 0;
            break;
        }
        case Step::Give:
        case Step::GiveNothing: {
            Value given = step.step == Step::Give ? std::move(stack.back()) : makeInteger(0);
            stack.resize(frame->stackBase);
            machine.slots.resize(frame->slotBase);
            if (machine.frames.size() - 1 == entry) {
                machine.frames.pop_back();
                unwinding.done = true;
                place = std::move(given);
                return;
            }
            machine.frames.pop_back();
            frame = &machine.frames.back();
            steps = frame->body->steps.data();
            at = frame->resume;
            stack.push_back(std::move(given));
            break;
        }
        }
    }
}

// The slots an entry has filled, emptied again should an argument fail.
class EntrySlots {
public:
    EntrySlots(Machine& machine) : machine_(machine), base_(machine.slots.size()) {}
    EntrySlots(const EntrySlots&) = delete;
    EntrySlots& operator=(const EntrySlots&) = delete;
    ~EntrySlots() {
        if (!kept) machine_.slots.resize(base_);
    }
    std::size_t base() const { return base_; }
    bool kept = false;

private:
    Machine& machine_;
    std::size_t base_;
};

} // namespace

bool callCompiled(EndValue& place, const CallCode& call, const Scope& scope) {
    const ValueRef* binding = scope.find(call.name, call.nameHash, call.lookup);
    if (binding == nullptr) return false;
    const Value& function = **binding;
    if (function.type != Kind::Func && function.type != Kind::String) return false;
    Ref<const BlockCode> body = keptFunctionBodyCode(function.text);
    if (!body) return false;
    // (Held here: an argument may call this very call site with other names.)
    const Ref<const Scope::ArgumentNames> names = argumentNamesFor(call, function);
    const CompiledBody* compiled = compiledBody(*body, names);
    if (compiled == nullptr) return false;
    checkStackDepth();
    Machine& machine = theMachine();
    EntrySlots slots(machine);
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
        ValueRef argument = share(evaluateExpression(argumentCode(call, i), scope, true));
        machine.slots.push_back(std::move(argument));
    }
    if (machine.frames.size() >= deepestFrames) recursionTooDeep();
    machine.frames.emplace_back(*compiled, std::move(body), scope, slots.base(), machine.stack.size(), call.name);
    slots.kept = true;
    runFrames(machine, machine.frames.size() - 1, place);
    return true;
}

} // namespace tova
