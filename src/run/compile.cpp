// Compiling a function body into steps, for one shape of argument names.
#include "run/compile.h"

#include <algorithm>
#include <string_view>

#include "run/call.h"
#include "run/expression.h"

namespace tova {

namespace {

// How a compilation went: a body with parts the tree walk has not filled yet
// is tried again later; one holding what is not compiled never is.
enum class Outcome : std::uint8_t { Done, NotYet, Never };

// Groups nested deeper than this stay with the tree walk (the compiler
// calls itself for each).
constexpr std::uint32_t deepestCompiled = 64;
// Blocks nested deeper than this stay with the tree walk.
constexpr std::uint32_t deepestBlocks = 256;
// How often a body with unfilled parts is tried again before it stays with the tree walk.
constexpr std::uint32_t triesAllowed = 64;

// Cuts a part of the code the tree walk has not cut yet (a part it may never
// reach). Cutting runs nothing and binds nothing; a part that fails to cut
// (nested too deeply) is left to the tree walk, which meets the failure
// where the part runs. True when the part is there.
template <typename Cut>
bool cut(Cut&& cutPart) {
    try {
        cutPart();
        return true;
    } catch (...) {
        return false;
    }
}

class Compiler {
public:
    explicit Compiler(CompiledBody& body) : body_(body) {}

    // The names the body assigns or binds, found before any step is made: a
    // local read before its assignment (in a loop's condition, say) reads its
    // slot. Each `each` gets a local of its own for its `element`.
    Outcome collectLocals(const BlockCode& code, std::uint32_t depth) {
        if (depth > deepestBlocks) return Outcome::Never;
        for (const StatementCode& statement : code.statements) {
            switch (statement.keyword) {
            case Keyword::None: {
                if (statement.isCall) break;
                // Too short, a member path or a name no operand reads as one: the tree walk's.
                if (statement.operands.size() < 3 || !statement.targetIsName ||
                    !Scope::startsLikeName(statement.operands[0]))
                    return Outcome::Never;
                const std::string_view target = statement.operands[0];
                // (An `element` assigned inside an `each` is the walk's, in place.)
                if (target == elementWord && walks_ > 0) break;
                if (slotOf(target) < 0) noteBinding(target, depth, false);
                break;
            }
            case Keyword::List:
            case Keyword::Index:
            case Keyword::Where: {
                const std::size_t at = statement.keyword == Keyword::List ? 0 : 2;
                if (statement.operands.size() <= at) return Outcome::Never;
                const std::string_view target = statement.operands[at];
                // A name bound anew over an argument, an `element` or a literal: the tree walk's.
                if (!Scope::startsLikeName(target) || slotOf(target) >= 0 || target == elementWord)
                    return Outcome::Never;
                noteBinding(target, depth, true);
                break;
            }
            case Keyword::Add:
            case Keyword::Remove:
                if (statement.operands.size() < 2) return Outcome::Never;
                break;
            case Keyword::Each:
                if (statement.operands.size() < 2) return Outcome::Never;
                if (!cut([&] { fillStatementBlock(statement, 1); })) return Outcome::Never;
                walkLocals_.push_back(body_.locals.size());
                body_.locals.push_back(Scope::makeName(std::string(elementWord)));
                body_.localLookups.emplace_back();
                body_.elements.push_back(1);
                lowest_.push_back(depth + 1);
                highestAnew_.push_back(0);
                ++walks_;
                if (const Outcome outcome = collectLocals(*statement.blocks[1], depth + 1); outcome != Outcome::Done)
                    return outcome;
                --walks_;
                break;
            case Keyword::Compare:
            case Keyword::Until: {
                if (statement.operands.size() < 2) return Outcome::Never;
                if (!cut([&] { fillStatementBlock(statement, 1); })) return Outcome::Never;
                if (const Outcome outcome = collectLocals(*statement.blocks[1], depth + 1); outcome != Outcome::Done)
                    return outcome;
                break;
            }
            default: break;
            }
        }
        // An `element` of the body's own beside those of its walks: the tree walk's.
        if (depth == 0 && !walkLocals_.empty() && (slotOf(elementWord) >= 0 || localOf(elementWord) >= 0))
            return Outcome::Never;
        return Outcome::Done;
    }

    Outcome block(const BlockCode& code) {
        known_.resize(body_.locals.size());
        for (const StatementCode& statement : code.statements) {
            chain_.insert(chain_.begin(), &statement);
            place_ = placeOf();
            const Outcome outcome = this->statement(statement);
            chain_.erase(chain_.begin());
            if (outcome != Outcome::Done) return outcome;
            place_ = chain_.empty() ? 0 : placeOf();
        }
        return Outcome::Done;
    }

private:
    static constexpr std::string_view elementWord = "element";

    // A name the body binds at block level `level` (`anew`: by a list
    // statement): a local of its own unless it is one already.
    void noteBinding(std::string_view target, std::uint32_t level, bool anew) {
        int local = localOf(target);
        if (local < 0) {
            local = static_cast<int>(body_.locals.size());
            body_.locals.push_back(Scope::makeName(std::string(target)));
            body_.localLookups.emplace_back();
            body_.elements.push_back(0);
            lowest_.push_back(level);
            highestAnew_.push_back(0);
        }
        const std::size_t i = static_cast<std::size_t>(local);
        lowest_[i] = std::min(lowest_[i], level);
        if (anew) highestAnew_[i] = std::max(highestAnew_[i], level);
    }
    // Whether a list statement may bind the local anew over a binding of a
    // lower level, which it then shadows: such a local is never taken as
    // known bound, since a loop's condition beneath the new binding reads the
    // one it shadows.
    bool shadowable(std::size_t local) const { return highestAnew_[local] > lowest_[local]; }

