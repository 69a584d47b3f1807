#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "value/scope.h"
#include "code/memo.h"
#include "support/shared_vector.h"
#include "support/text.h"
#include "test_support.h"

using namespace tova;

namespace {

ValueRef number(std::int64_t n) { return share(makeInteger(n)); }

// The bindings a Scope holds, by name, as numbers.
std::map<std::string, std::int64_t> contents(const Scope& scope) {
    std::map<std::string, std::int64_t> seen;
    scope.forEach([&seen](const std::string& name, const ValueRef& value) {
        EXPECT_TRUE(seen.emplace(name, value->integer).second) << name << " visited twice";
    });
    return seen;
}

using Contents = std::map<std::string, std::int64_t>;

// `base` with arguments of these names laid as a layer, valued from `first` on.
Scope laidAsLayer(const Scope& base, const std::vector<std::string>& names, std::int64_t first) {
    std::vector<Scope::Name> kept;
    for (const std::string& name : names) kept.push_back(Scope::makeName(name));
    const Ref<const Scope::ArgumentNames> layerNames = Scope::argumentNames(std::move(kept));
    std::vector<ValueRef> values;
    for (std::size_t i = 0; i < names.size(); ++i) values.push_back(number(first + static_cast<std::int64_t>(i)));
    Scope::LayerSite site;
    return withArgumentLayer(base, *layerNames, values.data(), site);
}

} // namespace

TEST(Scope, CopiesAreIndependentButShareValues) {
    Scope original;
    for (int i = 0; i < 40; ++i) original.bind(std::string("v").append(std::to_string(i)), number(i));
    Scope copy = original;
    copy.bind("v3", number(300));
    copy.bind("extra", number(1));
    EXPECT_EQ(original.find("v3")->get()->integer, 3);
    EXPECT_EQ(original.find("extra"), nullptr);
    EXPECT_EQ(copy.find("v3")->get()->integer, 300);
    EXPECT_EQ(copy.size(), 41u);
    EXPECT_EQ(original.size(), 40u);

    // A change made to a Value in place shows through both.
    copy.find("v7")->get()->integer = 77;
    EXPECT_EQ(original.find("v7")->get()->integer, 77);
}

TEST(Scope, ArgumentsLieOverTheCallingScope) {
    Scope calling;
    calling.bind("x", number(1));
    calling.bind("arg0", number(2));
    Scope arguments;
    arguments.bind("arg0", number(10));
    Scope call = withArguments(calling, arguments);
    EXPECT_EQ(contents(call), (Contents{{"x", 1}, {"arg0", 10}}));
    EXPECT_EQ(contents(calling), (Contents{{"x", 1}, {"arg0", 2}}));

    // A recursive call lays the same names over again.
    Scope again;
    again.bind("arg0", number(11));
    EXPECT_EQ(contents(withArguments(call, again)), (Contents{{"x", 1}, {"arg0", 11}}));

    // Binding in the layered Scope, and laying further arguments over it.
    call.bind("x", number(5));
    call.bind("y", number(6));
    Scope inner;
    inner.bind("arg0", number(20));
    inner.bind("arg1", number(21));
    const Scope nested = withArguments(call, inner);
    EXPECT_EQ(contents(nested), (Contents{{"x", 5}, {"y", 6}, {"arg0", 20}, {"arg1", 21}}));
    EXPECT_EQ(contents(call), (Contents{{"x", 5}, {"y", 6}, {"arg0", 10}}));
    EXPECT_EQ(contents(calling), (Contents{{"x", 1}, {"arg0", 2}}));
    EXPECT_EQ(nested.size(), 4u);
    EXPECT_EQ(nested.flattened().size(), 4u);
}

TEST(Scope, OverlayAndMergeDecideEqualNames) {
    Scope outer;
    outer.bind("shared", number(1));
    outer.bind("outerOnly", number(2));
    Scope local;
    local.bind("shared", number(3));
    local.bind("localOnly", number(4));
    // A block Scope lets local bindings win; the evaluation view lets outer ones win.
    EXPECT_EQ(contents(overlay(outer, local)), (Contents{{"shared", 3}, {"outerOnly", 2}, {"localOnly", 4}}));
    EXPECT_EQ(contents(mergePreferring(outer, local)), (Contents{{"shared", 1}, {"outerOnly", 2}, {"localOnly", 4}}));

    Scope fresh;
    fresh.bind("new", number(9));
    EXPECT_EQ(contents(mergePreferring(outer, fresh)), (Contents{{"shared", 1}, {"outerOnly", 2}, {"new", 9}}));
    EXPECT_EQ(contents(mergePreferring(withArguments(outer, fresh), local)),
              (Contents{{"shared", 1}, {"outerOnly", 2}, {"new", 9}, {"localOnly", 4}}));
}

