#include <gtest/gtest.h>

#include <stdexcept>

#include "support/sanitizer.h"
#include "support/stack.h"
#include "test_support.h"

using tova::testing::bound;
#include "value/convert.h"

using namespace tova;
using tova::testing::runScript;

namespace {

struct ScriptCase {
    const char* name;
    const char* script;
    const char* output;
};

class Scripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(Scripts, Print) { EXPECT_EQ(runScript(GetParam().script), GetParam().output); }

std::string caseName(const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; }

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Assignment, Scripts,
    ::testing::Values(
        ScriptCase{"CompoundAssignmentKeepsTheObject",
                   "x = 5\nlist l\nadd l 0\nindex l 0 y\ny = x\ny += 1\n$print$(y)\n$print$(l)\n",
                   "6\n[6]\n"},
        ScriptCase{"DoubleEqualsIsNoOperator", "x = 5\nx == 1\n$print$($typeof$(x))\n", "unspecified\n"},
        ScriptCase{"SelfAssignmentOfUnboundName", "z = z\n$print$($typeof$(z))\n", "unspecified\n"},
        ScriptCase{"KeywordNamesCannotBeVariables", "list = 5\n$print$($typeof$(=))\n", "list\n"},
        ScriptCase{"SharedValueSeenThroughBothNames",
                   "list a\nadd a 1\nindex a 0 b\nb = 7\n$print$(a)\n", "[7]\n"},
        ScriptCase{"BlockAssignedIsAFunc", "f = { end 1 }\n$print$($typeof$(f))\n$print$(f)\n",
                   "func\n{ end 1 }\n"},
        ScriptCase{"CallStatementIgnoresFurtherTokens", "$print$(\"OK\") ignored tokens\n", "OK\n"},
        ScriptCase{"BuiltinWinsOverVariable", "print = { end 1 }\n$print$(\"OK\")\n", "OK\n"}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Functions, Scripts,
    ::testing::Values(
        ScriptCase{"BodySeesCallersVariables", "y = 5\nf = { end y }\n$print$($f)\n", "5\n"},
        ScriptCase{"BodyChangesCallersVariables", "y = 1\nf = { y = 2 }\n$f\n$print$(y)\n", "2\n"},
        ScriptCase{"BodysNewVariablesVanish", "f = { z = 3 }\n$f\nz = z\n$print$($typeof$(z))\n", "unspecified\n"},
        ScriptCase{"ListInsideDoesNotRebindCaller", "y = 1\nf = { list y }\n$f\n$print$(y)\n", "1\n"},
        ScriptCase{"PositionalArguments", "f = { end (arg0 + arg1) }\n$print$($f$((1 + 2) 4))\n", "7\n"},
        ScriptCase{"BareArg0InBuiltinIsItsOwnText",
                   "f = { $print$(arg0)\n x = arg0\n $print$(x) }\n$f$(9)\n", "arg0\n9\n"},
        ScriptCase{"InheritedArg1IsPrintsMode", "f = { $print$(\"a\") }\n$f$(1 '\"nah\"')\n$print$(\"b\")\n", "ab\n"},
        ScriptCase{"BodyWithoutEndGivesZero", "f = { x = 1 }\n$print$($f)\n", "0\n"},
        ScriptCase{"NamedParameters",
                   "f = { end (a - b) }\nlist p\nadd p \"a\"\nadd p \"b\"\n$setargmap$(f p)\n"
                   "arg0 = 100\n$print$($f$(10 3))\nf2 = { end arg0 }\n$print$($f2$(1))\ny = arg0\n$print$(y)\n",
                   "7\n1\n100\n"},
        ScriptCase{"ExtraArgumentsKeepPositionalNames",
                   "f = { end arg1 }\nlist p\nadd p \"a\"\n$setargmap$(f p)\n$print$($f$(1 2))\n", "2\n"},
        ScriptCase{"StringVariableCanBeCalled", "s = \"(end 4)\"\n$print$($s)\nn = 42\n$print$($n)\n", "4\n0\n"},
        ScriptCase{"RecursiveCallsBindTheirOwnArguments",
                   "fib = {\n compare (arg0 <= 1) {\n  end arg0\n }\n"
                   " end ($fib$((arg0 - 1)) + $fib$((arg0 - 2)))\n}\n$print$($fib$(10))\n",
                   "55\n"}),
    caseName);

// What `end` gives, for each shape of its expression: a lone operand or one
// operation is made right in the run's end value, a call's Value among them.
INSTANTIATE_TEST_SUITE_P(
    EndValues, Scripts,
    ::testing::Values(
        ScriptCase{"LoneVariableIsCopied", "x = 5\nf = { end x }\ny = $f$(0)\ny += 1\n$print$(x)\n$print$(y)\n",
                   "5\n6\n"},
        ScriptCase{"LoneCall", "g = { end (arg0 * 2) }\nf = { end $g$(arg0) }\n$print$($f$(21))\n", "42\n"},
        ScriptCase{"CallThenOperand",
                   "g = { end arg0 }\nf = { end ($g$(arg0) + 1) }\nh = { end ($g$(\"a\") + \"b\") }\n"
                   "k = { end ($g$(arg0) * 1.5) }\n$print$($f$(1))\n$print$($h$(0))\n$print$($k$(2))\n",
                   "2\nab\n3.000000\n"},
        ScriptCase{"CallThenCall", "g = { end arg0 }\nf = { end ($g$(7) - $g$(2)) }\n$print$($f$(0))\n", "5\n"},
        ScriptCase{"OperandThenCall",
                   "g = { end arg0 }\nf = { end (\"a\" + $g$(\"b\")) }\n$print$($f$(0))\n", "ab\n"},
        ScriptCase{"VariableCopiedBeforeACallChangesIt",
                   "x = 10\nbump = {\n x += 1\n end 0\n}\nf = { end (x + $bump$(0)) }\n$print$($f$(0))\n$print$(x)\n",
                   "10\n11\n"},
        ScriptCase{"BlockRuns", "f = { end { end 3 } }\n$print$($f$(0))\n", "3\n"},
        ScriptCase{"LongerRowAndNot",
                   "g = { end arg0 }\nf = { end (1 + 2 + $g$(3)) }\nh = { end (not $g$(0)) }\n$print$($f$(0))\n"
                   "$print$($h$(0))\n",
                   "6\n1\n"},
        ScriptCase{"CallTokenBoundAsAName", "g = { end 1 }\nf = {\n list $g$(0)\n end $g$(0)\n}\n$print$($f$(0))\n",
                   "[]\n"}),
    caseName);

// A call within `end`'s expression gives its value in the place the caller's
// value is made in, all the way down a recursion: a callee that gives no
// value leaves 0 there, and only its own `end` reaches the place.
INSTANTIATE_TEST_SUITE_P(
    CallsGivingInPlace, Scripts,
    ::testing::Values(
        ScriptCase{"NoEndOrAnEmptyOneGivesZero",
                   "g = { x = 1 }\nh = {\n end\n}\nf = { end ($g$(0) + 5) }\nk = { end (7 + $h$(0)) }\n"
                   "$print$($f$(0))\n$print$($k$(0))\n",
                   "5\n7\n"},
        ScriptCase{"EndFromALoopPass",
                   "g = {\n each (arg0) {\n  end (element * 2)\n }\n end 0\n}\nf = { end ($g$(arg0) + 1) }\n"
                   "k = { end (1 + $g$(arg0)) }\nlist l\nadd l 4\n$print$($f$(l))\n$print$($k$(l))\n",
                   "9\n9\n"},
        ScriptCase{"EndWithinExecEndsOnlyItsText",
                   "g = {\n exec \"end 9\"\n y = 2\n}\nf = { end ($g$(0) + 1) }\nk = { end (1 + $g$(0)) }\n"
                   "$print$($f$(0))\n$print$($k$(0))\n",
                   "1\n1\n"},
        ScriptCase{"RecursionOnTheLeftAndOnTheRight",
                   "d = {\n compare (arg0 == 0) {\n  end \"x\"\n }\n end ($d$((arg0 - 1)) + \"y\")\n}\n"
                   "e = {\n compare (arg0 == 0) {\n  end \"x\"\n }\n end (\"y\" + $e$((arg0 - 1)))\n}\n"
                   "$print$($d$(3))\n$print$($e$(3))\n",
                   "xyyy\nyyyx\n"},
        ScriptCase{"CallsAlongARow",
                   "g = { end arg0 }\nf = { end ($g$(1) * 10 + $g$(2) * $g$(3)) }\n$print$($f$(0))\n", "36\n"},
        ScriptCase{"BuiltinFirst", "f = { end ($str$(5) + arg0) }\n$print$($f$(\"!\"))\n", "5!\n"}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Blocks, Scripts,
    ::testing::Values(
        ScriptCase{"CompareVariableGoneAfterBlock",
                   "compare (1) {\n z = 1\n}\nz = z\n$print$($typeof$(z))\nx = 0\ncompare (1) {\n x = 2\n}\n$print$(x)\n",
                   "unspecified\n2\n"},
        ScriptCase{"LoopVariableLivesAcrossIterations",
                   "each (\"abc\") {\n seen = seen\n $print$($typeof$(seen) '\"\"')\n seen = 1\n}\n"
                   "seen = seen\n$print$($typeof$(seen))\n",
                   "unspecifiedintegerintegerunspecified\n"},
        ScriptCase{"EndInsideLoopEndsEnclosingRun",
                   "f = {\n each (\"abc\") {\n  compare (element == \"b\") {\n   end element\n  }\n }\n"
                   " $print$(\"not reached\")\n}\n$print$($f)\n",
                   "b\n"},
        // A compare block runs on its enclosing run with Scopes of its own laid in:
        // what it binds anew is gone after it, nested or not, also where the
        // enclosing run has names of its own (a function's locals) and binds more after it.
        ScriptCase{"CompareBlockInFunctionLeavesItsNames",
                   "f = {\n a = 1\n compare (1) {\n  b = (a + 1)\n  a = 5\n  compare (1) {\n   c = b\n  }\n"
                   "  c = c\n  $print$($typeof$(c))\n }\n b = b\n d = 4\n $print$($typeof$(b))\n end (a + d)\n}\n"
                   "$print$($f$(0))\nb = b\n$print$($typeof$(b))\n",
                   "unspecified\nunspecified\n9\nunspecified\n"},
        ScriptCase{"EndInNestedCompareEndsTheFunction",
                   "f = {\n x = 1\n compare (1) {\n  y = 2\n  compare (1) {\n   end (x + y)\n  }\n"
                   "  $print$(\"no\")\n }\n $print$(\"no\")\n}\n$print$($f)\ny = y\n$print$($typeof$(y))\n",
                   "3\nunspecified\n"},
        ScriptCase{"EndWithoutOperandGivesZero", "f = {\n end\n $print$(\"no\")\n}\n$print$($f)\n", "0\n"},
        ScriptCase{"CompareWithZeroDoesNothing", "compare (0) {\n $print$(\"no\")\n}\n", ""},
        ScriptCase{"UntilCountsRange",
                   "x = 0\nuntil (x <= 3) {\n $print$(x \"nah\")\n x += 1\n}\n$print$(\"\")\n", "0123\n"},
        ScriptCase{"UntilFalseAtStartNeverRuns", "until (0) {\n $print$(\"no\")\n}\n", ""},
        ScriptCase{"EachOverListBindsOwnItems",
                   "list l\nadd l 1\nadd l 2\neach (l) {\n element = (element * 10)\n}\n$print$(l)\n",
                   "[10, 20]\n"},
        ScriptCase{"EachOverIntegerRunsZeroTimes", "each (5) {\n $print$(\"no\")\n}\n", ""},
        ScriptCase{"EachItemsFixedBeforeFirstPass",
                   "list l\nadd l 1\neach (l) {\n add l 2\n}\n$print$(l)\n", "[1, 2]\n"},
        ScriptCase{"ListRebindingLastsOneIteration",
                   "list l\nadd l 1\neach (\"ab\") {\n $print$(l \"nah\")\n list l\n $print$(l \"nah\")\n"
                   " compare (1) {\n  $print$(l \"nah\")\n }\n}\n$print$(\"\")\n",
                   "[1][][1][1][][1]\n"},
        ScriptCase{"ExecDefinesForLaterLines", "exec (\"made = 3\")\n$print$(made)\n", "3\n"},
        ScriptCase{"ExecEndStopsOnlyTheText", "exec (\"end 1\")\n$print$(\"goes on\")\n", "goes on\n"},
        ScriptCase{"IndexAndRemoveKeepTheItem",
                   "list l\nadd l \"a\"\nadd l \"b\"\nindex l 0 t\nremove l 0\n$print$(t)\n$print$(l)\n",
                   "a\n[\"b\"]\n"},
        ScriptCase{"IndexOfCharacter", "s = \"abc\"\nindex s 1 c\n$print$(c)\n", "b\n"},
        ScriptCase{"WhereFindsOrCounts",
                   "list l\nadd l 1\nadd l \"2\"\nwhere l 2 a\nwhere l 9 b\nlist e\nwhere e 1 c\n"
                   "$print$(a)\n$print$(b)\n$print$(c)\n",
                   "1\n2\n0\n"},
        ScriptCase{"AddAppendsNewValue", "x = 1\nlist l\nadd l x\nx = 2\n$print$(l)\n", "[1]\n"},
        ScriptCase{"IndexedItemSharedWithList",
                   "list t\nlist k\nadd t k\nindex t 0 keys\nadd keys \"a\"\n$print$(t)\n", "[[\"a\"]]\n"},
        ScriptCase{"AddRunsBlocks", "list l\nadd l { end 5 }\n$print$(l)\n", "[5]\n"},
        // A block operand is the text between its first and last character:
        // a token of one character holds none, at top level or in a function.
        ScriptCase{"OneCharacterBlockRunsNothing",
                   "compare (1) x\neach (\"ab\") =\nf = { each (\"a\") = { $print$(\"no\") } }\n$f\n$print$(\"after\")\n",
                   "after\n"},
        // The same index statement finds its destination bound, or not, in
        // the Scopes of each run: the lookup it remembers is of those Scopes.
        ScriptCase{"IndexDestinationOfEachRun",
                   "list l\nadd l 5\nf = {\n index l 0 d\n $print$(d \"nah\")\n}\n$f\nd = 1\n$f\n$print$(d)\n"
                   "run = {\n i = 0\n until (i < 3) {\n  $f\n  d = (d + 1)\n  i += 1\n }\n}\n$run\n$print$(d)\n"
                   "g = {\n index l 0 e\n end e\n}\n$print$($g)\ne = 2\n$print$(($g + e))\n",
                   "551\n5554\n5\n7\n"}),
    caseName);

// A call's arguments are bound as if one after the other: of two with the
// same name, the later wins.
INSTANTIATE_TEST_SUITE_P(
    CallArguments, Scripts,
    ::testing::Values(
        ScriptCase{"ParameterNamesChangedBetweenCallsAtOneSite",
                   "f = { end (a - b) }\nlist p\nadd p \"a\"\nadd p \"b\"\n$setargmap$(f p)\nlist q\nadd q \"b\"\n"
                   "add q \"a\"\ng = { end $f$(5 3) }\n$print$($g)\n$setargmap$(f q)\n$print$($g)\n",
                   "2\n-2\n"},
        ScriptCase{"OneSiteCallsANamedThenAPositionalFunction",
                   "f = { end (a - b) }\nlist p\nadd p \"b\"\nadd p \"a\"\n$setargmap$(f p)\ng = { end $f$(5 3) }\n"
                   "$print$($g)\nf = { end (arg0 - arg1) }\n$print$($g)\n",
                   "-2\n2\n"},
        ScriptCase{"RepeatedParameterNameTakesTheLaterArgument",
                   "h = { end a }\nlist r\nadd r \"a\"\nadd r \"a\"\n$setargmap$(h r)\n$print$($h$(1 2))\n", "2\n"},
        ScriptCase{"ExtraArgumentsKeepTheirPositions",
                   "k = { end (a + arg1) }\nlist s\nadd s \"a\"\n$setargmap$(k s)\n$print$($k$(1 2))\n", "3\n"},
        ScriptCase{"ParameterNamedLikeALaterPosition",
                   "m = { end arg1 }\nlist t\nadd t \"arg1\"\n$setargmap$(m t)\n$print$($m$(1 2))\n", "2\n"},
        ScriptCase{"TwentyArguments",
                   "w = { end ((arg0 + arg19) + arg9) }\n"
                   "$print$($w$(0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19))\n",
                   "28\n"},
        ScriptCase{"ParameterThatIsNoName",
                   "list u\nadd u \"1x\"\nadd u \"y\"\nv = { end y }\n$setargmap$(v u)\n$print$($v$(1 2))\n", "2\n"},
        // An argument that gives the function other names and comes back to
        // the same call: each call binds the names the function had when it began.
        ScriptCase{"ArgumentRenamesAndReturnsToTheSameCall",
                   "f = { end (a - b) }\nlist p\nadd p \"a\"\nadd p \"b\"\nlist q\nadd q \"b\"\nadd q \"a\"\n"
                   "$setargmap$(f p)\ng = {\n end $f$({ compare (arg0 > 0) {\n  $setargmap$(f q)\n"
                   "  end $g$((arg0 - 1))\n }\n end 100 } 10)\n}\n$print$($g$(1))\n"
                   "h = { end (a + arg3) }\nlist r\nadd r \"a\"\nadd r \"b\"\nadd r \"c\"\n$setargmap$(h r)\n"
                   "k = {\n end $h$({ compare (arg0 > 0) {\n  $setargmap$(h q)\n  end $k$((arg0 - 1))\n }\n"
                   " end 1000 } 20 300 4000)\n}\n$print$($k$(1))\n",
                   "-100\n8020\n"},
        // A loop pass in a call of two named arguments binds its destinations
        // again and again: one beneath the arguments, one of their names,
        // while the caller binds both names too.
        ScriptCase{"IndexLoopUnderNamedArguments",
                   "a = 100\nb = 300\nitem = 200\nlist l\nadd l 1\nadd l 2\nadd l 3\n"
                   "f = {\n total = 0\n i = 0\n until (i < 3) {\n  index l i item\n  index l i b\n"
                   "  total += ((item * a) + b)\n  i += 1\n }\n end total\n}\n"
                   "list p\nadd p \"a\"\nadd p \"b\"\n$setargmap$(f p)\n$print$($f$(10 20))\n"
                   "$print$(item)\n$print$(a)\n$print$(b)\n",
                   "66\n200\n100\n300\n"},
        // A call site that calls again while its last arguments are in use
        // (itself, from the body) lays new ones; the outer call still sees
        // its own after the inner one is over, and each pass its own.
        ScriptCase{"SiteCalledAgainWhileItsArgumentsAreInUse",
                   "f = {\n compare (a > 0) {\n  inner = $f$((a - 1) (b + 10))\n  end ((inner + a) + b)\n }\n end 0\n}\n"
                   "list p\nadd p \"a\"\nadd p \"b\"\n$setargmap$(f p)\ng = {\n a += 5\n end (a + b)\n}\n$setargmap$(g p)\n"
                   "h = {\n compare (arg0 > 0) {\n  inner = $h$((arg0 - 1) (arg1 + 10) arg2)\n"
                   "  end (((inner + arg0) + arg1) + arg2)\n }\n end 0\n}\n"
                   "x = 7\ni = 0\nuntil (i < 3) {\n $print$($f$(i 1))\n $print$($g$(x i))\n $print$($h$(i 1 100))\n"
                   " i += 1\n}\n$print$(x)\n",
                   "0\n12\n0\n2\n13\n102\n15\n14\n215\n7\n"},
        // A body that makes its argument a text: the next call's is a number again.
        ScriptCase{"ArgumentMadeATextThenCalledAgain",
                   "s = {\n t = (a + b)\n a = \"x\"\n $print$(t)\n $print$(a)\n}\n"
                   "list p\nadd p \"a\"\nadd p \"b\"\n$setargmap$(s p)\n"
                   "i = 0\nuntil (i < 2) {\n $s$(i 10)\n i += 1\n}\n",
                   "10\nx\n11\nx\n"},
        // One integer expression in a body reads its arguments and a name
        // beneath them, called over Scopes where that name is bound elsewhere.
        ScriptCase{"ArgumentsAndANameBeneathThemOverOtherScopes",
                   "f = { end ((a + b) + x) }\nlist p\nadd p \"a\"\nadd p \"b\"\n$setargmap$(f p)\n"
                   "g = { end $f$(1 2) }\nt = { end $g }\nlist q\nadd q \"x\"\nadd q \"y\"\n$setargmap$(t q)\n"
                   "x = 10\ni = 0\nuntil (i < 2) {\n $print$($g)\n $print$($t$(100 0))\n $print$($t$(1000 0))\n"
                   " i += 1\n}\n",
                   "13\n103\n1003\n13\n103\n1003\n"}),
    caseName);

// A builtin's argument entries are laid over the calling Scope only once
// something may see them; whatever sees them finds them as if laid at once.
INSTANTIATE_TEST_SUITE_P(
    BuiltinEntries, Scripts,
    ::testing::Values(
        ScriptCase{"BlockInALaterArgumentReadsAnEarlierEntry",
                   "x = 5\n$print$(x { y = arg0\n$print$(y \"nah\")\nend \"n\" })\n", "5x\n"},
        ScriptCase{"FunctionInAnArgumentSeesTheEntries", "f = { end arg1 }\nx = 1\n$print$($f$(x) \"n\")\n",
                   "\"n\"\n"},
        ScriptCase{"NameOfAnEntryInsideAGroup", "$print$((arg0 + \"!\"))\n", "(arg0 + \"!\")!\n"},
        ScriptCase{"SizeOfAVariableAndOfAnEntry", "s = \"abc\"\n$print$($size$(s))\n$print$($size$(arg0))\n",
                   "3\n4\n"},
        ScriptCase{"PositionalArgumentOfTheEnclosingFunction", "f = { end $size$(arg1) }\n$print$($f$(1 \"xyz\"))\n",
                   "3\n"}),
    caseName);

// A call that computes only, on arguments that run nothing, may be made by the
// integer walk and then once more by the general walk: nobody can tell.
INSTANTIATE_TEST_SUITE_P(
    RepeatableCalls, Scripts,
    ::testing::Values(
        ScriptCase{"TwoCallsInAnIntegerExpression", "s = \"abc\"\nlist l\nadd l 4\n$print$(($size$(s) + $size$(l)))\n",
                   "4\n"},
        ScriptCase{"WalkStopsAfterTheCall", "s = \"abc\"\n$print$(($size$(s) + 1.5))\n", "4.500000\n"},
        ScriptCase{"ArgumentWithABlockRunsAsOften", "$print$(($size$({ $print$(\"once\" \"nah\")\nend \"ab\" }) + 1))\n",
                   "onceonce3\n"},
        ScriptCase{"ArgumentNamingAnEntry", "f = { end ($size$(arg1) + 1) }\n$print$($f$(1 \"xy\"))\n", "3\n"},
        ScriptCase{"ArgumentInheritedFromTheEnclosingFunction",
                   "x = 1\nf = { end ($turn$(x) + 1.5) }\n$print$($f$(0 '$print$(\"hi\" \"nah\")'))\n", "hi2.500000\n"}),
    caseName);

// each over a text gives the next character to the string it left bound only
// while nothing but that binding holds it.
INSTANTIATE_TEST_SUITE_P(
    EachElement, Scripts,
    ::testing::Values(
        ScriptCase{"ElementAssignedInThePass", "each (\"abc\") { $print$(element \"nah\")\nelement = 5 }\n", "abc"},
        ScriptCase{"ElementReboundToAListItem",
                   "list l\nadd l \"q\"\neach (\"ab\") { $print$(element \"nah\")\nindex l 0 element }\n$print$(l)\n",
                   "ab[\"q\"]\n"},
        ScriptCase{"ElementReboundToANewText",
                   "t = \"zz\"\neach (\"abc\") { $print$(element \"nah\")\nindex t 0 element }\n$print$(t)\n",
                   "abczz\n"}),
    caseName);

// A loop pass starts from the Scope the passes share, and its destination
// bound again may take the new item in the binding the last pass laid:
// neither the next pass's start nor the list may tell.
INSTANTIATE_TEST_SUITE_P(
    DestinationInALoop, Scripts,
    ::testing::Values(
        ScriptCase{"NextPassStartsFromTheFirstBinding",
                   "list l\nadd l 1\nadd l 2\nadd l 3\ni = 0\nuntil (i < 3) {\n"
                   " compare (i > 0) { $print$(item \"nah\") }\n index l i item\n $print$(item \"nah\")\n i += 1\n}\n",
                   "11213"},
        ScriptCase{"NextPassStartsFromTheEnclosingBinding",
                   "list l\nadd l 1\nadd l 2\nitem = 7\ni = 0\nuntil (i < 2) {\n"
                   " $print$(item \"nah\")\n index l i item\n $print$(item \"nah\")\n i += 1\n}\n$print$(item)\n",
                   "71727\n"},
        ScriptCase{"AssignmentReachesEveryItem",
                   "list l\nadd l 1\nadd l 2\nadd l 3\ni = 0\nuntil (i < 3) {\n"
                   " index l i item\n item = (item * 10)\n i += 1\n}\n$print$(l)\n",
                   "[10, 20, 30]\n"},
        ScriptCase{"TwoDestinationsAndOneBoundTwice",
                   "list l\nadd l 1\nadd l 2\nadd l 30\ni = 0\nuntil (i < 3) {\n"
                   " index l i a\n $print$(a \"nah\")\n index l 2 b\n index l 0 a\n $print$((a + b) \"nah\")\n i += 1\n}\n",
                   "1312313031"},
        ScriptCase{"BoundByExecInThePass",
                   "list l\nadd l 1\nadd l 2\nadd l 3\ni = 0\nt = 0\nuntil (i < 3) {\n"
                   " exec \"index l i item\"\n t += item\n i += 1\n}\n$print$(t)\n",
                   "6\n"},
        ScriptCase{"LoopInAFunctionCalledTwice",
                   "list l\nadd l 4\nadd l 5\nf = {\n t = 0\n i = 0\n until (i < 2) {\n  index l i item\n"
                   "  t += item\n  i += 1\n }\n end t\n}\n$print$(($f + $f))\n",
                   "18\n"}),
    caseName);

// add and index read their list where it is bound when the operand is integer
// work; an operand that runs code gets the list as it was before the code ran.
INSTANTIATE_TEST_SUITE_P(
    ListOperands, Scripts,
    ::testing::Values(
        ScriptCase{"AddOfABlockBindingTheSameName",
                   "list l\nadd l 7\nadd l { list l\nadd l 9\nend 1 }\n$print$(l)\n", "[7, 1]\n"},
        ScriptCase{"IndexAtABlockBindingTheSameName",
                   "list l\nadd l 7\nindex l { list l\nend 0 } x\n$print$(x)\n", "7\n"},
        ScriptCase{"IndexOfTheListIntoItsOwnName", "list l\nadd l 4\nadd l 5\nindex l 1 l\n$print$(l)\n", "5\n"},
        ScriptCase{"OperandsThatAreNoIntegers",
                   "list l\nadd l 7\nadd l 2.5\nadd l \"s\"\nindex l \"1\" y\nindex l 2.0 z\n$print$(y)\n$print$(z)\n"
                   "$print$(l)\n",
                   "2.500000\ns\n[7, 2.500000, \"s\"]\n"}),
    caseName);

// A condition comparing two strings is decided on their texts; every pair
// must hold as the expression's own value says, strings or not.
TEST(Execute, EqualityConditionsAgreeWithTheirValues) {
    const char* pairs[][2] = {{"\"a\"", "\"a\""}, {"\"a\"", "\"b\""}, {"\"ab\"", "\"a\""},
                              {"\"\"", "\"\""},   {"\"1\"", "1"},       {"\"1.0\"", "\"1\""},
                              {"s", "\"xy\""},      {"s", "t"},             {"n", "\"7\""}};
    for (const auto& pair : pairs) {
        for (const char* op : {"==", "!="}) {
            const std::string test = std::string("(") + pair[0] + " " + op + " " + pair[1] + ")";
            const std::string script = "s = \"xy\"\nt = \"xy\"\nn = 7\nheld = 0\ncompare " + test +
                                       " {\n held = 1\n}\n$print$((held == " + test + "))\n";
            EXPECT_EQ(runScript(script), "1\n") << test;
        }
    }
}

// Texts grow in place where they can; no other holder of the bytes may notice.
INSTANTIATE_TEST_SUITE_P(
    GrowingTexts, Scripts,
    ::testing::Values(
        ScriptCase{"AppendLeavesACopyAsItWas", "a = \"x\"\nb = a\na += \"y\"\n$print$(b)\n$print$(a)\n", "x\nxy\n"},
        ScriptCase{"JoinsOfOneTextKeepTheirOwnEnds",
                   "s = \"ab\"\nu = (s + \"c\")\nv = (s + \"d\")\ns = (s + \"e\")\n$print$(u)\n$print$(v)\n$print$(s)\n",
                   "abc\nabd\nabe\n"},
        ScriptCase{"ItemInAListKeepsItsText",
                   "s = \"a\"\nlist l\nadd l s\ns = (s + \"b\")\nadd l s\ns += \"c\"\n$print$(l)\n$print$(s)\n",
                   "[\"a\", \"ab\"]\nabc\n"},
        ScriptCase{"JoinWithItself", "s = \"ab\"\nt = s\ns = (s + s)\ns += s\n$print$(s)\n$print$(t)\n",
                   "abababab\nab\n"},
        ScriptCase{"LiteralStaysAfterItsCopyGrows",
                   "f = { s = \"lit\"\ns += arg0\nend s }\n$print$($f$(\"1\"))\n$print$($f$(\"2\"))\n",
                   "lit1\nlit2\n"},
        ScriptCase{"EachWalksTheTextAsItWas",
                   "s = \"abc\"\neach (s) { s += \"x\"\n$print$(element) }\n$print$(s)\n", "a\nb\nc\nabcxxx\n"},
        ScriptCase{"EachOverAReboundText", "s = \"ab\"\neach (s) { s = \"zzzz\"\n$print$(element) }\n", "a\nb\n"},
        ScriptCase{"EachCharacterIsAStringOfItsOwn",
                   "list l\neach (\"ab\") { element += \"!\"\nadd l element }\n$print$(l)\n", "[\"a!\", \"b!\"]\n"},
        ScriptCase{"AssignedFromItselfAndJoinedWithItself",
                   "s = \"ab\"\ns += s\nt = s\nt = t\nt += t\n$print$(s)\n$print$(t)\nf = 2.5\ng = f\ng += f\n$print$(g)\n",
                   "abab\nabababab\n5.000000\n"},
        ScriptCase{"SizeOfAGrowingText",
                   "s = \"\"\nlist sizes\nuntil ($size$(s) < 3) { s += \"ab\"\nadd sizes $size$(s) }\n$print$(sizes)\n",
                   "[2, 4]\n"},
        ScriptCase{"SizeOfOtherKinds", "$print$($size$(12345))\nf = { x = 1 }\n$print$($size$(f))\n", "0\n0\n"}),
    caseName);

TEST(Execute, RunWithoutEndReturnsZero) {
    tova::testing::ensureBuiltins();
    Scope scope;
    const ExecutionResult result = executeText("x = 1", nullptr, &scope);
    EXPECT_EQ(result.value.integer, 0);
    EXPECT_EQ(result.ended.integer, 0);
    const ExecutionResult ended = executeText("end \"v\"\nx = 2", nullptr, &scope);
    EXPECT_EQ(ended.value.text, "v");
    EXPECT_EQ(ended.ended.integer, 1);
    EXPECT_EQ(bound(scope, "x")->integer, 1);
}

TEST(Execute, WriteBackWithSameScopeKeepsLocalBindings) {
    tova::testing::ensureBuiltins();
    Scope block;
    block.bind("old", share(makeInteger(1)));
    executeText("list old\nfresh = 2", &block, &block);
    EXPECT_EQ(bound(block, "old")->type, Kind::Integer);
    EXPECT_EQ(bound(block, "fresh")->integer, 2);
}

TEST(Execute, ClearErrorsForMeaninglessStatements) {
    for (const char* script : {"$nosuchfunction", "$", "x", "x =", "compare (1)", "add nowhere 1",
                               "list l\nindex l 0 x", "list l\nremove l -1", "s = \"ab\"\nindex s 2 c",
                               "$print", "(nobody) = 1"}) {
        EXPECT_THROW(runScript(script), std::runtime_error) << script;
    }
}

TEST(Execute, DeepRecursionWorksAndRunawayRecursionFailsCleanly) {
    const char* recursive = "f = { compare (arg0 > 0) { end ($f$((arg0 - 1)) + 1) } }\n";
    std::string output;
    runOnLargeStack([&] { output = runScript(std::string(recursive) + "$print$($f$(10000))\n"); });
    EXPECT_EQ(output, "10000\n");
    try {
        runOnLargeStack([] { runScript("g = { end $g }\n$g\n"); });
        ADD_FAILURE() << "runaway recursion did not fail";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("recursion too deep"), std::string::npos);
    }
}

// Two hundred thousand calls deep, through a block and an expression at
// every level. (Frames under AddressSanitizer are several times larger; its
// stack holds fewer levels.)
TEST(Execute, RecursionTwoHundredThousandCallsDeep) {
    if (TOVA_ADDRESS_SANITIZER) GTEST_SKIP() << "frames under AddressSanitizer are larger";
    const char* recursive = "f = { compare (arg0 > 0) { end ($f$((arg0 - 1)) + 1) } }\n"
                            "g = { x = arg0\ncompare (x > 0) { list l\nadd l $g$((x - 1))\nindex l 0 y\nend (y + 1) }\nend 0 }\n";
    std::string output;
    runOnLargeStack([&] { output = runScript(std::string(recursive) + "$print$($f$(200000))\n$print$($g$(200000))\n"); });
    EXPECT_EQ(output, "200000\n200000\n");
}

TEST(Execute, BuiltinArgumentChangedInPlaceIsReadAsItNowStands) {
    // The first argument's block assigns to the call's own "arg1" entry, so
    // the mode evaluated afterwards is the new text: a bare word.
    tova::testing::ensureBuiltins();
    tova::testing::CapturedOutput output;
    Scope scope;
    EXPECT_THROW(executeText("$print$({ arg1 = \"x\" } \"n\")", nullptr, &scope), std::invalid_argument);
    EXPECT_EQ(output.text(), "0");
}
