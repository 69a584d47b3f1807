#include "support/blocks.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tova {

void* newBlock(std::size_t bytes) {
    if (bytes < largePageBytes / 4 * 3) return ::operator new(bytes);
    const std::size_t pages = (bytes + largePageBytes - 1) / largePageBytes;
    void* block = ::operator new(pages * largePageBytes, std::align_val_t(largePageBytes));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: where the system declines, the block has small pages.
    madvise(block, pages * largePageBytes, MADV_HUGEPAGE);
#endif
    return block;
}

} // namespace tova
