/*
 * Tests readCallToken, which takes the name between the leading $ signs and splits the
 * parenthesised part into arguments at top-level spaces. Nested parentheses and quoted text,
 * including a lone "$", stay inside one argument. An empty pair of parentheses gives one empty
 * argument. Text after the closing $ that is not a parenthesis throws. splitOnDelimiter is also
 * tested.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "code/call_token.h"

using namespace tova;

TEST(CallToken, Reading) {
    const struct {
        const char* token;
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"$input", "input", {}},
        {"$f$", "f", {}},
        {"$f$()", "f", {""}},
        {"$print$((\"My guess is: \" + $str$(guess)))", "print", {"(\"My guess is: \" + $str$(guess))"}},
        {"$print$(($whereami + \" $ \") \"nah\")", "print", {"($whereami + \" $ \")", "\"nah\""}},
        {"$f$(a $$ b)", "f", {"a", "$$", "b"}},
    };
    for (const auto& c : cases) {
        const CallToken call = readCallToken(c.token);
        EXPECT_EQ(call.name, c.name) << c.token;
        EXPECT_EQ(call.arguments, c.arguments) << c.token;
    }
    EXPECT_THROW(readCallToken("$f$x"), std::runtime_error);
}

TEST(SplitOnDelimiter, Parts) {
    using Parts = std::vector<std::string>;
    EXPECT_EQ(splitOnDelimiter("", '$'), Parts{});
    EXPECT_EQ(splitOnDelimiter("a$b", '$'), (Parts{"a", "b"}));
    // A leading delimiter gives an empty first part and a doubled one gives an empty part between;
    // a trailing delimiter adds no empty part.
    EXPECT_EQ(splitOnDelimiter("$a$$b$", '$'), (Parts{"", "a", "", "b"}));
}
