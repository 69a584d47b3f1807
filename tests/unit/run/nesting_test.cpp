// Text nested thousands of levels deep: parentheses, blocks and calls.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "code/code.h"
#include "support/stack.h"
#include "test_support.h"

using namespace tova;
using tova::testing::repeated;
using tova::testing::runScript;

namespace {

struct Nesting {
    const char* name;
    std::function<std::string(int)> script;  // prints "1" when it runs to the innermost level
};

const Nesting nestings[] = {
    {"parentheses", [](int n) { return "x = " + repeated("(", n) + "1" + repeated(")", n) + "\n$print$(x)\n"; }},
    {"blocks", [](int n) { return repeated("compare (1) { ", n) + "$print$(1)" + repeated(" }", n) + "\n"; }},
    {"calls", [](int n) { return "f = { end arg0 }\n$print$(" + repeated("$f$(", n) + "1" + repeated(")", n) + ")\n"; }},
    {"blocks run as operands", [](int n) { return "$print$(" + repeated("{ end ", n) + "1" + repeated(" }", n) + ")\n"; }},
    {"builtin calls", [](int n) { return "$print$(" + repeated("$str$(", n) + "1" + repeated(")", n) + ")\n"; }},
    {"a function's blocks",
     [](int n) { return "f = { " + repeated("compare (1) { ", n) + "end 1" + repeated(" }", n) + " }\n$print$($f)\n"; }},
};

TEST(Nesting, TenThousandLevelsRun) {
    for (const Nesting& nesting : nestings) {
        SCOPED_TRACE(nesting.name);
        std::string output;
        runOnLargeStack([&] { output = runScript(nesting.script(10000)); });
        EXPECT_EQ(output, "1\n");
    }
}

TEST(Nesting, DeeperThanTheLimitEndsWithAClearError) {
    for (const Nesting& nesting : nestings) {
        SCOPED_TRACE(nesting.name);
        try {
            runOnLargeStack([&] { runScript(nesting.script(static_cast<int>(deepestNesting) + 5000)); });
            ADD_FAILURE() << "nesting beyond the limit did not fail";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("nested too deeply"), std::string::npos) << message;
            EXPECT_NE(message.find(std::to_string(deepestNesting)), std::string::npos) << message;
        }
    }
}

// Text nested far past the limit fails as soon as the limit is reached: what
// each level costs before that is its own part of the text, not all the text
// nested inside it.
TEST(Nesting, FiveTimesTheLimitEndsWithTheSameError) {
    for (const Nesting& nesting : nestings) {
        SCOPED_TRACE(nesting.name);
        try {
            runOnLargeStack([&] { runScript(nesting.script(5 * static_cast<int>(deepestNesting))); });
            ADD_FAILURE() << "nesting beyond the limit did not fail";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("nested too deeply"), std::string::npos) << error.what();
        }
    }
}

} // namespace
