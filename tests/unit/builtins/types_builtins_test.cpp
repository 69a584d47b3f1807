/*
 * Tests for the type builtins: conversions, naming a kind, and measuring size, each run through
 * evaluate against a Scope that sampleScope fills by running a short script. Table tests evaluate
 * every row against one shared scope, then check both the resulting Kind and the text tova::toText
 * renders. Some tests change a bound value in place through bound() to show which fields a builtin
 * reads. The size tests use blocks with side effects to show that the argument runs twice: the
 * kind comes from the first run and the number from the second.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "test_support.h"

using tova::testing::bound;
#include "value/convert.h"

using tova::Kind;
using tova::Scope;
using tova::Value;
using tova::testing::evaluate;
using tova::testing::runScript;

namespace {

// One table row: the expression evaluated, the Kind its result must have, and the text toText must
// give for it.
struct KindCase {
    const char* expression;
    Kind kind;
    const char* rendering;
};

// A Scope holding x = [1, "a"], f = { end 7 } and the text "integer" as k.
Scope sampleScope() {
    Scope scope;
    // list x starts an empty list and each add appends to it, so x holds an integer and then a
    // string; k is text so that $turn$ can take a kind name from a variable.
    runScript("list x\nadd x 1\nadd x \"a\"\nf = { end 7 }\nk = \"integer\"", scope);
    return scope;
}

} // namespace

// The rows pin some less obvious results: floats render with six decimals; $int$ truncates 2.9 to
// 2 and reads " -7xyz" as -7; $func$ of a list renders "[1 ,a]", unlike $str$; $func$ of a block
// gives the block's result; $list$ leaves scalars as they are; an unknown kind name in $turn$
// leaves 5 an integer.
TEST(TypeBuiltins, ConversionsGiveKindAndRendering) {
    const KindCase cases[] = {
        {"$str$(5)", Kind::String, "5"},
        {"$str$(2.5)", Kind::String, "2.500000"},
        {"$str$(x)", Kind::String, "[1, \"a\"]"},
        {"$int$(\"42\")", Kind::Integer, "42"},
        {"$int$(2.9)", Kind::Integer, "2"},
        {"$int$(\" -7xyz\")", Kind::Integer, "-7"},
        {"$float$(3)", Kind::Float, "3.000000"},
        {"$float$(\"0.1\")", Kind::Float, "0.100000"},
        {"$func$(5)", Kind::String, "5"},
        {"$func$(x)", Kind::String, "[1 ,a]"},
        {"$func$({ end 1 })", Kind::String, "1"},
        {"$list$(5)", Kind::Integer, "5"},
        {"$list$(\"a\")", Kind::String, "a"},
        {"$turn$(5 \"string\")", Kind::String, "5"},
        {"$turn$(\"5\" \"integer\")", Kind::Integer, "5"},
        {"$turn$(\"5\" k)", Kind::Integer, "5"},
        {"$turn$(5 \"nokind\")", Kind::Integer, "5"},
        {"$turn$(5 \"func\")", Kind::String, "5"},
    };
    const Scope scope = sampleScope();
    for (const KindCase& c : cases) {
        // Adds the expression to any failure reported inside this loop pass, so a failing row can
        // be told apart.
        SCOPED_TRACE(c.expression);
        const Value result = evaluate(c.expression, scope);
        EXPECT_EQ(result.type, c.kind);
        EXPECT_EQ(tova::toText(result), c.rendering);
    }
}

TEST(TypeBuiltins, FuncOfAFuncKeepsItsTextAndParameters) {
    Scope scope = sampleScope();
    // bound gives access to the value stored in the scope, so argument names are set here without
    // any script syntax.
    bound(scope, "f")->argNames = {"a", "b"};
    const Value result = evaluate("$func$(f)", scope);
    EXPECT_EQ(result.type, Kind::Func);
    EXPECT_EQ(result.text, "{ end 7 }");
    EXPECT_EQ(result.argNames, (std::vector<std::string>{"a", "b"}));
}

// A block literal is run, so $typeof$ names the kind of its result (integer), not func; $func$ of
// a non-func value gives a string.
TEST(TypeBuiltins, TypeofNamesTheKind) {
    const struct {
        const char* expression;
        const char* kind;
    } cases[] = {
        {"$typeof$(5)", "integer"},
        {"$typeof$(2.5)", "float"},
        {"$typeof$(\"a\")", "string"},
        {"$typeof$(x)", "list"},
        {"$typeof$(f)", "func"},
        {"$typeof$($func$(f))", "func"},
        {"$typeof$($func$(5))", "string"},
        {"$typeof$($list$(\"a\"))", "string"},
        {"$typeof$({ end 1 })", "integer"},
    };
    const Scope scope = sampleScope();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const Value result = evaluate(c.expression, scope);
        EXPECT_EQ(result.type, Kind::String);
        EXPECT_EQ(result.text, c.kind);
    }
}

TEST(TypeBuiltins, TypeofOfPrintRunsItAndNamesUnspecified) {
    // The inner print runs first and writes "x"; its result's kind is named "unspecified", and the
    // outer print writes that.
    EXPECT_EQ(runScript("$print$($typeof$($print$(\"x\")))"), "x\nunspecified\n");
}

TEST(TypeBuiltins, ReadingFailuresPassThrough) {
    // FAIL is reached only if evaluate returns normally. The expected texts match the messages of
    // std::stoi and std::stof, so the builtins pass the exception on without catching or rewording
    // it.
    try {
        evaluate("$int$(\"abc\")");
        FAIL() << "no failure";
    } catch (const std::invalid_argument& failure) {
        EXPECT_STREQ(failure.what(), "stoi");
    }
    try {
        evaluate("$float$(\"abc\")");
        FAIL() << "no failure";
    } catch (const std::invalid_argument& failure) {
        EXPECT_STREQ(failure.what(), "stof");
    }
}

TEST(TypeBuiltins, SizeMeasuresBytesOrElements) {
    Scope scope = sampleScope();
    // s is $str$(x), the text [1, "a"], which is 8 bytes; $str$(pair) is [1, 2], which is 6 bytes.
    runScript("list three\nadd three 1\nadd three 2\nadd three 3\n"
              "list pair\nadd pair 1\nadd pair 2\ns = $str$(x)",
              scope);
    const struct {
        const char* expression;
        std::int64_t size;
    } cases[] = {
        {"$size$(\"hello\")", 5},
        {"$size$(\"\")", 0},
        {"$size$(\"\xc3\xa4\")", 2}, // one character, two bytes
        {"$size$(5)", 0},
        {"$size$(2.5)", 0},
        {"$size$(three)", 3},
        {"$size$($str$(pair))", 6},
        {"$size$(s)", 8}, // a string made from a list is measured as text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const Value result = evaluate(c.expression, scope);
        EXPECT_EQ(result.type, Kind::Integer);
        EXPECT_EQ(result.integer, c.size);
    }
}

TEST(TypeBuiltins, SizeOfAConvertedListStillCountsItsElements) {
    // An integer made from a list keeps the list's elements.
    Scope scope = sampleScope();
    // Only the kind field changes; x still holds its two items.
    bound(scope, "x")->type = Kind::Integer;
    EXPECT_EQ(evaluate("$size$(x)", scope).integer, 2);
}

TEST(TypeBuiltins, SizeEvaluatesItsArgumentTwice) {
    Scope scope;
    // Each run of the block appends one item to log, so two items afterwards show that the block
    // ran twice.
    runScript("list log\n"
              "n = $size$({\n add log 1\n end log\n})",
              scope);
    EXPECT_EQ(bound(scope, "log")->items.size(), 2u);
    // The number comes from the second evaluation.
    EXPECT_EQ(bound(scope, "n")->integer, 2);
}

TEST(TypeBuiltins, SizeKindComesFromTheFirstEvaluation) {
    // The first run gives a string, the second the list of two: measured as the text "[1, 1]".
    Scope scope;
    runScript("list log\n"
              "n = $size$({\n add log 1\n compare ($size$(log) == 1) { end \"abcdef\" }\n end log\n})",
              scope);
    // Counting the list's items would give 2; 6 is the byte length of the text "[1, 1]".
    EXPECT_EQ(bound(scope, "n")->integer, 6);
}
