#include "support/blocks.h"

#include <algorithm>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tova {

namespace {

bool isLarge(std::size_t bytes) { return bytes >= largePageBytes / 4 * 3; }
std::size_t largeBytes(std::size_t bytes) { return (bytes + largePageBytes - 1) / largePageBytes * largePageBytes; }

// The index in `blocks` (sorted by start) of the block holding `box`, found
// first beside the last one found: dropped boxes lie in runs, block by block.
// A box no block of the pool holds (one another thread cut and this one
// dropped) gives blocks.size().
std::size_t blockOf(const std::vector<BoxBlock>& blocks, std::size_t boxSize, const char* box, std::size_t& last) {
    const auto holds = [&](std::size_t i) {
        return i < blocks.size() && box >= blocks[i].start && box < blocks[i].start + blocks[i].boxes * boxSize;
    };
    if (holds(last)) return last;
    const auto after = std::upper_bound(blocks.begin(), blocks.end(), box,
                                        [](const char* address, const BoxBlock& block) { return address < block.start; });
    const auto found = static_cast<std::size_t>(after - blocks.begin());
    if (found == 0 || !holds(found - 1)) return blocks.size();
    last = found - 1;
    return last;
}

// Made by the first pool of the thread (none under AddressSanitizer, whose
// boxes are allocations of their own), and never destroyed: boxes may still
// be made while the thread ends.
thread_local std::vector<std::size_t (*)()>* boxPools = nullptr;

} // namespace

void* newBlock(std::size_t bytes) {
    if (!isLarge(bytes)) return ::operator new(bytes);
    const std::size_t size = largeBytes(bytes);
    void* block = ::operator new(size, std::align_val_t(largePageBytes));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: where the system declines, the block has small pages.
    madvise(block, size, MADV_HUGEPAGE);
#endif
    return block;
}

void deleteBlock(void* block, std::size_t bytes) {
    if (!isLarge(bytes)) return ::operator delete(block);
    ::operator delete(block, std::align_val_t(largePageBytes));
}

std::size_t giveBackFreeBlocks(const BoxPool& pool) {
    std::vector<BoxBlock>& blocks = pool.blocks;
    if (blocks.empty() || (pool.freeBoxes == nullptr && pool.boxesLeft == 0)) return 0;
    std::sort(blocks.begin(), blocks.end(), [](const BoxBlock& a, const BoxBlock& b) { return a.start < b.start; });

    // Count the boxes of each block not in use: the dropped ones and the
    // part of the newest block not yet cut.
    // (The last count is of the boxes of other threads' blocks: they stay.)
    std::vector<std::size_t> unused(blocks.size() + 1, 0);
    std::size_t last = 0;
    if (pool.boxesLeft != 0) unused[blockOf(blocks, pool.boxSize, pool.nextBox, last)] += pool.boxesLeft;
    for (FreeBox* box = pool.freeBoxes; box != nullptr; box = box->next)
        ++unused[blockOf(blocks, pool.boxSize, reinterpret_cast<char*>(box), last)];
    const auto whollyFree = [&](std::size_t i) { return i < blocks.size() && unused[i] == blocks[i].boxes; };
    bool anyWhollyFree = false;
    for (std::size_t i = 0; i < blocks.size(); ++i) anyWhollyFree = anyWhollyFree || whollyFree(i);
    if (!anyWhollyFree) return 0;

    // Unlink the boxes of the blocks given back; the others keep their order.
    FreeBox* kept = nullptr;
    FreeBox** tail = &kept;
    for (FreeBox* box = pool.freeBoxes; box != nullptr; box = box->next) {
        if (whollyFree(blockOf(blocks, pool.boxSize, reinterpret_cast<char*>(box), last))) continue;
        *tail = box;
        tail = &box->next;
    }
    *tail = nullptr;
    pool.freeBoxes = kept;
    if (pool.boxesLeft != 0 && whollyFree(blockOf(blocks, pool.boxSize, pool.nextBox, last))) {
        pool.nextBox = nullptr;
        pool.boxesLeft = 0;
    }

    std::size_t given = 0;
    std::size_t stays = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (!whollyFree(i)) {
            blocks[stays++] = blocks[i];
            continue;
        }
        deleteBlock(blocks[i].start, blocks[i].boxes * pool.boxSize);
        given += blocks[i].boxes * pool.boxSize;
    }
    blocks.resize(stays);
    return given;
}

void registerBoxPool(std::size_t (*giveBack)()) {
    if (boxPools == nullptr) boxPools = new std::vector<std::size_t (*)()>();
    boxPools->push_back(giveBack);
}

std::size_t giveBackAllFreeBlocks() {
    if (boxPools == nullptr) return 0;
    std::size_t given = 0;
    for (std::size_t (*giveBack)() : *boxPools) given += giveBack();
    return given;
}

} // namespace tova
