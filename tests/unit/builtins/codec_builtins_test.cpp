/*
 * Tests, through scripts, the builtins that turn lists into list text and back, encode and decode
 * Base64, and set the argument names of a func. Scripts run with runScript or evaluate against a
 * Scope, and the tests reuse one scope across calls so that bindings a script leaves can be
 * evaluated or looked up later. failureOf turns a runtime_error into its message for comparison,
 * and bound fetches a binding a script must have left.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "value/scope.h"
#include "test_support.h"

using tova::testing::bound;
#include "value/convert.h"

namespace tova {
namespace {

using testing::CapturedOutput;
using testing::evaluate;
using testing::runScript;

// Returns the message of the runtime_error the script throws, or "(no error)" when it runs
// through; other exception types reach the test. The scope is kept, so a caller can check what the
// failed script left bound.
std::string failureOf(const std::string& script, Scope& scope) {
    try {
        runScript(script, scope);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

// Same, in a fresh scope that is dropped afterwards.
std::string failureOf(const std::string& script) {
    Scope scope;
    return failureOf(script, scope);
}

// Throws logic_error instead of returning null, so a missing binding fails the test loudly; the
// reference lives only as long as the scope keeps the binding.
const Value& bound(const Scope& scope, const std::string& name) {
    const Value* value = findBinding(scope, name);
    if (value == nullptr) throw std::logic_error("the script left no variable " + name);
    return *value;
}

TEST(CodecBuiltins, ListTextThroughScripts) {
    struct Case {
        const char* expression;
        Kind kind;
        const char* rendering;
    };
    // Every case shares one scope in which ab is the list of "a" and "b". Example: "foobar" is six
    // bytes, two whole groups of three, so eight characters and no padding; 12 is taken as the
    // text "12", two bytes, padded to "MTI=".
    const Case cases[] = {
        {"$encodelist$(ab)", Kind::String, R"(("a" "b"))"},
        {"$encodelist$(\"ab\")", Kind::String, "()"},  // a string has no elements
        {"$encodelist$($decodelist$($encodelist$(ab)))", Kind::String, R"(("a" "b"))"},
        {"$decodelist$(\"(7)\")", Kind::List, "[7]"},
        {"$decodelist$(\"()\")", Kind::List, "[]"},
        {"$decodelist$('((1 2.5) \"x\")')", Kind::List, "[[1, 2.500000], \"x\"]"},
        {"$decodelist$(5)", Kind::List, "[]"},
        {"$base64encode$(\"\")", Kind::String, ""},
        {"$base64decode$(\"\")", Kind::String, ""},
        {"$base64encode$(\"foobar\")", Kind::String, "Zm9vYmFy"},
        {"$base64decode$(\"Zm9vYg==\")", Kind::String, "foob"},
        {"$base64encode$(12)", Kind::String, "MTI="},
    };
    Scope scope;
    // Builds ab before any case is evaluated.
    runScript("list ab\nadd ab \"a\"\nadd ab \"b\"", scope);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const Value result = evaluate(c.expression, scope);
        EXPECT_EQ(result.type, c.kind);
        EXPECT_EQ(toText(result), c.rendering);
    }
}

TEST(CodecBuiltins, Base64DecodeKeepsNulBytesAndReportsErrors) {
    // The expected text is built with an explicit length of 3, since a C string would end at its
    // first NUL.
    EXPECT_EQ(evaluate("$base64decode$(\"AGEA\")").text, std::string("\0a\0", 3));
    // The three failures cover padding, length and alphabet in turn, each message compared in
    // full.
    EXPECT_EQ(failureOf("$base64decode$(\"Q===\")"),
              "Invalid base64 encoded data - Found more than 2 padding signs");
    EXPECT_EQ(failureOf("$base64decode$(\"QUJDR\")"),
              "Invalid base64 encoded data - Size not divisible by 4");
    EXPECT_EQ(failureOf("$base64decode$(\"QU=DQUJD\")"),
              "Invalid base64 encoded data - Invalid character");
}

// The way the library snapshot is kept: file names and Base64 contents in list text.
TEST(CodecBuiltins, SnapshotRoundTrip) {
    Scope scope;
    // The content holds a quote, a space, a tab, a line feed and a parenthesis, all of which must
    // come back unchanged through list text.
    scope.bind("content", share(makeString("x = \"a b\"\n\t$print$((x + ')'))\n")));
    // index back 1 picks the values list out of out, and index 0 its only element, the encoded
    // content.
    runScript("list names\nadd names \"one.TOVA\"\n"
              "list values\nadd values ($base64encode$(content))\n"
              "list out\nadd out names\nadd out values\n"
              "text = $encodelist$(out)\n"
              "back = $decodelist$(text)\n"
              "index back 1 gotvalues\nindex gotvalues 0 encoded\n"
              "restored = $base64decode$(encoded)",
              scope);
    EXPECT_EQ(bound(scope, "restored").text, bound(scope, "content").text);
    EXPECT_EQ(bound(scope, "back").type, Kind::List);
}

TEST(CodecBuiltins, DecodelistRunsNothing) {
    {
        // Output is captured so the test shows the print in the list text never ran, even though
        // decodelist fails.
        CapturedOutput output;
        try {
            evaluate("$decodelist$('(1 $print$(\"ran\"))')");
            ADD_FAILURE() << "a call in list text was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("decodelist"), std::string::npos) << error.what();
        }
        EXPECT_EQ(output.text(), "");
    }

    Scope scope;
    // A block in list text becomes a func and is not run: nothing is printed until g is called.
    EXPECT_EQ(runScript("l = $decodelist$('({ $print$(\"ran\")\nend 2 })')\nindex l 0 g", scope), "");
    EXPECT_EQ(bound(scope, "g").type, Kind::Func);
    // The block comes back as a func, callable like the one that was written.
    EXPECT_EQ(runScript("r = $g", scope), "ran\n");
    EXPECT_EQ(bound(scope, "r").integer, 2);
}

TEST(CodecBuiltins, FuncElementsRoundTrip) {
    Scope scope;
    // The func survives encoding and decoding with its source text, and g multiplies its first
    // argument by 3, so 5 gives 15.
    runScript("f = { end (arg0 * 3) }\nlist l\nadd l f\nadd l 4\n"
              "d = $decodelist$($encodelist$(l))\nindex d 0 g\nr = $g$(5)",
              scope);
    EXPECT_EQ(bound(scope, "g").type, Kind::Func);
    EXPECT_EQ(bound(scope, "g").text, "{ end (arg0 * 3) }");
    EXPECT_EQ(bound(scope, "r").integer, 15);
}

std::vector<std::string> argNamesOf(const Scope& scope, const std::string& name) {
    return bound(scope, name).argNames;
}

TEST(SetArgMap, BindsArgumentsUnderTheNames) {
    Scope scope;
    // After setargmap, the first argument is bound as target during the call, so "x" gives "x!",
    // and target is not left in the scope.
    runScript("list templist\nadd templist \"target\"\n"
              "extractlib = { end (target + \"!\") }\n"
              "$setargmap$(extractlib templist)\n"
              "r = $extractlib$(\"x\")",
              scope);
    const Value& function = bound(scope, "extractlib");
    EXPECT_EQ(function.type, Kind::Func);
    EXPECT_EQ(function.text, "{ end (target + \"!\") }");
    EXPECT_EQ(function.argNames, std::vector<std::string>{"target"});
    EXPECT_EQ(bound(scope, "r").text, "x!");
    EXPECT_EQ(findBinding(scope, "target"), nullptr);
}

TEST(SetArgMap, SecondCallReplacesTheNames) {
    Scope scope;
    // The second list replaces the first's three names; its element 2 becomes the name "2", and x
    // gets 40, so r is 42.
    runScript("list three\nadd three \"a\"\nadd three \"b\"\nadd three \"c\"\n"
              "list two\nadd two \"x\"\nadd two 2\n"
              "f = { end (x + 2) }\n"
              "$setargmap$(f three)\n$setargmap$(f two)\n"
              "r = $f$(40)",
              scope);
    EXPECT_EQ(argNamesOf(scope, "f"), (std::vector<std::string>{"x", "2"}));
    EXPECT_EQ(bound(scope, "r").integer, 42);
}

TEST(SetArgMap, ChangesTheCallersValueFromInsideAFunction) {
    Scope scope;
    // setargmap run inside g changes the f of the outer scope.
    runScript("list names\nadd names \"p\"\nf = { end p }\n"
              "g = { $setargmap$(f names) }\n$g",
              scope);
    EXPECT_EQ(argNamesOf(scope, "f"), std::vector<std::string>{"p"});
}

TEST(SetArgMap, FirstArgumentMustNameAVariable) {
    // A quoted name, an unbound name and a call with no arguments each fail with a message naming
    // setargmap and leave the names of f empty.
    for (const std::string call : {"$setargmap$(\"f\" names)", "$setargmap$(nothing names)",
                                   "$setargmap"}) {
        SCOPED_TRACE(call);
        Scope scope;
        // Each case gets a fresh scope with f bound and names an empty list.
        runScript("f = {}\nlist names", scope);
        const std::string message = failureOf(call, scope);
        EXPECT_NE(message.find("setargmap"), std::string::npos) << message;
        EXPECT_TRUE(argNamesOf(scope, "f").empty());
    }
}

} // namespace
} // namespace tova

namespace tova {
namespace {

// Line feeds and carriage returns at the end of a list text are no part of
// it (readfile ends every file with a line feed); every other text loses its
// first and last character as before.
TEST(CodecBuiltins, DecodelistReadsTheTextWithoutTheLineEndsAtItsEnd) {
    const struct {
        const char* text;
        const char* rendering;
    } cases[] = {
        {"(\"x y\")\n", "[\"x y\"]"},
        {"(1 2)\r\n", "[1, 2]"},
        {"(1 2)\n\n\r", "[1, 2]"},
        {"((1) \"a\")\n", "[[1], \"a\"]"},
        {"\n", "[]"},
        {"\r\n", "[]"},
        {"(7)", "[7]"},
        {"[1 2]", "[1, 2]"},
    };
    // Example: "[1 2]" loses its brackets as parentheses are lost, giving [1, 2]; "\n" alone
    // strips to the empty text, the empty list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Scope scope;
        // Bound as a value, the text reaches decodelist unparsed by the script reader, line ends
        // included.
        scope.bind("t", share(makeString(c.text)));
        const Value result = testing::evaluate("$decodelist$(t)", scope);
        EXPECT_EQ(result.type, Kind::List);
        EXPECT_EQ(toText(result), c.rendering);
    }
}

} // namespace
} // namespace tova