TEST(SharedVector, CopiesChangeApart) {
    SharedVector<int> first{1, 2, 3};
    SharedVector<int> second = first;
    second.push_back(4);
    second.erase(second.begin());
    EXPECT_EQ(std::vector<int>(first), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(std::vector<int>(second), (std::vector<int>{2, 3, 4}));
    first.clear();
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second.size(), 3u);
}

TEST(Text, CopiesShareBytesAndChangeApart) {
    Text first = std::string("abc");
    Text second = first;
    EXPECT_TRUE(second.sharesBytesWith(first));
    second += "def";
    EXPECT_EQ(first, "abc");
    EXPECT_EQ(second, "abcdef");
    EXPECT_FALSE(second.sharesBytesWith(first));
    EXPECT_TRUE(Text().empty());
    EXPECT_FALSE(Text().sharesBytesWith(Text()));
}

TEST(TextMemo, ResultsOutliveAFullMemo) {
    TextMemo<std::string> memo;
    int made = 0;
    const auto make = [&made](const std::string& text) {
        ++made;
        return text + "!";
    };
    const Ref<const std::string> kept = memo.get("first", make);
    EXPECT_EQ(memo.get("first", make), kept);
    EXPECT_EQ(made, 1);
    // Fill the memo past its bound, so that it starts afresh.
    const std::string large(60 << 10, 'x');
    for (int i = 0; i < 400; ++i) memo.get(large + std::to_string(i), make);
    EXPECT_EQ(*kept, "first!");
    EXPECT_EQ(memo.find("first"), Ref<const std::string>());
}

TEST(Scope, LookupCacheFollowsTheTablesItIsUsedWith) {
    Scope::LookupCache cache;
    const std::string name = "x";
    const std::size_t hash = Scope::nameHash(name);
    for (int round = 0; round < 50; ++round) {
        // Each round drops the previous tables, so new ones may take their addresses.
        Scope scope;
        scope.bind(name, number(round));
        ASSERT_NE(scope.find(name, hash, cache), nullptr);
        EXPECT_EQ(scope.find(name, hash, cache)->get()->integer, round);
        Scope other = scope;
        other.bind("y", number(0));
        EXPECT_EQ(other.find("y", Scope::nameHash("y"), cache)->get()->integer, 0);
        EXPECT_EQ(scope.find("y", Scope::nameHash("y"), cache), nullptr);
    }
}

TEST(Scope, LookupCacheFollowsArgumentsLaidOverTheSameScope) {
    // As in a recursive call: every call lays new arguments over one calling
    // Scope, which now and then is replaced by a new one.
    Scope calling;
    calling.bind("f", number(-1));
    std::int64_t f = -1;
    Scope::LookupCache argumentLookup;
    Scope::LookupCache functionLookup;
    for (int depth = 0; depth < 50; ++depth) {
        Scope arguments;
        arguments.bind("arg0", number(depth));
        const Scope call = withArguments(calling, arguments);
        EXPECT_EQ(call.find("arg0", Scope::nameHash("arg0"), argumentLookup)->get()->integer, depth);
        EXPECT_EQ(call.find("f", Scope::nameHash("f"), functionLookup)->get()->integer, f);
        if (depth % 10 == 9) {
            calling.bind("f", number(depth));
            EXPECT_EQ(calling.find("f", Scope::nameHash("f"), functionLookup)->get()->integer, depth);
            // The call made before still sees the Scope it was made from.
            EXPECT_EQ(call.find("f", Scope::nameHash("f"), functionLookup)->get()->integer, f);
            f = depth;
        }
    }
}