    // The slot `element` names here: that of the innermost `each` around; -1 outside every one.
    int elementSlot(std::string_view name) const {
        if (walking_.empty() || name != elementWord) return -1;
        return static_cast<int>(walking_.back());
    }

    // The slot a list statement names first (the list): -1 for a variable beneath the frame.
    int namedSlot(std::string_view name) const {
        if (const int slot = slotOf(name); slot >= 0) return slot;
        if (const int slot = elementSlot(name); slot >= 0) return slot;
        if (const int local = localOf(name); local >= 0)
            return static_cast<int>(body_.names->names.size()) + local;
        return -1;
    }

    // Pushes the Value the statement names first, read before its operand runs.
    void emitTarget(const StatementCode& statement) {
        Instruction step{Step::Target};
        step.code = &statement;
        step.calleeSlot = namedSlot(statement.operands[0]);
        step.index = static_cast<std::uint32_t>(body_.targetLookups.size());
        body_.targetLookups.emplace_back();
        emit(step);
    }

    // A step binding a list statement's name anew: a local's slot, bound from
    // here on in the block. (`list`: the slot of the list it reads, if any.)
    Outcome bindsAnew(Step kind, std::string_view name, std::uint32_t list = 0) {
        const std::size_t local = static_cast<std::size_t>(localOf(name));
        Instruction step{kind};
        step.argument = list;
        step.index = static_cast<std::uint32_t>(body_.names->names.size() + local);
        step.site = inPass_ ? 1 : 0;
        emit(step);
        boundSlots_.push_back(step.index);
        if (!shadowable(local)) known_[local] = 1;
        return Outcome::Done;
    }

    // The slot a list statement names first when that slot is bound wherever
    // the statement runs, as an operand reads it (see Step::AddToSlot); -1
    // for any other name.
    int boundSlot(const StatementCode& statement) const {
        if (!fastPaths()) return -1;
        const std::string_view name = statement.operands[0];
        if (const int slot = slotOf(name); slot >= 0) return slot;
        if (const int slot = elementSlot(name); slot >= 0) return slot;
        if (const int local = localOf(name); local >= 0 && known_[static_cast<std::size_t>(local)])
            return static_cast<int>(body_.names->names.size()) + local;
        return -1;
    }

    // A list statement's operand, for a list in a slot bound here (see boundSlot).
    Outcome slotListStatement(const StatementCode& statement) {
        if (!cut([&] { fillStatementExpression(statement, 1); })) return Outcome::Never;
        return expression(*statement.expressions[1], 0);
    }

    // `add`, `remove` or `index` on a list in a slot bound here: its operand, then the step.
    Outcome onSlotList(const StatementCode& statement, Step kind, int slot) {
        if (const Outcome outcome = slotListStatement(statement); outcome != Outcome::Done) return outcome;
        if (kind == Step::IndexFromSlot) return bindsAnew(kind, statement.operands[2], static_cast<std::uint32_t>(slot));
        Instruction step{kind};
        step.argument = static_cast<std::uint32_t>(slot);
        emit(step);
        return Outcome::Done;
    }

    // A list statement's list, then its operand.
    Outcome listStatement(const StatementCode& statement) {
        if (!cut([&] { fillStatementExpression(statement, 1); })) return Outcome::Never;
        emitTarget(statement);
        return expression(*statement.expressions[1], 0);
    }

