// Address space reserved for a row that grows with a recursion: all of it is
// there to be written, and what is given back reads as zeros while the part
// in use keeps what it holds.
#include <gtest/gtest.h>

#include <cstddef>

#include "support/reserved_memory.h"

using tova::ReservedMemory;

TEST(ReservedMemory, GivesTheBytesAskedForAndGivesBackThoseBeyondAPoint) {
    constexpr std::size_t size = std::size_t(64) << 20;
    constexpr std::size_t kept = std::size_t(1) << 20;
    ReservedMemory memory(size, std::size_t(64) << 10);
    ASSERT_EQ(memory.size(), size);
    unsigned char* const data = memory.data();
    for (std::size_t at : {std::size_t(0), kept - 1, kept, size / 2, size - 1}) data[at] = 7;
    memory.release(kept);
    EXPECT_EQ(memory.data(), data);
    EXPECT_EQ(data[0], 7);
    EXPECT_EQ(data[kept - 1], 7);
    for (std::size_t at : {kept, size / 2, size - 1}) EXPECT_EQ(data[at], 0) << "at byte " << at;
    data[size - 1] = 9;  // touched again after it was given back
    EXPECT_EQ(data[size - 1], 9);
}
