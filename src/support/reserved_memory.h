// Address space reserved ahead for memory that grows as a recursion deepens:
// the interpreter's stack, and the executor's frames, argument slots and
// Value stack.
#pragma once

#include <cstddef>

namespace tova {

// Reserves `wanted` bytes of address space (`flags`: more mmap flags), its
// pages committed only as they are touched. Where the address space is
// limited and holds no such room, takes a quarter of the largest room it
// holds (halving from `wanted`, down to `least`), so that the rest stays for
// everything else. Gives the memory and its size in `reserved`; null when
// not even `least` bytes are free.
void* reserveAddressSpace(std::size_t wanted, std::size_t least, std::size_t& reserved, int flags = 0);

// A row that grows and shrinks at its end. The part beyond the first
// megabytes, which only a deep recursion reaches, is asked to be backed by
// huge pages, which fault in hundreds of times less often. The memory never
// moves, so what lies in it may be pointed to while the row grows.
class ReservedMemory {
public:
    ReservedMemory(std::size_t wanted, std::size_t least);
    ~ReservedMemory();
    ReservedMemory(const ReservedMemory&) = delete;
    ReservedMemory& operator=(const ReservedMemory&) = delete;

    unsigned char* data() const { return data_; }
    // The bytes reserved; 0 when none could be.
    std::size_t size() const { return size_; }
    // Gives the pages from byte `from` on back to the system: they read as
    // zeros when touched again, and take no memory until then.
    void release(std::size_t from);

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace tova
