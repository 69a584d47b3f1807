// The executor's loop over compiled bodies, with its own stack of frames.
//
// A frame's arguments and locals live in slots, not in a Scope: an argument
// name always means its slot, a local's name its slot while it is bound at a
// level the step sees, and every other name means what the Scope beneath the
// frame (its base) binds. A call checks that no local of the callee is
// visible in that base (the tree walk makes the call when one is: it would
// be assigned in place), so a local's name is never found there.
//
// Only when something may look names up as the Scope rules say (a builtin
// other than one computing only from arguments the steps evaluated for it, a
// call the tree walk makes, a callee whose names could see this frame's, the
// failure report) are the arguments and the bound locals laid over the base
// as the rules lay them, by one accessor (viewOf), which keeps what it laid
// for the frame until a local is bound or unbound. What it laid shares the
// slots' Values (boxed for it), so a change made through either shows in both.
#include "run/vm.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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
    // (Moved into its box at once: no Value between.)
    return {0, ValueRef::make(std::move(value))};
}
// A heap copy of a Value, made in its box at once (share would copy it twice).
[[gnu::noinline]] ValueRef boxedCopy(const Value& value) { return ValueRef::make(value); }
Operand copyOf(const Value& value) {
    std::int64_t number;
    if (plainInteger(value, number)) return {number, {}};
    return {0, boxedCopy(value)};
}
Value valueOf(const Operand& operand) { return operand.value ? *operand.value : makeInteger(operand.number); }
std::int64_t integerField(const Operand& operand) { return operand.value ? operand.value->integer : operand.number; }

// The plain integer a slot holds, unboxed or in the box a Scope laid out
// shares (a slot stays boxed once a Scope has shown it).
[[gnu::always_inline]] inline bool slotInteger(const Operand& slot, std::int64_t& out) {
    if (!slot.value) [[likely]] {
        out = slot.number;
        return true;
    }
    return plainInteger(*slot.value, out);
}
// The integer an operation reads from a slot: an integer's `integer` field,
// one that also keeps a text (as `$int$` makes it) as well.
[[gnu::always_inline]] inline bool slotOperandInteger(const Operand& slot, std::int64_t& out) {
    if (!slot.value) [[likely]] {
        out = slot.number;
        return true;
    }
    return operandInteger(*slot.value, out);
}
// A slot's Value pushed on the Value stack: a copy, or the plain integer.
[[gnu::always_inline]] inline Operand pushedCopy(const Operand& slot) {
    std::int64_t number;
    if (slotInteger(slot, number)) return {number, {}};
    return {0, boxedCopy(*slot.value)};
}
// An integer assigned to a slot by `op` (None: `=`), as the rules assign:
// the target's Value changed in place, which a Scope sharing the box sees.
// False, having changed nothing, when the target and operator give no
// integer that way.
[[gnu::always_inline]] inline bool assignInteger(Operand& target, std::int64_t number, Operator op) {
    if (!target.value) {
        if (op == Operator::None) {
            target.number = number;
            return true;
        }
        return combineIntegers(target.number, number, op, target.number);
    }
    Value& changed = *target.value;
    if (op == Operator::None) {
        setInteger(changed, number);
        return true;
    }
    std::int64_t combined;
    if (changed.type != Kind::Integer || !combineIntegers(changed.integer, number, op, combined)) return false;
    setInteger(changed, combined);
    return true;
}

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
    std::size_t capacity() const { return capacity_; }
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
    [[gnu::always_inline]] void push(T&& item) { emplace(std::move(item)); }
    void pop() { data_[--size_].~T(); }
    // Drops the items from `size` on.
    void resize(std::size_t size) {
        while (size_ > size) pop();
    }
    // Gives back the memory of a deep recursion beyond what is in use.
    void trim() { memory_.release(std::max(size_ * sizeof(T), keptBytes)); }
    // Moves the top `count` items onto the end of `other`, as bytes: an item
    // (a number and a reference to a box) refers to nothing inside itself,
    // and the bytes left behind are forgotten, not destroyed.
    void moveTopOnto(std::size_t count, ReservedRow& other) {
        if (other.capacity_ - other.size_ < count) [[unlikely]] recursionTooDeep();
        std::memcpy(static_cast<void*>(other.data_ + other.size_), data_ + (size_ - count), count * sizeof(T));
        other.size_ += count;
        size_ -= count;
    }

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
    void moveTop(std::size_t count, Operands& other) { moveTopOnto(count, other); }
    // Removes the operand under the top.
    void nip() {
        (*this)[size() - 2] = std::move(back());
        pop();
    }
    // Keeps the top as the operand at `height` - 1, dropping those between.
    void keepTopAt(std::size_t height) {
        if (size() != height) {
            (*this)[height - 1] = std::move(back());
            resize(height);
        }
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

// The names a frame lays over its base, as a step at `level` sees them, once
// something looks names up: kept apart from the frame, since most frames of a
// deep recursion never need one.
struct FrameView {
    Scope scope;
    std::uint16_t level = 0;
    bool laid = false;  // whether `scope` holds them (see forgetView)
};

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
    const Instruction* resume = nullptr;  // the step to go on at once the callee returns
    std::unique_ptr<FrameView> view;      // made when something first looks (see viewOf)
};
static_assert(sizeof(Frame) <= 72, "a level of a compiled recursion takes a frame of 72 bytes (see deepestFrameBytes)");

// A frame's view is laid out again when next needed (its locals changed),
// and lets go of the slots' boxes meanwhile.
inline void forgetView(Frame& frame) {
    if (frame.view) [[unlikely]] {
        frame.view->scope = Scope();
        frame.view->laid = false;
    }
}

// Of each slot, the level its local is bound at (unbound: none), read only at
// the places of the frames' locals; in address space reserved beside the
// slots, so that a deep recursion's locals never copy it as it grows.
class SlotLevels {
public:
    explicit SlotLevels(std::size_t slots)
        : memory_(slots * sizeof(std::uint16_t), leastReserved),
          levels_(reinterpret_cast<std::uint16_t*>(memory_.data())),
          capacity_(memory_.size() / sizeof(std::uint16_t)) {}
    std::uint16_t& operator[](std::size_t slot) { return levels_[slot]; }
    std::uint16_t operator[](std::size_t slot) const { return levels_[slot]; }
    std::size_t capacity() const { return capacity_; }
    // Gives back the memory of a deep recursion beyond the `slots` in use.
    void trim(std::size_t slots) { memory_.release(std::max(slots * sizeof(std::uint16_t), keptBytes)); }

private:
    ReservedMemory memory_;
    std::uint16_t* levels_;
    std::size_t capacity_;
};

// The frames: a frame never moves, so a frame's view can be the base of
// the frames above it.
using FrameStack = ReservedRow<Frame>;

// A call whose arguments are being evaluated.
struct Pending {
    const CompiledBody* body;
    Ref<const BlockCode> code;
    Base base;
    // The base leaves out locals of the caller in reach, which the callee's
    // locals of the same names share (see calleeBase).
    bool sharesCallerLocals = false;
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
    SlotLevels levels{slots.capacity()};
    // The shadowed bindings, of the frames' in the frames' order.
    std::vector<Shadow> shadows;
    // The Values of the last walks begun (see shareWalk): a walk over the
    // same items as one of them walks that Value instead of a copy of its own.
    static constexpr std::size_t walksKept = 4;
    ValueRef walked[walksKept];
    std::size_t nextWalked = 0;
    // The last names found beneath frames whose base is not laid out (see
    // findBeneath), one for each code that names them: beneath each frame
    // from `lowest` to `highest` (by their places on the frame stack), each
    // standing on the one below it, lies `found`. What lies beneath a frame
    // changes only as the frames below it run, so it holds for a frame of
    // them as long as the frames up to it stay: those below `intact`.
    struct Found {
        const void* code = nullptr;
        Ref<const BlockCode> owner;  // holds the code
        std::size_t lowest = 0;
        std::size_t highest = 0;
        std::size_t intact = 0;
        const ValueRef* found = nullptr;
        bool holds(std::size_t frame) const { return lowest <= frame && frame <= highest && frame < intact; }
    };
    static constexpr std::size_t foundKept = 8;
    Found beneath[foundKept];
    std::size_t nextFound = 0;
    // Lookups that walked far down since the frames were last all gone (see findBeneath).
    std::size_t longWalks = 0;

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
    bool anyFound = false;  // whether `beneath` has held anything
    void popFrame() {
        frames.pop();
        if (anyFound) [[unlikely]]
            for (Found& found : beneath) found.intact = std::min(found.intact, frames.size());
    }
    // Gives back the memory of a deep recursion once it has ended: when
    // the last frame is gone (not at every return of a call made elsewhere
    // on the way up, which would cost system calls at every level).
    void trim() {
        if (frames.size() != 0) return;
        for (ValueRef& kept : walked) kept = ValueRef();
        for (Found& found : beneath) found = Found();
        anyFound = false;
        longWalks = 0;
        if (checkedBytes == keptBytes) return;
        frames.trim();
        slots.trim();
        levels.trim(slots.size());
        stack.trim();
        checkedBytes = keptBytes;
    }
};