    Outcome statement(const StatementCode& statement) {
        switch (statement.keyword) {
        case Keyword::End:
            if (statement.operands.empty()) {
                emit({Step::GiveNothing});
                return Outcome::Done;
            }
            if (!cut([&] { fillStatementExpression(statement, 0); })) return Outcome::Never;
            if (const Outcome outcome = expression(*statement.expressions[0], 0); outcome != Outcome::Done)
                return outcome;
            // A lone argument or local known bound is given without a copy where nothing else holds it.
            if (fastPaths() && fusable(Step::Argument, 1) && statement.expressions[0]->tokens.size() == 1) {
                body_.steps.back().step = Step::GiveSlot;
                return Outcome::Done;
            }
            emit({Step::Give});
            return Outcome::Done;
        case Keyword::Compare: {
            if (statement.operands.size() < 2) return Outcome::Never;
            if (!cut([&] { fillStatementExpression(statement, 0); }) || !cut([&] { fillStatementBlock(statement, 1); }))
                return Outcome::Never;
            const std::size_t integer = integerWork(*statement.expressions[0], Step::IntegerTest);
            const std::size_t number = numberWork(*statement.expressions[0], Step::NumberTest);
            if (const Outcome outcome = expression(*statement.expressions[0], 0); outcome != Outcome::Done)
                return outcome;
            const std::size_t test = emitTest();
            if (integer != none) body_.steps[integer].index = static_cast<std::uint32_t>(test);
            if (number != none) body_.steps[number].index = static_cast<std::uint32_t>(test);
            if (const Outcome outcome = blockAbove(*statement.blocks[1]); outcome != Outcome::Done) return outcome;
            target(body_.steps[test]);
            return Outcome::Done;
        }
        case Keyword::Until: {
            // The condition, at the level of the statement, then the block a level above, again and again.
            if (statement.operands.size() < 2) return Outcome::Never;
            if (!cut([&] { fillStatementExpression(statement, 0); }) || !cut([&] { fillStatementBlock(statement, 1); }))
                return Outcome::Never;
            const std::size_t top = body_.steps.size();
            landing_ = top;
            const std::size_t integer = integerWork(*statement.expressions[0], Step::IntegerTest);
            // (Where the integer work gives way, at the top or at the bottom, it lands here.)
            const std::size_t number = numberWork(*statement.expressions[0], Step::NumberTest);
            if (const Outcome outcome = expression(*statement.expressions[0], 0); outcome != Outcome::Done)
                return outcome;
            const std::size_t test = emitTest();
            if (integer != none) body_.steps[integer].index = static_cast<std::uint32_t>(test);
            if (number != none) body_.steps[number].index = static_cast<std::uint32_t>(test);
            const std::size_t leave = boundSlots_.size();
            if (const Outcome outcome = blockAbove(*statement.blocks[1], false); outcome != Outcome::Done)
                return outcome;
            if (integer != none && body_.steps[integer].step == Step::AccumulatorTest) {
                // The condition's chain again at the bottom, going to the general steps at the top.
                for (std::size_t i = integer - body_.steps[integer].site; i <= integer; ++i) emit(body_.steps[i]);
            } else if (integer != none) {
                // The condition's integer work again at the bottom, the general steps at the top behind it.
                Instruction again = body_.steps[integer];
                again.step = Step::IntegerLoop;
                again.calleeSlot = static_cast<std::int32_t>(top + 1);
                emit(again);
            } else {
                Instruction back{Step::Jump};
                back.index = static_cast<std::uint32_t>(top);
                emit(back);
            }
            target(body_.steps[test]);
            // What the passes bound lives until the loop is over.
            if (boundSlots_.size() != leave) leaveBlock(level_ + 1, leave);
            return Outcome::Done;
        }
        case Keyword::Each: return walk(statement);
        case Keyword::List: return bindsAnew(Step::ListNew, statement.operands[0]);
        case Keyword::Add:
            if (const int slot = boundSlot(statement); slot >= 0) return onSlotList(statement, Step::AddToSlot, slot);
            if (const Outcome outcome = listStatement(statement); outcome != Outcome::Done)
                return outcome;
            emit({Step::AddItem});
            return Outcome::Done;
        case Keyword::Remove:
            if (const int slot = boundSlot(statement); slot >= 0)
                return onSlotList(statement, Step::RemoveFromSlot, slot);
            if (const Outcome outcome = listStatement(statement); outcome != Outcome::Done)
                return outcome;
            emit({Step::RemoveItem});
            return Outcome::Done;
        case Keyword::Index:
        case Keyword::Where:
            if (const int slot = boundSlot(statement); slot >= 0 && statement.keyword == Keyword::Index)
                return onSlotList(statement, Step::IndexFromSlot, slot);
            if (const Outcome outcome = listStatement(statement); outcome != Outcome::Done)
                return outcome;
            return bindsAnew(statement.keyword == Keyword::Index ? Step::IndexItem : Step::WhereItem,
                             statement.operands[2]);
        case Keyword::None:
            if (!statement.isCall) return assignment(statement);
            // A call statement calls its first token whatever variables there are.
            if (!cut([&] { fillStatementCall(statement); })) return Outcome::Never;
            if (const Outcome outcome = call(*statement.call, 0); outcome != Outcome::Done) return outcome;
            emit({Step::Drop});
            return Outcome::Done;
        default: return Outcome::Never;
        }
    }

    // `each (list) { block }`: the list evaluated once, then for each item
    // its `element` bound a level above and the block run; what the passes
    // bound, `element` with it, lives until the walk is over. The walk waits
    // on the Value stack, above those of the walks around it.
    Outcome walk(const StatementCode& statement) {
        if (!cut([&] { fillStatementExpression(statement, 0); }) || !cut([&] { fillStatementBlock(statement, 1); }))
            return Outcome::Never;
        if (const Outcome outcome = expression(*statement.expressions[0], 0); outcome != Outcome::Done)
            return outcome;
        emit({Step::EachBegin});
        const std::uint32_t slot =
            static_cast<std::uint32_t>(body_.names->names.size() + walkLocals_[walksMet_++]);
        const std::size_t leave = boundSlots_.size();
        boundSlots_.push_back(slot);
        Instruction next{Step::EachNext};
        next.argument = slot;
        next.site = static_cast<std::uint32_t>(walking_.size());
        const std::size_t top = emit(next);
        landing_ = top;
        walking_.push_back(slot);
        const Outcome outcome = blockAbove(*statement.blocks[1], false);
        walking_.pop_back();
        if (outcome != Outcome::Done) return outcome;
        Instruction back{Step::Jump};
        back.index = static_cast<std::uint32_t>(top);
        emit(back);
        target(body_.steps[top]);
        leaveBlock(level_ + 1, leave);
        emit({Step::Drop});
        return Outcome::Done;
    }

    // A condition's test: the step that jumps when it does not hold.
    std::size_t emitTest() {
        if (fusable(Step::ArgumentWithConstant, 1)) {
            const std::size_t test = body_.steps.size() - 1;
            body_.steps[test].step = Step::TestArgumentWithConstant;
            return test;
        }
        if (fusable(Step::CombineSlots, 1)) {
            const std::size_t test = body_.steps.size() - 1;
            body_.steps[test].step = Step::TestCombineSlots;
            return test;
        }
        return emit({Step::Test});
    }

