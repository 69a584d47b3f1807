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
#include "value/convert.h"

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

TEST(Compile, ABodyIsCompiledWithEveryPartCutThoughNoneHasRun) {
    TOVA_FAST_PATH_TEST();
    Scope scope;
    runScript(std::string(fibonacci), scope);
    // Defined, never called: compiling cuts the parts the tree walk has not reached.
    const Ref<const BlockCode> body = tova::functionBodyCode(bound(scope, "fib")->text);
    const CompiledBody* compiled = tova::compiledBody(*body, namesOf({"arg0"}));
    ASSERT_NE(compiled, nullptr);
    // `arg0 <= 1` tested in one step, `arg0 - 1` computed in one.
    EXPECT_TRUE(hasStep(*compiled, Step::TestArgumentWithConstant));
    EXPECT_TRUE(hasStep(*compiled, Step::ArgumentWithConstant));
    EXPECT_TRUE(hasStep(*compiled, Step::CallEnd));
    runScript("x = $fib$(10)\n", scope);
    EXPECT_EQ(bound(scope, "x")->integer, 55);
    EXPECT_EQ(tova::compiledBody(*bodyOf(scope, "fib"), namesOf({"arg0"})), compiled);
}

TEST(Compile, ABodyThatBindsNamesBeyondAssignmentsStaysWithTheTreeWalk) {
    TOVA_FAST_PATH_TEST();
    const char* const bodies[] = {
        "f = {\n\texec (\"y = 1\")\n\tend arg0\n}\n",             // exec
        "f = {\n\tlist arg0\n\tend arg0\n}\n",                    // a list statement binding an argument anew
        "f = {\n\teach (arg0) {\n\t\tlist element\n\t}\n\tend 1\n}\n",   // an `element` bound anew
        "f = {\n\tend { end arg0 }\n}\n",                         // a block run by an expression
        "m = 0\nf = {\n\t(m) = arg0\n\tend arg0\n}\n",             // a member path as the target
        "f = {\n\t7 = arg0\n\tend arg0\n}\n",                     // a target no operand reads as a name
        "f = {\n\tg = arg0\n\tend $g$(1)\n}\n",                   // a call of a function a local holds
    };
    for (const char* text : bodies) {
        SCOPED_TRACE(text);
        Scope scope;
        runScript(std::string(text) + "a = $f$(3)\nb = $f$(4)\n", scope);
        EXPECT_EQ(tova::compiledBody(*bodyOf(scope, "f"), namesOf({"arg0"})), nullptr);
    }
}

// The names a body assigns get slots after its arguments; an argument name
// assigned is its argument's slot.
TEST(Compile, AssignmentsAndLoopsAreCompiledWithTheBodysNamesInSlots) {
    TOVA_FAST_PATH_TEST();
    Scope scope;
    runScript("f = {\n\ti = 0\n\ttotal = 0\n\tuntil (i < arg0) {\n\t\ttotal += i\n\t\ti += 1\n"
              "\t\tlast = i\n\t}\n\targ0 = total\n\tend arg0\n}\n"
              "x = $f$(4)\n",
              scope);
    EXPECT_EQ(bound(scope, "x")->integer, 6);
    const CompiledBody* compiled = tova::compiledBody(*bodyOf(scope, "f"), namesOf({"arg0"}));
    ASSERT_NE(compiled, nullptr);
    ASSERT_EQ(compiled->locals.size(), 3u);
    EXPECT_EQ(*compiled->locals[0].text, "i");
    EXPECT_EQ(*compiled->locals[1].text, "total");
    EXPECT_EQ(*compiled->locals[2].text, "last");
    // The loop's condition, integer work chained through the accumulator, is
    // done again at the bottom of each pass.
    EXPECT_TRUE(hasStep(*compiled, Step::IntegerWithSlot));
    EXPECT_EQ(std::count_if(compiled->steps.begin(), compiled->steps.end(),
                            [](const tova::Instruction& step) { return step.step == Step::AccumulatorTest; }),
              2);
    // `last`, first bound in the loop's block, ends when the loop does.
    EXPECT_TRUE(hasStep(*compiled, Step::LeaveBlock));
    for (const tova::Instruction& step : compiled->steps) {
        // (`=` of a lone local is one step, the local read where it stands.)
        if ((step.step == Step::Assign || step.step == Step::AssignSlot) && step.op == tova::Operator::None &&
            step.level == 0 && step.index == 0)
            return;  // `arg0 = total`: the argument's own slot
    }
    ADD_FAILURE() << "no assignment to the argument's slot";
}

