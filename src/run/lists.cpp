// list, add, index, where and remove.
#include <stdexcept>

#include "run/run.h"
#include "value/convert.h"

namespace tova {

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void outsideTheItems(const char* keyword, std::int64_t position,
                                                           std::size_t count) {
    std::string message = "\"";
    message.append(keyword).append("\": position ").append(std::to_string(position));
    message.append(" is outside the ").append(std::to_string(count)).append(" items");
    throw std::runtime_error(message);
}

// Positions outside the items (or the text) end the run with an error.
std::size_t checkedPosition(const char* keyword, std::int64_t position, std::size_t count) {
    if (position < 0 || static_cast<std::uint64_t>(position) >= count) outsideTheItems(keyword, position, count);
    return static_cast<std::size_t>(position);
}

} // namespace

void runList(Run& run, const StatementCode& statement) {
    bindName(run, statement, 0, share(makeList()));
}

void runAdd(Run& run, const StatementCode& statement) {
    ValueRef target = lookupName(run, statement);
    ValueRef item = sharedInRun(run, statement, 1);
    target->items.push_back(std::move(item));
}

void runIndex(Run& run, const StatementCode& statement) {
    ValueRef target = lookupName(run, statement);
    const std::int64_t position = integerInRun(run, statement, 1);
    if (target->type == Kind::List) {
        const std::size_t n = checkedPosition("index", position, target->items.size());
        bindDestination(run, statement, target->items[n]);
    } else {
        const std::size_t n = checkedPosition("index", position, target->text.size());
        bindDestination(run, statement, share(makeCharacter(target->text[n])));
    }
}

void runWhere(Run& run, const StatementCode& statement) {
    ValueRef target = lookupName(run, statement);
    const Value needle = evaluateInRun(run, statement, 1);
    const std::size_t position = positionOfEqual(target->items, needle);
    bindDestination(run, statement, share(makeInteger(static_cast<std::int64_t>(position))));
}

void runRemove(Run& run, const StatementCode& statement) {
    ValueRef target = lookupName(run, statement);
    const std::int64_t position = integerInRun(run, statement, 1);
    const std::size_t n = checkedPosition("remove", position, target->items.size());
    target->items.erase(target->items.begin() + static_cast<std::ptrdiff_t>(n));
}

} // namespace tova
