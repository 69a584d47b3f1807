// The executor's loop over compiled bodies, with its own stack of frames.
//
// A frame's arguments and locals live in slots, not in a Scope: an argument
// name always means its slot, a local's name its slot while it is bound at a
// level the step sees, and every other name means what the Scope beneath the
// frame (its base) binds. A call checks that no local of the callee is
// visible in that base (the tree walk makes the call when one is: it would
// be assigned in place), so a local's name is never found there.
//
// Only when something may look names up as the Scope rules say (a builtin, a
// call the tree walk makes, a callee whose names could see this frame's, the
// failure report) are the arguments and the bound locals laid over the base
// as the rules lay them, by one accessor (viewOf), which keeps what it laid
// for the frame until a local is bound or unbound. What it laid shares the
// slots' Values (boxed for it), so a change made through either shows in both.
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

struct Frame;

// The Scope beneath a frame's names: a Scope given, or the view of a frame
// below it (its caller, or a frame the caller stands on) as a step at `level`
// there sees it, laid out only once something looks (see baseOf).
struct Base {
    const Scope* scope = nullptr;  // null until laid out
    Frame* frame = nullptr;
    std::uint16_t level = 0;
};

// A local slot bound at no level.
constexpr std::uint16_t unbound = 0xffff;

// A frame of a compiled body under way, with its slots apart: small, so
// that a recursion a million levels deep fits in little memory.
struct Frame {
    Frame(const CompiledBody& body, Ref<const BlockCode> code, const Base& base, std::size_t slotBase,
          std::size_t stackBase, const CallCode& call)
        : body(&body), code(std::move(code)), base(base), call(&call),
          slotBase(static_cast<std::uint32_t>(slotBase)), stackBase(static_cast<std::uint32_t>(stackBase)) {}
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    const CompiledBody* body;
    Ref<const BlockCode> code;  // holds the body while it runs
    Base base;                  // the Scope beneath the frame's names
    const CallCode* call;       // the call in the chain of calls under way
    std::uint32_t slotBase;     // where the frame's slots start: the arguments', then the locals'
    std::uint32_t stackBase;    // the height of the Value stack when the frame began
    std::uint32_t resume = 0;   // the step to go on at once the callee returns
    std::uint16_t viewLevel = 0;  // the level the view was laid out for
    std::optional<Scope> view;  // the names laid over the base, once needed
};
static_assert(sizeof(Frame) <= 96, "a level of a compiled recursion takes a frame of 96 bytes (see deepestFrameBytes)");

// The frames: a frame never moves, so a frame's view can be the base of
// the frames above it.
using FrameStack = ReservedRow<Frame>;

// A call whose arguments are being evaluated.
struct Pending {
    const CompiledBody* body;
    Ref<const BlockCode> code;
    Base base;
    bool beneath = false;  // some local of the callee is bound beneath its frame (see bindBeneath)
};

class FrameRun;

// A local's binding a list statement shadowed by binding the name anew a
// block level above it: put back when the block of the new binding ends.
// In a loop's pass (from its Mark on), the bindings the pass saw at its start
// and bound anew are Saved, to be put back when the pass ends; the locals it
// bound first are New, and keep what they hold.
struct Shadow {
    enum class Kind : std::uint8_t { Saved, New, Mark };
    std::uint32_t slot;       // the local's slot, counted from the bottom of the slots (of a
                              // Mark: where its frame's slots start)
    std::uint16_t level;      // the level of the binding laid over it
    std::uint16_t oldLevel;   // the level of the binding it shadows (unbound: none)
    Operand old;
    Kind kind = Kind::Saved;
};

// The executor's state, one for each interpreter (kept in its record).
struct Machine {
    FrameStack frames;
    Operands slots;
    Operands stack;
    std::vector<Pending> pending;
    FrameRun* innermostRun = nullptr;
    // The bytes the frames, slots and Value stack may take before the next
    // call looks closer: the kept part, then (once passed) the whole bound.
    std::size_t checkedBytes = keptBytes;
    // Of each local slot, the level it is bound at (unbound: none); read only
    // at the places of the frames' locals.
    std::vector<std::uint16_t> levels;
    // The shadowed bindings, of the frames' in the frames' order.
    std::vector<Shadow> shadows;
    // The last names found beneath frames whose base is not laid out (see
    // findBeneath), by the code that names them: what the Scope beneath a
    // frame binds stays while the frame lives.
    struct Found {
        const Frame* frame = nullptr;
        const void* code = nullptr;
        const ValueRef* found = nullptr;
    };
    static constexpr std::size_t foundKept = 4;
    Found beneath[foundKept];
    std::size_t nextFound = 0;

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
        for (Found& found : beneath)
            if (found.frame == &frames.back()) [[unlikely]] found.frame = nullptr;
        frames.pop();
    }
    // Gives back the memory of a deep recursion once it has ended: when
    // the last frame is gone (not at every return of a call made elsewhere
    // on the way up, which would cost system calls at every level).
    void trim() {
        if (frames.size() != 0) return;
        if (levels.size() > keptLevels) std::vector<std::uint16_t>().swap(levels);
        if (checkedBytes == keptBytes) return;
        frames.trim();
        slots.trim();
        stack.trim();
        checkedBytes = keptBytes;
    }
    static constexpr std::size_t keptLevels = std::size_t(1) << 16;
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