// The condition of `until` runs at the loop's level, its block a level
// above; a compare block that binds nothing anew leaves nothing behind.
TEST(Compile, StepsRunAtTheLevelOfTheirBlock) {
    TOVA_FAST_PATH_TEST();
    Scope scope;
    runScript("g = {\n\tk = arg0\n\tcompare (k > 1) {\n\t\tk -= 1\n\t}\n\tuntil (k < 5) {\n\t\tk += 1\n\t}\n"
              "\tend k\n}\n"
              "x = $g$(3)\n",
              scope);
    EXPECT_EQ(bound(scope, "x")->integer, 5);
    const CompiledBody* compiled = tova::compiledBody(*bodyOf(scope, "g"), namesOf({"arg0"}));
    ASSERT_NE(compiled, nullptr);
    EXPECT_FALSE(hasStep(*compiled, Step::LeaveBlock));
    for (const tova::Instruction& step : compiled->steps) {
        if (step.step == Step::Test || step.step == Step::EnterBlock) {
            EXPECT_EQ(step.level, 0);
        }
        // k, bound by the body's first statement, is bound wherever it is read or assigned later.
        EXPECT_NE(step.step, Step::Local);
    }
    EXPECT_EQ(std::count_if(compiled->steps.begin(), compiled->steps.end(),
                            [](const tova::Instruction& step) { return step.step == Step::Bind; }),
              1);
    std::size_t assignsAbove = 0;
    for (const tova::Instruction& step : compiled->steps) assignsAbove += step.step == Step::Assign && step.level == 1;
    EXPECT_EQ(assignsAbove, 2u);
}

// `each` and the list statements are compiled: the walk's `element` has a
// local of its own (not checked against the caller's names), and the names
// the list statements bind are locals like assigned ones.
TEST(Compile, WalksAndListStatementsAreCompiledWithTheirNamesInSlots) {
    TOVA_FAST_PATH_TEST();
    Scope scope;
    runScript("f = {\n\tlist out\n\tindex arg0 0 first\n\twhere arg0 6 at\n\teach (arg0) {\n"
              "\t\tadd out ((element * 10) + at)\n\t}\n\tremove out 0\n\tend out\n}\n"
              "list l\nadd l 4\nadd l 5\nadd l 6\nx = $f$(l)\nelement = 0\ny = $f$(l)\n",
              scope);
    ASSERT_EQ(bound(scope, "y")->items.size(), 2u);
    EXPECT_EQ(bound(scope, "y")->items[0]->integer, 52);
    EXPECT_EQ(bound(scope, "y")->items[1]->integer, 62);
    const CompiledBody* compiled = tova::compiledBody(*bodyOf(scope, "f"), namesOf({"arg0"}));
    ASSERT_NE(compiled, nullptr);
    std::vector<std::string> locals;
    for (const Scope::Name& local : compiled->locals) locals.push_back(*local.text);
    EXPECT_EQ(locals, (std::vector<std::string>{"out", "first", "at", "element"}));
    EXPECT_EQ(compiled->elements, (std::vector<char>{0, 0, 0, 1}));
    // (The lists in slots bound wherever their statements run are reached there: see below.)
    for (const Step step : {Step::ListNew, Step::EachBegin, Step::EachNext, Step::Target, Step::IndexFromSlot,
                            Step::WhereItem, Step::AddToSlot, Step::RemoveFromSlot, Step::LeaveBlock})
        EXPECT_TRUE(hasStep(*compiled, step)) << static_cast<int>(step);
    for (const tova::Instruction& step : compiled->steps) {
        // The walk binds its element a level above it, where its block runs.
        if (step.step == Step::EachNext || step.step == Step::ListNew) {
            EXPECT_EQ(step.level, 0);
        }
        if (step.step == Step::AddToSlot) {
            EXPECT_EQ(step.level, 1);
        }
    }
}

