// end, compare, each, until and exec.
#include "exec/execute.h"
#include "exec/run.h"
#include "value/convert.h"

namespace tova {

namespace {

// A block run that ended with `end` ends the enclosing run with its value.
bool passOnEnd(Run& run, BlockOutcome&& block) {
    if (!block.ended) return false;
    run.result = std::move(block.value);
    run.ended = true;
    return true;
}

// The items `each` walks, fixed before the first pass: the list's own item
// Values, or one new string per character of a string.
Items itemsToWalk(const Value& walked) {
    if (walked.type != Kind::String) return walked.items;
    Items characters;
    characters.reserve(walked.text.size());
    for (char c : walked.text) characters.push_back(share(makeString(std::string(1, c))));
    return characters;
}

const Scope::Name elementName = Scope::makeName("element");

} // namespace

void runEnd(Run& run, const StatementCode& statement) {
    if (!statement.operands.empty()) run.result = share(evaluateInRun(run, statement, 0));
    run.ended = true;
}

void runCompare(Run& run, const StatementCode& statement) {
    requireOperands("compare", statement, 2);
    if (!conditionHolds(run, statement, 0)) return;
    Scope block = makeBlockScope(run.outer, run.local);
    passOnEnd(run, executeBlock(statementBlock(statement, 1), &block, nullptr));
}

void runEach(Run& run, const StatementCode& statement) {
    requireOperands("each", statement, 2);
    const Items walked = itemsToWalk(evaluateInRun(run, statement, 0));
    Scope block = makeBlockScope(run.outer, run.local);
    for (const ValueRef& item : walked) {
        block.bind(elementName, item);
        if (passOnEnd(run, executeBlock(statementBlock(statement, 1), &block, &block))) return;
    }
}

void runUntil(Run& run, const StatementCode& statement) {
    requireOperands("until", statement, 2);
    Scope block = makeBlockScope(run.outer, run.local);
    // The condition sees the enclosing run's bindings, not the block's.
    while (conditionHolds(run, statement, 0)) {
        if (passOnEnd(run, executeBlock(statementBlock(statement, 1), &block, &block))) return;
    }
}

void runExec(Run& run, const StatementCode& statement) {
    requireOperands("exec", statement, 1);
    const std::string text = toText(evaluateInRun(run, statement, 0));
    executeText(text, &run.outer, &run.local);
}

} // namespace tova