TEST(Scope, LookupCacheAgreesWithPlainLookupsAcrossEveryWayOfMakingScopes) {
    Scope base;
    for (int i = 0; i < 12; ++i) base.bind(std::string("v").append(std::to_string(i)), number(i));
    Scope top;
    top.bind("v3", number(300));
    top.bind("w", number(-1));
    Scope few;
    few.bind("u", number(7));
    Scope arguments;
    arguments.bind("arg0", number(0));
    Scope rebound = base;
    rebound.bind("v5", number(500));
    const Scope called = withArguments(base, arguments);
    const Scope layered = withArguments(base, top);
    const Scope argumentLayer = laidAsLayer(layered, {"arg0", "w", "v5"}, 10);
    const Scope otherValues = laidAsLayer(layered, {"arg0", "w", "v5"}, 20);
    const Scope otherOrder = laidAsLayer(layered, {"v5", "arg0", "w"}, 30);
    const Scope nestedLayer = laidAsLayer(argumentLayer, {"u"}, 40);
    Scope boundUnder = argumentLayer;
    boundUnder.bind("u", number(50));
    Scope argumentRebound = argumentLayer;
    argumentRebound.bind("w", number(60));
    const Scope made[] = {
        base, top, rebound, called, layered, overlay(base, top), overlay(top, base), withArguments(layered, arguments),
        mergePreferring(base, few), mergePreferring(base, top), mergePreferring(called, few), base.flattened(),
        layered.flattened(), argumentLayer, otherValues, otherOrder, nestedLayer, boundUnder, argumentRebound,
        mergePreferring(argumentLayer, few), mergePreferring(few, argumentLayer), overlay(argumentLayer, top),
        argumentLayer.flattened(), laidAsLayer(argumentLayer, {"w", "arg0", "v5", "w"}, 70),
    };
    const char* names[] = {"v3", "v5", "w", "u", "arg0", "v11", "none"};
    // Every pair of Scopes in turn through the same caches: a cache filled in
    // one must not answer for another with different bindings.
    for (const Scope& first : made) {
        for (const Scope& second : made) {
            for (const char* name : names) {
                Scope::LookupCache cache;
                const std::size_t hash = Scope::nameHash(name);
                for (const Scope* scope : {&first, &first, &second, &second})
                    EXPECT_EQ(scope->find(name, hash, cache), scope->find(name, hash)) << name;
            }
        }
    }
}

TEST(Scope, LookupCacheFindsEachCallsArgumentsInLayersOfTheSameNames) {
    // As calls of the same function: a new layer of the same names over the
    // same Scope each time, the values differing; now and then over another
    // calling Scope, or with the names in another order.
    Scope calling;
    calling.bind("f", number(-1));
    calling.bind("b", number(-2));
    Scope otherCalling = calling;
    otherCalling.bind("f", number(-3));
    Scope::LookupCache aLookup;
    Scope::LookupCache bLookup;
    Scope::LookupCache fLookup;
    const Scope::Name a = Scope::makeName("a");
    for (int call = 0; call < 30; ++call) {
        const bool reordered = call % 7 == 6;
        const Scope& caller = call % 5 == 4 ? otherCalling : calling;
        const Scope layered = reordered ? laidAsLayer(caller, {"b", "a"}, 100 * call) : laidAsLayer(caller, {"a", "b"}, 100 * call);
        const std::int64_t aValue = reordered ? 100 * call + 1 : 100 * call;
        EXPECT_EQ(layered.find("a", a.hash, aLookup)->get()->integer, aValue) << call;
        EXPECT_EQ(layered.find("b", Scope::nameHash("b"), bLookup)->get()->integer, 100 * call + (reordered ? 0 : 1));
        EXPECT_EQ(layered.find("f", Scope::nameHash("f"), fLookup)->get(), caller.find("f")->get()) << call;
        // A call from within the call, of the same names: its own arguments
        // hide those of the caller.
        const Scope inner = laidAsLayer(layered, {"a", "b"}, -100 * call);
        EXPECT_EQ(inner.find("a", a.hash, aLookup)->get()->integer, -100 * call);
        EXPECT_EQ(inner.find("f", Scope::nameHash("f"), fLookup)->get(), caller.find("f")->get());
        EXPECT_EQ(contents(inner), contents(overlay(caller, laidAsLayer(Scope(), {"a", "b"}, -100 * call))));
    }
}

namespace {

struct BindingsCase {
    const char* name;
    std::vector<std::string> names;  // bound in this order; a name may come again
};

class ScopeOfBindings : public ::testing::TestWithParam<BindingsCase> {};

std::vector<std::string> numbered(const std::string& stem, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(std::string(stem).append(std::to_string(i)));
    return names;
}

std::vector<std::string> repeated(std::vector<std::string> names) {
    std::vector<std::string> twice = names;
    for (auto name = names.rbegin(); name != names.rend(); ++name) twice.push_back(*name);
    return twice;
}

} // namespace