// The kept walks no walk under way holds any more let go, so that a list
// they share items with changes in place again.
[[gnu::noinline]] void letGoOfWalks(Machine& machine) {
    for (ValueRef& kept : machine.walked)
        if (kept && kept.unique()) kept = ValueRef();
}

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
[[gnu::noinline]] const Scope& layOutBase(Machine& machine, Frame& frame) {
    std::vector<Frame*> chain;
    for (Frame* below = &frame; below->base.scope == nullptr; below = below->base.frame) chain.push_back(below);
    for (std::size_t i = chain.size(); i-- > 0;)
        chain[i]->base.scope = &viewOf(machine, *chain[i]->base.frame, chain[i]->base.level);
    return *frame.base.scope;
}
inline const Scope& baseOf(Machine& machine, Frame& frame) {
    if (frame.base.scope != nullptr) [[likely]] return *frame.base.scope;
    return layOutBase(machine, frame);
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
    FrameView* view = frame.view.get();
    if (locals.empty()) {
        if (names.empty()) return baseOf(machine, frame);
        if (view != nullptr && view->laid) return view->scope;
    } else if (view != nullptr && view->laid && view->level == level) {
        return view->scope;
    }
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
    if (view == nullptr) view = (frame.view = std::make_unique<FrameView>()).get();
    if (bindings.empty()) view->scope = base;
    else if (bindings.size() == 1) view->scope = withArgument(base, *bindings[0].name, std::move(bindings[0].value));
    else view->scope = withArguments(base, bindings.data(), bindings.data() + bindings.size());
    view->level = level;
    view->laid = true;
    return view->scope;
}

// The slots of the body's locals, after its arguments, bound at no level.
[[gnu::noinline]] void openLocalSlots(Machine& machine, const CompiledBody& body) {
    const std::size_t count = body.locals.size();
    for (std::size_t i = 0; i < count; ++i) machine.slots.push(Operand{});
    const std::size_t end = machine.slots.size();
    if (end > machine.levels.capacity()) [[unlikely]] recursionTooDeep();
    for (std::size_t slot = end - count; slot < end; ++slot) machine.levels[slot] = unbound;
}

bool sameName(const Scope::Name& a, const Scope::Name& b) { return a.hash == b.hash && *a.text == *b.text; }

// A slot's Value in a box of its own, which a Scope or another slot can share.
inline const ValueRef& boxedSlot(Operand& slot) {
    if (!slot.value) slot.value = shareInteger(slot.number);
    return slot.value;
}

// A slot shares a Value bound elsewhere: bound at the body's own level, so no
// block's end unbinds it, and assigned in place.
void shareSlot(Machine& machine, std::size_t slot, ValueRef value) {
    machine.slots[slot] = Operand{0, std::move(value)};
    machine.levels[slot] = 0;
}

inline const ValueRef* lookBeneath(Machine& machine, Frame& frame, const void* code, std::string_view name,
                                   std::size_t hash, Scope::LookupCache& lookup);

// A name the body assigns that its Scope already shows is not a new name of
// the run: the rules assign it in place, where it is bound. So a local the
// base binds shares the base's Value from the start; and where the base
// leaves out the caller's locals in reach (`caller`, at the calling step's
// `level`), one of them shares the caller's slot, boxed for it.
// (Found beneath without laying out the views below: a recursion inside a
// walk, whose `element` the callee sees, shares its caller's locals so.)
[[gnu::noinline]] void shareVisibleLocals(Machine& machine, Frame& frame, Frame* caller, std::uint16_t level) {
    const CompiledBody& body = *frame.body;
    const std::size_t first = frame.slotBase + body.names->names.size();
    for (std::size_t i = 0; i < body.locals.size(); ++i) {
        // (A walk's `element` is bound anew over whatever is visible.)
        if (body.elements[i]) continue;
        const Scope::Name& name = body.locals[i];
        Scope::LookupCache& lookup = body.localLookups[i];
        if (const ValueRef* found = lookBeneath(machine, frame, &lookup, *name.text, name.hash, lookup)) {
            shareSlot(machine, first + i, *found);
            continue;
        }
        if (caller == nullptr) continue;
        const std::vector<Scope::Name>& callerLocals = caller->body->locals;
        const std::size_t callerFirst = caller->slotBase + caller->body->names->names.size();
        for (std::size_t j = 0; j < callerLocals.size(); ++j) {
            if (machine.levels[callerFirst + j] > level || !sameName(callerLocals[j], name)) continue;
            Operand& shared = machine.slots[callerFirst + j];
            if (!shared.value) shared.value = shareInteger(shared.number);
            shareSlot(machine, first + i, shared.value);
            break;
        }
    }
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

// The frame's view as a step at `level` sees it when it is laid out already, else null.
const Scope* laidView(const Frame& frame, std::uint16_t level) {
    const FrameView* view = frame.view.get();
    if (view == nullptr || !view->laid || (!frame.body->locals.empty() && view->level != level)) return nullptr;
    return &view->scope;
}

// The binding of `name` in the frame's names as a step at `level` sees them
// (see bindsName), read from its slot, which is boxed as a view boxes it: so
// a frame below that binds a name lays out no view for it. Null when that
// binding is one a list statement shadowed, which only a view holds.
// (While a frame above looks, the frame does not run: its slots stay as
// they are, and the slots never move.)
const ValueRef* slotBinding(Machine& machine, const Frame& frame, std::string_view name, std::size_t hash,
                            std::uint16_t level) {
    // Of two bindings alike the later wins: a local over an argument, the inner walk's `element`.
    const std::vector<Scope::Name>& locals = frame.body->locals;
    const std::vector<Scope::Name>& names = frame.body->names->names;
    const std::size_t first = frame.slotBase + names.size();
    for (std::size_t i = locals.size(); i-- > 0;) {
        if (locals[i].hash != hash || *locals[i].text != name) continue;
        if (machine.levels[first + i] <= level) return &boxedSlot(machine.slots[first + i]);
        if (machine.levels[first + i] != unbound && !machine.shadows.empty() &&
            shadowedAt(machine, first + i, level) != nullptr)
            return nullptr;
    }
    for (std::size_t i = names.size(); i-- > 0;)
        if (names[i].hash == hash && *names[i].text == name) return &boxedSlot(machine.slots[frame.slotBase + i]);
    return nullptr;
}

// A name looked up in the Scope beneath the frame, without laying out the
// views of the frames below it that do not bind the name (a recursion inside
// a walk, whose `element` every callee could see, would lay out one at each
// level to find the function).
// (What a frame below found is kept for the one above it, as a recursion looks
// its function and its free names up at each level; and what a frame above
// found, walking down, for the frames it passed, as the recursion returns.)
[[gnu::noinline]] const ValueRef* findBeneath(Machine& machine, Frame& frame, const void* code, std::string_view name,
                                              std::size_t hash, Scope::LookupCache& lookup) {
    // Beneath a frame whose caller stands on a Scope given from outside the
    // loop, the caller's view is all there is to lay out: laid out, the base
    // is found at once by every later lookup, integer work's among them. (A
    // frame deeper in a recursion stands on a view itself: none is laid out.)
    const Frame& below = *frame.base.frame;
    if (below.base.frame == nullptr && below.base.scope != nullptr)
        return baseOf(machine, frame).find(name, hash, lookup);
    const Frame* const frames = machine.frames.data();
    const std::size_t top = static_cast<std::size_t>(&frame - frames);
    Machine::Found* kept = nullptr;
    for (Machine::Found& each : machine.beneath)
        if (each.code == code) kept = &each;
    // The frames from `lowest` to the top stand each on the one below, and none binds the name.
    std::size_t lowest = top;
    bool standing = true;
    const ValueRef* found;
    Frame* at = &frame;
    for (std::size_t walked = 0;; ++walked) {
        const std::size_t index = static_cast<std::size_t>(at - frames);
        if (kept != nullptr && kept->holds(index)) {
            found = kept->found;
            if (standing) lowest = kept->lowest;
            break;
        }
        // (A long chain walked again and again, as when lookups miss what was
        // kept: laid out once, for every later lookup.)
        if (walked == 16 && machine.longWalks >= 64) {
            found = baseOf(machine, frame).find(name, hash, lookup);
            standing = false;
            lowest = top;
            break;
        }
        if (walked == 16) ++machine.longWalks;
        // (The view of the frame below laid out already, for a builtin, say: the base at once.)
        if (at->base.scope == nullptr) at->base.scope = laidView(*at->base.frame, at->base.level);
        if (at->base.scope != nullptr) {
            found = at->base.scope->find(name, hash, lookup);
            break;
        }
        Frame& below = *at->base.frame;
        if (bindsName(machine, below, name, hash, at->base.level)) {
            found = slotBinding(machine, below, name, hash, at->base.level);
            if (found == nullptr) found = baseOf(machine, *at).find(name, hash, lookup);
            break;
        }
        if (standing && &below == at - 1) lowest = index - 1;
        else standing = false;
        at = &below;
    }
    if (kept == nullptr) {
        kept = &machine.beneath[machine.nextFound];
        machine.nextFound = (machine.nextFound + 1) % Machine::foundKept;
    }
    kept->code = code;
    if (kept->owner.get() != frame.code.get()) kept->owner = frame.code;
    kept->lowest = lowest;
    kept->highest = top;
    kept->intact = machine.frames.size();
    kept->found = found;
    machine.anyFound = true;
    return found;
}

// A name looked up in the Scope beneath the frame.
inline const ValueRef* lookBeneath(Machine& machine, Frame& frame, const void* code, std::string_view name,
                                   std::size_t hash, Scope::LookupCache& lookup) {
    if (frame.base.scope != nullptr) [[likely]] return frame.base.scope->find(name, hash, lookup);
    return findBeneath(machine, frame, code, name, hash, lookup);
}

// The base of a callee's frame: the caller's own base when the callee's
// argument names hide the caller's and no local of the caller is in reach
// (or each one in reach is hidden by an argument name of the callee or
// shared by a local of its; `sharesCallerLocals`), else the caller's view
// as the calling step sees it.
Base calleeBase(const Machine& machine, Frame& caller, const CompiledBody& callee, std::uint16_t level,
                bool& sharesCallerLocals);

// Whether a callee's argument names hide every argument name of the caller:
// the callee's Scope is then its arguments over the caller's base.
bool hides(const Scope::ArgumentNames& callee, const Scope::ArgumentNames& caller) {
    if (callee.shape == caller.shape) return true;
    for (const Scope::Name& name : caller.names) {
        bool found = false;
        for (const Scope::Name& other : callee.names)
            if (sameName(other, name)) found = true;
        if (!found) return false;
    }
    return true;
}

// The names a failure's note takes as in reach at the frame: its view, but
// for a long chain of frames whose bases are not laid out (a runaway
// recursion inside a walk) the names of the frames from the top down, each
// taken where it is bound nearest the top, bound into one Scope: what the
// views would show, without a view for each frame (nor a box for every
// argument a million frames deep, which the names above them hide).
Scope noteView(Machine& machine, Frame& frame, std::uint16_t level) {
    std::size_t length = 1;
    for (const Frame* at = &frame; at->base.scope == nullptr && length < 64; at = at->base.frame) ++length;
    if (length < 64) return viewOf(machine, frame, level);
    std::vector<Scope::Binding> taken;
    const auto take = [&taken](const Scope::Name& name, Operand& bound) {
        for (const Scope::Binding& binding : taken)
            if (sameName(*binding.name, name)) return;
        taken.push_back({&name, boxedSlot(bound)});
    };
    Frame* at = &frame;
    for (std::uint16_t seen = level;; seen = at->base.level, at = at->base.frame) {
        // Of two alike in a frame the later wins: its locals from the last, then its arguments from the last.
        const std::vector<Scope::Name>& arguments = at->body->names->names;
        const std::vector<Scope::Name>& locals = at->body->locals;
        Operand* slots = machine.slots.data() + at->slotBase;
        for (std::size_t l = locals.size(), slot = arguments.size() + locals.size(); l-- > 0;) {
            Operand* bound = &slots[--slot];
            const std::uint16_t boundAt = machine.levels[at->slotBase + slot];
            if (boundAt > seen) {
                if (boundAt == unbound || machine.shadows.empty()) continue;
                bound = shadowedAt(machine, at->slotBase + slot, seen);
                if (bound == nullptr) continue;
            }
            take(locals[l], *bound);
        }
        for (std::size_t a = arguments.size(); a-- > 0;) take(arguments[a], slots[a]);
        if (at->base.scope != nullptr) break;
    }
    Scope names = *at->base.scope;
    for (const Scope::Binding& binding : taken) names.bind(*binding.name, binding.value);
    return names;
}

// The failure's place in a frame it leaves, as the tree walk notes the
// statements a failure passes through.
void noteFailure(Machine& machine, Frame& frame, std::uint32_t step) {
    clearLeftFrames();
    try {
        EndValue unused;
        Run run(unused);
        // Only the first note takes the names in reach; the others note the statement alone.
        if (!failurePlace().noted) run.outer = noteView(machine, frame, frame.body->steps[step].level);
        for (const StatementCode* statement : frame.body->places[frame.body->steps[step].place])
            noteFailingStatement(*statement, run);
    } catch (...) {
        // Out of memory while unwinding: the failure goes on without its place.
    }
}
// The frames from `entry` on left by a failure at `step` of the top one,
// each noted innermost first, and the calls they were making.
[[gnu::cold, gnu::noinline]] void unwindFrames(Machine& machine, std::size_t entry, std::size_t pendingBase,
                                               const Instruction* step) {
    bool top = true;
    while (machine.frames.size() > entry) {
        Frame& frame = machine.frames.back();
        // A note after the first keeps only the statement passed through
        // last, so the frames between the top and the entry need none
        // once the place is known: a runaway recursion leaves millions.
        if (top || machine.frames.size() == entry + 1 || !failurePlace().noted)
            noteFailure(machine, frame,
                        static_cast<std::uint32_t>((top ? step : frame.resume - 1) - frame.body->steps.data()));
        top = false;
        machine.stack.resize(frame.stackBase);
        dropShadowed(machine, frame.slotBase);
        machine.slots.resize(frame.slotBase);
        machine.popFrame();
    }
    machine.pending.resize(pendingBase);
    letGoOfWalks(machine);
    machine.trim();
}

[[noreturn, gnu::cold, gnu::noinline]] void noSuchFunction(const CallCode& call) {
    throw failures::noSuchFunction(call.name);
}

[[noreturn, gnu::cold, gnu::noinline]] void endsEarly(const ExpressionCode& code) {
    throw failures::expressionEndsEarly(code.text, "an operand");
}

// An operand's number as an operation reads it: an integer's `integer` field
// (one keeping a text counts), a float with its `integer` field; false for
// every other kind.
inline bool numberOf(const Value& value, Number& out) {
    if (value.type == Kind::Integer) out = {value.integer, 0, false};
    else if (value.type == Kind::Float) out = {value.integer, value.floating, true};
    else return false;
    return true;
}
bool numberOf(const Operand& operand, Number& out) {
    if (!operand.value) {
        out = {operand.number, 0, false};
        return true;
    }
    return numberOf(*operand.value, out);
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
        operand = Operand{0, shareFloat(made.floating)};
    }
}