const Scope& viewOf(Machine& machine, Frame& frame, std::uint16_t level);

// The Scope beneath the frame's names, laid out now if it is not yet. A
// chain of frames whose bases are not laid out is laid out from the bottom
// up, in no native recursion.
const Scope& baseOf(Machine& machine, Frame& frame) {
    if (frame.base.scope != nullptr) [[likely]] return *frame.base.scope;
    std::vector<Frame*> chain;
    for (Frame* below = &frame; below->base.scope == nullptr; below = below->base.frame) chain.push_back(below);
    for (std::size_t i = chain.size(); i-- > 0;)
        chain[i]->base.scope = &viewOf(machine, *chain[i]->base.frame, chain[i]->base.level);
    return *frame.base.scope;
}

// The binding of local slot `slot` (bound above `level`) that a step at
// `level` sees: one it shadows, else none (null).
[[gnu::noinline]] const Operand* shadowedAt(const Machine& machine, std::size_t slot, std::uint16_t level) {
    for (std::size_t i = machine.shadows.size(); i-- > 0;) {
        const Shadow& shadow = machine.shadows[i];
        if (shadow.slot == slot && shadow.oldLevel <= level) return &shadow.old;
    }
    return nullptr;
}
Operand* shadowedAt(Machine& machine, std::size_t slot, std::uint16_t level) {
    return const_cast<Operand*>(shadowedAt(static_cast<const Machine&>(machine), slot, level));
}

// The shadowed bindings of frames from `slotBase` on dropped, as their frames end.
inline void dropShadowed(Machine& machine, std::size_t slotBase) {
    while (!machine.shadows.empty() && machine.shadows.back().slot >= slotBase) [[unlikely]]
        machine.shadows.pop_back();
}

// Whether a local of the frame is bound at `level` or below.
bool localsInReach(const Machine& machine, const Frame& frame, std::uint16_t level) {
    const std::size_t first = frame.slotBase + frame.body->names->names.size();
    for (std::size_t i = 0; i < frame.body->locals.size(); ++i)
        if (machine.levels[first + i] <= level) return true;
    if (!machine.shadows.empty()) [[unlikely]]
        for (std::size_t i = 0; i < frame.body->locals.size(); ++i)
            if (machine.levels[first + i] != unbound && shadowedAt(machine, first + i, level) != nullptr) return true;
    return false;
}

// The one accessor of a frame's names as the Scope rules lay them out, as a
// step at `level` sees them: the arguments over the base, the later of two
// alike winning, and the locals bound at that level or below (no local has
// an argument's name). The slots laid out are boxed for it, and stay boxed.
const Scope& viewOf(Machine& machine, Frame& frame, std::uint16_t level) {
    const std::vector<Scope::Name>& names = frame.body->names->names;
    const std::vector<Scope::Name>& locals = frame.body->locals;
    if (locals.empty()) {
        if (names.empty()) return baseOf(machine, frame);
    } else if (frame.view && frame.viewLevel == level) {
        return *frame.view;
    }
    if (frame.view && locals.empty()) return *frame.view;
    const Scope& base = baseOf(machine, frame);
    Operand* slots = machine.slots.data() + frame.slotBase;
    std::vector<Scope::Binding> bindings;
    bindings.reserve(names.size() + locals.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!slots[i].value) slots[i].value = shareInteger(slots[i].number);
        bindings.push_back({&names[i], slots[i].value});
    }
    for (std::size_t i = 0, slot = names.size(); i < locals.size(); ++i, ++slot) {
        Operand* bound = &slots[slot];
        if (machine.levels[frame.slotBase + slot] > level) {
            // Bound above the step's level: what it shadows, where it shadows one.
            if (machine.shadows.empty() || machine.levels[frame.slotBase + slot] == unbound) continue;
            bound = shadowedAt(machine, frame.slotBase + slot, level);
            if (bound == nullptr) continue;
        }
        if (!bound->value) bound->value = shareInteger(bound->number);
        bindings.push_back({&locals[i], bound->value});
    }
    if (bindings.empty()) frame.view = base;
    else if (bindings.size() == 1) frame.view = withArgument(base, *bindings[0].name, std::move(bindings[0].value));
    else frame.view = withArguments(base, bindings.data(), bindings.data() + bindings.size());
    frame.viewLevel = level;
    return *frame.view;
}

// The slots of the body's locals, after its arguments, bound at no level.
[[gnu::noinline]] void openLocalSlots(Machine& machine, const CompiledBody& body) {
    const std::size_t count = body.locals.size();
    for (std::size_t i = 0; i < count; ++i) machine.slots.push(Operand{});
    const std::size_t end = machine.slots.size();
    if (machine.levels.size() < end) machine.levels.resize(end);
    std::fill(machine.levels.begin() + static_cast<std::ptrdiff_t>(end - count),
              machine.levels.begin() + static_cast<std::ptrdiff_t>(end), unbound);
}

inline void openLocals(Machine& machine, const CompiledBody& body) {
    if (!body.locals.empty()) [[unlikely]] openLocalSlots(machine, body);
}

