// Function bodies compiled for the executor's loop, and the loop's own stack
// of frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>

#include "code/code.h"
#include "run/compile.h"
#include "run/trace.h"
#include "support/stack.h"
#include "test_support.h"

namespace tova {
// A link of the chain of calls, as the failures of these tests show it.
void PrintTo(const ChainLink& link, std::ostream* out) { *out << link.function << " (" << link.times << " times)"; }
} // namespace tova

using tova::BlockCode;
using tova::CompiledBody;
using tova::Ref;
using tova::Scope;
using tova::Step;
using tova::testing::bound;
using tova::testing::runScript;

namespace {

Ref<const Scope::ArgumentNames> namesOf(std::initializer_list<const char*> names) {
    std::vector<Scope::Name> made;
    for (const char* name : names) made.push_back(Scope::makeName(name));
    return Scope::argumentNames(std::move(made));
}

// The kept body of the function bound to `name`.
Ref<const BlockCode> bodyOf(const Scope& scope, const std::string& name) {
    return tova::keptFunctionBodyCode(bound(scope, name)->text);
}

bool hasStep(const CompiledBody& body, Step step) {
    return std::any_of(body.steps.begin(), body.steps.end(), [step](const auto& each) { return each.step == step; });
}

const char* const fibonacci = "fib = {\n"
                              "\tcompare (arg0 <= 1) {\n"
                              "\t\tend arg0\n"
                              "\t}\n"
                              "\tend ($fib$((arg0 - 1)) + $fib$((arg0 - 2)))\n"
                              "}\n";

} // namespace

TEST(Compile, ABodyIsCompiledOnceTheTreeWalkHasRunEveryPart) {
    TOVA_FAST_PATH_TEST();
    Scope scope;
    runScript(std::string(fibonacci), scope);
    // Defined, never called: no part of the body is cut yet, so nothing compiles.
    const Ref<const BlockCode> body = tova::functionBodyCode(bound(scope, "fib")->text);
    EXPECT_EQ(tova::compiledBody(*body, namesOf({"arg0"})), nullptr);
    // One call runs the walk through both branches; the calls inside it then compile.
    runScript("x = $fib$(10)\n", scope);
    EXPECT_EQ(bound(scope, "x")->integer, 55);
    const CompiledBody* compiled = tova::compiledBody(*bodyOf(scope, "fib"), namesOf({"arg0"}));
    ASSERT_NE(compiled, nullptr);
    // `arg0 <= 1` tested in one step, `arg0 - 1` computed in one.
    EXPECT_TRUE(hasStep(*compiled, Step::TestArgumentWithConstant));
    EXPECT_TRUE(hasStep(*compiled, Step::ArgumentWithConstant));
    EXPECT_TRUE(hasStep(*compiled, Step::CallEnd));
    // The same body for other names is another form.
    const CompiledBody* named = tova::compiledBody(*bodyOf(scope, "fib"), namesOf({"n"}));
    ASSERT_NE(named, nullptr);
    EXPECT_NE(named, compiled);
    EXPECT_FALSE(hasStep(*named, Step::Argument));
}

TEST(Compile, ABodyThatBindsNamesStaysWithTheTreeWalk) {
    TOVA_FAST_PATH_TEST();
    const char* const bodies[] = {
        "f = {\n\tx = arg0\n\tend x\n}\n",                        // an assignment
        "f = {\n\tuntil (0) { end 1 }\n\tend arg0\n}\n",          // a loop
        "f = {\n\texec (\"y = 1\")\n\tend arg0\n}\n",             // exec
        "f = {\n\tlist l\n\tend arg0\n}\n",                       // a list statement
        "f = {\n\tend { end arg0 }\n}\n",                         // a block run by an expression
    };
    for (const char* text : bodies) {
        SCOPED_TRACE(text);
        Scope scope;
        runScript(std::string(text) + "a = $f$(3)\nb = $f$(4)\n", scope);
        EXPECT_EQ(tova::compiledBody(*bodyOf(scope, "f"), namesOf({"arg0"})), nullptr);
    }
}