    // A block of compare or until, a level above the statement. What a
    // compare block binds anew ends with it (`leaves`); a loop's block
    // leaves its names to the loop.
    Outcome blockAbove(const BlockCode& code, bool leaves = true) {
        if (level_ + 1 > deepestBlocks) return Outcome::Never;
        // (Ctrl-C at the block's start stops the statement that runs it, at its level.)
        emit({Step::EnterBlock});
        // A loop's pass whose block binds names anew keeps what it bound over
        // names it saw at its start only until it ends: the pass runs with one
        // Scope as both of its own, and of the two written back the one
        // without those bindings is written last.
        const bool wasInPass = inPass_;
        inPass_ = !leaves && bindsNamesAnew(code);
        if (inPass_) emit({Step::PassBegin});
        ++level_;
        const std::size_t before = boundSlots_.size();
        // What the block binds is known bound only within it.
        const std::vector<char> known = known_;
        const Outcome outcome = block(code);
        known_ = known;
        --level_;
        if (inPass_) emit({Step::PassEnd});
        inPass_ = wasInPass;
        if (outcome == Outcome::Done && leaves && boundSlots_.size() != before) leaveBlock(level_ + 1, before);
        return outcome;
    }
    // Whether a statement of the block itself binds a name anew.
    static bool bindsNamesAnew(const BlockCode& code) {
        for (const StatementCode& statement : code.statements)
            if (statement.keyword == Keyword::List || statement.keyword == Keyword::Index ||
                statement.keyword == Keyword::Where)
                return true;
        return false;
    }
    // The step ending the locals bound at `level` or deeper: only those the
    // steps of the block bind (from `firstBound` of boundSlots_ on) can be.
    void leaveBlock(std::uint32_t level, std::size_t firstBound) {
        Instruction leave{Step::LeaveBlock};
        leave.index = level;
        std::vector<std::uint32_t> slots(boundSlots_.begin() + static_cast<std::ptrdiff_t>(firstBound), boundSlots_.end());
        std::sort(slots.begin(), slots.end());
        slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
        leave.argument = static_cast<std::uint32_t>(body_.boundInBlocks.size());
        leave.site = static_cast<std::uint32_t>(slots.size());
        body_.boundInBlocks.insert(body_.boundInBlocks.end(), slots.begin(), slots.end());
        emit(leave);
    }

    // target op expression: a local is bound first (to an unspecified
    // Value, as the rules bind a new target) when it is not yet; the
    // expression runs; its Value is assigned to the slot, in place.
    Outcome assignment(const StatementCode& statement) {
        if (!cut([&] { fillStatementExpression(statement, 2); })) return Outcome::Never;
        const std::string_view target = statement.operands[0];
        std::uint32_t slot;
        if (const int argument = slotOf(target); argument >= 0) {
            slot = static_cast<std::uint32_t>(argument);
        } else if (const int element = elementSlot(target); element >= 0) {
            slot = static_cast<std::uint32_t>(element);
        } else {
            const std::size_t local = static_cast<std::size_t>(localOf(target));
            slot = static_cast<std::uint32_t>(body_.names->names.size() + local);
            if (!known_[local]) {
                Instruction bind{Step::Bind};
                bind.index = slot;
                bind.site = inPass_ ? 1 : 0;
                emit(bind);
                boundSlots_.push_back(slot);
                if (!shadowable(local)) known_[local] = 1;
            }
        }
        // (A compound assignment of a lone operand saves its push and pop.)
        const std::size_t fewest = statement.combines ? 1 : 2;
        const std::size_t integer = integerWork(*statement.expressions[2], Step::IntegerAssign, fewest);
        const std::size_t number = numberWork(*statement.expressions[2], Step::NumberAssign, fewest);
        const std::size_t first = body_.steps.size();
        if (const Outcome outcome = expression(*statement.expressions[2], 0); outcome != Outcome::Done)
            return outcome;
        if (fastPaths() && !statement.combines && integer == none && number == none &&
            body_.steps.size() == first + 1 && fusable(Step::Argument, 1)) {
            // `y = z` of two slots: one step.
            Instruction& fused = body_.steps.back();
            fused.step = Step::AssignSlot;
            fused.argument = fused.index;
            fused.index = slot;
            fused.code = &statement;
            return Outcome::Done;
        }
        Instruction assign{Step::Assign};
        assign.index = slot;
        assign.op = statement.combines ? statement.compound : Operator::None;
        assign.code = &statement;
        const std::size_t at = emit(assign);
        if (integer != none) body_.steps[integer].index = static_cast<std::uint32_t>(at);
        if (number != none) body_.steps[number].index = static_cast<std::uint32_t>(at);
        if (integer != none || number != none) landing_ = at;
        return Outcome::Done;
    }

    static constexpr std::size_t none = ~std::size_t(0);

