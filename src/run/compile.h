// Function bodies compiled into a flat row of steps for the executor's loop
// (run/vm.h), once for each shape of argument names they are called with.
//
// Compiling cuts the parts of the body the tree walk has not cut yet, but
// runs nothing and never fails: a body with a part that fails to cut, or
// holding a statement or operand of a kind not compiled here, runs on the
// tree walk for good (one met before the registry of builtins is filled is
// tried again at a later call). Compiled are `end`, `compare` (with its block),
// call statements, assignments to names, `until` and `each` (with their
// blocks), the list statements `list`, `add`, `index`, `where` and `remove`,
// and expressions of variables, literals, groups and calls.
//
// A body's arguments stay where the call put them, in the frame's slots; the
// names the body assigns (its locals) get slots after them. A local slot is
// bound at a block level (0: the body itself, 1 inside a block of it, ...)
// and unbound when a block of that level or deeper ends, as the Scope rules
// end the names a compare block binds anew, and those of a loop's block once
// the loop is over. A step that reads names reads at its own level: the
// condition of `until` does not see what its block bound. A list statement
// binds its name anew (it does not assign in place): one bound at a lower
// level is shadowed until the block of the new binding ends. Each `each`
// has a local of its own for its `element`, bound at its block's level. Everything is laid
// out as the Scope rules say only when something looks names up (see vm.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "code/code.h"
#include "value/scope.h"
#include "value/value.h"