// A table built at once holds what binding the names one after the other gives.
TEST_P(ScopeOfBindings, HoldsWhatBindingOneAfterTheOtherGives) {
    const std::vector<std::string>& names = GetParam().names;
    std::vector<Scope::Name> kept;
    for (const std::string& name : names) kept.push_back(Scope::makeName(name));
    std::vector<Scope::Binding> bindings;
    Scope oneByOne;
    for (std::size_t i = 0; i < names.size(); ++i) {
        ValueRef value = number(static_cast<std::int64_t>(i));
        oneByOne.bind(names[i], value);
        bindings.push_back({&kept[i], value});
    }
    const Scope atOnce = Scope::ofBindings(bindings.data(), bindings.data() + bindings.size());
    EXPECT_EQ(contents(atOnce), contents(oneByOne));
    EXPECT_EQ(atOnce.size(), oneByOne.size());
    EXPECT_EQ(atOnce.empty(), names.empty());
    for (const std::string& name : names) EXPECT_EQ(atOnce.find(name)->get(), oneByOne.find(name)->get()) << name;
    EXPECT_EQ(atOnce.find("absent"), nullptr);
    // Laid over a calling Scope as a call's arguments.
    Scope calling;
    for (const std::string& name : numbered("arg", 3)) calling.bind(name, number(-1));
    calling.bind("outside", number(-2));
    EXPECT_EQ(contents(withArguments(calling, atOnce)), contents(withArguments(calling, oneByOne)));

    // Given as bindings, over calling Scopes whose upper trees the arguments
    // hide, share names with, or are too large to be merged with.
    std::vector<Scope> callers;
    for (int own : {0, 1, 3, 40}) {
        Scope caller = calling;
        Scope layer;
        for (int i = 0; i < own; ++i) layer.bind(i % 2 == 0 ? "own" + std::to_string(i) : "arg" + std::to_string(i), number(-3));
        callers.push_back(withArguments(caller, layer));
    }
    Scope hiddenLayer;
    for (const std::string& name : names) hiddenLayer.bind(name, number(-4));
    callers.push_back(withArguments(calling, hiddenLayer));
    for (const Scope& caller : callers) {
        std::vector<Scope::Binding> given;
        for (std::size_t i = 0; i < names.size(); ++i) given.push_back({&kept[i], number(static_cast<std::int64_t>(i))});
        const Scope called = withArguments(caller, given.data(), given.data() + given.size());
        EXPECT_EQ(contents(called), contents(withArguments(caller, oneByOne)));
        for (const std::string& name : names) EXPECT_EQ(called.find(name)->get()->integer, oneByOne.find(name)->get()->integer);
        if (names.size() == 1) {
            const Scope one = withArgument(caller, kept[0], number(0));
            EXPECT_EQ(contents(one), contents(withArguments(caller, oneByOne)));
        }
        if (names.empty()) continue;
        // Laid as a layer, over that caller and over one whose own arguments
        // it hides or does not: the same bindings.
        for (const Scope& under : {caller, laidAsLayer(caller, names, -5), laidAsLayer(caller, {"own0", "arg1"}, -6)}) {
            const Scope flat = under.flattened();
            const Scope laid = laidAsLayer(under, names, 0);
            const Scope expected = withArguments(flat, oneByOne);
            EXPECT_EQ(contents(laid), contents(expected));
            EXPECT_EQ(laid.size(), expected.size());
            for (const std::string& name : names) EXPECT_EQ(laid.find(name)->get()->integer, oneByOne.find(name)->get()->integer);
            // Bound anew beneath the layer, and bound over one of its names.
            for (const std::string& name : {std::string("fresh"), names.front()}) {
                Scope bound = laid;
                bound.bind(name, number(99));
                Scope boundExpected = expected;
                boundExpected.bind(name, number(99));
                EXPECT_EQ(contents(bound), contents(boundExpected));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScopeOfBindings,
    ::testing::Values(BindingsCase{"None", {}}, BindingsCase{"One", {"arg0"}},
                      BindingsCase{"SameNameTwice", {"a", "a"}}, BindingsCase{"EightArguments", numbered("arg", 8)},
                      BindingsCase{"ParametersAndExtras", {"who", "times", "arg2", "arg3"}},
                      BindingsCase{"LaterOfOneNameWins", {"x", "arg1", "x", "y", "arg1", "x"}},
                      BindingsCase{"NamesThatAreNoNames", {"1st", "\"quoted\"", "x", "1st"}},
                      BindingsCase{"Many", numbered("p", 40)}, BindingsCase{"ManyTwice", repeated(numbered("q", 25))}),
    [](const ::testing::TestParamInfo<BindingsCase>& info) { return std::string(info.param.name); });

// A binding laid on top takes a new Value in its node only while no other
// Scope holds the way to it: a copy keeps what it was given, and a lookup
// remembered in the trees finds the new Value.
TEST(Scope, RebindingInPlaceLeavesEveryCopyAsItWas) {
    TOVA_FAST_PATH_TEST();
    const Scope::Name item = Scope::makeName("item");
    Scope base;
    for (const char* name : {"a", "b", "c", "item"}) base.bind(name, number(0));
    Scope laid = base;
    laid.bindOnTop(item, number(1));
    laid.bindOnTop(Scope::makeName("d"), number(4));  // the upper tree has two nodes

    Scope copy = laid;
    ValueRef two = number(2);
    EXPECT_FALSE(laid.rebindInPlace(item, two)) << "a copy holds the upper tree";
    EXPECT_EQ(two->integer, 2) << "a refused rebinding keeps the Value";
    ValueRef five = number(5);
    EXPECT_FALSE(laid.rebindInPlace(Scope::makeName("a"), five)) << "a name of the lower tree only";
    copy.bindOnTop(Scope::makeName("e"), number(6));  // a new upper tree sharing parts of the old one

    Scope::LookupCache remembered;
    ASSERT_EQ((*laid.find("item", item.hash, remembered))->integer, 1);
    const bool rebound = laid.rebindInPlace(item, two);
    EXPECT_EQ((*laid.find("item", item.hash, remembered))->integer, rebound ? 2 : 1);
    EXPECT_EQ(contents(copy), (Contents{{"a", 0}, {"b", 0}, {"c", 0}, {"d", 4}, {"e", 6}, {"item", 1}}));
    EXPECT_EQ(findBinding(base, "item")->integer, 0);

    copy = Scope();
    ValueRef seven = number(7);
    ASSERT_TRUE(laid.rebindInPlace(item, seven)) << "nothing else holds the upper tree";
    EXPECT_EQ((*laid.find("item", item.hash, remembered))->integer, 7);
    EXPECT_EQ(contents(laid), (Contents{{"a", 0}, {"b", 0}, {"c", 0}, {"d", 4}, {"item", 7}}));
    EXPECT_EQ(findBinding(base, "item")->integer, 0);

    // A copy the caller names sees the change; one more holder forbids it.
    const Scope named = laid;
    ValueRef eight = number(8);
    ASSERT_TRUE(laid.rebindInPlace(item, eight, &named));
    EXPECT_EQ(findBinding(named, "item")->integer, 8);
    const Scope third = laid;
    ValueRef nine = number(9);
    EXPECT_FALSE(laid.rebindInPlace(item, nine, &named));
    EXPECT_EQ(findBinding(third, "item")->integer, 8);
}

// Over a call's argument layer, which is no tree ordered by names, a
// rebinding in place must reach the binding the layer shows, never one it
// hides beneath it (here a layer alone holds the tree beneath).
TEST(Scope, RebindingInPlaceOverArgumentsChangesWhatTheyShow) {
    const Scope::Name item = Scope::makeName("item");
    for (const char* other : {"a", "b", "x", "zz", "arg0", "item2"}) {
        SCOPED_TRACE(other);
        for (const bool itemLast : {false, true}) {
            Scope beneath;
            beneath.bind("base", number(0));
            beneath.bindOnTop(item, number(1));
            const std::vector<std::string> names =
                itemLast ? std::vector<std::string>{other, "item"} : std::vector<std::string>{"item", other};
            Scope layered = laidAsLayer(beneath, names, 10);
            beneath = Scope();
            const std::int64_t shown = itemLast ? 11 : 10;
            ValueRef two = number(2);
            const bool rebound = layered.rebindInPlace(item, two);
            EXPECT_EQ(findBinding(layered, "item")->integer, rebound ? 2 : shown);
        }
    }
}