    // A step doing an expression's integer work on the spot, ahead of its
    // general steps, when every operand can be read as an integer without
    // running anything: an argument or local, a literal integer, a variable
    // beneath the frame, a group of such. Not for fewer steps than `fewest`, nor for one
    // operation of an argument and a literal, which the general steps do in
    // one step already. Gives the step's place, or `none`.
    std::size_t integerWork(const ExpressionCode& code, Step step, std::size_t fewest = 2) {
        std::vector<IntegerStep> work;
        if (!integerSteps(code, work, 0) || work.size() < fewest || work.size() > deepestIntegerWork) return none;
        if (work.size() == 2 && work[0].kind == IntegerStep::Kind::Slot && work[1].kind == IntegerStep::Kind::WithConstant)
            return none;
        Instruction integer{step};
        if (step == Step::IntegerAssign && work.size() == 1 && work[0].kind == IntegerStep::Kind::Constant) {
            // (A counter's step, `i += 1`: no integer work to walk.)
            integer.step = Step::IntegerAssignConstant;
            integer.constant = work[0].constant;
            return emit(integer);
        }
        if (fastPaths() && isChain(work)) return chain(work, step);
        integer.argument = static_cast<std::uint32_t>(body_.integerSteps.size());
        integer.site = static_cast<std::uint32_t>(work.size());
        body_.integerSteps.insert(body_.integerSteps.end(), work.begin(), work.end());
        return emit(integer);
    }

    // A step doing an expression's work on numbers (integers and floats)
    // on the spot, ahead of its general steps, where the integer work does
    // not do it: when it gives way (an operand is a float) or is not made
    // (a float literal). Made on the same terms, but for an argument or a
    // local combined with a float literal too. Gives the step's place, or `none`.
    std::size_t numberWork(const ExpressionCode& code, Step step, std::size_t fewest = 2) {
        if (!fastPaths()) return none;
        std::vector<IntegerStep> work;
        numbers_ = true;
        const bool made = integerSteps(code, work, 0);
        numbers_ = false;
        if (!made || work.size() < fewest || work.size() > deepestIntegerWork) return none;
        if (work.size() == 2 && work[0].kind == IntegerStep::Kind::Slot && work[1].kind == IntegerStep::Kind::WithConstant)
            return none;
        Instruction number{step};
        number.argument = static_cast<std::uint32_t>(body_.integerSteps.size());
        number.site = static_cast<std::uint32_t>(work.size());
        body_.integerSteps.insert(body_.integerSteps.end(), work.begin(), work.end());
        return emit(number);
    }

    // Whether integer work is one operand combined with one operand after
    // another, ((a op b) op c) ..., with no group waiting on the right.
    static bool isChain(const std::vector<IntegerStep>& work) {
        using Kind = IntegerStep::Kind;
        if (work[0].kind != Kind::Slot && work[0].kind != Kind::Local && work[0].kind != Kind::Constant &&
            work[0].kind != Kind::Variable)
            return false;
        for (std::size_t i = 1; i < work.size(); ++i)
            if (work[i].kind != Kind::WithConstant && work[i].kind != Kind::WithSlot && work[i].kind != Kind::WithVariable)
                return false;
        return true;
    }

    // Integer work as a chain of steps of the loop, each combining the
    // accumulator with an operand, then the step that assigns or tests it
    // (`step`: IntegerAssign or IntegerTest), which gives the chain's length
    // in `site`. Each step of the chain goes to the general steps that follow
    // when its operand is no plain integer.
    std::size_t chain(const std::vector<IntegerStep>& work, Step step) {
        using Kind = IntegerStep::Kind;
        const std::size_t first = body_.steps.size();
        for (const IntegerStep& operand : work) {
            Instruction link{Step::IntegerFromSlot};
            link.op = operand.op;
            link.argument = operand.slot;
            link.constant = operand.constant;
            link.operand = operand.operand;
            switch (operand.kind) {
            case Kind::Slot: link.step = Step::IntegerFromSlot; break;
            case Kind::Local: link.step = Step::IntegerFromLocal; break;
            case Kind::Constant: link.step = Step::IntegerFromConstant; break;
            case Kind::Variable: link.step = Step::IntegerFromVariable; break;
            case Kind::WithConstant: link.step = Step::IntegerWithConstant; break;
            case Kind::WithSlot: link.step = Step::IntegerWithSlot; break;
            case Kind::WithVariable: link.step = Step::IntegerWithVariable; break;
            case Kind::Combine:
            case Kind::FloatConstant:
            case Kind::WithFloatConstant: break;  // (never in integer work)
            }
            emit(link);
        }
        Instruction finish{step == Step::IntegerAssign ? Step::AccumulatorAssign : Step::AccumulatorTest};
        finish.site = static_cast<std::uint32_t>(work.size());
        const std::size_t at = emit(finish);
        for (std::size_t i = first; i < at; ++i) body_.steps[i].index = static_cast<std::uint32_t>(at + 1);
        return at;
    }

    // The integer steps of an expression read left to right, as the walk
    // combines it: ((a op b) op c) ...; false for any other form.
    bool integerSteps(const ExpressionCode& code, std::vector<IntegerStep>& work, std::uint32_t depth) {
        if (depth > deepestCompiled || !code.longTokens.empty() || code.tokens.empty()) return false;
        const std::vector<ExpressionToken>& tokens = code.tokens;
        if (tokens.size() % 2 == 0) return false;
        for (std::size_t i = 0; i < tokens.size(); i += 2) {
            const std::size_t before = work.size();
            if (tokens[i].isNot || !integerOperand(tokens[i].operand, work, depth)) return false;
            if (i == 0) continue;
            const Operator op = tokens[i - 1].op;
            if (op == Operator::None || op == Operator::Member || op == Operator::Other) return false;
            // A right operand of one step is read by the combining step itself.
            IntegerStep& right = work.back();
            if (work.size() == before + 1 && right.kind != IntegerStep::Kind::Local) {
                right.kind = right.kind == IntegerStep::Kind::Constant        ? IntegerStep::Kind::WithConstant
                             : right.kind == IntegerStep::Kind::FloatConstant ? IntegerStep::Kind::WithFloatConstant
                             : right.kind == IntegerStep::Kind::Slot          ? IntegerStep::Kind::WithSlot
                                                                              : IntegerStep::Kind::WithVariable;
                right.op = op;
                continue;
            }
            IntegerStep combine{IntegerStep::Kind::Combine};
            combine.op = op;
            work.push_back(combine);
        }
        return work.size() <= deepestIntegerWork;
    }

