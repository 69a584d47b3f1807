// Two interpreters in one process keep apart everything they keep beyond
// their Scopes: code, registry, unusual names, failure place, stop request.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "builtins/registry.h"
#include "code/builtin.h"
#include "code/code.h"
#include "run/interpreter.h"
#include "run/interrupt.h"
#include "run/trace.h"
#include "support/stack.h"
#include "test_support.h"

using tova::testing::bound;
using tova::testing::runScript;

namespace {

// Two interpreters besides the test's own, each with its builtins; `inA` and
// `inB` run a step for one of them, the test's own coming back after.
class TwoInterpreters : public ::testing::Test {
protected:
    void SetUp() override {
        inA([] { tova::registerBuiltins(); });
        inB([] { tova::registerBuiltins(); });
    }
    template <typename Step>
    void inA(Step&& step) {
        const tova::CurrentInterpreter current(a);
        step();
    }
    template <typename Step>
    void inB(Step&& step) {
        const tova::CurrentInterpreter current(b);
        step();
    }

    tova::Interpreter a;
    tova::Interpreter b;
    tova::Scope scopeA;
    tova::Scope scopeB;
};

TEST_F(TwoInterpreters, KeepTheirOwnCode) {
    inA([&] { runScript("f = { end 7 }\nx = $f\n", scopeA); });
    const tova::Text body = bound(scopeA, "f")->text;
    inA([&] { EXPECT_TRUE(tova::keptFunctionBodyCode(body)); });
    inB([&] { EXPECT_FALSE(tova::keptFunctionBodyCode(body)); });
    // Running the same text in the other keeps it there too, and each runs it alike.
    inB([&] { runScript("f = { end 7 }\nx = $f\n", scopeB); });
    EXPECT_EQ(bound(scopeA, "x")->integer, 7);
    EXPECT_EQ(bound(scopeB, "x")->integer, 7);
}

TEST_F(TwoInterpreters, KeepTheirOwnRegistry) {
    inA([] { tova::builtinRegistry().erase("typeof"); });
    inB([&] { EXPECT_EQ(runScript("$print$($typeof$(1))\n", scopeB), "integer\n"); });
    inA([&] {
        EXPECT_EQ(tova::findBuiltin("typeof"), nullptr);
        EXPECT_NE(tova::findBuiltin("print"), nullptr);
        EXPECT_ANY_THROW(runScript("$print$($typeof$(1))\n", scopeA));
    });
    // A record made afresh has no builtins until they are registered.
    tova::Interpreter fresh;
    const tova::CurrentInterpreter current(fresh);
    EXPECT_TRUE(tova::builtinRegistry().empty());
}

TEST_F(TwoInterpreters, KeepTheirOwnUnusualNames) {
    // `list 42` binds the name 42: from then on a token 42 is looked up in A.
    inA([&] { runScript("list 42\nadd 42 1\nx = 42\n", scopeA); });
    inA([] { EXPECT_TRUE(tova::Scope::anyUnusualNameBound()); });
    inB([&] {
        EXPECT_FALSE(tova::Scope::anyUnusualNameBound());
        runScript("x = 42\n", scopeB);
    });
    EXPECT_EQ(tova::toText(*bound(scopeA, "x")), "[1]");
    EXPECT_EQ(bound(scopeB, "x")->integer, 42);
}

TEST_F(TwoInterpreters, KeepTheirOwnFailurePlace) {
    inA([&] {
        runScript("g = { end (arg0 + nothing) }\n", scopeA);
        EXPECT_THROW(runScript("x = $g$(1)\n", scopeA), std::invalid_argument);
    });
    inB([] { EXPECT_FALSE(tova::failurePlace().noted); });
    inB([&] { EXPECT_THROW(runScript("y = missing\n", scopeB), std::invalid_argument); });
    inA([] {
        EXPECT_EQ(tova::failurePlace().statement, "end (arg0 + nothing)");
        EXPECT_EQ(tova::failurePlace().functions, (std::vector<tova::ChainLink>{{"g", 1}}));
    });
    inB([] {
        EXPECT_EQ(tova::failurePlace().statement, "y = missing");
        EXPECT_TRUE(tova::failurePlace().functions.empty());
    });
}

TEST_F(TwoInterpreters, KeepTheirOwnStopRequest) {
    inA([] { tova::interruptRequest().store(true); });
    inB([&] { EXPECT_EQ(runScript("$print$(1)\n", scopeB), "1\n"); });
    inA([&] { EXPECT_THROW(runScript("$print$(1)\n", scopeA), tova::Interrupted); });
    // The stop is taken once: the request is gone with it.
    inA([&] { EXPECT_EQ(runScript("$print$(2)\n", scopeA), "2\n"); });
}

TEST_F(TwoInterpreters, WorkOnALargeStackRunsForTheInterpreterThatStartedIt) {
    inA([] { tova::builtinRegistry().erase("typeof"); });
    inA([] {
        bool seen = true;
        tova::runOnLargeStack([&] { seen = tova::findBuiltin("typeof") != nullptr; }, std::size_t(16) << 20);
        EXPECT_FALSE(seen);
    });
    inB([] {
        bool seen = false;
        tova::runOnLargeStack([&] { seen = tova::findBuiltin("typeof") != nullptr; }, std::size_t(16) << 20);
        EXPECT_TRUE(seen);
    });
}

TEST_F(TwoInterpreters, TheInterpreterBeforeComesBackAfterAGuard) {
    tova::Interpreter* const own = tova::currentInterpreter;
    ASSERT_NE(own, nullptr);
    inA([&] {
        EXPECT_EQ(tova::currentInterpreter, &a);
        inB([&] { EXPECT_EQ(tova::currentInterpreter, &b); });
        EXPECT_EQ(tova::currentInterpreter, &a);
    });
    EXPECT_EQ(tova::currentInterpreter, own);
}

} // namespace