// `add`, `remove` and `index` reach a list in a slot bound wherever the
// statement runs (an argument, a walk's `element`, a local bound before in
// the same block or one around it) without pushing it; any other list (a
// variable beneath the frame, a local a block may have left unbound) is the
// Target step's, read before the operand.
TEST(Compile, AListInASlotBoundWhereTheStatementRunsIsReachedThere) {
    TOVA_FAST_PATH_TEST();
    struct Case {
        const char* body;
        Step reached;      // a step the statement compiles to
        bool targetToo;    // whether a Target step stands in the body
        const char* result;  // what `$f$(l)` gives, rendered, with l = [4, 5]
    };
    const Case cases[] = {
        {"f = {\n\tlist q\n\tadd q arg0\n\tend q\n}\n", Step::AddToSlot, false, "[[4, 5]]"},
        {"f = {\n\tadd arg0 1\n\tremove arg0 0\n\tend arg0\n}\n", Step::RemoveFromSlot, false, "[5, 1]"},
        {"f = {\n\tindex arg0 1 x\n\tend x\n}\n", Step::IndexFromSlot, false, "5"},
        {"f = {\n\tlist q\n\teach (arg0) {\n\t\tadd q element\n\t\tadd element 0\n\t}\n\tend q\n}\n",
         Step::AddToSlot, false, "[4, 5]"},
        {"f = {\n\tadd g arg0\n\tend g\n}\n", Step::AddItem, true, "[[4, 5]]"},
        // (The block's `g` ends with it: `add` after it reaches the variable beneath.)
        {"f = {\n\tcompare (1) {\n\t\tlist g\n\t}\n\tadd g 1\n\tend g\n}\n", Step::AddItem, true, "[1]"},
    };
    for (const Case& each : cases) {
        Scope scope;
        runScript(std::string("list g\nlist l\nadd l 4\nadd l 5\n") + each.body + "r1 = $f$(l)\nr2 = $f$(l)\n", scope);
        const CompiledBody* compiled = tova::compiledBody(*bodyOf(scope, "f"), namesOf({"arg0"}));
        ASSERT_NE(compiled, nullptr) << each.body;
        EXPECT_TRUE(hasStep(*compiled, each.reached)) << each.body;
        EXPECT_EQ(hasStep(*compiled, Step::Target), each.targetToo) << each.body;
        EXPECT_EQ(tova::toText(*bound(scope, "r1")), each.result) << each.body;
        EXPECT_EQ(tova::toText(*bound(scope, "l")), "[4, 5]") << each.body;
    }
}

// A builtin that computes only from its first arguments, each of them only
// reading variables, gets them evaluated by steps of the loop; any other
// builtin call, or one whose argument could name a builtin's entry (`arg0`
// there is the builtin's own raw text) or runs code, is made with the
// frame's names laid out.
TEST(Compile, ABuiltinThatComputesOnlyIsGivenItsArgumentsEvaluatedBySteps) {
    TOVA_FAST_PATH_TEST();
    struct Case {
        const char* body;
        std::uint32_t given;  // how many arguments the steps evaluate; 0: the call is made whole
        const char* result;   // what `$f$(41)` gives, rendered
    };
    const Case cases[] = {
        {"f = {\n\tx = arg0\n\tend $str$(x)\n}\n", 1, "41"},
        {"f = {\n\tx = arg0\n\tend $turn$((x + 1) \"string\" ignored)\n}\n", 2, "42"},
        {"f = {\n\tend $size$(arg0)\n}\n", 0, "4"},
        {"f = {\n\tend $str$(arg0)\n}\n", 0, "arg0"},
        {"f = {\n\tend $str$($g$(5))\n}\n", 0, "6"},
        {"f = {\n\tx = arg0\n\tend $str$({ end x })\n}\n", 0, "41"},
    };
    for (const Case& each : cases) {
        Scope scope;
        runScript(std::string("g = { end (arg0 + 1) }\n") + each.body + "r1 = $f$(41)\nr2 = $f$(41)\n", scope);
        const CompiledBody* compiled = tova::compiledBody(*bodyOf(scope, "f"), namesOf({"arg0"}));
        EXPECT_EQ(tova::toText(*bound(scope, "r1")), each.result) << each.body;
        EXPECT_EQ(tova::toText(*bound(scope, "r2")), each.result) << each.body;
        if (compiled == nullptr) {
            EXPECT_EQ(each.given, 0u) << each.body;
            continue;
        }
        std::uint32_t given = 0;
        for (const tova::Instruction& step : compiled->steps)
            if (step.step == Step::BuiltinEnd) given = step.index;
        EXPECT_EQ(given, each.given) << each.body;
        EXPECT_EQ(hasStep(*compiled, Step::BuiltinBegin), each.given != 0) << each.body;
    }
}

