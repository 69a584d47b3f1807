// Nesting written out in the text of a statement runs as native recursion;
// beyond what the stack holds it ends with the interpreter's own error. The
// runs here use a small stack: a moderate nesting fits in it, and a function
// that calls itself through the nesting, without end, always reaches its end,
// however large or small the native frames of the build are.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/stack.h"
#include "test_support.h"

using tova::Scope;
using tova::runOnLargeStack;
using tova::testing::bound;
using tova::testing::repeated;
using tova::testing::runScript;

namespace {

// The smallest stack the guard watches over, with some room to spare.
constexpr std::size_t smallStack = 2 * tova::stackReserve + (std::size_t(1) << 20);

struct Nesting {
    const char* name;
    const char* open;
    const char* close;
};

// Each wraps the text "a" once per level; what it gives is that text. (The
// whole is a group within the assigned expression, so that blocks run.)
const Nesting nestings[] = {
    {"parentheses", "(", ")"},
    {"parentheses led by an operator-free group", "(\"\" + ", ")"},
    {"blocks ending with their inner block", "{ end ", " }"},
};

std::string assignment(const Nesting& nesting, int depth) {
    return "x = ((" + repeated(nesting.open, depth) + "\"a\"" + repeated(nesting.close, depth) + "))\n";
}

// A function whose body reaches its own call through a few levels of the nesting.
std::string recursionThrough(const Nesting& nesting) {
    return "f = { x = ((" + repeated(nesting.open, 3) + "$f" + repeated(nesting.close, 3) + ")) }\n$f\n";
}

} // namespace

TEST(RecursionGuard, ModerateNestingGivesItsValue) {
    for (const Nesting& nesting : nestings) {
        SCOPED_TRACE(nesting.name);
        Scope scope;
        runOnLargeStack([&] { runScript(assignment(nesting, 100), scope); }, smallStack);
        EXPECT_EQ(bound(scope, "x")->text, "a");
    }
}

TEST(RecursionGuard, RecursionThroughNestingEndsWithTheRecursionError) {
    for (const Nesting& nesting : nestings) {
        SCOPED_TRACE(nesting.name);
        const std::string script = recursionThrough(nesting);
        try {
            runOnLargeStack([&] { runScript(script); }, smallStack);
            ADD_FAILURE() << "the recursion did not end";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("recursion too deep"), std::string::npos) << error.what();
        }
    }
}

// Found by fuzzing: a builtin whose second argument is a call of itself reads
// that argument again in the inner call (an argument entry it inherits), and so
// recurses through expressions alone, without running a statement.
TEST(RecursionGuard, RecursionThroughABuiltinsInheritedArgumentEnds) {
    try {
        tova::runOnLargeStack([] { tova::testing::runScript("$turn$(1 $turn$(2))\n"); }, std::size_t(64) << 20);
        ADD_FAILURE() << "the recursion did not end";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("recursion too deep"), std::string::npos) << error.what();
    }
}
