// list, add, index, where and remove.
#include <stdexcept>

#include "run/run.h"
#include "support/failure.h"
#include "value/convert.h"

namespace tova {

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void outsideTheItems(const char* keyword, std::int64_t position,
                                                           std::size_t count) {
    throw failures::positionOutside(keyword, position, count);
}

// Positions outside the items (or the text) end the run with an error.
std::size_t checkedPosition(const char* keyword, std::int64_t position, std::size_t count) {
    if (position < 0 || static_cast<std::uint64_t>(position) >= count) outsideTheItems(keyword, position, count);
    return static_cast<std::size_t>(position);
}

} // namespace

ValueRef indexedItem(const Value& target, std::int64_t position) {
    if (target.type == Kind::List) return target.items[checkedPosition("index", position, target.items.size())];
    const std::size_t n = checkedPosition("index", position, target.text.size());
    return share(makeCharacter(target.text[n]));
}

void removeItem(Value& target, std::int64_t position) {
    const std::size_t n = checkedPosition("remove", position, target.items.size());
    target.items.erase(target.items.begin() + static_cast<std::ptrdiff_t>(n));
}

void runList(Run& run, const StatementCode& statement) {
    bindName(run, statement, 0, share(makeList()));
}

namespace {

// The general cases of add and index, whose operand is no integer work and
// may run code (which may bind the target's name again): the target is held
// by a reference of its own.
[[gnu::noinline]] void addEvaluated(Run& run, const StatementCode& statement, ValueRef target) {
    ValueRef item = share(evaluateOnValues(statementExpression(statement, 1), run.view(), true));
    target->items.push_back(std::move(item));
}

void indexAt(Run& run, const StatementCode& statement, const Value& target, std::int64_t position) {
    bindDestination(run, statement, indexedItem(target, position));
}

[[gnu::noinline]] void indexEvaluated(Run& run, const StatementCode& statement, ValueRef target) {
    indexAt(run, statement, *target, toInteger(evaluateOnValues(statementExpression(statement, 1), run.view(), true)));
}

} // namespace

// Integer work runs no code, so the binding holds the target while an
// integer operand is worked out, and the target is read where it is bound.
void runAdd(Run& run, const StatementCode& statement) {
    const ValueRef& target = lookupBinding(run, statement);
    std::int64_t number;
    if (!evaluateIntegerExpression(statementExpression(statement, 1), run.view(), number))
        return addEvaluated(run, statement, target);
    target->items.push_back(shareInteger(number));
}

void runIndex(Run& run, const StatementCode& statement) {
    const ValueRef& target = lookupBinding(run, statement);
    std::int64_t position;
    if (!evaluateIntegerExpression(statementExpression(statement, 1), run.view(), position))
        return indexEvaluated(run, statement, target);
    indexAt(run, statement, *target, position);
}

void runWhere(Run& run, const StatementCode& statement) {
    ValueRef target = lookupName(run, statement);
    const Value needle = evaluateInRun(run, statement, 1);
    const std::size_t position = positionOfEqual(target->items, needle);
    bindDestination(run, statement, share(makeInteger(static_cast<std::int64_t>(position))));
}

void runRemove(Run& run, const StatementCode& statement) {
    ValueRef target = lookupName(run, statement);
    removeItem(*target, integerInRun(run, statement, 1));
}

} // namespace tova
