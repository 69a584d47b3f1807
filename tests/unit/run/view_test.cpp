// A run's view, kept up to date binding by binding, must always equal the
// view built afresh from the run's two Scopes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "run/run.h"
#include "test_support.h"

using namespace tova;

namespace {

// The very Values a Scope binds, by name.
std::map<std::string, const Value*> contents(const Scope& scope) {
    std::map<std::string, const Value*> seen;
    scope.forEach([&seen](const std::string& name, const ValueRef& value) {
        EXPECT_TRUE(seen.emplace(name, value.get()).second) << name << " visited twice";
    });
    return seen;
}

// The rule itself: every binding of the outer Scope, and those of the local
// one whose names it lacks.
std::map<std::string, const Value*> expectedView(const tova::Run& run) {
    std::map<std::string, const Value*> view = contents(run.outer);
    for (const auto& [name, value] : contents(run.local)) view.emplace(name, value);
    return view;
}

Scope scopeOf(const std::vector<std::string>& names, int first) {
    Scope scope;
    for (const std::string& name : names) scope.bind(name, share(makeInteger(first++)));
    return scope;
}

// What happens to the run, one step at a time.
struct Step {
    enum class Do { Bind, LocalBecomesOuter, OuterReplaced, ViewRead } what;
    std::string name;
};

struct ViewCase {
    const char* name;
    std::vector<std::string> outer;
    std::vector<std::string> local;
    bool sameTable;  // the local Scope is the outer one, as in a loop pass
    std::vector<Step> steps;
};

class RunView : public ::testing::TestWithParam<ViewCase> {};

// The ways a statement binds a name: looking up where it is bound, or
// telling where (a new name: bound nowhere), or that and a name kept with it.
enum class Way { LookedUp, Told, ToldWithKeptName };

void bindBy(Way way, tova::Run& run, const std::string& name, ValueRef value) {
    const std::size_t hash = Scope::nameHash(name);
    const bool inOuter = run.outer.find(name) != nullptr;
    const Scope::Name kept = Scope::makeName(name);
    switch (way) {
    case Way::LookedUp: return run.bind(name, hash, std::move(value));
    case Way::Told:
        if (!inOuter && run.local.find(name) == nullptr) return run.bindNew(name, hash, std::move(value));
        return run.bindFound({name, hash}, std::move(value), inOuter);
    case Way::ToldWithKeptName: return run.bindFound({name, hash, &kept}, std::move(value), inOuter);
    }
}

TEST_P(RunView, EqualsTheViewBuiltAfresh) {
    const ViewCase& test = GetParam();
    for (const Way way : {Way::LookedUp, Way::Told, Way::ToldWithKeptName}) {
        tova::EndValue result;
        tova::Run run(result);
        run.outer = scopeOf(test.outer, 100);
        run.local = test.sameTable ? run.outer : scopeOf(test.local, 200);
        int next = 300;
        for (const Step& step : test.steps) {
            switch (step.what) {
            case Step::Do::Bind: bindBy(way, run, step.name, share(makeInteger(next++))); break;
            case Step::Do::LocalBecomesOuter: run.outer = run.local; break;
            case Step::Do::OuterReplaced: run.outer = scopeOf({step.name, "o1"}, next += 10); break;
            case Step::Do::ViewRead: break;
            }
            EXPECT_EQ(contents(run.view()), expectedView(run)) << "after binding " << step.name;
            EXPECT_EQ(contents(run.view()), contents(mergePreferring(run.outer, run.local)));
        }
    }
}

using D = Step::Do;

INSTANTIATE_TEST_SUITE_P(
    Cases, RunView,
    ::testing::Values(
        ViewCase{"NewNamesInAFunctionBody",
                 {"f", "g", "arg0"},
                 {},
                 false,
                 {{D::Bind, "a"}, {D::Bind, "b"}, {D::Bind, "a"}, {D::Bind, "c"}, {D::Bind, "d"}, {D::Bind, "e"},
                  {D::Bind, "h"}, {D::Bind, "i"}, {D::Bind, "j"}, {D::Bind, "k"}, {D::Bind, "l"}, {D::Bind, "b"}}},
        // A loop pass: both Scopes are one table until something is bound.
        ViewCase{"RebindingInALoopPass",
                 {"items", "item", "total", "x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8"},
                 {},
                 true,
                 {{D::Bind, "item"}, {D::Bind, "item"}, {D::Bind, "fresh"}, {D::LocalBecomesOuter, ""},
                  {D::Bind, "item"}, {D::Bind, "fresh"}, {D::Bind, "newer"}, {D::LocalBecomesOuter, ""},
                  {D::Bind, "total"}}},
        // Names bound in the local Scope alone, and names both Scopes have.
        ViewCase{"BothScopesHoldNames",
                 {"shared", "outerOnly"},
                 {"shared", "localOnly", "other"},
                 false,
                 {{D::ViewRead, ""}, {D::Bind, "localOnly"}, {D::Bind, "shared"}, {D::Bind, "outerOnly"},
                  {D::Bind, "brandNew"}, {D::Bind, "localOnly"}}},
        // The Scopes replaced behind the run's back: the view kept before is
        // no longer the view of the run's tables.
        ViewCase{"ScopesReplacedBetweenBindings",
                 {"a", "b"},
                 {"c"},
                 false,
                 {{D::Bind, "c"}, {D::OuterReplaced, "c"}, {D::Bind, "c"}, {D::Bind, "d"}, {D::OuterReplaced, "d"},
                  {D::ViewRead, ""}, {D::Bind, "a"}}},
        ViewCase{"EmptyOuterScope", {}, {"a"}, false, {{D::Bind, "a"}, {D::Bind, "b"}, {D::Bind, "b"}}},
        ViewCase{"EmptyScopes", {}, {}, false, {{D::Bind, "a"}, {D::Bind, "b"}, {D::Bind, "a"}}}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// A name bound again and again on top keeps the lookups of the other names
// answering as a plain lookup does.
TEST(RunView, LookupsThroughAKeptViewAgreeWithPlainLookups) {
    TOVA_FAST_PATH_TEST();
    tova::EndValue result;
    tova::Run run(result);
    for (int i = 0; i < 30; ++i) run.outer.bind(std::string("v").append(std::to_string(i)), share(makeInteger(i)));
    run.local = run.outer;
    Scope::LookupCache caches[4];
    const char* names[] = {"v3", "item", "v29", "none"};
    for (int round = 0; round < 20; ++round) {
        run.bind("item", Scope::nameHash("item"), share(makeInteger(1000 + round)));
        if (round % 7 == 6) run.outer = run.local;
        for (int k = 0; k < 4; ++k) {
            const std::size_t hash = Scope::nameHash(names[k]);
            EXPECT_EQ(run.view().find(names[k], hash, caches[k]), run.view().find(names[k], hash)) << names[k];
        }
    }
}

} // namespace