TEST(Compile, OfTwoArgumentsOfOneNameTheLaterIsRead) {
    Scope scope;
    runScript("f = { end (a - 0) }\n"
              "list names\nadd names \"a\"\nadd names \"a\"\n"
              "$setargmap$(f names)\n"
              "x = $f$(1 2)\ny = $f$(3 4)\nz = $f$(5 6)\n",
              scope);
    EXPECT_EQ(bound(scope, "x")->integer, 2);
    EXPECT_EQ(bound(scope, "y")->integer, 4);
    EXPECT_EQ(bound(scope, "z")->integer, 6);
}

// The tree walk takes native stack at every level; the loop takes none for a
// compiled call made from compiled code.
TEST(Frames, ACompiledRecursionGoesDeeperThanANativeStackHolds) {
    TOVA_FAST_PATH_TEST();
    constexpr std::size_t smallStack = 2 * tova::stackReserve + (std::size_t(1) << 20);
    Scope scope;
    tova::runOnLargeStack(
        [&] {
            runScript("d = { compare (arg0 > 0) { end (1 + $d$((arg0 - 1))) } }\n"
                      "warm = $d$(3)\n"
                      "x = $d$(200000)\n",
                      scope);
        },
        smallStack);
    EXPECT_EQ(bound(scope, "x")->integer, 200000);
}

TEST(Frames, ARunawayRecursionEndsWithTheRecursionErrorAndLeavesNoFrameBehind) {
    Scope scope;
    runScript("r = { end (1 + $r$((arg0 + 1))) }\nf = { end (arg0 * 2) }\n", scope);
    try {
        runScript("x = $r$(0)\n", scope);
        ADD_FAILURE() << "the recursion did not end";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("recursion too deep"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(tova::FunctionFrame::chain().empty());
    tova::forgetFailure();
    runScript("y = $f$(21)\nz = $f$(22)\n", scope);
    EXPECT_EQ(bound(scope, "y")->integer, 42);
    EXPECT_EQ(bound(scope, "z")->integer, 44);
}

TEST(Frames, AFailureInACompiledBodyIsNotedWithItsStatementAndCalls) {
    Scope scope;
    runScript("g = {\n\tcompare (arg0 > 0) {\n\t\tend $g$((arg0 - 1))\n\t}\n\tend (arg0 + nothing)\n}\n", scope);
    tova::forgetFailure();
    EXPECT_THROW(runScript("x = $g$(5)\n", scope), std::invalid_argument);
    const tova::FailurePlace& place = tova::failurePlace();
    EXPECT_EQ(place.statement, "end (arg0 + nothing)");
    EXPECT_EQ(place.functions, (std::vector<tova::ChainLink>{{"g", 6}}));
    EXPECT_NE(std::find(place.namesInReach.begin(), place.namesInReach.end(), "arg0"), place.namesInReach.end());
    EXPECT_TRUE(tova::FunctionFrame::chain().empty());
    tova::forgetFailure();
}

// The chain of calls in a report runs through compiled frames and calls the
// tree walk makes alike, in the order they were made: a compiled recursion,
// a function that binds a name (the tree walk), another compiled recursion.
TEST(Frames, TheChainOfCallsRunsThroughCompiledFramesAndTheTreeWalkInOrder) {
    Scope scope;
    runScript("a = {\n\tcompare (arg0 > 0) {\n\t\tend $a$((arg0 - 1))\n\t}\n\tend $b$(2)\n}\n"
              "b = {\n\ty = $c$(arg0)\n\tend y\n}\n"
              "c = {\n\tcompare (arg0 > 0) {\n\t\tend $c$((arg0 - 1))\n\t}\n\tend (arg0 + nothing)\n}\n"
              "nothing = 0\nwarm = $a$(3)\n",
              scope);
    tova::forgetFailure();
    EXPECT_THROW(runScript("nothing = \"word\"\nx = $a$(3)\n", scope), std::invalid_argument);
    const tova::FailurePlace& place = tova::failurePlace();
    EXPECT_EQ(place.statement, "end (arg0 + nothing)");
    EXPECT_EQ(place.functions, (std::vector<tova::ChainLink>{{"a", 4}, {"b", 1}, {"c", 3}}));
    EXPECT_EQ(place.argumentsGiven, 1u);
    EXPECT_TRUE(tova::FunctionFrame::chain().empty());
    tova::forgetFailure();
}
