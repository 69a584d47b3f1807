// Removing from a shared vector, at the front or anywhere, keeps every copy as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/shared_vector.h"

using namespace tova;

namespace {

// Steps on a row of vectors: a new copy of one, an element added to one, or
// one removed at a position; plain vectors follow the same steps.
struct Step {
    enum class Do { Copy, Add, Remove } what;
    std::size_t vector;
    int argument;  // the element added, or the position removed
};

struct VectorCase {
    const char* name;
    int initialSize;
    std::vector<Step> steps;
};

class SharedVectorSteps : public ::testing::TestWithParam<VectorCase> {};

TEST_P(SharedVectorSteps, EveryCopyReadsAsAPlainVector) {
    std::vector<int> start;
    for (int i = 0; i < GetParam().initialSize; ++i) start.push_back(i);
    std::vector<SharedVector<std::string>> shared(1, SharedVector<std::string>(std::vector<std::string>()));
    std::vector<std::vector<std::string>> plain(1);
    for (const int i : start) {
        shared[0].push_back(std::to_string(i));
        plain[0].push_back(std::to_string(i));
    }
    for (const Step& step : GetParam().steps) {
        switch (step.what) {
        case Step::Do::Copy:
            shared.push_back(shared[step.vector]);
            plain.push_back(plain[step.vector]);
            break;
        case Step::Do::Add:
            shared[step.vector].push_back(std::to_string(step.argument));
            plain[step.vector].push_back(std::to_string(step.argument));
            break;
        case Step::Do::Remove: {
            const auto position = static_cast<std::ptrdiff_t>(step.argument);
            const auto next = shared[step.vector].erase(shared[step.vector].begin() + position);
            plain[step.vector].erase(plain[step.vector].begin() + position);
            EXPECT_EQ(next - shared[step.vector].begin(), position);
            break;
        }
        }
        for (std::size_t i = 0; i < shared.size(); ++i) {
            EXPECT_EQ(std::vector<std::string>(shared[i]), plain[i]) << "vector " << i;
            ASSERT_EQ(shared[i].size(), plain[i].size());
            for (std::size_t k = 0; k < plain[i].size(); ++k) EXPECT_EQ(shared[i][k], plain[i][k]);
            if (!plain[i].empty()) {
                EXPECT_EQ(shared[i].front(), plain[i].front());
                EXPECT_EQ(shared[i].back(), plain[i].back());
            }
        }
    }
}

using D = Step::Do;

std::vector<Step> queue(int rounds) {
    std::vector<Step> steps;
    for (int i = 0; i < rounds; ++i) {
        steps.push_back({D::Add, 0, 100 + i});
        steps.push_back({D::Remove, 0, 0});
        if (i % 7 == 3) steps.push_back({D::Copy, 0, 0});
    }
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedVectorSteps,
    ::testing::Values(
        VectorCase{"RemoveAtTheFrontUntilEmpty", 5,
                   {{D::Remove, 0, 0}, {D::Remove, 0, 0}, {D::Remove, 0, 0}, {D::Remove, 0, 0}, {D::Remove, 0, 0},
                    {D::Add, 0, 7}, {D::Remove, 0, 0}}},
        VectorCase{"RemoveNearTheFrontAndNearTheBack", 9,
                   {{D::Remove, 0, 1}, {D::Remove, 0, 6}, {D::Remove, 0, 3}, {D::Remove, 0, 2}, {D::Remove, 0, 4},
                    {D::Remove, 0, 0}, {D::Add, 0, 50}, {D::Remove, 0, 1}}},
        // A copy made while the front slots are free keeps its elements
        // while the source goes on removing and adding, and the other way round.
        VectorCase{"CopiesOfAVectorWithFreeFrontSlots", 8,
                   {{D::Remove, 0, 0}, {D::Remove, 0, 1}, {D::Copy, 0, 0}, {D::Remove, 0, 0}, {D::Add, 1, 60},
                    {D::Remove, 1, 0}, {D::Copy, 1, 0}, {D::Remove, 2, 2}, {D::Add, 0, 61}, {D::Remove, 0, 0}}},
        VectorCase{"QueueGivesBackItsFreeSlots", 10, queue(60)},
        VectorCase{"RemoveTheOnlyElement", 1, {{D::Remove, 0, 0}, {D::Add, 0, 1}, {D::Remove, 0, 0}}}),
    [](const ::testing::TestParamInfo<VectorCase>& info) { return std::string(info.param.name); });

} // namespace