    bool integerOperand(const OperandCode& operand, std::vector<IntegerStep>& work, std::uint32_t depth) {
        switch (operand.form) {
        case OperandCode::Form::Literal: {
            if (operand.plainName) {
                IntegerStep read{IntegerStep::Kind::Variable};
                read.operand = &operand;
                if (const int slot = slotOf(operand.token); slot >= 0) {
                    read.kind = IntegerStep::Kind::Slot;
                    read.slot = static_cast<std::uint32_t>(slot);
                } else if (const int element = elementSlot(operand.token); element >= 0) {
                    read.kind = IntegerStep::Kind::Slot;
                    read.slot = static_cast<std::uint32_t>(element);
                } else if (const int local = localOf(operand.token); local >= 0) {
                    read.kind = known_[static_cast<std::size_t>(local)] ? IntegerStep::Kind::Slot : IntegerStep::Kind::Local;
                    read.slot = static_cast<std::uint32_t>(body_.names->names.size() + static_cast<std::size_t>(local));
                    read.level = static_cast<std::uint16_t>(level_);
                }
                work.push_back(read);
                return true;
            }
            // A literal's Value never changes: read once here (a literal that cannot be read is the general steps').
            const Value* literal = nullptr;
            if (!cut([&] { literal = &operandLiteral(operand); })) return false;
            IntegerStep constant{IntegerStep::Kind::Constant};
            if (!plainInteger(*literal, constant.constant)) {
                // (Number work reads a float literal where it stands.)
                if (!numbers_ || literal->type != Kind::Float) return false;
                constant.kind = IntegerStep::Kind::FloatConstant;
                constant.operand = &operand;
            }
            work.push_back(constant);
            return true;
        }
        case OperandCode::Form::Group:
            if (!cut([&] { fillOperandGroup(operand); })) return false;
            return integerSteps(*operand.group, work, depth + 1);
        case OperandCode::Form::Call:
        case OperandCode::Form::Block: break;
        }
        return false;
    }

    // The steps of the walk of run/expression.cpp, in the same order:
    // operand, operator, operand, pending operator, [not] operand, ...
    Outcome expression(const ExpressionCode& code, std::uint32_t depth) {
        if (depth > deepestCompiled || !code.longTokens.empty()) return Outcome::Never;
        const std::vector<ExpressionToken>& tokens = code.tokens;
        const std::size_t count = tokens.size();
        if (count == 0) {
            emit({Step::Zero});
            return Outcome::Done;
        }
        std::size_t i = 0;
        Operator pending = Operator::None;
        bool haveResult = false;
        for (;;) {
            const bool negated = tokens[i].isNot;
            if (negated && ++i == count) return endsEarly(code, "an operand");
            if (const Outcome outcome = operand(tokens[i++].operand, depth); outcome != Outcome::Done) return outcome;
            if (pending != Operator::None) {
                combine(pending);
                if (negated) emit({Step::Negate});
            } else if (haveResult) {
                emit({Step::Nip});
            }
            if (i == count) {
                if (negated && pending == Operator::None) emit({Step::Negate});
                return Outcome::Done;
            }
            const Operator op = tokens[i++].op;
            if (i == count) return endsEarly(code, "an operand");
            if (const Outcome outcome = operand(tokens[i++].operand, depth); outcome != Outcome::Done) return outcome;
            combine(op);
            if (negated) emit({Step::Negate});
            haveResult = true;
            if (i == count) return Outcome::Done;
            pending = tokens[i++].op;
            if (i == count) return Outcome::Done;
        }
    }

    // An argument combined with a literal (`arg0 - 1`, `arg0 <= 1`) is one
    // step, unless a jump lands between the two.
    void combine(Operator op) {
        if (fusable(Step::Literal, 2) && body_.steps[body_.steps.size() - 2].step == Step::Argument) {
            Instruction& fused = body_.steps[body_.steps.size() - 2];
            const Instruction literal = body_.steps.back();
            body_.steps.pop_back();
            fused.step = Step::ArgumentWithConstant;
            fused.argument = fused.index;
            fused.index = 0;
            fused.op = op;
            fused.code = literal.code;
            return;
        }
        // Two slots are read where they stand by one step (no copy of the left one is made).
        if (fastPaths() && fusable(Step::Argument, 2) && body_.steps[body_.steps.size() - 2].step == Step::Argument) {
            const Instruction right = body_.steps.back();
            body_.steps.pop_back();
            Instruction& fused = body_.steps.back();
            fused.step = Step::CombineSlots;
            fused.argument = fused.index;
            fused.site = right.index;
            fused.index = 0;
            fused.op = op;
            return;
        }
        // A right operand that is a slot or a literal is read by the combining step itself.
        if (fusable(Step::Argument, 1)) {
            Instruction& fused = body_.steps.back();
            fused.step = Step::CombineArgument;
            fused.argument = fused.index;
            fused.index = 0;
            fused.op = op;
            return;
        }
        if (fusable(Step::Literal, 1)) {
            Instruction& fused = body_.steps.back();
            fused.step = Step::CombineLiteral;
            fused.op = op;
            return;
        }
        emit({Step::Combine, op});
    }
    // Whether the last `count` steps, the last of them a `last`, can be fused: no jump lands among them.
    bool fusable(Step last, std::size_t count) const {
        const std::size_t size = body_.steps.size();
        return size >= count && body_.steps.back().step == last && size - count >= landing_;
    }
    // Points a jump at the next step to be emitted.
    void target(Instruction& jump) {
        jump.index = static_cast<std::uint32_t>(body_.steps.size());
        landing_ = body_.steps.size();
    }

