// Number work in compiled bodies: integers and floats worked out without a
// Value for each operation give, bit for bit, what the general rules give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "code/code.h"
#include "run/compile.h"
#include "run/expression.h"
#include "run/operators.h"
#include "test_support.h"
#include "value/convert.h"

using namespace tova;
using tova::testing::bound;
using tova::testing::runScript;

namespace {

// Two Values alike in every field: kind, the integer field (which negation
// reads even of a float), a float's ten bytes, what else they keep.
void expectSameValue(const Value& compiled, const Value& general) {
    ASSERT_EQ(compiled.type, general.type) << toText(compiled) << " vs " << toText(general);
    EXPECT_EQ(compiled.integer, general.integer);
    EXPECT_EQ(std::string(compiled.text), std::string(general.text));
    EXPECT_EQ(holdsOnlyNumber(compiled), holdsOnlyNumber(general));
    const long double a = compiled.floating;
    const long double b = general.floating;
    EXPECT_TRUE(std::memcmp(&a, &b, 10) == 0) << toText(compiled) << " vs " << toText(general);
}

// The body assigns the expression (`=`), combines a copy of its second
// argument with it (`-=`), tests it (a float condition is read as an
// integer), and passes it to a function, once on the first call and again
// on the second (what a site learns on the first stays right).
const char* const body = "pass = { end arg0 }\n"
                         "g = {\n"
                         "\tp = arg0\n"
                         "\tq = arg1\n"
                         "\tr = EXPR\n"
                         "\ts = q\n"
                         "\ts -= EXPR\n"
                         "\tt = 0\n"
                         "\tcompare EXPR {\n"
                         "\t\tt = 1\n"
                         "\t}\n"
                         "\tu = $pass$(EXPR)\n"
                         "\tlist out\n"
                         "\tadd out r\n"
                         "\tadd out s\n"
                         "\tadd out t\n"
                         "\tadd out u\n"
                         "\tend out\n"
                         "}\n";

std::string withExpression(std::string text, const std::string& expression) {
    for (std::size_t at; (at = text.find("EXPR")) != std::string::npos;) text.replace(at, 4, expression);
    return text;
}

} // namespace

TEST(CompiledNumbers, EveryPlaceOfAnExpressionGivesWhatTheGeneralRulesGive) {
    // Operands of every kind number work meets: floats, integers (past 24
    // bits too), an integer keeping a text, a float keeping an integer field,
    // a numeric text (no number: the general steps), infinity and NaN.
    const char* const arguments[][2] = {
        {"2.5", "1.5"},       {"7", "2"},          {"16777217", "0.5"}, {"$float$(5)", "3"},
        {"$int$(\"9\")", "0.1"}, {"2.5", "\"3\""}, {"0.0", "0"},        {"inf.", "nan."},
        {"(0.0 - 1.5)", "-2"},
    };
    const char* const expressions[] = {
        "(p + q)", "((p + (q / p)) / 2)", "(p - (p * 2))", "(p * 0.1)", "(q / 0)", "(p / q)", "(0 / q)",
        "(p < q)", "(p >= 0.0000000001)", "(p == q)", "(p != q)", "((p * 1000) + 0.5)", "(p and q)",
        "(p + 1 - 2)", "(q < 2)", "(16777217 + p)", "(p - q)", "(p * q * 0.5 + 1)", "(2.5 * 2)", "(p)",
    };
    for (const char* expression : expressions) {
        for (const auto& pair : arguments) {
            SCOPED_TRACE(std::string(expression) + " with " + pair[0] + ", " + pair[1]);
            Scope scope;
            runScript(withExpression(body, expression), scope);
            const std::string call = std::string("$g$(") + pair[0] + " " + pair[1] + ")";
            runScript("first = " + call + "\nsecond = " + call + "\n", scope);
            // The general rules, step by step, on the same operands.
            Scope operands;
            runScript(std::string("p = ") + pair[0] + "\nq = " + pair[1] + "\n", operands);
            const Value value = evaluateExpression(std::string(expression), operands, true);
            const Value q = *bound(operands, "q");
            const Value expected[] = {value, applyOperator(q, value, Operator::Minus),
                                      makeInteger(toInteger(value) != 0 ? 1 : 0), value};
            for (const char* name : {"first", "second"}) {
                const Value& out = *bound(scope, name);
                ASSERT_EQ(out.items.size(), 4u) << name;
                for (std::size_t i = 0; i < 4; ++i) {
                    SCOPED_TRACE(std::string(name) + " item " + std::to_string(i));
                    expectSameValue(*out.items[i], expected[i]);
                }
            }
        }
    }
}