// Whether a local of the body is visible in the Scope its frame would stand
// on. (An `element` is bound anew over whatever is visible.)
bool localsVisible(const CompiledBody& body, const Scope& base) {
    for (std::size_t i = 0; i < body.locals.size(); ++i)
        if (!body.elements[i] && base.find(*body.locals[i].text, body.locals[i].hash, body.localLookups[i]) != nullptr)
            return true;
    return false;
}

// Whether the frame's names as a step at `level` sees them bind `name`.
bool bindsName(const Machine& machine, const Frame& frame, std::string_view name, std::size_t hash,
               std::uint16_t level) {
    for (const Scope::Name& argument : frame.body->names->names)
        if (argument.hash == hash && *argument.text == name) return true;
    const std::vector<Scope::Name>& locals = frame.body->locals;
    const std::size_t first = frame.slotBase + frame.body->names->names.size();
    for (std::size_t i = 0; i < locals.size(); ++i) {
        if (locals[i].hash != hash || *locals[i].text != name) continue;
        if (machine.levels[first + i] <= level) return true;
        if (machine.levels[first + i] != unbound && !machine.shadows.empty() &&
            shadowedAt(machine, first + i, level) != nullptr)
            return true;
    }
    return false;
}

// A name looked up in the Scope beneath the frame, without laying out the
// views of the frames below it that do not bind the name (a recursion inside
// a walk, whose `element` every callee could see, would lay out one at each
// level to find the function).
// (What a frame below found is kept for the one above it, as a recursion looks
// its function and its free names up at each level.)
[[gnu::noinline]] const ValueRef* findBeneath(Machine& machine, Frame& frame, const void* code, std::string_view name,
                                              std::size_t hash, Scope::LookupCache& lookup) {
    const ValueRef* found;
    Frame* at = &frame;
    for (std::size_t walked = 0;; ++walked) {
        // (A chain found nowhere near: laid out once, for every later lookup.)
        if (walked == 16) {
            found = baseOf(machine, frame).find(name, hash, lookup);
            break;
        }
        const Machine::Found* kept = nullptr;
        for (const Machine::Found& each : machine.beneath)
            if (each.frame == at && each.code == code) kept = &each;
        if (kept != nullptr) {
            found = kept->found;
            break;
        }
        if (at->base.scope != nullptr) {
            found = at->base.scope->find(name, hash, lookup);
            break;
        }
        const Frame& below = *at->base.frame;
        if (bindsName(machine, below, name, hash, at->base.level)) {
            found = baseOf(machine, *at).find(name, hash, lookup);
            break;
        }
        at = at->base.frame;
    }
    machine.beneath[machine.nextFound] = {&frame, code, found};
    machine.nextFound = (machine.nextFound + 1) % Machine::foundKept;
    return found;
}

// A name looked up in the Scope beneath the frame.
inline const ValueRef* lookBeneath(Machine& machine, Frame& frame, const void* code, std::string_view name,
                                   std::size_t hash, Scope::LookupCache& lookup) {
    if (frame.base.scope != nullptr) [[likely]] return frame.base.scope->find(name, hash, lookup);
    return findBeneath(machine, frame, code, name, hash, lookup);
}

// The locals of a body that the Scope beneath its frame binds: their slots
// share those Values, bound at the body's level from the start, so that an
// assignment changes the Value in place and a list statement binds the name
// anew over it, as the rules do with a name the body sees beneath it.
[[gnu::noinline]] void bindBeneath(Machine& machine, Frame& frame) {
    const CompiledBody& body = *frame.body;
    const Scope& base = baseOf(machine, frame);
    const std::size_t first = frame.slotBase + body.names->names.size();
    for (std::size_t i = 0; i < body.locals.size(); ++i) {
        if (body.elements[i]) continue;
        const ValueRef* found = base.find(*body.locals[i].text, body.locals[i].hash, body.localLookups[i]);
        if (found == nullptr) continue;
        machine.slots[first + i] = Operand{0, *found};
        machine.levels[first + i] = 0;
    }
    frame.view.reset();
}

// The base of a callee's frame: the caller's own base when the callee's
// argument names hide the caller's and no local of the caller is in reach,
// else the caller's view as the calling step sees it.
Base calleeBase(const Machine& machine, Frame& caller, const Scope::ArgumentNames& callee, std::uint16_t level);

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