// Two operands that are not both plain integers, or an operator that gives no
// integer: two numbers (a float among them) as the operator combines numbers,
// anything else by the operator's rule for Values.
[[gnu::noinline]] void combineValues(Operand& left, const Operand& right, Operator op) {
    Number first, second, made;
    if (numberOf(left, first) && numberOf(right, second) && combineNumbers(first, second, op, made))
        return giveNumber(left, made);
    // A text of the stack's own takes the joined text in place, as the tree walk's does.
    if (fastPaths() && op == Operator::Plus && left.value && right.value && left.value.unique() &&
        joinInPlace(*left.value, *right.value))
        return;
    left = operandOf(applyOperator(left.value ? *left.value : makeInteger(left.number),
                                   right.value ? *right.value : makeInteger(right.number), op));
}

inline void combineTop(Operands& stack, Operator op) {
    Operand& left = stack[stack.size() - 2];
    const Operand& right = stack.back();
    std::int64_t number;
    if (!left.value && !right.value && combineIntegers(left.number, right.number, op, number)) left.number = number;
    else combineValues(left, right, op);
    stack.pop();
}

// Two slots combined where they stand, when they are not two integers the
// operator combines into an integer: as combineValues combines a copy of the
// left one with the right one (a text joined to a copy gives what the
// operator's rule gives).
[[gnu::noinline]] Operand combinedSlots(const Operand& left, const Operand& right, Operator op) {
    // (An ordering gives an integer: no Value is made for it.)
    if (left.value && right.value && isOrdering(op)) return Operand{ordered(*left.value, *right.value, op) ? 1 : 0, {}};
    Number first, second, made;
    if (numberOf(left, first) && numberOf(right, second) && combineNumbers(first, second, op, made)) {
        Operand result;
        giveNumber(result, made);
        return result;
    }
    if (left.value && right.value) return operandOf(applyOperator(*left.value, *right.value, op));
    return operandOf(applyOperator(valueOf(left), valueOf(right), op));
}

// Whether a condition's Value holds, as a test reads it.
inline bool conditionHolds(const Operand& condition) {
    return condition.value ? toInteger(*condition.value) != 0 : condition.number != 0;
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
    if (compiled == nullptr) {
        // A body that never compiles is the tree walk's at once from now on.
        if (body && neverCompiled(*body, *names))
            site = {function.text, function.argNames.empty(), function.argNames, {}, nullptr, names, true};
        return nullptr;
    }
    if (body.get() == owner) body = Ref<const BlockCode>();
    site = {function.text, function.argNames.empty(), function.argNames, std::move(body), compiled, names};
    return &site;
}

