// Blocks of boxes go back to the system once none of their boxes is in use;
// the dropped boxes of the blocks that stay are reused as before.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/blocks.h"
#include "support/ref.h"

using namespace tova;

namespace {

constexpr std::size_t boxSize = 32;

// A pool of hand-made blocks, for giveBackFreeBlocks alone.
struct Pool {
    std::vector<BoxBlock> blocks;
    FreeBox* freeBoxes = nullptr;
    char* nextBox = nullptr;
    std::size_t boxesLeft = 0;

    BoxPool view() { return {blocks, freeBoxes, nextBox, boxesLeft, boxSize}; }
    char* box(std::size_t block, std::size_t index) const { return blocks[block].start + index * boxSize; }
    // Chains the given boxes, in this order, as the dropped ones.
    void drop(const std::vector<char*>& boxes) {
        FreeBox** tail = &freeBoxes;
        for (char* memory : boxes) {
            *tail = new (memory) FreeBox{nullptr};
            tail = &(*tail)->next;
        }
    }
    std::vector<char*> chain() const {
        std::vector<char*> boxes;
        for (FreeBox* box = freeBoxes; box != nullptr; box = box->next) boxes.push_back(reinterpret_cast<char*>(box));
        return boxes;
    }
    ~Pool() {
        for (const BoxBlock& block : blocks) deleteBlock(block.start, block.boxes * boxSize);
    }
};

Pool poolOf(const std::vector<std::size_t>& boxesPerBlock) {
    Pool pool;
    for (std::size_t boxes : boxesPerBlock) pool.blocks.push_back({static_cast<char*>(newBlock(boxes * boxSize)), boxes});
    return pool;
}

TEST(FreeBlocks, OnlyBlocksWithNoBoxInUseGoBackAndTheOtherDroppedBoxesKeepTheirOrder) {
    Pool pool = poolOf({4, 8, 4});
    const BoxBlock stays = pool.blocks[1];
    // Block 0 and block 2 wholly dropped, box 6 of block 1 still in use; the
    // chain mixes the blocks, as drops in any order do.
    const auto at = [&](std::size_t block, std::size_t index) { return pool.box(block, index); };
    pool.drop({at(1, 7), at(0, 2), at(2, 0), at(0, 0), at(0, 1), at(1, 0), at(0, 3), at(2, 1), at(2, 2), at(1, 1),
               at(1, 2), at(2, 3), at(1, 3), at(1, 4), at(1, 5)});
    EXPECT_EQ(giveBackFreeBlocks(pool.view()), 8 * boxSize);
    ASSERT_EQ(pool.blocks.size(), 1u);
    EXPECT_EQ(pool.blocks[0].start, stays.start);
    const auto kept = [&](std::size_t index) { return stays.start + index * boxSize; };
    const std::vector<char*> expected = {kept(7), kept(0), kept(1), kept(2), kept(3), kept(4), kept(5)};
    EXPECT_EQ(pool.chain(), expected);
}

TEST(FreeBlocks, TheUncutPartOfTheNewestBlockCountsAsNotInUse) {
    struct Case {
        const char* name;
        std::size_t droppedCut;  // of the 2 boxes cut from the newest block of 4
        std::size_t given;       // boxes given back
    };
    for (const Case& c : {Case{"cut boxes all dropped", 2, 4}, Case{"a cut box in use", 1, 0}}) {
        Pool pool = poolOf({4});
        pool.nextBox = pool.box(0, 2);
        pool.boxesLeft = 2;
        std::vector<char*> dropped;
        for (std::size_t i = 0; i < c.droppedCut; ++i) dropped.push_back(pool.box(0, i));
        pool.drop(dropped);
        char* const uncut = pool.nextBox;

        EXPECT_EQ(giveBackFreeBlocks(pool.view()), c.given * boxSize) << c.name;
        if (c.given == 0) {
            EXPECT_EQ(pool.nextBox, uncut) << c.name;
            EXPECT_EQ(pool.boxesLeft, 2u) << c.name;
            EXPECT_EQ(pool.chain(), dropped) << c.name;
        } else {
            EXPECT_TRUE(pool.blocks.empty()) << c.name;
            EXPECT_EQ(pool.boxesLeft, 0u) << c.name;
            EXPECT_EQ(pool.freeBoxes, nullptr) << c.name;
        }
    }
}

TEST(FreeBlocks, BoxesOfAnotherThreadsBlocksStayInTheChain) {
    // A box cut on one thread may be dropped on another, into that thread's
    // chain; it lies outside every block of the pool, below or above them.
    alignas(FreeBox) static char beforeOrAfter[boxSize];
    Pool other = poolOf({4});
    Pool pool = poolOf({2});
    const std::vector<char*> dropped = {beforeOrAfter, pool.box(0, 0), other.box(0, 3), pool.box(0, 1)};
    pool.drop(dropped);

    EXPECT_EQ(giveBackFreeBlocks(pool.view()), 2 * boxSize);
    EXPECT_TRUE(pool.blocks.empty());
    EXPECT_EQ(pool.chain(), (std::vector<char*>{beforeOrAfter, other.box(0, 3)}));
}

TEST(FreeBlocks, NothingDroppedNothingGivenBack) {
    Pool pool = poolOf({4, 8});
    EXPECT_EQ(giveBackFreeBlocks(pool.view()), 0u);
    EXPECT_EQ(pool.blocks.size(), 2u);
}

// A type of its own, so that its boxes share no block with the rest of the program.
struct Probe {
    std::string text;
};

TEST(FreeBlocks, ObjectsStillHeldOutliveTheBlocksAroundThemGoingBack) {
    if (TOVA_ADDRESS_SANITIZER) GTEST_SKIP() << "under AddressSanitizer every box is its own allocation";
    std::vector<Ref<Probe>> kept;
    {
        std::vector<Ref<Probe>> many;
        for (int i = 0; i < 200000; ++i) many.push_back(Ref<Probe>::make(Probe{std::to_string(i)}));
        for (int i = 0; i < 200000; i += 50000) kept.push_back(many[i]);
    }
    EXPECT_GT(giveBackAllFreeBlocks(), 0u);
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i]->text, std::to_string(i * 50000));
    // The pool goes on: the boxes left and new blocks serve new objects.
    std::vector<Ref<Probe>> again;
    for (int i = 0; i < 200000; ++i) again.push_back(Ref<Probe>::make(Probe{std::to_string(i)}));
    EXPECT_EQ(again.back()->text, "199999");
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i]->text, std::to_string(i * 50000));
}

} // namespace
