#include "support/reserved_memory.h"

#include <sys/mman.h>

namespace tova {

namespace {

constexpr std::size_t pageSize = 4096;
// The part every run touches stays on small pages: a huge page there would
// make the smallest script hold two megabytes more.
constexpr std::size_t shallowPart = std::size_t(4) << 20;

void* reserve(std::size_t size) {
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

} // namespace

ReservedMemory::ReservedMemory(std::size_t wanted, std::size_t least) {
    wanted = (wanted + pageSize - 1) / pageSize * pageSize;
    void* memory = reserve(wanted);
    std::size_t size = wanted;
    if (memory == nullptr) {
        // The address space is limited: find the largest room it holds, and take a quarter of it.
        std::size_t room = wanted / 2;
        while (room >= least && (memory = reserve(room)) == nullptr) room /= 2;
        if (memory == nullptr) return;
        munmap(memory, room);
        size = room / 4 / pageSize * pageSize;
        if (size < least) size = least;
        if ((memory = reserve(size)) == nullptr) return;
    }
    data_ = static_cast<unsigned char*>(memory);
    size_ = size;
    if (size_ > shallowPart) madvise(data_ + shallowPart, size_ - shallowPart, MADV_HUGEPAGE);
}

ReservedMemory::~ReservedMemory() {
    if (data_ != nullptr) munmap(data_, size_);
}

void ReservedMemory::release(std::size_t from) {
    from = (from + pageSize - 1) / pageSize * pageSize;
    if (from < size_) madvise(data_ + from, size_ - from, MADV_DONTNEED);
}

} // namespace tova
