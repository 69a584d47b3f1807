// The executor: runs statements one after the other against two Scopes.
#include "exec/execute.h"

#include <map>
#include <stdexcept>

#include "eval/call.h"
#include "eval/depth.h"
#include "eval/evaluate.h"
#include "exec/run.h"
#include "exec/trace.h"
#include "main/tables.h"
#include "value/convert.h"

namespace tova {

namespace {

using KeywordStatement = void (*)(Run&, const Operands&);

// The map is built on first use and kept; at throws std::out_of_range for a word it lacks, so
// runStatement checks isKeyword before calling this.
KeywordStatement keywordStatement(const std::string& keyword) {
    static const std::map<std::string, KeywordStatement> statements = {
        {"end", runEnd},     {"compare", runCompare}, {"each", runEach},   {"until", runUntil},
        {"exec", runExec},   {"list", runList},       {"add", runAdd},     {"index", runIndex},
        {"where", runWhere}, {"remove", runRemove},   {"also", runAlso},
    };
    return statements.at(keyword);
}

// A parenthesised row of names: the variable named first, then a member of
// it for every further name. It never creates anything.
ValueRef resolveMemberPath(const Run& run, const std::string& target) {
    // Drops the first and last characters, the parentheses; a target under two characters gives
    // empty text.
    const std::string inner = target.size() < 2 ? std::string() : target.substr(1, target.size() - 2);
    // Only the first statement of the inner text is used, its tokens being the names of the path.
    const Statement path = splitStatements(inner).front();
    // lookupName throws when the first name is bound in neither Scope.
    ValueRef reached = lookupName(run, path.front());
    for (std::size_t i = 1; i < path.size(); ++i) {
        // E.g. "(a b c)" reaches a's member b, then that Value's member c; a missing member ends
        // with an error naming the whole target.
        auto found = reached->members.find(path[i]);
        if (found == reached->members.end())
            throw std::runtime_error("assignment to " + target + ": no member \"" + path[i] + "\"");
        reached = found->second;
    }
    return reached;
}

ValueRef resolveAssignmentTarget(Run& run, const std::string& target) {
    if (!target.empty() && target.front() == '(') return resolveMemberPath(run, target);
    // Outer before local, as in lookupName, so when both hold the name the outer binding is the
    // one written.
    if (auto found = run.outer.find(target); found != run.outer.end()) return found->second;
    if (auto found = run.local.find(target); found != run.local.end()) return found->second;
    // An unknown plain name gets a fresh empty Value bound in the local Scope, which the
    // assignment then fills.
    ValueRef created = share(Value{});
    run.local.emplace(target, created);
    return created;
}

// target op expression: "=" (or any one character) assigns, "+=" and the like
// combine with the target's current content. The target Value is overwritten
// in place, so every Scope and list holding it sees the new content.
void runAssignment(Run& run, const Operands& tokens) {
    if (tokens.size() < 3)
        throw std::runtime_error("assignment \"" + tokens.front() +
                                 "\" needs a target, an operator and an expression");
    ValueRef target = resolveAssignmentTarget(run, tokens[0]);
    // With runBlocks false a block token becomes a function Value instead of running, so "f = {
    // end 7 }" stores the function.
    Value assigned = evaluateInRun(run, tokens[2], false);
    const std::string& op = tokens[1];
    // E.g. x holding 2 and "x += 3": op is longer than one character, so applyOperator combines 2
    // and 3 with "+" and its result is written into x's Value.
    if (op.size() > 1) assigned = applyOperator(*target, assigned, op.substr(0, 1));
    *target = std::move(assigned);
}

void runStatement(Run& run, Operands tokens) {
    // The keyword is removed so the statement's function receives only its operands.
    if (isKeyword(tokens.front())) {
        const std::string keyword = tokens.front();
        tokens.erase(tokens.begin());
        keywordStatement(keyword)(run, tokens);
    } else if (tokens.front().front() == '$') {
        // A statement that is a call runs for its effects; the Value it returns is dropped.
        callFunction(tokens.front(), mergeScopes(run.outer, run.local));
    } else {
        runAssignment(run, tokens);
    }
}

} // namespace

Scope mergeScopes(const Scope& outer, const Scope& local) {
    Scope merged = outer;
    merged.insert(local.begin(), local.end());
    return merged;
}

Scope makeBlockScope(const Scope& outer, const Scope& local) { return overlay(outer, local); }

ValueRef lookupName(const Run& run, const std::string& name) {
    if (auto found = run.outer.find(name); found != run.outer.end()) return found->second;
    if (auto found = run.local.find(name); found != run.local.end()) return found->second;
    throw std::runtime_error("\"" + name + "\" is not a variable");
}

void bindName(Run& run, const std::string& name, ValueRef value) {
    if (auto found = run.outer.find(name); found != run.outer.end()) found->second = std::move(value);
    else run.local.insert_or_assign(name, std::move(value));
}

// The view is merged anew on every evaluation, so it sees what earlier statements of the run
// bound.
Value evaluateInRun(const Run& run, const std::string& token, bool runBlocks) {
    return evaluateExpression(token, mergeScopes(run.outer, run.local), runBlocks);
}

// Any Value whose integer conversion is nonzero counts as true.
bool isTrue(const Value& value) { return toInteger(value) != 0; }

std::string blockText(const std::string& token) {
    return token.size() < 2 ? std::string() : token.substr(1, token.size() - 2);
}

void requireOperands(const std::string& keyword, const Operands& operands, std::size_t count) {
    if (operands.size() < count)
        throw std::runtime_error("\"" + keyword + "\" needs " + std::to_string(count) +
                                 " operands, found " + std::to_string(operands.size()));
}

ExecutionResult executeStatements(const StatementList& statements, Scope* outer, Scope* local) {
    // Called on every entry, nested runs of exec included, before the Scopes are copied.
    checkStackDepth();
    Run run;
    if (outer != nullptr) run.outer = *outer;
    if (local != nullptr) run.local = *local;
    // A run that never reaches end yields integer 0.
    run.result = makeInteger(0);

    for (const Statement& statement : statements) {
        Operands tokens;
        for (const std::string& token : statement)
            if (!token.empty()) tokens.push_back(token);
        if (tokens.empty()) continue;
        try {
            runStatement(run, std::move(tokens));
        } catch (const ProgramExit&) {
            throw;
        } catch (...) {
            // Any other failure records this statement, unless a deeper run already did, and goes
            // on to the caller.
            noteFailingStatement(statement);
            throw;
        }
        // end stops the run, leaving the remaining statements unrun.
        if (run.ended) break;
    }

    ExecutionResult result{run.result, makeInteger(run.ended ? 1 : 0)};
    // Written back only on a normal return; when a statement throws, the caller's Scopes keep what
    // they held before the run.
    if (outer != nullptr) *outer = std::move(run.outer);
    if (local != nullptr) *local = std::move(run.local);
    return result;
}

ExecutionResult executeText(const std::string& text, Scope* outer, Scope* local) {
    return executeStatements(splitStatements(text), outer, local);
}

} // namespace tova
