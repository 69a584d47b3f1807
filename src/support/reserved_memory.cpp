/*
 * Reserves address space with mmap, settling for a quarter of the largest room halving finds when
 * the full amount cannot be had. ReservedMemory keeps one such reservation, asks for huge pages
 * past its first 4 MiB when it is larger, gives pages back from an offset with release, and unmaps
 * all on destruction.
 */
#include "support/reserved_memory.h"

#include <sys/mman.h>

namespace tova {

namespace {

constexpr std::size_t pageSize = 4096;
// The part every run touches stays on small pages: a huge page there would
// make the smallest script hold two megabytes more.
constexpr std::size_t shallowPart = std::size_t(4) << 20;

// Rounds up to whole pages: 5000 becomes 8192, while 4096 stays 4096.
std::size_t wholePages(std::size_t size) { return (size + pageSize - 1) / pageSize * pageSize; }

void* reserve(std::size_t size, int flags) {
    void* memory =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | flags, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

} // namespace

void* reserveAddressSpace(std::size_t wanted, std::size_t least, std::size_t& reserved, int flags) {
    reserved = 0;
    wanted = wholePages(wanted);
    least = wholePages(least);
    if (void* memory = reserve(wanted, flags)) {
        reserved = wanted;
        return memory;
    }
    std::size_t room = wanted / 2;
    void* memory = nullptr;
    while (room >= least && (memory = reserve(room, flags)) == nullptr) room /= 2;
    if (memory == nullptr) return nullptr;
    // The room found is only a probe: with 2 GiB wanted and failing, 1 GiB succeeding, it is
    // unmapped and 256 MiB taken, leaving the rest for the process, though never less than
    // `least`.
    munmap(memory, room);
    std::size_t size = room / 4 / pageSize * pageSize;
    if (size < least) size = least;
    if ((memory = reserve(size, flags)) == nullptr) return nullptr;
    reserved = size;
    return memory;
}

ReservedMemory::ReservedMemory(std::size_t wanted, std::size_t least) {
    data_ = static_cast<unsigned char*>(reserveAddressSpace(wanted, least, size_));
    if (size_ > shallowPart) madvise(data_ + shallowPart, size_ - shallowPart, MADV_HUGEPAGE);
}

ReservedMemory::~ReservedMemory() {
    if (data_ != nullptr) munmap(data_, size_);
}

void ReservedMemory::release(std::size_t from) {
    from = wholePages(from);
    if (from < size_) madvise(data_ + from, size_ - from, MADV_DONTNEED);
}

} // namespace tova