// A name a list statement binds anew in a compare block over the body's
// binding of it shadows that binding until the block ends. Inside a loop's
// block a list statement stays with the tree walk: a pass keeps a binding
// made anew of a name it saw at its start only until the pass ends.
TEST(Compile, ANameBoundAnewAboveItsBindingShadowsItUntilItsBlockEnds) {
    TOVA_FAST_PATH_TEST();
    Scope scope;
    runScript("f = {\n\tn = 0\n\tlist r\n\tadd r 1\n\tcompare (arg0 > 0) {\n\t\tlist r\n\t\tadd r 2\n\t\tadd r 3\n"
              "\t\tn = $size$(r)\n\t}\n\tend ((n * 10) + $size$(r))\n}\n"
              "g = {\n\ti = 0\n\tuntil (i < 2) {\n\t\tlist r\n\t\ti += 1\n\t}\n\tend i\n}\n"
              "x = $f$(1)\ny = $f$(1)\nz = $g$(0)\nz = $g$(0)\n",
              scope);
    EXPECT_EQ(bound(scope, "x")->integer, 21);
    EXPECT_EQ(bound(scope, "y")->integer, 21);
    EXPECT_NE(tova::compiledBody(*bodyOf(scope, "f"), namesOf({"arg0"})), nullptr);
    EXPECT_NE(tova::compiledBody(*bodyOf(scope, "g"), namesOf({"arg0"})), nullptr);
    EXPECT_EQ(bound(scope, "z")->integer, 2);
}