// The compiled callee of a user function call made from compiled code, or
// null when the tree walk is to make the call. The site remembers it.
inline const CallSite* compiledCallee(CallSite& site, const Value& function, const CallCode& call,
                                      const BlockCode* owner = nullptr) {
    // (A text shared with the site's is that of a function or a string: no other kind keeps one.)
    if ((site.compiled != nullptr || site.never) && function.text.sharesBytesWith(site.text) &&
        (function.type == Kind::Func || function.type == Kind::String) &&
        (site.positional ? function.argNames.empty() : function.argNames.sharesElementsWith(site.parameters)))
        [[likely]] return site.never ? nullptr : &site;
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

// A number made by an operation, as an operand of its own.
Operand operandOfNumber(const Number& made) {
    if (!made.isFloat) return {made.integer, {}};
    return {0, shareFloat(made.floating)};
}

// An argument combined with a literal where both are numbers (a float among
// them) and the operator gives a number: no copy of the argument is made.
// (Reading the literal may fail, as the separate steps would, after reading
// the argument, which changes nothing.)
bool argumentWithConstantNumber(Machine& machine, Frame& frame, const Instruction& step, Number& made) {
    if (Scope::anyUnusualNameBound()) return false;
    Number argument, constant;
    if (!numberOf(machine.slots[frame.slotBase + step.argument], argument)) return false;
    if (step.constantKnown) {
        constant = {step.constant, 0, false};
    } else {
        const Value& literal = operandLiteral(*static_cast<const OperandCode*>(step.code));
        // (The step keeps a plain integer, as reading the literal does.)
        std::int64_t number;
        if (plainInteger(literal, number)) {
            step.constant = number;
            step.constantKnown = true;
        }
        if (!numberOf(literal, constant)) return false;
    }
    return combineNumbers(argument, constant, step.op, made);
}

// An argument combined with a literal, the long way: the argument read, then
// the literal (which may fail), then the operator, as the separate steps do.
[[gnu::noinline]] void pushArgumentWithConstant(Machine& machine, Frame& frame, const Instruction& step) {
    Number made;
    if (argumentWithConstantNumber(machine, frame, step, made)) {
        machine.stack.push(operandOfNumber(made));
        return;
    }
    const Operand& slot = machine.slots[frame.slotBase + step.argument];
    machine.stack.push(slot.value ? copyOf(*slot.value) : Operand{slot.number, {}});
    machine.stack.push(readLiteral(machine, frame, step));
    combineTop(machine.stack, step.op);
}

bool popCondition(Operands& stack) {
    const Operand& condition = stack.back();
    const bool holds = conditionHolds(condition);
    stack.pop();
    return holds;
}

// The same tested as a condition.
[[gnu::noinline, gnu::flatten]] bool testArgumentWithConstant(Machine& machine, Frame& frame, const Instruction& step) {
    Number made;
    if (argumentWithConstantNumber(machine, frame, step, made) && !made.isFloat) return made.integer != 0;
    pushArgumentWithConstant(machine, frame, step);
    return popCondition(machine.stack);
}

// A call operand whose token names a variable (a list statement bound the
// unusual name): the variable pushed, which the operand reads instead of the call.
[[gnu::noinline]] bool pushedCallVariable(Machine& machine, Frame& frame, const Instruction& step) {
    const Value* found = findBinding(baseOf(machine, frame), step.operand->token);
    if (found == nullptr) return false;
    machine.stack.push(copyOf(*found));
    return true;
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
[[gnu::noinline, gnu::flatten]] void combineWithLiteral(Machine& machine, Frame& frame, const Instruction& step) {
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
    if (fastPaths() && step.op == Operator::Plus && left.value && left.value.unique() &&
        joinInPlace(*left.value, literal))
        return;
    left = operandOf(applyOperator(left.value ? *left.value : makeInteger(left.number), literal, step.op));
}

// A local's name read where its slot is not bound at the step's level: what
// the Scope beneath the frame binds, else the name's literal reading.
[[gnu::noinline]] Operand readBeneath(Machine& machine, Frame& frame, const Instruction& step) {
    const OperandCode& operand = *static_cast<const OperandCode*>(step.code);
    const std::size_t slot = frame.slotBase + step.index;
    if (!machine.shadows.empty() && machine.levels[slot] != unbound)
        if (const Operand* shadowed = shadowedAt(machine, slot, step.level))
            return shadowed->value ? copyOf(*shadowed->value) : Operand{shadowed->number, {}};
    const ValueRef* found = lookBeneath(machine, frame, &operand, operand.token, operand.hash, operand.lookup);
    return found != nullptr ? copyOf(**found) : literalOperand(operand);
}

// A new target: bound to an unspecified Value, as the rules bind it.
[[gnu::noinline]] void bindLocal(Machine& machine, Frame& frame, std::size_t slot, std::uint16_t level,
                                  bool inPass) {
    // (In a pass's block: a local the pass binds first, which a list statement may then bind anew.)
    if (inPass) machine.shadows.push_back({static_cast<std::uint32_t>(slot), level, unbound, {}, Shadow::Kind::New});
    machine.slots[slot] = Operand{0, share(Value{})};
    machine.levels[slot] = level;
    forgetView(frame);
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
    forgetView(frame);
}

// The locals bound at `level` or deeper end with the block (of those its steps bind).
void leaveBlock(Machine& machine, Frame& frame, const Instruction& step) {
    const std::uint32_t level = step.index;
    const std::uint32_t* bound = frame.body->boundInBlocks.data() + step.argument;
    bool left = false;
    for (const std::uint32_t* end = bound + step.site; bound != end; ++bound) {
        const std::size_t slot = frame.slotBase + *bound;
        if (machine.levels[slot] == unbound || machine.levels[slot] < level) continue;
        machine.slots[slot] = Operand{};
        machine.levels[slot] = unbound;
        left = true;
    }
    if (left) forgetView(frame);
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
[[gnu::noinline]] void bindAnewOver(Machine& machine, Frame& frame, std::size_t slot, std::uint16_t level,
                                     Operand&& value, bool inPass) {
    const std::uint16_t was = machine.levels[slot];
    if (inPass) {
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
    forgetView(frame);
}
// (Inline where nothing is shadowed or saved: a name not bound below the level, outside a pass.)
inline void bindAnew(Machine& machine, Frame& frame, std::size_t slot, std::uint16_t level, Operand&& value, bool inPass) {
    const std::uint16_t was = machine.levels[slot];
    if (inPass || (was != unbound && was < level)) return bindAnewOver(machine, frame, slot, level, std::move(value), inPass);
    machine.slots[slot] = std::move(value);
    machine.levels[slot] = level;
    forgetView(frame);
}

// A pass of a loop whose block binds names anew starts, and ends.
[[gnu::noinline]] void beginPass(Machine& machine, Frame& frame, std::uint16_t level) {
    machine.shadows.push_back({frame.slotBase, level, unbound, {}, Shadow::Kind::Mark});
}
[[gnu::noinline]] void endPass(Machine& machine, Frame& frame) {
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
    forgetView(frame);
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
    Scope::LookupCache& lookup = frame.body->targetLookups[step.index];
    const ValueRef* found =
        lookBeneath(machine, frame, &lookup, statement.operands[0], statement.operandHashes[0], lookup);
    if (found == nullptr) throw failures::notAVariable(statement.operands[0]);
    return *found;
}

// A walk begun over `walked`, a Value of the Value stack's own: when the
// items (or the text) are those of a walk kept, it walks that walk's Value
// instead, and the copy goes. A walk only reads its Value, and the items of
// a list that a walk shares never change in place (a change to the list
// copies them first), so both walk exactly the items the rules fix at the
// start. A recursion inside a walk then holds one Value for all its levels.
[[gnu::noinline]] void shareWalk(Machine& machine, ValueRef& walked) {
    const Value& fresh = *walked;
    const bool ofText = fresh.type == Kind::String;
    if (ofText ? fresh.text.empty() : fresh.items.empty()) return;
    for (const ValueRef& kept : machine.walked) {
        if (!kept) continue;
        const bool same = ofText ? kept->type == Kind::String && fresh.text.sharesBytesWith(kept->text)
                                 : kept->type != Kind::String && fresh.items.sharesElementsWith(kept->items);
        if (same) {
            walked = kept;
            return;
        }
    }
    machine.walked[machine.nextWalked] = walked;
    machine.nextWalked = (machine.nextWalked + 1) % Machine::walksKept;
}

// The walk of an `each` at its next item: `element` bound to it a level
// above the step (the list's item itself, or a new string of the text's
// character); false when none is left.
[[gnu::noinline]] bool nextElement(Machine& machine, Frame& frame, Operand& walk, const Instruction& step) {
    if (!walk.value) return false;
    const Value& walked = *walk.value;
    const std::size_t position = static_cast<std::size_t>(walk.number);
    ValueRef item;
    if (walked.type == Kind::String ? position >= walked.text.size() : position >= walked.items.size()) {
        walk.value = ValueRef();
        letGoOfWalks(machine);
        return false;
    }
    if (walked.type == Kind::String) item = share(makeCharacter(walked.text[position]));
    else item = walked.items[position];
    ++walk.number;
    const std::size_t slot = frame.slotBase + step.argument;
    machine.slots[slot] = Operand{0, std::move(item)};
    machine.levels[slot] = static_cast<std::uint16_t>(step.level + 1);
    forgetView(frame);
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

// `index`: the position on top and the list under it popped; the step's
// local bound anew to the item there.
[[gnu::noinline]] void indexItem(Machine& machine, Frame& frame, const Instruction& step) {
    Operands& stack = machine.stack;
    const Value& target = *stack[stack.size() - 2].value;
    const std::int64_t position = positionOf(stack.back());
    // (A list's item at a position within it taken here; anything else as indexedItem takes it.)
    ValueRef item = target.type == Kind::List && position >= 0 &&
                            static_cast<std::uint64_t>(position) < target.items.size()
                        ? target.items[static_cast<std::size_t>(position)]
                        : indexedItem(target, position);
    stack.pop();
    stack.pop();
    bindAnew(machine, frame, frame.slotBase + step.index, step.level, Operand{0, std::move(item)}, step.site != 0);
}

// `where`: the Value on top and the list under it popped; the step's local
// bound anew to the position of the first item equal to it.
[[gnu::noinline]] void whereItem(Machine& machine, Frame& frame, const Instruction& step) {
    Operands& stack = machine.stack;
    const std::size_t position = positionOfEqual(stack[stack.size() - 2].value->items, valueOf(stack.back()));
    stack.pop();
    stack.pop();
    bindAnew(machine, frame, frame.slotBase + step.index, step.level,
             Operand{0, share(makeInteger(static_cast<std::int64_t>(position)))}, step.site != 0);
}

// `remove`: the position on top and the list under it popped; the item there removed.
[[gnu::noinline]] void removeAt(Operands& stack) {
    removeItem(*stack[stack.size() - 2].value, positionOf(stack.back()));
    stack.pop();
    stack.pop();
}

// The Value in a slot that a list statement names first, bound wherever the
// step runs (see Step::AddToSlot): boxed for it, as the Target step boxes it.
inline Value& slotList(Machine& machine, Frame& frame, const Instruction& step) {
    Operand& slot = machine.slots[frame.slotBase + step.argument];
    if (!slot.value) slot.value = shareInteger(slot.number);
    return *slot.value;
}

// `add` on a slot's list: the Value on top popped and added, as addItem adds it.
[[gnu::noinline]] void addToSlot(Machine& machine, Frame& frame, const Instruction& step) {
    Operand& item = machine.stack.back();
    ValueRef added = !item.value ? shareInteger(item.number) : item.value.unique() ? std::move(item.value)
                                                                                  : share(Value(*item.value));
    slotList(machine, frame, step).items.push_back(std::move(added));
    machine.stack.pop();
}

// `remove` on a slot's list: the position on top popped; the item there removed.
[[gnu::noinline]] void removeFromSlot(Machine& machine, Frame& frame, const Instruction& step) {
    removeItem(slotList(machine, frame, step), positionOf(machine.stack.back()));
    machine.stack.pop();
}

// `index` on a slot's list: the position on top popped; the step's local
// bound anew to the item there.
[[gnu::noinline]] void indexFromSlot(Machine& machine, Frame& frame, const Instruction& step) {
    ValueRef item = indexedItem(slotList(machine, frame, step), positionOf(machine.stack.back()));
    machine.stack.pop();
    bindAnew(machine, frame, frame.slotBase + step.index, step.level, Operand{0, std::move(item)}, step.site != 0);
}

// The frame's names as the Scope rules lay them out, for a builtin given its
// arguments evaluated that asks for its Scope all the same.
struct CallerView {
    Machine* machine;
    Frame* frame;
    std::uint16_t level;
    static const Scope& lay(void* context) {
        const CallerView& view = *static_cast<const CallerView*>(context);
        return viewOf(*view.machine, *view.frame, view.level);
    }
};

// An operand's Value taken off the Value stack: moved out of a box nothing else holds.
Value takenValue(Operand& operand) {
    if (!operand.value) return makeInteger(operand.number);
    if (operand.value.unique()) return std::move(*operand.value);
    return *operand.value;
}

// A builtin that computes only, given the `step.index` Values on top as its
// first arguments (see Step::BuiltinEnd); its value pushed in their place.
[[gnu::noinline]] void callComputing(Machine& machine, Frame& frame, const Instruction& step) {
    const CallCode& call = *static_cast<const CallCode*>(step.code);
    Operands& stack = machine.stack;
    CallerView view{&machine, &frame, step.level};
    if (step.index == 1) {
        const Value given = takenValue(stack.back());
        stack.pop();
        stack.push(operandOf(call.builtin(BuiltinCall(call, std::span<const Value>(&given, 1), &CallerView::lay, &view))));
        return;
    }
    const std::size_t first = stack.size() - step.index;
    Value given[deepestGiven];
    for (std::size_t i = 0; i < step.index; ++i) given[i] = takenValue(stack[first + i]);
    stack.resize(first);
    stack.push(operandOf(call.builtin(BuiltinCall(call, std::span<const Value>(given, step.index), &CallerView::lay, &view))));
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

// The integer an operation reads from the variable `operand` names beneath the frame, in `out`.
[[gnu::always_inline]] inline bool variableInteger(Machine&, Frame& frame, const OperandCode& operand,
                                                   std::int64_t& out) {
    // (Beneath a frame whose base is not laid out the general steps look: see findBeneath.)
    const Scope* base = frame.base.scope;
    if (base == nullptr) [[unlikely]] return false;
    const ValueRef* found = base->find(operand.token, operand.hash, operand.lookup);
    return found != nullptr && operandInteger(**found, out);
}

// The integer work of an expression (see IntegerStep), in `result`; false,
// having run nothing, when an operand is no integer (or a token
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
            if (slot.value && !operandInteger(*slot.value, number)) return false;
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
            const Scope* base = frame.base.scope;
            if (base == nullptr) [[unlikely]] return false;
            const ValueRef* found = base->find(operand.token, operand.hash, operand.lookup);
            if (found == nullptr || !operandInteger(**found, number)) return false;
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
            if (slot.value && !operandInteger(*slot.value, number)) return false;
            if (!combineIntegers(done, number, work->op, done)) return false;
            break;
        }
        case IntegerStep::Kind::WithVariable: {
            const OperandCode& operand = *work->operand;
            const Scope* base = frame.base.scope;
            if (base == nullptr) [[unlikely]] return false;
            const ValueRef* found = base->find(operand.token, operand.hash, operand.lookup);
            if (found == nullptr || !operandInteger(**found, number)) return false;
            if (!combineIntegers(done, number, work->op, done)) return false;
            break;
        }
        case IntegerStep::Kind::FloatConstant:
        case IntegerStep::Kind::WithFloatConstant: return false;
        }
    }
    result = done;
    return true;
}
// The same out of line, for the steps a loop's pass runs once.
[[gnu::noinline]] bool integerWork(Machine& machine, Frame& frame, const Instruction& step, std::int64_t& result) {
    return integerWorkHere(machine, frame, step, result);
}

// Integer work that gave way rests (see Instruction::rest): it gave way, or
// it rests already and counts one run down.
inline void restIntegerWork(const Instruction& step) {
    if (!fastPaths()) return;
    step.rest = step.rest != 0 ? step.rest - 1 : walkRest;
}
// The integer work of the step unless it rests.
inline bool integerWorkNow(Machine& machine, Frame& frame, const Instruction& step, std::int64_t& result) {
    if (step.rest == 0 && integerWork(machine, frame, step, result)) [[likely]] return true;
    restIntegerWork(step);
    return false;
}

// Integer work done, `number`, assigned as the Assign step at `step.index`
// assigns; gives the step to go on at: the Assign step itself, with the
// number pushed, when the target takes no integer in place.
[[gnu::always_inline]] inline const Instruction* assignWorked(Machine& machine, Frame& frame, const Instruction* steps,
                                                             const Instruction& step, std::int64_t number) {
    const Instruction& assign = steps[step.index];
    Operand& target = machine.slots[frame.slotBase + assign.index];
    if (assign.op == Operator::None && target.value.unique()) {
        target = Operand{number, {}};
    } else if (!assignInteger(target, number, assign.op)) {
        machine.stack.push({number, {}});
        return steps + step.index;
    }
    return steps + step.index + 1;
}

// Number work: the integer work's steps read as numbers, integers and
// floats, combined as the operators combine numbers (combineNumbers), so a
// float is worked out without a Value made for each operation. It reads
// operands as the integer work does (an integer keeping a text by its
// `integer` field), floats whatever else their Value keeps, and float
// literals where they stand. False, having run nothing, as soon as an
// operand is no number or an operator gives no number (`and`, `or` with a
// float). Its result is always that of an operation: a new number.
[[gnu::noinline, gnu::flatten]] bool numberWork(Machine& machine, Frame& frame, const Instruction& step, Number& result) {
    if (Scope::anyUnusualNameBound()) [[unlikely]] return false;
    // The values of groups on the right wait beneath the value so far (left
    // unmade until used: a Number zeroes itself).
    union Waiting {
        Waiting() {}
        Number number;
    };
    Waiting waiting[deepestIntegerWork];
    std::size_t count = 0;
    Number done;
    Number number;
    const auto read = [&](const Operand& slot) { return numberOf(slot, number); };
    const auto literal = [&](const IntegerStep& work) {
        const Value& value = operandLiteral(*work.operand);
        number = {value.integer, value.floating, true};
    };
    const auto variable = [&](const IntegerStep& work) {
        const OperandCode& operand = *work.operand;
        const ValueRef* found = baseOf(machine, frame).find(operand.token, operand.hash, operand.lookup);
        return found != nullptr && numberOf(**found, number);
    };
    const IntegerStep* work = frame.body->integerSteps.data() + step.argument;
    for (const IntegerStep* end = work + step.site; work != end; ++work) {
        switch (work->kind) {
        case IntegerStep::Kind::Local:
            if (machine.levels[frame.slotBase + work->slot] > work->level) return false;
            [[fallthrough]];
        case IntegerStep::Kind::Slot:
            if (!read(machine.slots[frame.slotBase + work->slot])) return false;
            waiting[count++].number = done;
            done = number;
            break;
        case IntegerStep::Kind::Constant:
            waiting[count++].number = done;
            done = {work->constant, 0, false};
            break;
        case IntegerStep::Kind::FloatConstant:
            literal(*work);
            waiting[count++].number = done;
            done = number;
            break;
        case IntegerStep::Kind::Variable:
            if (!variable(*work)) return false;
            waiting[count++].number = done;
            done = number;
            break;
        case IntegerStep::Kind::Combine:
            if (!combineNumbers(waiting[--count].number, done, work->op, done)) return false;
            break;
        case IntegerStep::Kind::WithConstant:
            if (!combineNumbers(done, Number{work->constant, 0, false}, work->op, done)) return false;
            break;
        case IntegerStep::Kind::WithFloatConstant:
            literal(*work);
            if (!combineNumbers(done, number, work->op, done)) return false;
            break;
        case IntegerStep::Kind::WithSlot:
            if (!read(machine.slots[frame.slotBase + work->slot]) || !combineNumbers(done, number, work->op, done))
                return false;
            break;
        case IntegerStep::Kind::WithVariable:
            if (!variable(*work) || !combineNumbers(done, number, work->op, done)) return false;
            break;
        }
    }
    result = done;
    return true;
}

// A number made by an operation assigned to a slot by `op` (None: `=`), as
// the rules assign a new Value: the target's Value changed in place (a Scope
// sharing the box sees it). False, having changed nothing, when the target
// and operator give no number that way.
bool assignNumber(Operand& target, const Number& made, Operator op) {
    Number result = made;
    if (op != Operator::None) {
        Number current;
        if (!numberOf(target, current) || !combineNumbers(current, made, op, result)) return false;
    }
    if (!result.isFloat) {
        if (!target.value || target.value.unique()) target = Operand{result.integer, {}};
        else setInteger(*target.value, result.integer);
    } else if (target.value) {
        setFloat(*target.value, result.floating);
    } else {
        target = Operand{0, shareFloat(result.floating)};
    }
    return true;
}

// `=` of one slot to another: the target's Value takes a copy of the
// source's, in place, as the rules assign a variable (a plain integer
// stays unboxed where the target's box is its own).
void assignFromSlot(Operand& target, const Operand& source) {
    if (!source.value) {
        if (!target.value || target.value.unique()) target = Operand{source.number, {}};
        else setInteger(*target.value, source.number);
    } else if (!target.value) {
        target = pushedCopy(source);
    } else if (target.value.get() != source.value.get()) {
        *target.value = *source.value;
    }
}

// The Value of a lone slot given by `end`: the slot's own box where nothing
// else holds it, since the frame and its slots end with it; else a copy.
Operand givenSlot(Operand& slot) {
    if (slot.value && slot.value.unique()) {
        std::int64_t number;
        if (plainInteger(*slot.value, number)) return {number, {}};
        return std::move(slot);
    }
    return pushedCopy(slot);
}

// Runs the frames from `entry` on until the entry frame returns, giving its value in `place`.
// The loop's dispatch. With labels as values (g++ and clang) each step ends
// by jumping straight to the next one's code through a table, one indirect
// jump per step that the processor predicts from the step it ends; elsewhere
// each step goes back to one `switch`.
#define TOVA_EACH_STEP(X) \
    X(Argument) X(ArgumentWithConstant) X(TestArgumentWithConstant) X(Variable) X(Literal) \
    X(Bound) X(Zero) X(Combine) X(CombineArgument) X(CombineLiteral) \
    X(Negate) X(Nip) X(EndsEarly) X(CallBegin) X(CallEnd) \
    X(Test) X(EnterBlock) X(Give) X(GiveNothing) X(Drop) \
    X(Local) X(Bind) X(Assign) X(Jump) X(LeaveBlock) \
    X(IntegerAssign) X(IntegerTest) X(IntegerLoop) X(IntegerAssignConstant) X(IntegerFromSlot) \
    X(IntegerFromLocal) X(IntegerFromConstant) X(IntegerFromVariable) X(IntegerWithConstant) X(IntegerWithSlot) \
    X(IntegerWithVariable) X(AccumulatorAssign) X(AccumulatorTest) X(NumberAssign) X(NumberTest) \
    X(AssignSlot) X(GiveSlot) X(EachBegin) X(EachNext) X(ListNew) \
    X(Target) X(AddItem) X(IndexItem) X(WhereItem) X(RemoveItem) \
    X(PassBegin) X(PassEnd) X(BuiltinBegin) X(BuiltinEnd) X(AddToSlot) \
    X(RemoveFromSlot) X(IndexFromSlot) X(CombineSlots) X(TestCombineSlots)
#if defined(__GNUC__)
#define TOVA_THREADED_DISPATCH 1
#define TOVA_STEP_LABEL(name) &&step_##name,
// (The switch is never taken; it holds the labels, so that the compiler
// checks every step has its code.)
#define DISPATCH(kind) NEXT_STEP; switch (kind)
#define STEP_CASE(name) case Step::name: step_##name:
#define NEXT_STEP do { step = pc; goto *stepLabels[static_cast<std::size_t>(pc->step)]; } while (0)
#else
#define TOVA_THREADED_DISPATCH 0
#define DISPATCH(kind) switch (kind)
#define STEP_CASE(name) case Step::name:
#define NEXT_STEP continue
#endif
// (The table lists the steps in the order of their numbers.)
constexpr bool stepsInOrder() {
    const Step listed[] = {
#define TOVA_STEP_KIND(name) Step::name,
        TOVA_EACH_STEP(TOVA_STEP_KIND)
#undef TOVA_STEP_KIND
    };
    for (std::size_t i = 0; i < std::size(listed); ++i)
        if (static_cast<std::size_t>(listed[i]) != i) return false;
    return true;
}
static_assert(stepsInOrder(), "TOVA_EACH_STEP lists every step in the order of Step");

void runFrames(Machine& machine, std::size_t entry, EndValue& place) {
    Frame* frame = &machine.frames.back();
    const Instruction* steps = frame->body->steps.data();
    const Instruction* pc = steps;
    const std::size_t pendingBase = machine.pending.size();
#if TOVA_THREADED_DISPATCH
    static const void* const stepLabels[] = {TOVA_EACH_STEP(TOVA_STEP_LABEL)};
#endif
    Operands& stack = machine.stack;
    // The integer work of a chain of steps so far (see Step::IntegerFromSlot).
    std::int64_t accumulator = 0;
    // (A failure leaves the frames through the handler, which reads where `pc` stood.)
    try {
        // The step under way: the one `pc` pointed at when it was dispatched.
        const Instruction* step = pc;
        for (;;) {
            step = pc;
            DISPATCH(step->step) {
            STEP_CASE(Argument) {
                stack.push(pushedCopy(machine.slots[frame->slotBase + step->index]));
                ++pc;
                NEXT_STEP;
            }
            STEP_CASE(ArgumentWithConstant) {
                const Operand& slot = machine.slots[frame->slotBase + step->argument];
                std::int64_t number;
                if (step->constantKnown && slotOperandInteger(slot, number) && !Scope::anyUnusualNameBound() &&
                    combineIntegers(number, step->constant, step->op, number)) [[likely]] {
                    stack.push({number, {}});
                } else {
                    pushArgumentWithConstant(machine, *frame, *step);
                }
                ++pc;
                NEXT_STEP;
            }
            STEP_CASE(TestArgumentWithConstant) {
                const Operand& slot = machine.slots[frame->slotBase + step->argument];
                std::int64_t number;
                if (step->constantKnown && slotOperandInteger(slot, number) && !Scope::anyUnusualNameBound() &&
                    combineIntegers(number, step->constant, step->op, number)) [[likely]] {
                    pc = number != 0 ? pc + 1 : steps + step->index;
                    NEXT_STEP;
                }
                pc = testArgumentWithConstant(machine, *frame, *step) ? pc + 1 : steps + step->index;
                NEXT_STEP;
            }
            STEP_CASE(Variable) {
                const OperandCode& operand = *static_cast<const OperandCode*>(step->code);
                const ValueRef* found = lookBeneath(machine, *frame, &operand, operand.token, operand.hash, operand.lookup);
                stack.push(found != nullptr ? copyOf(**found) : literalOperand(operand));
                ++pc;
                NEXT_STEP;
            }
            STEP_CASE(Literal) {
                if (step->constantKnown && !Scope::anyUnusualNameBound()) [[likely]] {
                    stack.push({step->constant, {}});
                    ++pc;
                    NEXT_STEP;
                }
                stack.push(readLiteral(machine, *frame, *step));
                ++pc;
                NEXT_STEP;
            }
            STEP_CASE(Bound) {
                const OperandCode& operand = *static_cast<const OperandCode*>(step->code);
                if (Scope::anyUnusualNameBound()) [[unlikely]] {
                    if (const Value* found = findBinding(baseOf(machine, *frame), operand.token)) {
                        stack.push(copyOf(*found));
                        pc = steps + step->index;
                        NEXT_STEP;
                    }
                }
                ++pc;
                NEXT_STEP;
            }
            STEP_CASE(Zero) stack.push({0, {}}); ++pc; NEXT_STEP;
            STEP_CASE(Combine) combineTop(stack, step->op); ++pc; NEXT_STEP;
            STEP_CASE(CombineArgument) {
                Operand& left = stack.back();
                const Operand& right = machine.slots[frame->slotBase + step->argument];
                std::int64_t number;
                if (!left.value && slotOperandInteger(right, number) && combineIntegers(left.number, number, step->op, number))
                    left.number = number;
                else
                    combineValues(left, right, step->op);
                ++pc;
                NEXT_STEP;
            }
            STEP_CASE(CombineLiteral) {
                Operand& left = stack.back();
                std::int64_t number;
                if (step->constantKnown && !left.value && !Scope::anyUnusualNameBound() &&
                    combineIntegers(left.number, step->constant, step->op, number)) [[likely]]
                    left.number = number;
                else
                    combineWithLiteral(machine, *frame, *step);
                ++pc;
                NEXT_STEP;
            }
            STEP_CASE(Negate) stack.back() = {negateInteger(integerField(stack.back())), {}}; ++pc; NEXT_STEP;
            STEP_CASE(Nip) stack.nip(); ++pc; NEXT_STEP;
            STEP_CASE(EndsEarly) endsEarly(*static_cast<const ExpressionCode*>(step->code));
            STEP_CASE(Test) pc = popCondition(stack) ? pc + 1 : steps + step->index; NEXT_STEP;
            STEP_CASE(EnterBlock) checkInterrupt(); ++pc; NEXT_STEP;
            STEP_CASE(Drop) stack.pop(); ++pc; NEXT_STEP;
            STEP_CASE(CallBegin) {
                const CallCode& call = *static_cast<const CallCode*>(step->code);
                if (step->operand != nullptr && Scope::anyUnusualNameBound() &&
                    pushedCallVariable(machine, *frame, *step)) [[unlikely]] {
                    pc = steps + step->index;
                    NEXT_STEP;
                }
                checkInterrupt();
                const CallSite* callee = nullptr;
                if (call.builtin == nullptr) {
                    const Value* function;
                    if (step->calleeSlot >= 0) {
                        // (A slot holding a function is boxed: no plain integer is one.)
                        const Operand& slot = machine.slots[frame->slotBase + static_cast<std::size_t>(step->calleeSlot)];
                        function = slot.value ? slot.value.get() : nullptr;
                    } else {
                        const ValueRef* found =
                            lookBeneath(machine, *frame, &call, call.name, call.nameHash, call.lookup);
                        function = found != nullptr ? found->get() : nullptr;
                    }
                    if (function == nullptr) {
                        // An unboxed integer in the slot: the tree walk calls it as the rules say.
                        if (step->calleeSlot < 0) noSuchFunction(call);
                    } else {
                        callee = compiledCallee(frame->body->sites[step->site], *function, call, frame->code.get());
                    }
                }
                Base base;
                bool sharesCallerLocals = false;
                if (callee != nullptr) base = calleeBase(machine, *frame, *callee->compiled, step->level, sharesCallerLocals);
                if (callee == nullptr) {
                    stack.push(callElsewhere(machine, *frame, call, step->level));
                    pc = steps + step->index;
                    NEXT_STEP;
                }
                machine.pending.push_back({callee->compiled, callee->body ? callee->body : frame->code, base,
                                           sharesCallerLocals});
                ++pc;
                NEXT_STEP;
            }
            STEP_CASE(CallEnd) {
                const CallCode& call = *static_cast<const CallCode*>(step->code);
                const std::size_t slotBase = machine.slots.size();
                stack.moveTop(step->index, machine.slots);
                machine.checkDepth();
                checkInterrupt();
                frame->resume = pc + 1;
                Pending& callee = machine.pending.back();
                Frame* const caller = frame;
                const bool sharesCallerLocals = callee.sharesCallerLocals;
                // (The locals' slots first: a failure there is the calling step's.)
                const bool hasLocals = !callee.body->locals.empty();
                if (hasLocals) [[unlikely]] openLocalSlots(machine, *callee.body);
                frame = &machine.frames.emplace(*callee.body, std::move(callee.code), callee.base, slotBase, stack.size(),
                                             call);
                machine.pending.pop_back();
                steps = frame->body->steps.data();
                pc = steps;
                if (hasLocals && frame->body->localsToCheck) [[unlikely]]
                    shareVisibleLocals(machine, *frame, sharesCallerLocals ? caller : nullptr, step->level);
                NEXT_STEP;
            }
            STEP_CASE(Local) {
                const std::size_t slot = frame->slotBase + step->index;
                if (machine.levels[slot] <= step->level) [[likely]] {
                    stack.push(pushedCopy(machine.slots[slot]));
                } else {
                    stack.push(readBeneath(machine, *frame, *step));
                }
                ++pc;
                NEXT_STEP;
            }
            STEP_CASE(Bind) {
                const std::size_t slot = frame->slotBase + step->index;
                if (machine.levels[slot] == unbound) bindLocal(machine, *frame, slot, step->level, step->site != 0);
                ++pc;
                NEXT_STEP;
            }
            STEP_CASE(Assign) {
                Operand& target = machine.slots[frame->slotBase + step->index];
                Operand& value = stack.back();
                if (step->op == Operator::None && (!target.value || target.value.unique())) [[likely]]
                    target = std::move(value);
                else if (value.value || !assignInteger(target, value.number, step->op))
                    assignElsewhere(target, value, step->op);
                stack.pop();
                ++pc;
                NEXT_STEP;
            }
            STEP_CASE(Jump) pc = steps + step->index; NEXT_STEP;
            STEP_CASE(CombineSlots)
            STEP_CASE(TestCombineSlots) {
                {
                    const Operand& left = machine.slots[frame->slotBase + step->argument];
                    const Operand& right = machine.slots[frame->slotBase + step->site];
                    std::int64_t first, second, number;
                    Operand made;
                    if (slotOperandInteger(left, first) && slotOperandInteger(right, second) &&
                        combineIntegers(first, second, step->op, number)) [[likely]]
                        made.number = number;
                    else
                        made = combinedSlots(left, right, step->op);
                    if (step->step == Step::TestCombineSlots) {
                        pc = conditionHolds(made) ? pc + 1 : steps + step->index;
                    } else {
                        stack.push(std::move(made));
                        ++pc;
                    }
                }
                NEXT_STEP;
            }
            STEP_CASE(IntegerAssign) {
                std::int64_t number;
                if (!integerWorkNow(machine, *frame, *step, number)) {
                    ++pc;
                    NEXT_STEP;
                }
                pc = assignWorked(machine, *frame, steps, *step, number);
                NEXT_STEP;
            }
            STEP_CASE(IntegerAssignConstant) {
                Operand& target = machine.slots[frame->slotBase + steps[step->index].index];
                const Operator op = steps[step->index].op;
                if (op != Operator::None && !Scope::anyUnusualNameBound() && assignInteger(target, step->constant, op))
                    [[likely]] {
                    pc = steps + step->index + 1;
                } else {
                    ++pc;
                }
                NEXT_STEP;
            }
            STEP_CASE(IntegerLoop) {
                // (Inline: the step every pass of an integer loop ends with.)
                std::int64_t number;
                if (step->rest != 0 || !integerWorkHere(machine, *frame, *step, number)) [[unlikely]] {
                    restIntegerWork(*step);
                    pc = steps + step->calleeSlot;
                    NEXT_STEP;
                }
                pc = steps + (number != 0 ? step->index + 1 : steps[step->index].index);
                NEXT_STEP;
            }
            STEP_CASE(IntegerTest) {
                std::int64_t number;
                if (!integerWorkNow(machine, *frame, *step, number)) {
                    ++pc;
                    NEXT_STEP;
                }
                pc = steps + (number != 0 ? step->index + 1 : steps[step->index].index);
                NEXT_STEP;
            }
            STEP_CASE(IntegerFromLocal)
                if (machine.levels[frame->slotBase + step->argument] > step->level) {
                    pc = steps + step->index;
                    NEXT_STEP;
                }
                [[fallthrough]];
            STEP_CASE(IntegerFromSlot)
                if (Scope::anyUnusualNameBound() || !slotOperandInteger(machine.slots[frame->slotBase + step->argument], accumulator))
                    [[unlikely]] {
                    pc = steps + step->index;
                    NEXT_STEP;
                }
                ++pc;
                NEXT_STEP;
            STEP_CASE(IntegerFromConstant)
                if (Scope::anyUnusualNameBound()) [[unlikely]] {
                    pc = steps + step->index;
                    NEXT_STEP;
                }
                accumulator = step->constant;
                ++pc;
                NEXT_STEP;
            STEP_CASE(IntegerFromVariable)
                pc = !Scope::anyUnusualNameBound() && variableInteger(machine, *frame, *step->operand, accumulator)
                         ? pc + 1 : steps + step->index;
                NEXT_STEP;
            STEP_CASE(IntegerWithConstant)
                pc = combineIntegers(accumulator, step->constant, step->op, accumulator) ? pc + 1 : steps + step->index;
                NEXT_STEP;
            STEP_CASE(IntegerWithSlot) {
                std::int64_t number;
                pc = slotOperandInteger(machine.slots[frame->slotBase + step->argument], number) &&
                             combineIntegers(accumulator, number, step->op, accumulator)
                         ? pc + 1 : steps + step->index;
                NEXT_STEP;
            }
            STEP_CASE(IntegerWithVariable) {
                std::int64_t number;
                pc = variableInteger(machine, *frame, *step->operand, number) &&
                             combineIntegers(accumulator, number, step->op, accumulator)
                         ? pc + 1 : steps + step->index;
                NEXT_STEP;
            }
            STEP_CASE(NumberAssign) {
                Number made;
                if (numberWork(machine, *frame, *step, made) &&
                    assignNumber(machine.slots[frame->slotBase + steps[step->index].index], made, steps[step->index].op))
                    pc = steps + step->index + 1;
                else
                    ++pc;
                NEXT_STEP;
            }
            STEP_CASE(NumberTest) {
                Number made;
                if (numberWork(machine, *frame, *step, made) && !made.isFloat)
                    pc = steps + (made.integer != 0 ? step->index + 1 : steps[step->index].index);
                else
                    ++pc;
                NEXT_STEP;
            }
            STEP_CASE(AssignSlot)
                assignFromSlot(machine.slots[frame->slotBase + step->index], machine.slots[frame->slotBase + step->argument]);
                ++pc;
                NEXT_STEP;
            STEP_CASE(AccumulatorAssign) pc = assignWorked(machine, *frame, steps, *step, accumulator); NEXT_STEP;
            STEP_CASE(AccumulatorTest) pc = steps + (accumulator != 0 ? step->index + 1 : steps[step->index].index); NEXT_STEP;
            STEP_CASE(LeaveBlock) leaveBlock(machine, *frame, *step); ++pc; NEXT_STEP;
            STEP_CASE(PassBegin) beginPass(machine, *frame, static_cast<std::uint16_t>(step->level + 1)); ++pc; NEXT_STEP;
            STEP_CASE(PassEnd) endPass(machine, *frame); ++pc; NEXT_STEP;
            STEP_CASE(EachBegin) {
                // (An unboxed integer has no items to walk.)
                Operand& walk = stack.back();
                walk.number = 0;
                if (walk.value) shareWalk(machine, walk.value);
                ++pc;
                NEXT_STEP;
            }
            STEP_CASE(EachNext) {
                Operand& walk = stack[frame->stackBase + step->site];
                // (A list's next item bound here, as nextElement binds it; a text's characters and the end there.)
                if (walk.value && walk.value->type == Kind::List &&
                    static_cast<std::size_t>(walk.number) < walk.value->items.size()) [[likely]] {
                    const std::size_t slot = frame->slotBase + step->argument;
                    machine.slots[slot] = Operand{0, walk.value->items[static_cast<std::size_t>(walk.number++)]};
                    machine.levels[slot] = static_cast<std::uint16_t>(step->level + 1);
                    forgetView(*frame);
                    ++pc;
                    NEXT_STEP;
                }
                pc = nextElement(machine, *frame, walk, *step) ? pc + 1 : steps + step->index;
                NEXT_STEP;
            }
            STEP_CASE(ListNew)
                bindAnew(machine, *frame, frame->slotBase + step->index, step->level, Operand{0, share(makeList())},
                         step->site != 0);
                ++pc;
                NEXT_STEP;
            STEP_CASE(Target) stack.push(Operand{0, targetOf(machine, *frame, *step)}); ++pc; NEXT_STEP;
            STEP_CASE(AddItem) addItem(stack); ++pc; NEXT_STEP;
            STEP_CASE(IndexItem) indexItem(machine, *frame, *step); ++pc; NEXT_STEP;
            STEP_CASE(WhereItem) whereItem(machine, *frame, *step); ++pc; NEXT_STEP;
            STEP_CASE(RemoveItem) removeAt(machine.stack); ++pc; NEXT_STEP;
            STEP_CASE(AddToSlot) addToSlot(machine, *frame, *step); ++pc; NEXT_STEP;
            STEP_CASE(RemoveFromSlot) removeFromSlot(machine, *frame, *step); ++pc; NEXT_STEP;
            STEP_CASE(IndexFromSlot) indexFromSlot(machine, *frame, *step); ++pc; NEXT_STEP;
            STEP_CASE(BuiltinBegin) {
                if (step->operand != nullptr && Scope::anyUnusualNameBound() &&
                    pushedCallVariable(machine, *frame, *step)) [[unlikely]] {
                    pc = steps + step->index;
                    NEXT_STEP;
                }
                checkInterrupt();
                ++pc;
                NEXT_STEP;
            }
            STEP_CASE(BuiltinEnd) callComputing(machine, *frame, *step); ++pc; NEXT_STEP;
            STEP_CASE(Give)
            STEP_CASE(GiveNothing)
            STEP_CASE(GiveSlot) {
                // (The value given stands where the call's value goes on the caller's
                // stack: the top moved there, or the slot's Value or the integer 0
                // pushed there.)
                if (step->step == Step::Give) {
                    stack.keepTopAt(frame->stackBase + 1);
                } else if (step->step == Step::GiveSlot) {
                    Operand given = givenSlot(machine.slots[frame->slotBase + step->index]);
                    stack.resize(frame->stackBase);
                    stack.push(std::move(given));
                } else {
                    stack.resize(frame->stackBase);
                    stack.push(Operand{});
                }
                // (A body that ends inside a walk lets go of the walk here.)
                if (frame->body->hasElements) [[unlikely]] letGoOfWalks(machine);
                dropShadowed(machine, frame->slotBase);
                machine.slots.resize(frame->slotBase);
                machine.popFrame();
                if (machine.frames.size() == entry) {
                    place = valueOf(stack.back());
                    stack.pop();
                    return;
                }
                frame = &machine.frames.back();
                steps = frame->body->steps.data();
                pc = frame->resume;
                NEXT_STEP;
            }
            }
        }
    } catch (...) {
        unwindFrames(machine, entry, pendingBase, pc);
        throw;
    }
}

#undef TOVA_EACH_STEP
#undef TOVA_THREADED_DISPATCH
#undef TOVA_STEP_LABEL
#undef DISPATCH
#undef STEP_CASE
#undef NEXT_STEP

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

// Whether each local of the caller in reach at `level` is named by an
// argument or a local of the callee.
bool callerLocalsCovered(const Machine& machine, const Frame& caller, const CompiledBody& callee, std::uint16_t level) {
    // (A binding a list statement shadowed may be in reach beside the slots: the caller's view shows it.)
    if (!machine.shadows.empty()) return false;
    const CompiledBody& body = *caller.body;
    if (&body == &callee && !body.hasElements) return true;
    const std::size_t first = caller.slotBase + body.names->names.size();
    for (std::size_t i = 0; i < body.locals.size(); ++i) {
        if (machine.levels[first + i] > level) continue;
        const Scope::Name& local = body.locals[i];
        bool covered = std::any_of(callee.names->names.begin(), callee.names->names.end(),
                                   [&](const Scope::Name& name) { return sameName(name, local); });
        // (A walk's `element` is bound anew, never shared: it covers nothing.)
        for (std::size_t j = 0; !covered && j < callee.locals.size(); ++j)
            covered = !callee.elements[j] && sameName(callee.locals[j], local);
        if (!covered) return false;
    }
    return true;
}

Base calleeBase(const Machine& machine, Frame& caller, const CompiledBody& callee, std::uint16_t level,
                bool& sharesCallerLocals) {
    if (hides(*callee.names, *caller.body->names)) [[likely]] {
        if (caller.body->locals.empty() || !localsInReach(machine, caller, level)) [[likely]]
            return caller.base;
        if (!callee.locals.empty() && callerLocalsCovered(machine, caller, callee, level)) {
            sharesCallerLocals = true;
            return caller.base;
        }
    }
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
    if (!compiled->locals.empty()) openLocalSlots(machine, *compiled);
    Frame& frame =
        machine.frames.emplace(*compiled, std::move(body), Base{&scope, nullptr, 0}, slots.base(), machine.stack.size(), call);
    slots.kept = true;
    // (Finds and copies of references: nothing here fails with the frame not yet running.)
    if (compiled->localsToCheck) shareVisibleLocals(machine, frame, nullptr, 0);
    runFrames(machine, machine.frames.size() - 1, place);
    machine.trim();
    return true;
}

} // namespace tova
