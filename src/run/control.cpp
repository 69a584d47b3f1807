// end, compare, each, until and exec.
#include "run/execute.h"
#include "run/expression.h"
#include "run/interpreter.h"
#include "run/run.h"
#include "value/convert.h"

namespace tova {

namespace {

// The items `each` walks, fixed before the first pass: the list's own item
// Values, or one new string per character of a string's text as it is then.
// A character's string is made when its pass comes, so walking a long text
// holds one of them at a time.
class ItemsToWalk {
public:
    explicit ItemsToWalk(const Value& walked) {
        if (walked.type == Kind::String) characters_ = walked.text;
        else items_ = walked.items;
    }
    std::size_t size() const { return characters_.empty() ? items_.size() : characters_.size(); }
    bool ofText() const { return !characters_.empty(); }
    ValueRef operator[](std::size_t i) const {
        if (characters_.empty()) return items_[i];
        return share(makeCharacter(characters_[i]));
    }
    char character(std::size_t i) const { return characters_[i]; }

private:
    Items items_;
    Text characters_;  // the bytes a Text reads never change
};

// The block of a loop runs every pass in one Scope of its own, made from the
// enclosing run's and given as both the outer and the local Scope of the
// pass. Of the two tables a pass leaves, the local one is written back last,
// so the next pass starts from it. One Run serves every pass.
class LoopBody {
public:
    explicit LoopBody(Run& enclosing) : enclosing_(enclosing), pass_(passResult_) {
        pass_.outer = blockScope(enclosing);
        pass_.local = pass_.outer;
    }

    // The Scope the next pass starts from.
    Scope& scope() {
        settle();
        return pass_.local;
    }

    // Runs one pass; true when it ended the enclosing run with `end`.
    bool runPass(const BlockCode& block) {
        settle();
        runStatements(pass_, block);
        if (!pass_.ended()) return false;
        enclosing_.result() = std::move(passResult_);
        enclosing_.markEnded();
        return true;
    }

private:
    void settle() {
        if (!pass_.outer.sameTable(pass_.local)) pass_.outer = pass_.local;
    }

    Run& enclosing_;
    EndValue passResult_;
    Run pass_;
};

const Scope::Name elementName = Scope::makeName("element");

// Binds `element` to each item in turn. A character's string that the last
// pass left bound, and that nothing but its binding holds, takes the next
// character in place: no holder can tell that from a new string, and the
// pass's Scope stays the same table, so the lookups the passes make stay
// found.
class ElementBinder {
public:
    void bind(Scope& scope, const ItemsToWalk& walked, std::size_t i) {
        // The plain rule: each item bound anew.
        if (!fastPaths()) return scope.bind(elementName, walked[i]);
        if (lastCharacter_ != nullptr) {
            const ValueRef* bound = scope.find(*elementName.text, elementName.hash, lookup_);
            if (bound != nullptr && bound->get() == lastCharacter_ && bound->unique()) {
                setCharacter(*lastCharacter_, walked.character(i), characters_);
                return;
            }
        }
        ValueRef item = walked[i];
        lastCharacter_ = walked.ofText() ? item.get() : nullptr;
        // On top, so that the pass's lookups of other names keep what they found.
        scope.bindOnTop(elementName, std::move(item));
    }

private:
    Value* lastCharacter_ = nullptr;
    Scope::LookupCache lookup_;
    const Text* characters_ = characterTexts();
};

} // namespace

void setPromptStatement(const StatementCode* statement, PromptRunner runner) {
    interpreter().promptStatement = statement;
    interpreter().promptRunner = runner;
}

void runEnd(Run& run, const StatementCode& statement) {
    // The run is marked ended first, so that the evaluation is the last
    // thing done here: a call that leaves no frame of this one below it, at
    // each level of a TOVA recursion. (Nothing the evaluation runs sees this
    // run; a failure in it unwinds the run anyway.)
    run.markEnded();
    if (!statement.operands.empty()) evaluateInto(run.result(), statementExpression(statement, 0), run.view());
}

namespace {

// The block runs in a Scope of its own, so what it binds anew ends with it;
// when it ends with `end`, it ends the enclosing run with its value. (Out of
// line: a condition that does not hold needs no room for the Scopes set aside.)
[[gnu::noinline]] void runCompareBlock(Run& run, const StatementCode& statement) {
    run.runBlock(statementBlock(statement, 1));
}

} // namespace

void runCompare(Run& run, const StatementCode& statement) {
    if (conditionHolds(run, statement, 0)) runCompareBlock(run, statement);
}

void runEach(Run& run, const StatementCode& statement) {
    const ItemsToWalk walked(evaluateInRun(run, statement, 0));
    LoopBody body(run);
    ElementBinder element;
    for (std::size_t i = 0; i < walked.size(); ++i) {
        element.bind(body.scope(), walked, i);
        if (body.runPass(statementBlock(statement, 1))) return;
    }
}

void runUntil(Run& run, const StatementCode& statement) {
    LoopBody body(run);
    // The condition sees the enclosing run's bindings, not the block's.
    while (conditionHolds(run, statement, 0)) {
        if (body.runPass(statementBlock(statement, 1))) return;
    }
}

void runExec(Run& run, const StatementCode& statement) {
    if (&statement == interpreter().promptStatement) return interpreter().promptRunner(run, statement);
    const std::string text = toText(evaluateInRun(run, statement, 0));
    executeText(text, run);
}

} // namespace tova
