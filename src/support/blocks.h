// Large blocks of memory for the boxes of reference-counted objects.
#pragma once

#include <cstddef>

namespace tova {

// The memory of a block of `bytes`, never given back (boxes are reused in
// place). A block of about one large page (2 MiB) or more is aligned to one,
// and the system is asked to back it with large pages: a program making
// millions of boxes then takes one page fault per 2 MiB instead of one per
// 4 KiB, and fewer address translations miss.
void* newBlock(std::size_t bytes);

inline constexpr std::size_t largePageBytes = std::size_t(2) << 20;

} // namespace tova