    Outcome endsEarly(const ExpressionCode& code, const char* what) {
        Instruction step{Step::EndsEarly};
        step.code = &code;
        step.index = 0;
        (void)what;  // "an operand" is the only thing an expression can lack
        emit(step);
        return Outcome::Done;
    }

    Outcome operand(const OperandCode& operand, std::uint32_t depth) {
        switch (operand.form) {
        case OperandCode::Form::Literal: {
            Instruction step{operand.plainName ? Step::Variable : Step::Literal};
            step.code = &operand;
            if (operand.plainName) {
                if (const int slot = slotOf(operand.token); slot >= 0) {
                    step.step = Step::Argument;
                    step.index = static_cast<std::uint32_t>(slot);
                } else if (const int element = elementSlot(operand.token); element >= 0) {
                    // (Bound wherever the walk's block runs.)
                    step.step = Step::Argument;
                    step.index = static_cast<std::uint32_t>(element);
                } else if (const int local = localOf(operand.token); local >= 0) {
                    // A local known bound at this level or below is read as an argument is.
                    step.step = known_[static_cast<std::size_t>(local)] ? Step::Argument : Step::Local;
                    step.index = static_cast<std::uint32_t>(body_.names->names.size() + static_cast<std::size_t>(local));
                }
            }
            emit(step);
            return Outcome::Done;
        }
        case OperandCode::Form::Group: {
            if (!cut([&] { fillOperandGroup(operand); })) return Outcome::Never;
            const std::size_t bound = emitBound(operand);
            if (const Outcome outcome = expression(*operand.group, depth + 1); outcome != Outcome::Done)
                return outcome;
            target(body_.steps[bound]);
            return Outcome::Done;
        }
        case OperandCode::Form::Call:
            if (!cut([&] { fillOperandCall(operand); })) return Outcome::Never;
            return call(*operand.call, depth + 1, &operand);
        case OperandCode::Form::Block: break;
        }
        return Outcome::Never;
    }

    std::size_t emitBound(const OperandCode& operand) {
        Instruction step{Step::Bound};
        step.code = &operand;
        return emit(step);
    }

    // A builtin's arguments are its own business (but for one that computes
    // only: see computingCall); a user function's are compiled here, to run
    // between the call's two steps. (Whether the name is a builtin is known
    // only once the registry is filled.)
    Outcome call(const CallCode& code, std::uint32_t depth, const OperandCode* operand = nullptr) {
        if (!code.resolved) resolveCall(code);
        // (The registry is not filled yet.)
        if (!code.resolved) return Outcome::NotYet;
        if (const std::size_t given = givenArguments(code); given != 0) return computingCall(code, given, depth, operand);
        // A function held by a local is left to the tree walk.
        if (code.builtin == nullptr && (localOf(code.name) >= 0 || elementSlot(code.name) >= 0)) return Outcome::Never;
        Instruction begin{Step::CallBegin};
        begin.code = &code;
        begin.calleeSlot = slotOf(code.name);
        begin.operand = operand;
        begin.site = static_cast<std::uint32_t>(body_.sites.size());
        body_.sites.emplace_back();
        const std::size_t first = emit(begin);
        if (code.builtin == nullptr) {
            for (std::size_t i = 0; i < code.arguments.size(); ++i) {
                if (!cut([&] { fillArgumentCode(code, i); })) return Outcome::Never;
                if (const Outcome outcome = expression(*code.argumentCode[i], depth + 1); outcome != Outcome::Done)
                    return outcome;
            }
            Instruction end{Step::CallEnd};
            end.index = static_cast<std::uint32_t>(code.arguments.size());
            end.code = &code;
            emit(end);
        }
        target(body_.steps[first]);
        return Outcome::Done;
    }

    // How many arguments of a builtin call the steps evaluate for it: those
    // it computes only from, when the call gives them and each only reads
    // variables (none an argument entry); 0 when the builtin gets the frame's
    // names laid out instead.
    static std::size_t givenArguments(const CallCode& code) {
        if (!fastPaths() || code.builtin == nullptr) return 0;
        const std::size_t count = computesFrom(code.builtin);
        if (count == 0 || count > deepestGiven || code.arguments.size() < count) return 0;
        for (std::size_t i = 0; i < count; ++i)
            if (code.readsOnlyCallerVariables[i] == 0) return 0;
        return count;
    }

    // A builtin that computes only: its first `given` arguments evaluated by
    // steps, then given to it (see Step::BuiltinBegin).
    Outcome computingCall(const CallCode& code, std::size_t given, std::uint32_t depth, const OperandCode* operand) {
        Instruction begin{Step::BuiltinBegin};
        begin.code = &code;
        begin.operand = operand;
        const std::size_t first = emit(begin);
        for (std::size_t i = 0; i < given; ++i) {
            if (!cut([&] { fillArgumentCode(code, i); })) return Outcome::Never;
            if (const Outcome outcome = expression(*code.argumentCode[i], depth + 1); outcome != Outcome::Done)
                return outcome;
        }
        Instruction end{Step::BuiltinEnd};
        end.index = static_cast<std::uint32_t>(given);
        end.code = &code;
        emit(end);
        target(body_.steps[first]);
        return Outcome::Done;
    }

