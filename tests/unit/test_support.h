// Shared helpers for the unit tests: running TOVA text and capturing what it prints.
#pragma once

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "builtins/registry.h"
#include "run/expression.h"
#include "run/execute.h"
#include "support/fast_paths.h"

// A test about a fast path itself (not about a rule of the language) starts
// with this: the plain reference build has no fast paths and skips it.
#define TOVA_FAST_PATH_TEST()                                               \
    do {                                                                    \
        if (!::tova::fastPaths()) GTEST_SKIP() << "a fast path: not in the plain build"; \
    } while (0)

namespace tova::testing {

// Fills the registry of the test's interpreter (tests/unit/fresh_interpreter.cpp)
// unless it is filled already.
inline void ensureBuiltins() {
    if (builtinRegistry().empty()) registerBuiltins();
}

// Redirects standard output into a string for as long as it lives.
class CapturedOutput {
public:
    CapturedOutput() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CapturedOutput() { std::cout.rdbuf(previous_); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* previous_;
};

// Runs `text` as a statement list with `scope` as its local Scope, so the
// variables it creates stay visible to the test; returns what it printed.
inline std::string runScript(const std::string& text, Scope& scope) {
    ensureBuiltins();
    CapturedOutput output;
    executeText(text, nullptr, &scope);
    return output.text();
}

inline std::string runScript(const std::string& text) {
    Scope scope;
    return runScript(text, scope);
}

// The Value bound to `name`; fails the test with an exception when there is none.
inline ValueRef bound(const Scope& scope, const std::string& name) {
    const ValueRef* found = scope.find(name);
    if (found == nullptr) throw std::runtime_error("no variable " + name);
    return *found;
}

// Evaluates one expression against `scope`, blocks run.
inline Value evaluate(const std::string& text, const Scope& scope = {}) {
    ensureBuiltins();
    return evaluateExpression(text, scope, true);
}

// `piece` written `count` times over.
inline std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

} // namespace tova::testing
