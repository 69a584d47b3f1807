// Large blocks of memory for the boxes of reference-counted objects, and
// giving back the blocks whose boxes have all been dropped.
#pragma once

#include <cstddef>
#include <vector>

namespace tova {

// The memory of a block of `bytes`, until deleteBlock gives it back. A block
// of about one large page (2 MiB) or more is aligned to one, and the system
// is asked to back it with large pages: a program making millions of boxes
// then takes one page fault per 2 MiB instead of one per 4 KiB, and fewer
// address translations miss.
void* newBlock(std::size_t bytes);
// Gives back a block newBlock made with the same `bytes`.
void deleteBlock(void* block, std::size_t bytes);

inline constexpr std::size_t largePageBytes = std::size_t(2) << 20;

// A dropped box waiting for reuse; its first word links the next one.
struct FreeBox {
    FreeBox* next;
};

struct BoxBlock {
    char* start;
    std::size_t boxes;
};

// What one thread keeps for the boxes of one type: the blocks cut so far,
// the chain of dropped boxes, and the part of the newest block not yet cut
// into boxes (`boxesLeft` boxes from `nextBox` on).
struct BoxPool {
    std::vector<BoxBlock>& blocks;
    FreeBox*& freeBoxes;
    char*& nextBox;
    std::size_t& boxesLeft;
    std::size_t boxSize;
};

// Gives back every block of `pool` none of whose boxes is in use: its boxes
// leave the chain of dropped boxes (the others keep their order) and the
// block goes back to the system. Returns the bytes given back. Takes time in
// proportion to the dropped boxes, not to those in use.
std::size_t giveBackFreeBlocks(const BoxPool& pool);

// Each type whose boxes the calling thread cuts from blocks names, once, a
// function that gives its free blocks back; giveBackAllFreeBlocks calls them
// all, for a thread between two pieces of work (after a deep recursion has
// dropped millions of boxes, the blocks would otherwise stay with the
// process). Returns the bytes given back.
void registerBoxPool(std::size_t (*giveBack)());
std::size_t giveBackAllFreeBlocks();

} // namespace tova