// A loop's block that binds names anew is run as passes: what a pass binds
// anew over a binding it saw at its start is put back as the pass ends.
TEST(Compile, APassPutsBackWhatItBoundAnewOverTheBindingsItStartedWith) {
    TOVA_FAST_PATH_TEST();
    Scope scope;
    runScript("g = {\n\ti = 0\n\tseen = 0\n\tuntil (i < 3) {\n\t\tcompare (i > 0) {\n\t\t\tseen += $size$(cur)\n"
              "\t\t}\n\t\tlist cur\n\t\tadd cur i\n\t\tadd cur i\n\t\tindex cur 0 first\n\t\ti += 1\n\t}\n"
              "\tend seen\n}\n"
              "x = $g$(0)\ny = $g$(0)\n",
              scope);
    // Passes 2 and 3 read the list pass 1 bound first (of two items), not the one pass 2 bound anew.
    EXPECT_EQ(bound(scope, "x")->integer, 4);
    EXPECT_EQ(bound(scope, "y")->integer, 4);
    const CompiledBody* compiled = tova::compiledBody(*bodyOf(scope, "g"), namesOf({"arg0"}));
    ASSERT_NE(compiled, nullptr);
    EXPECT_TRUE(hasStep(*compiled, Step::PassBegin));
    EXPECT_TRUE(hasStep(*compiled, Step::PassEnd));
    for (const tova::Instruction& step : compiled->steps) {
        if (step.step == Step::ListNew || step.step == Step::IndexItem) {
            EXPECT_EQ(step.site, 1u);
        }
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
// a function that binds a name, another compiled recursion.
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

// Integer work done in one step gives way to the general steps whenever an
// operand is no plain integer: a float, a numeric string, an integer keeping
// a text, a literal's text bound as a variable.
TEST(Compile, IntegerWorkGivesWayToTheGeneralStepsWhereAnOperandIsNoPlainInteger) {
    Scope scope;
    runScript("f = {\n\tx = arg0\n\ttotal = ((x * 3) + 1)\n\tcompare ((total - 1) > 6) {\n\t\ttotal += 0.5\n\t}\n"
              "\tn = 0\n\tuntil (n < 2) {\n\t\tn += 1\n\t\ttotal += x\n\t}\n\tend total\n}\n",
              scope);
    const struct {
        const char* call;
        const char* rendering;
    } cases[] = {
        {"$f$(2)", "11"},
        {"$f$(2.5)", "14.000000"},
        {"$f$(\"7\")", "792.500000"},
        {"$f$($int$(\"3\"))", "16.500000"},
        {"$f$(2)", "11"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.call);
        runScript(std::string("r = $str$(") + each.call + ")\n", scope);
        EXPECT_EQ(std::string(bound(scope, "r")->text), each.rendering);
    }
    // `3` bound as a list: the literal in `(x * 3)` reads it.
    runScript("list 3\nadd 3 \"three\"\nr = $str$($f$(2))\n", scope);
    EXPECT_EQ(std::string(bound(scope, "r")->text), "5");
}

// Integer work with a group on the right of an operator keeps the group's
// value waiting while the left is worked out; a float operand gives way to
// the general steps as in a chain.
TEST(Compile, IntegerWorkWithGroupsOnBothSidesGivesWhatTheWalkGives) {
    Scope scope;
    runScript("f = {\n\ty = ((arg0 * 2) + (arg0 * 3))\n\tend y\n}\nr = $str$($f$(2))\ns = $str$($f$(2.5))\n", scope);
    EXPECT_EQ(std::string(bound(scope, "r")->text), "10");
    EXPECT_EQ(std::string(bound(scope, "s")->text), "12.500000");
    if (!tova::fastPaths()) return;
    const CompiledBody* compiled = tova::compiledBody(*bodyOf(scope, "f"), namesOf({"arg0"}));
    ASSERT_NE(compiled, nullptr);
    EXPECT_TRUE(hasStep(*compiled, Step::IntegerAssign));
}

// Two slots combined, a slot's Value assigned to another: what the rules give
// for every kind, numeric strings compared as numbers (in single precision),
// texts joined into a new Value, a copy that later changes leaving its source
// as it was, and a list's item (bound by `index`) changed in place.
TEST(Compile, SlotsCombinedAndAssignedGiveWhatTheRulesGive) {
    Scope scope;
    runScript("f = {\n\ta = arg0\n\tb = arg1\n\tless = (a < b)\n\tjoined = (a + b)\n\tcopy = a\n\tcopy += b\n"
              "\tsame = a\n\tsame = same\n\tindex arg2 0 item\n\titem = b\n\tb = 7\n"
              "\tcompare (a < joined) {\n\t\tless += 10\n\t}\n"
              "\tlist out\n\tadd out less\n\tadd out joined\n\tadd out copy\n\tadd out a\n\tadd out same\n"
              "\tadd out arg2\n\tend out\n}\n"
              "list l\nadd l 1\n",
              scope);
    const struct {
        const char* arguments;
        const char* rendering;
    } cases[] = {
        {"\"10\" \"9\"", "[10, \"109\", \"109\", \"10\", \"10\", [\"9\"]]"},
        {"\"16777216\" \"16777217\"",
         "[10, \"1677721616777217\", \"1677721616777217\", \"16777216\", \"16777216\", [\"16777217\"]]"},
        {"2 3", "[11, 5, 5, 2, 2, [3]]"},
        {"2.5 \"3\"", "[11, 5.500000, 5.500000, 2.500000, 2.500000, [\"3\"]]"},
        {"$int$(\"4\") 5", "[11, 9, 9, 4, 4, [5]]"},
        {"\"-0\" \"0\"", "[0, \"-00\", \"-00\", \"-0\", \"-0\", [\"0\"]]"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.arguments);
        runScript(std::string("r = $str$($f$(") + each.arguments + " l))\n", scope);
        EXPECT_EQ(std::string(bound(scope, "r")->text), each.rendering);
    }
    if (!tova::fastPaths()) return;
    const CompiledBody* compiled = tova::compiledBody(*bodyOf(scope, "f"), namesOf({"arg0", "arg1", "arg2"}));
    ASSERT_NE(compiled, nullptr);
    for (const Step step : {Step::CombineSlots, Step::TestCombineSlots, Step::AssignSlot})
        EXPECT_TRUE(hasStep(*compiled, step)) << static_cast<int>(step);
}

// A function called inside a walk assigns in place the names its callers
// bind: one bound where the calls began, and a local of the walking caller.
TEST(Compile, ACalleeInsideAWalkAssignsTheNamesItsCallersBindInPlace) {
    Scope scope;
    runScript("total = 0\nbump = {\n\ttotal += arg0\n\tcount += 1\n\tfresh = 5\n}\n"
              "walker = {\n\tcount = 0\n\teach (arg0) {\n\t\t$bump$(element)\n\t}\n\tend count\n}\n"
              "list l\nadd l 3\nadd l 4\nn = $walker$(l)\nm = $walker$(l)\n",
              scope);
    EXPECT_EQ(bound(scope, "total")->integer, 14);
    EXPECT_EQ(bound(scope, "n")->integer, 2);
    EXPECT_EQ(bound(scope, "m")->integer, 2);
    EXPECT_EQ(scope.find("fresh"), nullptr);
}