// `y = x` of two locals copies the whole Value (a float's integer field too);
// a Value made by an operation keeps nothing but its number.
TEST(CompiledNumbers, AnAssignedVariableKeepsWhatItsValueKeepsAndAnOperationMakesANewNumber) {
    Scope scope;
    runScript("f = {\n\tx = arg0\n\tx = $float$(x)\n\ty = x\n\tz = (y + 0)\n\tlist out\n\tadd out (not y)\n"
              "\tadd out (not z)\n\tadd out $typeof$(y)\n\tend out\n}\nr = $str$($f$(5))\ns = $str$($f$(5))\n",
              scope);
    EXPECT_EQ(std::string(bound(scope, "r")->text), "[0, 1, \"float\"]");
    EXPECT_EQ(std::string(bound(scope, "s")->text), "[0, 1, \"float\"]");
}

// Number work and `=` of a slot change the Value a name is bound to in
// place, as assignments do: an item `index` bound, a caller's variable.
TEST(CompiledNumbers, AssignmentsChangeTheValueInPlace) {
    Scope scope;
    runScript("f = {\n\tlist l\n\tadd l 1.5\n\tadd l 2\n\tindex l 0 it\n\tit = (it * 2.5)\n\tindex l 1 other\n"
              "\tother = it\n\tend l\n}\nr = $str$($f$(0))\ns = $str$($f$(0))\n",
              scope);
    EXPECT_EQ(std::string(bound(scope, "r")->text), "[3.750000, 3.750000]");
    EXPECT_EQ(std::string(bound(scope, "s")->text), "[3.750000, 3.750000]");
    runScript("v = 2.5\ng = {\n\tv = (v * 2)\n\tw = v\n\tw += 1\n\tend v\n}\nr = $str$($g$(0))\ns = $str$(v)\n", scope);
    EXPECT_EQ(std::string(bound(scope, "r")->text), "5.000000");
    EXPECT_EQ(std::string(bound(scope, "s")->text), "5.000000");
}

// `end` of a local that shares its caller's Value gives a copy: the caller's
// variable and the value given stay two Values.
TEST(CompiledNumbers, TheValueEndGivesIsACopyWhereTheVariableIsShared) {
    Scope scope;
    runScript("inner = {\n\tv = (v * 2.0)\n\tend v\n}\nouter = {\n\tv = arg0\n\tw = $inner$(0)\n\tv += 1\n"
              "\tlist out\n\tadd out v\n\tadd out w\n\tend out\n}\nr = $str$($outer$(2.5))\ns = $str$($outer$(2.5))\n",
              scope);
    EXPECT_EQ(std::string(bound(scope, "r")->text), "[6.000000, 5.000000]");
    EXPECT_EQ(std::string(bound(scope, "s")->text), "[6.000000, 5.000000]");
}

// Each place of an expression above where a Value is assigned or tested
// gets its number work; an operation on two slots, `y = z` of two slots and
// `end` of one are single steps.
TEST(CompiledNumbers, EveryPlaceOfAnExpressionHasItsNumberWork) {
    TOVA_FAST_PATH_TEST();
    Scope scope;
    runScript(withExpression(body, "(p - q)") + "first = $g$(2.5 1)\n", scope);
    const Ref<const BlockCode> code = keptFunctionBodyCode(bound(scope, "g")->text);
    const CompiledBody* compiled =
        compiledBody(*code, Scope::argumentNames({Scope::makeName("arg0"), Scope::makeName("arg1")}));
    ASSERT_NE(compiled, nullptr);
    const auto count = [&](Step step) {
        return std::count_if(compiled->steps.begin(), compiled->steps.end(),
                             [step](const Instruction& each) { return each.step == step; });
    };
    EXPECT_EQ(count(Step::NumberAssign), 2);
    EXPECT_EQ(count(Step::NumberTest), 1);
    EXPECT_EQ(count(Step::CombineSlots) + count(Step::TestCombineSlots), 4);
    EXPECT_EQ(count(Step::AssignSlot), 3);  // p, q and s
    const Ref<const BlockCode> pass = keptFunctionBodyCode(bound(scope, "pass")->text);
    const CompiledBody* passing = compiledBody(*pass, Scope::argumentNames({Scope::makeName("arg0")}));
    ASSERT_NE(passing, nullptr);
    EXPECT_EQ(passing->steps.front().step, Step::GiveSlot);
}
