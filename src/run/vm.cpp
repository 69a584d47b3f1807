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

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "run/call.h"
#include "run/compile.h"
#include "run/expression.h"
#include "run/interrupt.h"
#include "run/operators.h"
#include "run/run.h"
#include "run/trace.h"
#include "support/failure.h"
#include "support/reserved_memory.h"
#include "support/stack.h"
#include "value/convert.h"

namespace tova {

namespace {

// The part of the frames, slots and Value stack that stays when a deep
// recursion has ended; and the least each is given where the address space
// is limited.
constexpr std::size_t keptBytes = std::size_t(1) << 20;
constexpr std::size_t leastReserved = std::size_t(64) << 10;

// A Value on the loop's stack or in an argument slot: a plain integer kept
// unboxed, or a heap Value of its own (a copy, as reading an operand makes).
// An argument slot is boxed for good once a Scope shows it: from then on the
// box is the argument's Value, which code the Scope reaches may change in place.
struct Operand {
    std::int64_t number = 0;
    ValueRef value;  // null: the plain integer `number`
};

Operand operandOf(Value&& value) {
    std::int64_t number;
    if (plainInteger(value, number)) return {number, {}};
    return {0, share(std::move(value))};
}
Operand copyOf(const Value& value) {
    std::int64_t number;
    if (plainInteger(value, number)) return {number, {}};
    return {0, share(value)};
}
Value valueOf(const Operand& operand) { return operand.value ? *operand.value : makeInteger(operand.number); }
std::int64_t integerField(const Operand& operand) { return operand.value ? operand.value->integer : operand.number; }

// A row of `T` in address space reserved for it, pushed and popped inline:
// an item never moves, and a row full to the end of its reservation is a
// recursion too deep.
template <typename T>
class ReservedRow {
public:
    ReservedRow()
        : memory_(deepestFrameBytes, leastReserved),
          data_(reinterpret_cast<T*>(memory_.data())),
          capacity_(memory_.size() / sizeof(T)) {}
    ReservedRow(const ReservedRow&) = delete;
    ReservedRow& operator=(const ReservedRow&) = delete;
    ~ReservedRow() { resize(0); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& at(std::size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    template <typename... Arguments>
    [[gnu::always_inline]] T& emplace(Arguments&&... arguments) {
        if (size_ == capacity_) [[unlikely]] recursionTooDeep();
        T* item = new (&data_[size_]) T(std::forward<Arguments>(arguments)...);
        ++size_;
        return *item;
    }
    void push(T&& item) { emplace(std::move(item)); }
    void pop() { data_[--size_].~T(); }
    // Drops the items from `size` on.
    void resize(std::size_t size) {
        while (size_ > size) pop();
    }
    // Gives back the memory of a deep recursion beyond what is in use.
    void trim() { memory_.release(std::max(size_ * sizeof(T), keptBytes)); }

private:
    ReservedMemory memory_;
    T* data_;
    std::size_t size_ = 0;
    std::size_t capacity_;
};

// The loop's Value stack and its argument slots.
class Operands : public ReservedRow<Operand> {
public:
    // Moves the top `count` operands onto `other`.
    void moveTop(std::size_t count, Operands& other) {
        for (std::size_t i = size() - count; i < size(); ++i) other.push(std::move((*this)[i]));
        resize(size() - count);
    }
    // Removes the operand under the top.
    void nip() {
        (*this)[size() - 2] = std::move(back());
        pop();
    }
};

// A frame of a compiled body under way: 48 bytes, with its argument slots
// apart, so that a recursion a million levels deep fits in little memory.
struct Frame {
    Frame(const CompiledBody& body, Ref<const BlockCode> code, const Scope& base, std::size_t slotBase,
          std::size_t stackBase, const CallCode& call)
        : body(&body), code(std::move(code)), base(&base), call(&call),
          slotBase(static_cast<std::uint32_t>(slotBase)), stackBase(static_cast<std::uint32_t>(stackBase)) {}
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    const CompiledBody* body;
    Ref<const BlockCode> code;  // holds the body while it runs
    const Scope* base;          // the Scope beneath the arguments
    const CallCode* call;       // the call in the chain of calls under way
    std::uint32_t slotBase;     // where the frame's argument slots start
    std::uint32_t stackBase;    // the height of the Value stack when the frame began
    std::uint32_t resume = 0;   // the step to go on at once the callee returns
    bool viewed = false;        // the arguments are laid over the base: the newest view
};
static_assert(sizeof(Frame) <= 48, "a level of a compiled recursion takes a frame of 48 bytes (see deepestFrameBytes)");

// The frames: a frame never moves, so a frame's view can be the base of
// the frames above it.
using FrameStack = ReservedRow<Frame>;

// A call whose arguments are being evaluated.
struct Pending {
    const CompiledBody* body;
    Ref<const BlockCode> code;
    const Scope* base;
};

class FrameRun;

// The executor's state, one for each interpreter (kept in its record).
struct Machine {
    FrameStack frames;
    Operands slots;
    Operands stack;
    std::vector<Pending> pending;
    // The views of frames, in the order the frames were made: only the top
    // frame makes one, so a frame's view is the newest once it is on top.
    std::deque<Scope> views;
    FrameRun* innermostRun = nullptr;
    // The bytes the frames, slots and Value stack may take before the next
    // call looks closer: the kept part, then (once passed) the whole bound.
    std::size_t checkedBytes = keptBytes;

    std::size_t bytesInUse() const {
        return frames.size() * sizeof(Frame) + (slots.size() + stack.size()) * sizeof(Operand);
    }
    // Before a frame is made: fails when the frames, slots and Value stack
    // together have reached their bound.
    void checkDepth() {
        if (bytesInUse() >= checkedBytes) [[unlikely]] goingDeep();
    }
    [[gnu::noinline]] void goingDeep() {
        if (bytesInUse() >= deepestFrameBytes) recursionTooDeep();
        checkedBytes = deepestFrameBytes;
    }
    void popFrame() {
        if (frames.back().viewed) views.pop_back();
        frames.pop();
    }
    // Gives back the memory of a deep recursion once it has ended: when
    // the last frame is gone (not at every return of a call made elsewhere
    // on the way up, which would cost system calls at every level).
    void trim() {
        if (checkedBytes == keptBytes || frames.size() != 0) return;
        frames.trim();
        slots.trim();
        stack.trim();
        views.shrink_to_fit();
        checkedBytes = keptBytes;
    }
};

// The interpreter's own, made on its first call.
Machine& theMachine() {
    std::shared_ptr<void>& kept = interpreter().machine;
    if (!kept) [[unlikely]] kept = std::make_shared<Machine>();
    return *static_cast<Machine*>(kept.get());
}

// Marks the calls of the frames one entry into the loop runs, innermost
// first, in the chain of calls under way: those from its entry up to the
// entry of the next run (one a call made elsewhere started), or the top.
class FrameRun final : public CallRun {
public:
    FrameRun(Machine& machine, std::size_t entry)
        : machine_(machine), entry_(entry), outer_(machine.innermostRun) {
        if (outer_ != nullptr) outer_->inner_ = this;
        machine.innermostRun = this;
    }
    ~FrameRun() {
        machine_.innermostRun = outer_;
        if (outer_ != nullptr) outer_->inner_ = nullptr;
    }
    FrameRun(const FrameRun&) = delete;
    FrameRun& operator=(const FrameRun&) = delete;

    std::size_t calls() const override { return top() - entry_; }
    const CallCode& call(std::size_t fromInnermost) const override {
        return *machine_.frames.at(top() - 1 - fromInnermost).call;
    }

private:
    std::size_t top() const {
        const std::size_t top = inner_ != nullptr ? inner_->entry_ : machine_.frames.size();
        return top > entry_ ? top : entry_;
    }

    Machine& machine_;
    std::size_t entry_;
    FrameRun* outer_;
    FrameRun* inner_ = nullptr;
};

// The one accessor of a frame's names as the Scope rules lay them out: the
// arguments over the base, the later of two alike winning. The arguments are
// boxed for it, and stay boxed. (Only the top frame asks.)
const Scope& viewOf(Machine& machine, Frame& frame) {
    const std::vector<Scope::Name>& names = frame.body->names->names;
    if (names.empty()) return *frame.base;
    if (!frame.viewed) {
        Operand* slots = machine.slots.data() + frame.slotBase;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!slots[i].value) slots[i].value = shareInteger(slots[i].number);
        if (names.size() == 1) {
            machine.views.push_back(withArgument(*frame.base, names[0], slots[0].value));
        } else {
            std::vector<Scope::Binding> bindings;
            bindings.reserve(names.size());
            for (std::size_t i = 0; i < names.size(); ++i) bindings.push_back({&names[i], slots[i].value});
            machine.views.push_back(withArguments(*frame.base, bindings.data(), bindings.data() + bindings.size()));
        }
        frame.viewed = true;
    }
    return machine.views.back();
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
            // A note after the first keeps only the statement passed through
            // last, so the frames between the top and the entry need none
            // once the place is known: a runaway recursion leaves millions.
            if (top || machine_.frames.size() == entry_ + 1 || !failurePlace().noted)
                note(frame, top ? step_ : frame.resume - 1);
            top = false;
            machine_.stack.resize(frame.stackBase);
            machine_.slots.resize(frame.slotBase);
            machine_.popFrame();
        }
        machine_.pending.resize(pendingBase_);
        machine_.trim();
    }
    bool done = false;

private:
    void note(Frame& frame, std::uint32_t step) {
        clearLeftFrames();
        try {
            EndValue unused;
            Run run(unused);
            // Only the first note takes the names in reach; the others note the statement alone.
            if (!failurePlace().noted) run.outer = viewOf(machine_, frame);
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
    throw failures::noSuchFunction(call.name);
}

[[noreturn, gnu::cold, gnu::noinline]] void endsEarly(const ExpressionCode& code) {
    throw failures::expressionEndsEarly(code.text, "an operand");
}

// Two operands that are not both plain integers, or an operator that gives no integer.
[[gnu::noinline]] void combineValues(Operand& left, const Operand& right, Operator op) {
    left = operandOf(applyOperator(valueOf(left), valueOf(right), op));
}

inline void combineTop(Operands& stack, Operator op) {
    Operand& left = stack[stack.size() - 2];
    const Operand& right = stack.back();
    std::int64_t number;
    if (!left.value && !right.value && combineIntegers(left.number, right.number, op, number)) left.number = number;
    else combineValues(left, right, op);
    stack.pop();
}

// The callee's compiled body looked up and kept by the site.
// (`owner`: the code the site stands in, which the site does not hold: a
// function calling itself would otherwise hold its own code for ever.)
[[gnu::noinline]] const CallSite* compileCallee(CallSite& site, const Value& function, const CallCode& call,
                                                const BlockCode* owner) {
    if (function.type != Kind::Func && function.type != Kind::String) return nullptr;
    const Ref<const Scope::ArgumentNames> names = argumentNamesFor(call, function);
    Ref<const BlockCode> body = keptFunctionBodyCode(function.text);
    const CompiledBody* compiled = body ? compiledBody(*body, names) : nullptr;
    if (compiled == nullptr) return nullptr;
    if (body.get() == owner) body = Ref<const BlockCode>();
    site = {function.text, function.argNames.empty(), function.argNames, std::move(body), compiled, names};
    return &site;
}

// The compiled callee of a user function call made from compiled code, or
// null when the tree walk is to make the call. The site remembers it.
inline const CallSite* compiledCallee(CallSite& site, const Value& function, const CallCode& call,
                                      const BlockCode* owner = nullptr) {
    // (A text shared with the site's is that of a function or a string: no other kind keeps one.)
    if (site.compiled != nullptr && function.text.sharesBytesWith(site.text) &&
        (function.type == Kind::Func || function.type == Kind::String) &&
        (site.positional ? function.argNames.empty() : function.argNames.sharesElementsWith(site.parameters)))
        [[likely]] return &site;
    return compileCallee(site, function, call, owner);
}

// A variable's or literal's Value read as an operand.
[[gnu::noinline]] Operand literalOperand(const OperandCode& operand) { return copyOf(operandLiteral(operand)); }

// A literal operand: a variable of its text where a list statement has bound
// such a name, else the literal, whose plain integer the step keeps.
[[gnu::noinline]] Operand readLiteral(const Frame& frame, const Instruction& step) {
    const OperandCode& operand = *static_cast<const OperandCode*>(step.code);
    if (Scope::anyUnusualNameBound())
        if (const Value* found = findBinding(*frame.base, operand.token)) return copyOf(*found);
    const Value& literal = operandLiteral(operand);
    std::int64_t number;
    if (plainInteger(literal, number)) {
        step.constant = number;
        step.constantKnown = true;
    }
    return copyOf(literal);
}

// An argument combined with a literal, the long way: the argument read, then
// the literal (which may fail), then the operator, as the separate steps do.
[[gnu::noinline]] void pushArgumentWithConstant(Machine& machine, const Frame& frame, const Instruction& step) {
    const Operand& slot = machine.slots[frame.slotBase + step.argument];
    machine.stack.push(slot.value ? copyOf(*slot.value) : Operand{slot.number, {}});
    machine.stack.push(readLiteral(frame, step));
    combineTop(machine.stack, step.op);
}

bool popCondition(Operands& stack) {
    const Operand& condition = stack.back();
    const bool holds = condition.value ? toInteger(*condition.value) != 0 : condition.number != 0;
    stack.pop();
    return holds;
}

// A user function call the loop does not make: the builtin, or the tree walk.
[[gnu::noinline]] Operand callElsewhere(Machine& machine, Frame& frame, const CallCode& call) {
    const Scope& view = viewOf(machine, frame);
    if (call.builtin != nullptr) return operandOf(callBuiltinFunction(call, view));
    return operandOf(callUserFunction(call, view));
}

// Runs the frames from `entry` on until the entry frame returns, giving its value in `place`.
void runFrames(Machine& machine, std::size_t entry, EndValue& place) {
    Frame* frame = &machine.frames.back();
    const Instruction* steps = frame->body->steps.data();
    std::uint32_t at = 0;
    Unwinding unwinding(machine, entry, at);
    Operands& stack = machine.stack;
    for (;;) {
        const Instruction& step = steps[at];
        switch (step.step) {
        case Step::Argument: {
            const Operand& slot = machine.slots[frame->slotBase + step.index];
            stack.push(slot.value ? copyOf(*slot.value) : Operand{slot.number, {}});
            ++at;
            break;
        }
        case Step::ArgumentWithConstant: {
            const Operand& slot = machine.slots[frame->slotBase + step.argument];
            std::int64_t number;
            if (!slot.value && step.constantKnown && !Scope::anyUnusualNameBound() &&
                combineIntegers(slot.number, step.constant, step.op, number)) [[likely]] {
                stack.push({number, {}});
            } else {
                pushArgumentWithConstant(machine, *frame, step);
            }
            ++at;
            break;
        }
        case Step::TestArgumentWithConstant: {
            const Operand& slot = machine.slots[frame->slotBase + step.argument];
            std::int64_t number;
            if (!slot.value && step.constantKnown && !Scope::anyUnusualNameBound() &&
                combineIntegers(slot.number, step.constant, step.op, number)) [[likely]] {
                at = number != 0 ? at + 1 : step.index;
                break;
            }
            pushArgumentWithConstant(machine, *frame, step);
            at = popCondition(stack) ? at + 1 : step.index;
            break;
        }
        case Step::Variable: {
            const OperandCode& operand = *static_cast<const OperandCode*>(step.code);
            const ValueRef* found = frame->base->find(operand.token, operand.hash, operand.lookup);
            stack.push(found != nullptr ? copyOf(**found) : literalOperand(operand));
            ++at;
            break;
        }
        case Step::Literal: {
            if (step.constantKnown && !Scope::anyUnusualNameBound()) [[likely]] {
                stack.push({step.constant, {}});
                ++at;
                break;
            }
            stack.push(readLiteral(*frame, step));
            ++at;
            break;
        }
        case Step::Bound: {
            const OperandCode& operand = *static_cast<const OperandCode*>(step.code);
            if (Scope::anyUnusualNameBound()) [[unlikely]] {
                if (const Value* found = findBinding(*frame->base, operand.token)) {
                    stack.push(copyOf(*found));
                    at = step.index;
                    break;
                }
            }
            ++at;
            break;
        }
        case Step::Zero: stack.push({0, {}}); ++at; break;
        case Step::Combine: combineTop(stack, step.op); ++at; break;
        case Step::Negate: stack.back() = {negateInteger(integerField(stack.back())), {}}; ++at; break;
        case Step::Nip: stack.nip(); ++at; break;
        case Step::EndsEarly: endsEarly(*static_cast<const ExpressionCode*>(step.code));
        case Step::Test: at = popCondition(stack) ? at + 1 : step.index; break;
        case Step::EnterBlock: checkInterrupt(); ++at; break;
        case Step::Drop: stack.pop(); ++at; break;
        case Step::CallBegin: {
            const CallCode& call = *static_cast<const CallCode*>(step.code);
            if (step.operand != nullptr && Scope::anyUnusualNameBound()) [[unlikely]] {
                // The call's token names a variable, which the operand reads instead.
                if (const Value* found = findBinding(*frame->base, step.operand->token)) {
                    stack.push(copyOf(*found));
                    at = step.index;
                    break;
                }
            }
            checkInterrupt();
            const CallSite* callee = nullptr;
            if (call.builtin == nullptr) {
                const Value* function;
                if (step.calleeSlot >= 0) {
                    // (A slot holding a function is boxed: no plain integer is one.)
                    const Operand& slot = machine.slots[frame->slotBase + static_cast<std::size_t>(step.calleeSlot)];
                    function = slot.value ? slot.value.get() : nullptr;
                } else {
                    const ValueRef* found = frame->base->find(call.name, call.nameHash, call.lookup);
                    function = found != nullptr ? found->get() : nullptr;
                }
                if (function == nullptr) {
                    // An unboxed integer in the slot: the tree walk calls it as the rules say.
                    if (step.calleeSlot < 0) noSuchFunction(call);
                } else {
                    callee = compiledCallee(frame->body->sites[step.site], *function, call, frame->code.get());
                }
            }
            if (callee == nullptr) {
                Operand made = callElsewhere(machine, *frame, call);
                stack.push(std::move(made));
                at = step.index;
                break;
            }
            const Scope* base = hides(*callee->names, *frame->body->names) ? frame->base : &viewOf(machine, *frame);
            machine.pending.push_back({callee->compiled, callee->body ? callee->body : frame->code, base});
            ++at;
            break;
        }
        case Step::CallEnd: {
            const CallCode& call = *static_cast<const CallCode*>(step.code);
            const std::size_t slotBase = machine.slots.size();
            stack.moveTop(step.index, machine.slots);
            machine.checkDepth();
            checkInterrupt();
            frame->resume = at + 1;
            Pending& callee = machine.pending.back();
            frame = &machine.frames.emplace(*callee.body, std::move(callee.code), *callee.base, slotBase, stack.size(),
                                         call);
            machine.pending.pop_back();
            steps = frame->body->steps.data();
            at = 0;
            break;
        }
        case Step::Give:
        case Step::GiveNothing: {
            Operand given = step.step == Step::Give ? std::move(stack.back()) : Operand{};
            stack.resize(frame->stackBase);
            machine.slots.resize(frame->slotBase);
            machine.popFrame();
            if (machine.frames.size() == entry) {
                unwinding.done = true;
                place = valueOf(given);
                return;
            }
            frame = &machine.frames.back();
            steps = frame->body->steps.data();
            at = frame->resume;
            stack.push(std::move(given));
            break;
        }
        }
    }
}

// The slots an entry has filled, emptied again should an argument fail.
class EntrySlots {
public:
    explicit EntrySlots(Machine& machine) : machine_(machine), base_(machine.slots.size()) {}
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
    if (!call.compiledSite) call.compiledSite = std::make_shared<CallSite>();
    // (Copied: an argument may call this very call site with another function.)
    const CallSite* site = compiledCallee(*static_cast<CallSite*>(call.compiledSite.get()), function, call);
    if (site == nullptr) return false;
    const CompiledBody* compiled = site->compiled;
    Ref<const BlockCode> body = site->body;
    checkStackDepth();
    Machine& machine = theMachine();
    EntrySlots slots(machine);
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
        Operand argument = evaluateExpression(
            argumentCode(call, i), scope, true, [](std::int64_t number) { return Operand{number, {}}; },
            [](auto&& makeValue) { return operandOf(makeValue()); });
        machine.slots.push(std::move(argument));
    }
    machine.checkDepth();
    const FrameRun calls(machine, machine.frames.size());
    machine.frames.emplace(*compiled, std::move(body), scope, slots.base(), machine.stack.size(), call);
    slots.kept = true;
    runFrames(machine, machine.frames.size() - 1, place);
    machine.trim();
    return true;
}

} // namespace tova