    // The slot of an argument name: of two alike, the later (which the rules bind last).
    int slotOf(std::string_view name) const {
        const std::vector<Scope::Name>& names = body_.names->names;
        for (std::size_t i = names.size(); i-- > 0;)
            if (*names[i].text == name) return static_cast<int>(i);
        return -1;
    }

    // The local slot of a name the body assigns or binds, counted after the
    // arguments; -1 for none. (Not the `element` of a walk: see elementSlot.)
    int localOf(std::string_view name) const {
        const std::vector<Scope::Name>& locals = body_.locals;
        for (std::size_t i = 0; i < locals.size(); ++i)
            if (!body_.elements[i] && *locals[i].text == name) return static_cast<int>(i);
        return -1;
    }

    std::size_t emit(Instruction step) {
        step.place = place_;
        step.level = static_cast<std::uint16_t>(level_);
        body_.steps.push_back(step);
        return body_.steps.size() - 1;
    }

    std::uint16_t placeOf() {
        for (std::size_t i = 0; i < body_.places.size(); ++i)
            if (body_.places[i] == chain_) return static_cast<std::uint16_t>(i);
        body_.places.push_back(chain_);
        return static_cast<std::uint16_t>(body_.places.size() - 1);
    }

    CompiledBody& body_;
    std::vector<const StatementCode*> chain_;
    std::uint16_t place_ = 0;
    std::size_t landing_ = 0;  // the last step a jump lands on
    std::uint32_t level_ = 0;  // the block level of the steps being made
    std::vector<std::uint32_t> boundSlots_;  // the slots of the steps so far that bind a local
    // Of each local, whether it is bound wherever the next step runs: an
    // assignment earlier in the same block or in one enclosing it bound it
    // (a binding ends only with the block it was made in).
    std::vector<char> known_;
    // Of each local, the lowest block level a statement binds it at, and the
    // highest a list statement binds it anew at (see shadowable).
    std::vector<std::uint32_t> lowest_;
    std::vector<std::uint32_t> highestAnew_;
    // The locals of the walks' `element`s, in the order the walks stand in the body.
    std::vector<std::size_t> walkLocals_;
    std::uint32_t walks_ = 0;     // the walks around the statement being collected
    // Whether the steps being made stand in a pass's block that binds names anew (see passOf).
    bool inPass_ = false;
    // Whether the integer steps being made are number work's, which reads float literals too.
    bool numbers_ = false;
    std::size_t walksMet_ = 0;    // the walks compiled so far
    std::vector<std::uint32_t> walking_;  // the `element` slots of the walks around the step being made
};

// The forms compiled from one body, by shape of argument names.
struct CompiledShapes {
    struct Form {
        std::uint64_t shape;
        std::unique_ptr<CompiledBody> body;  // null until compiled
        std::uint32_t tries = 0;
        bool never = false;
    };
    std::vector<Form> forms;
};
// More shapes than this for one body are left to the tree walk.
constexpr std::size_t shapesKept = 8;

} // namespace

const CompiledBody* compiledBody(const BlockCode& body, const Ref<const Scope::ArgumentNames>& names) {
    if (!body.compiled) body.compiled = std::make_shared<CompiledShapes>();
    CompiledShapes& shapes = *static_cast<CompiledShapes*>(body.compiled.get());
    CompiledShapes::Form* form = nullptr;
    for (CompiledShapes::Form& each : shapes.forms) {
        if (each.shape != names->shape) continue;
        if (each.body) return each.body.get();
        form = &each;
        break;
    }
    if (form == nullptr) {
        if (shapes.forms.size() >= shapesKept) return nullptr;
        // A name that does not start like one could be read as a literal's variable: left to the walk.
        shapes.forms.push_back({names->shape, nullptr, 0, names->unusualName});
        form = &shapes.forms.back();
    }
    if (form->never) return nullptr;
    auto compiled = std::make_unique<CompiledBody>();
    compiled->names = names;
    compiled->places.push_back({});
    Compiler compiler(*compiled);
    Outcome outcome = compiler.collectLocals(body, 0);
    if (outcome == Outcome::Done) outcome = compiler.block(body);
    if (outcome == Outcome::Done) {
        // A body that runs to its end gives the integer 0.
        Instruction finish{Step::GiveNothing};
        compiled->steps.push_back(finish);
        if (compiled->places.size() > 0xffff) outcome = Outcome::Never;
    }
    if (outcome == Outcome::Done) {
        compiled->localsToCheck =
            std::find(compiled->elements.begin(), compiled->elements.end(), 0) != compiled->elements.end();
        compiled->hasElements =
            std::find(compiled->elements.begin(), compiled->elements.end(), 1) != compiled->elements.end();
        form->body = std::move(compiled);
        return form->body.get();
    }
    if (outcome == Outcome::Never || ++form->tries >= triesAllowed) form->never = true;
    return nullptr;
}

bool neverCompiled(const BlockCode& body, const Scope::ArgumentNames& names) {
    if (!body.compiled) return false;
    const CompiledShapes& shapes = *static_cast<const CompiledShapes*>(body.compiled.get());
    for (const CompiledShapes::Form& each : shapes.forms)
        if (each.shape == names.shape) return each.never;
    return shapes.forms.size() >= shapesKept;
}

} // namespace tova
