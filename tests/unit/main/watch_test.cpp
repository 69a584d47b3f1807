// The watch: what a line made or changed, in place too, the names its blocks
// and calls bound that ended with them, and values shown within bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/watch.h"
#include "test_support.h"

namespace tova {
namespace {

using testing::runScript;

// What the watch shows for `line` run after `before`.
std::vector<std::string> watched(const std::string& before, const std::string& line) {
    Scope scope;
    runScript(before, scope);
    const WatchSnapshot snapshot = watchSnapshot(scope);
    const std::vector<MadeInside> inside = namesMadeInside(line, scope);
    runScript(line, scope);
    return watchLines(snapshot, scope, inside);
}

TEST(Watch, ShowsWhatALineMadeOrChanged) {
    struct Case {
        std::string before;
        std::string line;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"", "total = 0", {"new  total = 0"}},
        {"total = 0", "total += 2", {"changed  total = 2"}},
        {"total = 2", "total = 2", {}},                              // bound again to the same: no change
        {"x = 1", "x = \"1\"", {"changed  x = \"1\""}},              // another kind
        {"list l\nadd l 1", "add l 2", {"changed  l = [1, 2]"}},     // changed in place
        {"list l\nadd l 1\nm = l", "add l 2", {"changed  l = [1, 2]"}},  // m is a copy
        {"list l\nlist inner\nadd inner 1\nadd l inner", "index l 0 first", {"new  first = [1]"}},
        {"", "b = 2\na = 1.5", {"new  a = 1.500000", "new  b = 2"}},  // sorted by name
        {"", "1 + 2", {"new  1 = 2"}},                               // a literal rebound
        {"", "compare (1) { y = 5 }", {"not kept  y (bound inside a block, it ended with it)"}},
        {"", "compare (0) { y = 5 }", {"not kept  y (bound inside a block, it ended with it)"}},  // it would have
        {"y = 1", "compare (1) { y = 5 }", {"changed  y = 5"}},      // the caller's name, changed
        {"", "each (\"ab\") { list seen }", {"not kept  seen (bound inside a block, it ended with it)"}},
        {"total = 0\nf = { t = arg0\ntotal = t }", "$print$($f$(4))",
         {"changed  total = 4", "not kept  t (bound inside the call of f, it ended with it)"}},
        {"g = { inner = 1 }\nf = { $g }", "$f", {"not kept  inner (bound inside the call of g, it ended with it)"}},
        {"f = { $f }", "x = 1", {"new  x = 1"}},                     // no call, nothing walked
    };
    for (const Case& c : cases) EXPECT_EQ(watched(c.before, c.line), c.shown) << c.before << " | " << c.line;
}

TEST(Watch, ASelfCallingFunctionIsWalkedOnce) {
    const std::vector<std::string> shown =
        watched("f = { compare (arg0 > 0) { left = (arg0 - 1)\n$f$(left) } }", "$f$(3)");
    EXPECT_EQ(shown, (std::vector<std::string>{"not kept  left (bound inside the call of f, it ended with it)"}));
}

TEST(Watch, ValuesAreShownWithinBounds) {
    struct Case {
        std::string expression;
        std::string shown;
    };
    const std::string sixty(watchedValueWidth - 1, 'a');
    const Case cases[] = {
        {"42", "42"},
        {"\"text\"", "\"text\""},
        {"(\"a\" * 100)", "\"" + sixty + "... (100 characters)"},
        {"$range$(3)", "[0, 1, 2, 3]"},
    };
    Scope scope;
    runScript("range = { list out\nx = 0\nuntil (x <= arg0) { add out x\nx += 1 }\nend out }", scope);
    for (const Case& c : cases) EXPECT_EQ(watchedValue(testing::evaluate(c.expression, scope)), c.shown) << c.expression;

    runScript("f = { end (arg0 *\n2) }", scope);
    EXPECT_EQ(watchedValue(*testing::bound(scope, "f")), "{ end (arg0 * 2) }");  // on one line

    runScript("list big\nn = 0\nuntil (n < 100000) { add big n\nn += 1 }", scope);
    const std::string shownBig = watchedValue(*testing::bound(scope, "big"));
    EXPECT_LE(shownBig.size(), watchedValueWidth + 40);
    EXPECT_TRUE(shownBig.starts_with("[0, 1, 2, ")) << shownBig;
    EXPECT_TRUE(shownBig.ends_with("... (100000 items)")) << shownBig;
}

TEST(Watch, TurnsOnAndOff) {
    const bool was = watchOn();
    toggleWatch();
    EXPECT_NE(watchOn(), was);
    toggleWatch();
    EXPECT_EQ(watchOn(), was);
}

} // namespace
} // namespace tova