// The names a failure's note takes as in reach at the frame: its view, but
// for a long chain of frames whose bases are not laid out (a runaway
// recursion inside a walk) the names of each bound in turn into one Scope,
// which then binds what the views would show without a view for each frame.
Scope noteView(Machine& machine, Frame& frame, std::uint16_t level) {
    std::vector<std::pair<Frame*, std::uint16_t>> chain{{&frame, level}};
    for (Frame* at = &frame; at->base.scope == nullptr; at = at->base.frame)
        chain.emplace_back(at->base.frame, at->base.level);
    if (chain.size() < 64) return viewOf(machine, frame, level);
    Scope names = *chain.back().first->base.scope;
    for (std::size_t i = chain.size(); i-- > 0;) {
        Frame& at = *chain[i].first;
        const std::uint16_t seen = chain[i].second;
        const std::vector<Scope::Name>& arguments = at.body->names->names;
        Operand* slots = machine.slots.data() + at.slotBase;
        for (std::size_t a = 0; a < arguments.size(); ++a) {
            if (!slots[a].value) slots[a].value = shareInteger(slots[a].number);
            names.bind(arguments[a], slots[a].value);
        }
        for (std::size_t l = 0, slot = arguments.size(); l < at.body->locals.size(); ++l, ++slot) {
            Operand* bound = &slots[slot];
            const std::uint16_t boundAt = machine.levels[at.slotBase + slot];
            if (boundAt > seen) {
                if (boundAt == unbound || machine.shadows.empty()) continue;
                bound = shadowedAt(machine, at.slotBase + slot, seen);
                if (bound == nullptr) continue;
            }
            if (!bound->value) bound->value = shareInteger(bound->number);
            names.bind(at.body->locals[l], bound->value);
        }
    }
    return names;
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
            dropShadowed(machine_, frame.slotBase);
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
            if (!failurePlace().noted) run.outer = noteView(machine_, frame, frame.body->steps[step].level);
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

// An operand's number as an operation reads it: an integer's `integer` field
// (one keeping a text counts), a float with its `integer` field; false for
// every other kind.
bool numberOf(const Operand& operand, Number& out) {
    if (!operand.value) {
        out = {operand.number, 0, false};
        return true;
    }
    const Value& value = *operand.value;
    if (value.type == Kind::Integer) out = {value.integer, 0, false};
    else if (value.type == Kind::Float) out = {value.integer, value.floating, true};
    else return false;
    return true;
}

// A number made by an operation, into `operand`: a float made in the Value
// the operand alone holds, when it holds nothing but a number, as a new
// float Value would be.
void giveNumber(Operand& operand, const Number& made) {
    if (!made.isFloat) {
        operand = Operand{made.integer, {}};
    } else if (operand.value && operand.value.unique() && holdsOnlyNumber(*operand.value)) {
        Value& value = *operand.value;
        value.type = Kind::Float;
        value.integer = 0;
        value.floating = made.floating;
    } else {
        operand = Operand{0, share(makeFloat(made.floating))};
    }
}

// Two operands that are not both plain integers, or an operator that gives no
// integer: two numbers (a float among them) as the operator combines numbers,
// anything else by the operator's rule for Values.
[[gnu::noinline]] void combineValues(Operand& left, const Operand& right, Operator op) {
    Number first, second, made;
    if (numberOf(left, first) && numberOf(right, second) && combineNumbers(first, second, op, made))
        return giveNumber(left, made);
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
    // A body never cut yet is cut here, before the arguments run: cutting runs
    // nothing, and a body that fails to cut is the tree walk's, which cuts it
    // after the arguments as the rules say.
    if (!body) {
        try {
            body = functionBodyCode(function.text);
        } catch (...) {
            return nullptr;
        }
    }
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
[[gnu::noinline]] Operand readLiteral(Machine& machine, Frame& frame, const Instruction& step) {
    const OperandCode& operand = *static_cast<const OperandCode*>(step.code);
    if (Scope::anyUnusualNameBound())
        if (const Value* found = findBinding(baseOf(machine, frame), operand.token)) return copyOf(*found);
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
[[gnu::noinline]] void pushArgumentWithConstant(Machine& machine, Frame& frame, const Instruction& step) {
    const Operand& slot = machine.slots[frame.slotBase + step.argument];
    // A float argument with a known integer literal: no copy of the argument is made.
    Number argument, made;
    if (step.constantKnown && !Scope::anyUnusualNameBound() && numberOf(slot, argument) &&
        combineNumbers(argument, Number{step.constant, 0, false}, step.op, made)) {
        Operand pushed;
        giveNumber(pushed, made);
        machine.stack.push(std::move(pushed));
        return;
    }
    machine.stack.push(slot.value ? copyOf(*slot.value) : Operand{slot.number, {}});
    machine.stack.push(readLiteral(machine, frame, step));
    combineTop(machine.stack, step.op);
}

bool popCondition(Operands& stack) {
    const Operand& condition = stack.back();
    const bool holds = condition.value ? toInteger(*condition.value) != 0 : condition.number != 0;
    stack.pop();
    return holds;
}

// A user function call the loop does not make: the builtin, or the tree walk.
[[gnu::noinline]] Operand callElsewhere(Machine& machine, Frame& frame, const CallCode& call, std::uint16_t level) {
    const Scope& view = viewOf(machine, frame, level);
    if (call.builtin != nullptr) return operandOf(callBuiltinFunction(call, view));
    return operandOf(callUserFunction(call, view));
}

// The top combined with a literal's Value, read where it stands (a literal
// that cannot be read fails here, as reading it would); with a variable of
// the literal's text instead where list statements bound such a name.
[[gnu::noinline]] void combineWithLiteral(Machine& machine, Frame& frame, const Instruction& step) {
    Operand& left = machine.stack.back();
    if (Scope::anyUnusualNameBound()) {
        const Operand right = readLiteral(machine, frame, step);
        return combineValues(left, right, step.op);
    }
    const Value& literal = operandLiteral(*static_cast<const OperandCode*>(step.code));
    std::int64_t number;
    if (plainInteger(literal, number)) {
        step.constant = number;
        step.constantKnown = true;
        if (!left.value && combineIntegers(left.number, number, step.op, left.number)) return;
        return combineValues(left, Operand{number, {}}, step.op);
    }
    Number first, second, made;
    const bool isNumber = literal.type == Kind::Integer || literal.type == Kind::Float;
    if (isNumber && numberOf(left, first)) {
        second = literal.type == Kind::Integer ? Number{literal.integer, 0, false}
                                               : Number{literal.integer, literal.floating, true};
        if (combineNumbers(first, second, step.op, made)) return giveNumber(left, made);
    }
    left = operandOf(applyOperator(valueOf(left), literal, step.op));
}

// A local's name read where its slot is not bound at the step's level: what
// the Scope beneath the frame binds, else the name's literal reading.
[[gnu::noinline]] Operand readBeneath(Machine& machine, Frame& frame, const Instruction& step) {
    const OperandCode& operand = *static_cast<const OperandCode*>(step.code);
    const std::size_t slot = frame.slotBase + step.index;
    if (!machine.shadows.empty() && machine.levels[slot] != unbound)
        if (const Operand* shadowed = shadowedAt(machine, slot, step.level))
            return shadowed->value ? copyOf(*shadowed->value) : Operand{shadowed->number, {}};
    const ValueRef* found = baseOf(machine, frame).find(operand.token, operand.hash, operand.lookup);
    return found != nullptr ? copyOf(**found) : literalOperand(operand);
}

// A new target: bound to an unspecified Value, as the rules bind it.
[[gnu::noinline]] void bindLocal(Machine& machine, Frame& frame, std::size_t slot, std::uint16_t level,
                                  bool inPass) {
    // (In a pass's block: a local the pass binds first, which a list statement may then bind anew.)
    if (inPass) machine.shadows.push_back({static_cast<std::uint32_t>(slot), level, unbound, {}, Shadow::Kind::New});
    machine.slots[slot] = Operand{0, share(Value{})};
    machine.levels[slot] = level;
    frame.view.reset();
}

// The bindings a block of `level` or deeper shadowed, put back as it ends.
[[gnu::noinline]] void putBackShadowed(Machine& machine, Frame& frame, std::uint32_t level) {
    while (!machine.shadows.empty() && machine.shadows.back().slot >= frame.slotBase &&
           machine.shadows.back().level >= level && machine.shadows.back().kind == Shadow::Kind::Saved) {
        Shadow& shadow = machine.shadows.back();
        machine.slots[shadow.slot] = std::move(shadow.old);
        machine.levels[shadow.slot] = shadow.oldLevel;
        machine.shadows.pop_back();
    }
    frame.view.reset();
}

// The locals bound at `level` or deeper end with the block.
void leaveBlock(Machine& machine, Frame& frame, std::uint32_t level) {
    const std::size_t first = frame.slotBase + frame.body->names->names.size();
    bool left = false;
    for (std::size_t slot = first; slot < first + frame.body->locals.size(); ++slot) {
        if (machine.levels[slot] == unbound || machine.levels[slot] < level) continue;
        machine.slots[slot] = Operand{};
        machine.levels[slot] = unbound;
        left = true;
    }
    if (left) frame.view.reset();
    if (!machine.shadows.empty()) [[unlikely]] putBackShadowed(machine, frame, level);
}

// Whether the pass under way has bound or saved the slot already.
bool seenInPass(const Machine& machine, std::size_t slot) {
    for (std::size_t i = machine.shadows.size(); i-- > 0;) {
        const Shadow& shadow = machine.shadows[i];
        if (shadow.kind == Shadow::Kind::Mark) return false;
        if (shadow.slot == slot) return true;
    }
    return false;
}

// A list statement's name bound anew at `level` (shadowing a binding of a
// lower level until the block ends), sharing the Value given. In a pass's
// block (`inPass`), a binding the pass saw at its start is saved instead, to
// be put back as the pass ends.
void bindAnew(Machine& machine, Frame& frame, std::size_t slot, std::uint16_t level, Operand&& value, bool inPass) {
    const std::uint16_t was = machine.levels[slot];
    if (inPass) [[unlikely]] {
        if (!seenInPass(machine, slot)) {
            if (was == unbound)
                machine.shadows.push_back({static_cast<std::uint32_t>(slot), level, unbound, {}, Shadow::Kind::New});
            else
                machine.shadows.push_back({static_cast<std::uint32_t>(slot), level, was, std::move(machine.slots[slot])});
        }
    } else if (was != unbound && was < level) [[unlikely]] {
        machine.shadows.push_back({static_cast<std::uint32_t>(slot), level, was, std::move(machine.slots[slot])});
    }
    machine.slots[slot] = std::move(value);
    machine.levels[slot] = level;
    frame.view.reset();
}

// A pass of a loop whose block binds names anew starts, and ends.
void beginPass(Machine& machine, Frame& frame, std::uint16_t level) {
    machine.shadows.push_back({frame.slotBase, level, unbound, {}, Shadow::Kind::Mark});
}
void endPass(Machine& machine, Frame& frame) {
    for (;;) {
        Shadow& shadow = machine.shadows.back();
        if (shadow.kind == Shadow::Kind::Mark) break;
        if (shadow.kind == Shadow::Kind::Saved) {
            machine.slots[shadow.slot] = std::move(shadow.old);
            machine.levels[shadow.slot] = shadow.oldLevel;
        }
        machine.shadows.pop_back();
    }
    machine.shadows.pop_back();
    frame.view.reset();
}

// The Value the list statement names first, itself: a slot boxed for it, or
// the variable beneath the frame; bound nowhere, the statement fails.
[[gnu::noinline]] ValueRef targetOf(Machine& machine, Frame& frame, const Instruction& step) {
    const StatementCode& statement = *static_cast<const StatementCode*>(step.code);
    if (step.calleeSlot >= 0) {
        const std::size_t slot = frame.slotBase + static_cast<std::size_t>(step.calleeSlot);
        Operand* bound = &machine.slots[slot];
        if (static_cast<std::size_t>(step.calleeSlot) >= frame.body->names->names.size() &&
            machine.levels[slot] > step.level) {
            bound = machine.levels[slot] != unbound && !machine.shadows.empty()
                        ? shadowedAt(machine, slot, step.level) : nullptr;
        }
        if (bound != nullptr) {
            if (!bound->value) bound->value = shareInteger(bound->number);
            return bound->value;
        }
    }
    const ValueRef* found = baseOf(machine, frame).find(statement.operands[0], statement.operandHashes[0],
                                                        frame.body->targetLookups[step.index]);
    if (found == nullptr) throw failures::notAVariable(statement.operands[0]);
    return *found;
}

// The walk of an `each` at its next item: `element` bound to it a level
// above the step (the list's item itself, or a new string of the text's
// character); false when none is left.
bool nextElement(Machine& machine, Frame& frame, Operand& walk, const Instruction& step) {
    if (!walk.value) return false;
    const Value& walked = *walk.value;
    const std::size_t position = static_cast<std::size_t>(walk.number);
    ValueRef item;
    if (walked.type == Kind::String) {
        if (position >= walked.text.size()) return false;
        item = share(makeCharacter(walked.text[position]));
    } else {
        if (position >= walked.items.size()) return false;
        item = walked.items[position];
    }
    ++walk.number;
    const std::size_t slot = frame.slotBase + step.argument;
    machine.slots[slot] = Operand{0, std::move(item)};
    machine.levels[slot] = static_cast<std::uint16_t>(step.level + 1);
    frame.view.reset();
    return true;
}

// An item added to a list: the Value made for it taken as it is when
// nothing else holds it.
[[gnu::noinline]] void addItem(Operands& stack) {
    Operand& item = stack.back();
    ValueRef added = !item.value ? shareInteger(item.number) : item.value.unique() ? std::move(item.value)
                                                                                  : share(Value(*item.value));
    stack[stack.size() - 2].value->items.push_back(std::move(added));
    stack.pop();
    stack.pop();
}

std::int64_t positionOf(const Operand& operand) {
    return operand.value ? toInteger(*operand.value) : operand.number;
}

// An assignment to a slot the loop's fast cases leave: a target whose Value
// may be shared (a Scope laid out shows it), which changes in place, or Values
// that are not both plain integers. As the tree walk assigns: `=` replaces
// the target's content, a compound operator combines it with the Value (a
// text joined in place).
[[gnu::noinline]] void assignElsewhere(Operand& target, Operand& value, Operator op) {
    if (!target.value) {
        target = operandOf(applyOperator(makeInteger(target.number), valueOf(value), op));
        return;
    }
    Value& changed = *target.value;
    if (op == Operator::None) {
        if (!value.value) setInteger(changed, value.number);
        else if (value.value.unique()) changed = std::move(*value.value);
        else changed = *value.value;
    } else if (!value.value) {
        std::int64_t number;
        if (changed.type == Kind::Integer && combineIntegers(changed.integer, value.number, op, number))
            setInteger(changed, number);
        else
            changed = applyOperator(changed, makeInteger(value.number), op);
    } else if (op != Operator::Plus || !joinInPlace(changed, *value.value)) {
        changed = applyOperator(changed, *value.value, op);
    }
    // A Value no Scope shares goes back to the slot unboxed when it is a plain integer.
    std::int64_t number;
    if (target.value.unique() && plainInteger(changed, number)) target = Operand{number, {}};
}

// The integer work of an expression (see IntegerStep), in `result`; false,
// having run nothing, when an operand is not a plain integer (or a token
// that does not start like a name may be a variable: list statements bound one).
[[gnu::always_inline]] inline bool integerWorkHere(Machine& machine, Frame& frame, const Instruction& step,
                                                   std::int64_t& result) {
    if (Scope::anyUnusualNameBound()) [[unlikely]] return false;
    // The value so far in `done`; the values of groups on the right wait beneath it.
    std::int64_t waiting[deepestIntegerWork];
    std::size_t count = 0;
    std::int64_t done = 0;
    std::int64_t number;
    const IntegerStep* work = frame.body->integerSteps.data() + step.argument;
    for (const IntegerStep* end = work + step.site; work != end; ++work) {
        switch (work->kind) {
        case IntegerStep::Kind::Local:
            if (machine.levels[frame.slotBase + work->slot] > work->level) return false;
            [[fallthrough]];
        case IntegerStep::Kind::Slot: {
            const Operand& slot = machine.slots[frame.slotBase + work->slot];
            number = slot.number;
            if (slot.value && !plainInteger(*slot.value, number)) return false;
            waiting[count++] = done;
            done = number;
            break;
        }
        case IntegerStep::Kind::Constant:
            waiting[count++] = done;
            done = work->constant;
            break;
        case IntegerStep::Kind::Variable: {
            const OperandCode& operand = *work->operand;
            const ValueRef* found = baseOf(machine, frame).find(operand.token, operand.hash, operand.lookup);
            if (found == nullptr || !plainInteger(**found, number)) return false;
            waiting[count++] = done;
            done = number;
            break;
        }
        case IntegerStep::Kind::Combine:
            if (!combineIntegers(waiting[--count], done, work->op, done)) return false;
            break;
        case IntegerStep::Kind::WithConstant:
            if (!combineIntegers(done, work->constant, work->op, done)) return false;
            break;
        case IntegerStep::Kind::WithSlot: {
            const Operand& slot = machine.slots[frame.slotBase + work->slot];
            number = slot.number;
            if (slot.value && !plainInteger(*slot.value, number)) return false;
            if (!combineIntegers(done, number, work->op, done)) return false;
            break;
        }
        case IntegerStep::Kind::WithVariable: {
            const OperandCode& operand = *work->operand;
            const ValueRef* found = baseOf(machine, frame).find(operand.token, operand.hash, operand.lookup);
            if (found == nullptr || !plainInteger(**found, number)) return false;
            if (!combineIntegers(done, number, work->op, done)) return false;
            break;
        }
        }
    }
    result = done;
    return true;
}
// The same out of line, for the steps a loop's pass runs once.
[[gnu::noinline]] bool integerWork(Machine& machine, Frame& frame, const Instruction& step, std::int64_t& result) {
    return integerWorkHere(machine, frame, step, result);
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
            const ValueRef* found = lookBeneath(machine, *frame, &operand, operand.token, operand.hash, operand.lookup);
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
            stack.push(readLiteral(machine, *frame, step));
            ++at;
            break;
        }
        case Step::Bound: {
            const OperandCode& operand = *static_cast<const OperandCode*>(step.code);
            if (Scope::anyUnusualNameBound()) [[unlikely]] {
                if (const Value* found = findBinding(baseOf(machine, *frame), operand.token)) {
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
        case Step::CombineArgument: {
            Operand& left = stack.back();
            const Operand& right = machine.slots[frame->slotBase + step.argument];
            std::int64_t number;
            if (!left.value && !right.value && combineIntegers(left.number, right.number, step.op, number))
                left.number = number;
            else
                combineValues(left, right, step.op);
            ++at;
            break;
        }
        case Step::CombineLiteral: {
            Operand& left = stack.back();
            std::int64_t number;
            if (step.constantKnown && !left.value && !Scope::anyUnusualNameBound() &&
                combineIntegers(left.number, step.constant, step.op, number)) [[likely]]
                left.number = number;
            else
                combineWithLiteral(machine, *frame, step);
            ++at;
            break;
        }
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
                if (const Value* found = findBinding(baseOf(machine, *frame), step.operand->token)) {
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
                    const ValueRef* found =
                        lookBeneath(machine, *frame, &call, call.name, call.nameHash, call.lookup);
                    function = found != nullptr ? found->get() : nullptr;
                }
                if (function == nullptr) {
                    // An unboxed integer in the slot: the tree walk calls it as the rules say.
                    if (step.calleeSlot < 0) noSuchFunction(call);
                } else {
                    callee = compiledCallee(frame->body->sites[step.site], *function, call, frame->code.get());
                }
            }
            Base base;
            bool beneath = false;
            if (callee != nullptr) {
                base = calleeBase(machine, *frame, *callee->names, step.level);
                // A callee's locals that it sees beneath it share those Values (see bindBeneath).
                if (callee->compiled->localsToCheck) [[unlikely]] {
                    base.scope = &(base.scope != nullptr ? *base.scope : viewOf(machine, *base.frame, base.level));
                    beneath = localsVisible(*callee->compiled, *base.scope);
                    // A body calling itself that assigns its caller's names (each level its
                    // caller's) recurses on the tree walk, whose guard ends a runaway.
                    if (beneath && callee->compiled == frame->body) callee = nullptr;
                }
            }
            if (callee == nullptr) {
                Operand made = callElsewhere(machine, *frame, call, step.level);
                stack.push(std::move(made));
                at = step.index;
                break;
            }
            machine.pending.push_back({callee->compiled, callee->body ? callee->body : frame->code, base, beneath});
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
            frame = &machine.frames.emplace(*callee.body, std::move(callee.code), callee.base, slotBase, stack.size(),
                                         call);
            const bool beneath = callee.beneath;
            machine.pending.pop_back();
            openLocals(machine, *frame->body);
            if (beneath) [[unlikely]] bindBeneath(machine, *frame);
            steps = frame->body->steps.data();
            at = 0;
            break;
        }
        case Step::Local: {
            const std::size_t slot = frame->slotBase + step.index;
            if (machine.levels[slot] <= step.level) [[likely]] {
                const Operand& local = machine.slots[slot];
                stack.push(local.value ? copyOf(*local.value) : Operand{local.number, {}});
            } else {
                stack.push(readBeneath(machine, *frame, step));
            }
            ++at;
            break;
        }
        case Step::Bind: {
            const std::size_t slot = frame->slotBase + step.index;
            if (machine.levels[slot] == unbound) bindLocal(machine, *frame, slot, step.level, step.site != 0);
            ++at;
            break;
        }
        case Step::Assign: {
            Operand& target = machine.slots[frame->slotBase + step.index];
            Operand& value = stack.back();
            std::int64_t number;
            if (step.op == Operator::None && (!target.value || target.value.unique())) [[likely]]
                target = std::move(value);
            else if (!target.value && !value.value && combineIntegers(target.number, value.number, step.op, number))
                target.number = number;
            else
                assignElsewhere(target, value, step.op);
            stack.pop();
            ++at;
            break;
        }
        case Step::Jump: at = step.index; break;
        case Step::IntegerAssign: {
            std::int64_t number;
            if (!integerWork(machine, *frame, step, number)) {
                ++at;
                break;
            }
            const Instruction& assign = steps[step.index];
            Operand& target = machine.slots[frame->slotBase + assign.index];
            std::int64_t combined;
            if (assign.op == Operator::None && (!target.value || target.value.unique())) {
                target = Operand{number, {}};
            } else if (!target.value && combineIntegers(target.number, number, assign.op, combined)) {
                target.number = combined;
            } else {
                // The assignment's own step assigns it.
                stack.push({number, {}});
                at = step.index;
                break;
            }
            at = step.index + 1;
            break;
        }
        case Step::IntegerAssignConstant: {
            Operand& target = machine.slots[frame->slotBase + steps[step.index].index];
            const Operator op = steps[step.index].op;
            std::int64_t combined;
            if (!target.value && op != Operator::None && combineIntegers(target.number, step.constant, op, combined) &&
                !Scope::anyUnusualNameBound()) [[likely]] {
                target.number = combined;
                at = step.index + 1;
            } else {
                ++at;
            }
            break;
        }
        case Step::IntegerLoop: {
            // (Inline: the step every pass of an integer loop ends with.)
            std::int64_t number;
            if (!integerWorkHere(machine, *frame, step, number)) {
                at = static_cast<std::uint32_t>(step.calleeSlot);
                break;
            }
            at = number != 0 ? step.index + 1 : steps[step.index].index;
            break;
        }
        case Step::IntegerTest: {
            std::int64_t number;
            if (!integerWork(machine, *frame, step, number)) {
                ++at;
                break;
            }
            at = number != 0 ? step.index + 1 : steps[step.index].index;
            break;
        }
        case Step::LeaveBlock: leaveBlock(machine, *frame, step.index); ++at; break;
        case Step::PassBegin: beginPass(machine, *frame, static_cast<std::uint16_t>(step.level + 1)); ++at; break;
        case Step::PassEnd: endPass(machine, *frame); ++at; break;
        case Step::EachBegin: {
            // (An unboxed integer has no items to walk.)
            Operand& walk = stack.back();
            walk.number = 0;
            ++at;
            break;
        }
        case Step::EachNext:
            at = nextElement(machine, *frame, stack[frame->stackBase + step.site], step) ? at + 1 : step.index;
            break;
        case Step::ListNew:
            bindAnew(machine, *frame, frame->slotBase + step.index, step.level, Operand{0, share(makeList())},
                     step.site != 0);
            ++at;
            break;
        case Step::Target: stack.push(Operand{0, targetOf(machine, *frame, step)}); ++at; break;
        case Step::AddItem: addItem(stack); ++at; break;
        case Step::IndexItem: {
            ValueRef item = indexedItem(*stack[stack.size() - 2].value, positionOf(stack.back()));
            stack.pop();
            stack.pop();
            bindAnew(machine, *frame, frame->slotBase + step.index, step.level, Operand{0, std::move(item)},
                     step.site != 0);
            ++at;
            break;
        }
        case Step::WhereItem: {
            const std::size_t position = positionOfEqual(stack[stack.size() - 2].value->items, valueOf(stack.back()));
            stack.pop();
            stack.pop();
            bindAnew(machine, *frame, frame->slotBase + step.index, step.level,
                     Operand{0, share(makeInteger(static_cast<std::int64_t>(position)))}, step.site != 0);
            ++at;
            break;
        }
        case Step::RemoveItem: {
            removeItem(*stack[stack.size() - 2].value, positionOf(stack.back()));
            stack.pop();
            stack.pop();
            ++at;
            break;
        }
        case Step::Give:
        case Step::GiveNothing: {
            Operand given = step.step == Step::Give ? std::move(stack.back()) : Operand{};
            stack.resize(frame->stackBase);
            dropShadowed(machine, frame->slotBase);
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

Base calleeBase(const Machine& machine, Frame& caller, const Scope::ArgumentNames& callee, std::uint16_t level) {
    if (hides(callee, *caller.body->names) &&
        (caller.body->locals.empty() || !localsInReach(machine, caller, level))) [[likely]]
        return caller.base;
    return Base{nullptr, &caller, level};
}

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
    const bool beneath = compiled->localsToCheck && localsVisible(*compiled, scope);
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
    openLocals(machine, *compiled);
    Frame& frame =
        machine.frames.emplace(*compiled, std::move(body), Base{&scope, nullptr, 0}, slots.base(), machine.stack.size(), call);
    slots.kept = true;
    if (beneath) bindBeneath(machine, frame);
    runFrames(machine, machine.frames.size() - 1, place);
    machine.trim();
    return true;
}

} // namespace tova