namespace tova {

enum class Step : std::uint8_t {
    Argument,    // push a copy of the Value in argument slot `index`
    ArgumentWithConstant,  // push argument slot `argument` combined by `op` with the literal `code`
    TestArgumentWithConstant,  // the same as a condition: when it does not hold, go to `index`
    Variable,    // push the variable the name operand `code` names, else its literal reading
    Literal,     // push the literal operand `code`, or a variable of its text where one is bound
    Bound,       // operand `code` (a group or call) names a variable: push it and go to `index`
    Zero,        // push the integer 0 (an expression of no tokens)
    Combine,     // the top two combined by `op` into one
    CombineArgument,  // the top combined by `op` with slot `argument`, read where it stands
    CombineLiteral,   // the top combined by `op` with the literal operand `code` (a variable of its
                      // text where one is bound), read where it stands
    Negate,      // the top negated (`not`)
    Nip,         // drop the Value under the top (a result an empty operator word left behind)
    EndsEarly,   // the expression `code` ends where an operand should follow
    CallBegin,   // the call `code` starts: a builtin or a call not compiled is made here whole
                 // and goes to `index`; else its arguments follow (site `site`). A call
                 // operand (`operand`) that names a variable pushes it and goes to `index`.
    CallEnd,     // the `index` arguments on top become the slots of the callee's frame
    Test,        // pop a condition; when it does not hold, go to `index`
    EnterBlock,  // a compare block starts
    Give,        // pop the run's end value and return it
    GiveNothing, // `end` alone: return the integer 0
    Drop,        // pop (a call statement's value)
    Local,       // push local slot `index` when bound at `level` or below, else what the name
                 // operand `code` reads beneath the frame
    Bind,        // an assignment's local slot `index` not bound: bound at `level` to a new
                 // unspecified Value, before the assigned expression runs (it may read it);
                 // `site` 1: the step stands in the block of a pass (see PassEnd)
    Assign,      // pop a Value and assign it to slot `index`; `op`: the operator it is combined by
    Jump,        // go to `index`
    LeaveBlock,  // unbind the local slots bound at level `index` or deeper (of the `site` slots
                 // from `argument` on in boundInBlocks, which the block's steps bind)
    // The integer work of an expression whose operands are integers, done on
    // the spot (see IntegerStep): the `site` integer steps from `argument` on.
    // When an operand is not a plain integer, nothing is done and the general
    // steps that follow run instead.
    IntegerAssign,  // ... and assigned as the Assign step at `index` assigns
    IntegerTest,    // ... and tested as the test at `index` tests
    IntegerLoop,    // the same at the bottom of a loop: the general steps are at `calleeSlot`
    IntegerAssignConstant,  // the integer literal `constant` assigned as the Assign step at
                            // `index` assigns, when its slot holds a plain integer; else the
                            // general steps that follow run
    // The same work as a chain of steps, one operand at a time, in an
    // accumulator: each goes to `index` (the general steps) when its operand
    // is no integer, or when list statements bound an unusual name.
    IntegerFromSlot,      // the accumulator takes slot `argument`
    IntegerFromLocal,     // the same for a local, when it is bound at `level` or below
    IntegerFromConstant,  // the accumulator takes `constant`
    IntegerFromVariable,  // the accumulator takes the variable `operand` names beneath the frame
    IntegerWithConstant,  // the accumulator combined by `op` with `constant`
    IntegerWithSlot,      // ... with slot `argument`
    IntegerWithVariable,  // ... with the variable `operand` names beneath the frame
    AccumulatorAssign,    // the accumulator assigned as the Assign step at `index` assigns
    AccumulatorTest,      // the accumulator tested as the test at `index` tests
    // The same work on numbers, integers and floats (see NumberWork in
    // vm.cpp), where the integer work is not done: the `site` steps from
    // `argument` on, float literals among them. When an operand is no
    // number, or an operator gives no number, nothing is done and the
    // general steps that follow run instead.
    NumberAssign,  // ... and assigned as the Assign step at `index` assigns
    NumberTest,    // ... and tested as the test at `index` tests (a float there: the general steps)
    // Two fused steps of the loop.
    AssignSlot,  // `=` of a lone slot `argument` to slot `index`: the target's Value takes a
                 // copy of the slot's in place, as an assignment of a variable does
    GiveSlot,    // `end` of a lone slot `index`: its Value given, moved when nothing else holds it
    // `each` and the list statements.
    EachBegin,   // the Value on top becomes the walk of an `each`: its items, or its text's
                 // characters, as they are now; the next position is kept beside it
    EachNext,    // the walk `site` operands above the frame's base binds local slot `argument`
                 // (its `element`) to its next item a level above the step; none left: go to `index`
    ListNew,     // `list`: local slot `index` bound to a new empty list (`site` 1: in a pass's block,
                 // as for Bind; so for IndexItem and WhereItem)
    Target,      // push the Value the statement `code` names first, itself (not a copy): slot
                 // `calleeSlot` where it is one, else the variable beneath the frame (lookup
                 // `index`); bound nowhere: the statement fails
    AddItem,     // pop a Value and add it to the list under it; pop that
    IndexItem,   // pop a position and the Value under it; local slot `index` bound to the item there
    WhereItem,   // pop a Value and the list under it; local slot `index` bound to the position of
                 // the first item equal to it
    RemoveItem,  // pop a position and the list under it; the item there removed
    PassBegin,   // a pass of a loop whose block binds names anew starts (see PassEnd)
    PassEnd,     // the pass ends: the names its block bound anew over a binding it saw at its
                 // start are bound as they were at its start again
    // A builtin that computes only from its first arguments, each only
    // reading variables (BuiltinEntry::computesFrom): they are evaluated by
    // the steps between these two, and it is given their Values, with no
    // view of the frame's names laid out unless it asks for its Scope.
    BuiltinBegin,  // the call `code` starts; a call operand (`operand`) that names a variable
                   // pushes it and goes to `index`
    BuiltinEnd,    // the `index` Values on top given to the builtin of the call `code`; its
                   // value pushed in their place
    // `add`, `remove` and `index` on a slot bound wherever the step runs (an
    // argument, a walk's `element`, a local known bound): the list is the
    // slot's Value, reached once the operand is on top. (Read before the
    // operand or after, it is the same Value: nothing but statements of the
    // frame binds the slot, and it is bound.)
    AddToSlot,     // pop a Value and add it to the list in slot `argument`
    RemoveFromSlot,  // pop a position; the item there removed from the list in slot `argument`
    IndexFromSlot,   // pop a position; local slot `index` bound to the item there in the list in
                     // slot `argument` (`site` as for IndexItem)
    // Slots read where they stand, with no copy on the Value stack (each
    // stands for the plain steps named, which read a copy of the first slot).
    CombineSlots,      // slot `argument` combined by `op` with slot `site` pushed (Argument, CombineArgument)
    TestCombineSlots,  // the same as a condition: when it does not hold, go to `index` (... Test)
};

// A step of integer work in postfix order: an operand pushed, or the top two
// combined by `op`, or the top combined by `op` with an operand read at once
// (a constant, a slot known bound, a variable beneath the frame).
struct IntegerStep {
    enum class Kind : std::uint8_t {
        Slot, Local, Constant, Variable, Combine, WithConstant, WithSlot, WithVariable,
        // A float literal, `operand` (number work only).
        FloatConstant, WithFloatConstant
    };
    Kind kind;
    Operator op = Operator::None;
    std::uint16_t level = 0;  // of a Local: the level the read sees
    std::uint32_t slot = 0;   // of a Slot or Local
    std::int64_t constant = 0;
    const OperandCode* operand = nullptr;  // of a Variable, or of a float literal
};
// A builtin is given no more arguments evaluated by steps than this (see Step::BuiltinBegin).
inline constexpr std::size_t deepestGiven = 4;
// Integer work holds no more operands at a time than this.
inline constexpr std::size_t deepestIntegerWork = 32;

// (Aligned to 64 bytes, a cache line: the loop finds a step from its number by a shift.)
struct alignas(64) Instruction {
    Step step;
    Operator op = Operator::None;
    std::uint16_t place = 0;  // the statements under way, for the failure report
    std::uint16_t level = 0;  // the block level the step runs at (see above)
    std::uint32_t index = 0;  // a slot, a target or a count
    std::uint32_t site = 0;   // of a call
    std::int32_t calleeSlot = -1;  // of a call whose name is an argument name: that slot
    std::uint32_t argument = 0;    // the slot a fused step reads
    const void* code = nullptr;
    const OperandCode* operand = nullptr;  // of a call made as an operand
    // A literal's plain integer, once read (a literal's Value never changes).
    mutable bool constantKnown = false;
    // Integer work that gave way is not tried for this many runs of its step
    // (the number work and the general steps after it give the same).
    mutable std::uint8_t rest = 0;
    mutable std::int64_t constant = 0;
};

struct CompiledBody;

// What a call site of compiled code remembers of the function it last called:
// while the function Value's text and the names of its arguments are the same,
// the callee's compiled body is known without looking.
struct CallSite {
    Text text;
    bool positional = true;              // the function had no parameter names
    SharedVector<std::string> parameters;  // else these
    Ref<const BlockCode> body;  // null when it is the code the site stands in
    const CompiledBody* compiled = nullptr;
    Ref<const Scope::ArgumentNames> names;
    bool never = false;  // the body never compiles: the tree walk makes the call
};

struct CompiledBody {
    std::vector<Instruction> steps;
    // The statements under way at a step, innermost first (a statement of a
    // compare block, then the compare statement).
    std::vector<std::vector<const StatementCode*>> places;
    Ref<const Scope::ArgumentNames> names;
    // The names the body assigns that are not argument names: slot i after
    // the arguments is locals[i]. A call checks them against the Scope the
    // frame stands on (by the lookups kept here): one visible there is that
    // variable, which the rules assign in place, so its slot shares its Value.
    std::vector<Scope::Name> locals;
    mutable std::vector<Scope::LookupCache> localLookups;
    // Of each local, whether it is the `element` of an `each`: bound anew by
    // every pass over whatever the Scope beneath binds, so never assigned
    // there in place, and not checked against it.
    std::vector<char> elements;
    // Whether a local other than an `element` is to be checked against the Scope beneath.
    bool localsToCheck = false;
    // Whether some local is an `element`.
    bool hasElements = false;
    // The lookups of the variables beneath the frame that list statements name first.
    mutable std::vector<Scope::LookupCache> targetLookups;
    std::vector<IntegerStep> integerSteps;
    // The slots the steps of blocks bind, each block's in a row (see Step::LeaveBlock).
    std::vector<std::uint32_t> boundInBlocks;
    mutable std::vector<CallSite> sites;
};

// The body compiled for a call binding its arguments to `names`; null while
// it cannot be (yet, or ever). Kept with the body's code.
const CompiledBody* compiledBody(const BlockCode& body, const Ref<const Scope::ArgumentNames>& names);
// Whether the body is known never to compile for a call binding its arguments to `names`.
bool neverCompiled(const BlockCode& body, const Scope::ArgumentNames& names);

} // namespace tova
