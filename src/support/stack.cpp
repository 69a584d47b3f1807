#include "support/stack.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include "support/blocks.h"
#include "support/failure.h"
#include "support/reserved_memory.h"
#include "support/sanitizer.h"
#if TOVA_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace tova {

namespace {


struct StackBounds {
    void* low = nullptr;
    std::size_t size = 0;
    std::uintptr_t floor = 0;  // the lowest address a checked frame may have
};

StackBounds findStackBounds() {
    StackBounds bounds;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return bounds;
    pthread_attr_getstack(&attributes, &bounds.low, &bounds.size);
    pthread_attr_destroy(&attributes);
    if (bounds.size > 2 * stackReserve) bounds.floor = reinterpret_cast<std::uintptr_t>(bounds.low) + stackReserve;
    return bounds;
}

// Set once, before any work is handed on; read by the threads that start work.
ThreadHandOver handOver;

struct Work {
    const std::function<void()>& work;
    void* taken;  // what the calling thread runs for (ThreadHandOver)
    std::exception_ptr failure;
};

void* runWork(void* address) {
    auto& job = *static_cast<Work*>(address);
    if (handOver.put != nullptr) handOver.put(job.taken);
    try {
        job.work();
    } catch (...) {
        job.failure = std::current_exception();
    }
    return nullptr;
}

// The memory of a large stack, mapped but committed only as it is touched.
// Deep recursion touches it a frame at a time, a page fault every few frames;
// the part beyond the first few megabytes, which only deep recursion reaches,
// is asked to be backed by huge pages, which fault in a few hundred times
// less often. A guard page below it stops an overrun. Where the address space
// is limited, the stack is what fits (see reserveAddressSpace), and the guard
// takes its measure as of any stack.
class StackMemory {
public:
    explicit StackMemory(std::size_t size) {
        low_ = reserveAddressSpace(size, leastStack, size_, MAP_STACK);
        if (low_ == nullptr) return;
        constexpr std::size_t guard = 4096;
        constexpr std::size_t shallowPart = std::size_t(8) << 20;
        mprotect(low_, guard, PROT_NONE);
        if (size_ > shallowPart + guard) madvise(low_, size_ - shallowPart, MADV_HUGEPAGE);
    }
    ~StackMemory() {
        if (low_ != nullptr) munmap(low_, size_);
    }
    StackMemory(const StackMemory&) = delete;
    StackMemory& operator=(const StackMemory&) = delete;

    // Gives the thread this memory as its stack; false when there is none.
    bool lendTo(pthread_attr_t& attributes) const {
        return low_ != nullptr && pthread_attr_setstack(&attributes, low_, size_) == 0;
    }

private:
    // The least stack worth a thread: the guard watches over it, with room to recurse.
    static constexpr std::size_t leastStack = 4 * stackReserve;
    void* low_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace

void runOnLargeStack(const std::function<void()>& work, std::size_t stackSize) {
    // The thread allocates from the process's main arena, like the thread
    // that waits for it. An arena of its own would be a heap of at most 64
    // MiB that gives its top back to the system as soon as it is free and
    // takes it again (mprotect, page faults) at every turn of a loop that
    // makes and drops memory, such as running a new text each time.
    mallopt(M_ARENA_MAX, 1);
    Work job{work, handOver.take != nullptr ? handOver.take() : nullptr, nullptr};
    const StackMemory stack(stackSize);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (!stack.lendTo(attributes)) pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, runWork, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (started) {
        // Signals from outside go to the interpreter's thread alone, so that
        // it can hold them back where it must not be stopped half-way (a file
        // being given its new content); they wait here until it is done.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        pthread_join(thread, nullptr);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    } else {
        runWork(&job);  // no thread to be had: run on this stack, still guarded
    }
    if (job.failure) std::rethrow_exception(job.failure);
}

void setThreadHandOver(ThreadHandOver given) { handOver = given; }

namespace {

thread_local StackBounds threadStack;

const StackBounds& measuredStack() {
    if (stackFloor == 0) {
        threadStack = findStackBounds();
        // A thread whose stack cannot be measured is not guarded.
        stackFloor = threadStack.floor != 0 ? threadStack.floor : 1;
    }
    return threadStack;
}

} // namespace

void clearLeftFrames() {
#if TOVA_ADDRESS_SANITIZER
    constexpr std::uintptr_t belowCaller = 64u << 10;
    thread_local const StackBounds bounds = findStackBounds();
    thread_local std::uintptr_t previousCall = 0;
    const auto low = reinterpret_cast<std::uintptr_t>(bounds.low);
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (low != 0 && here > low && here - low <= bounds.size) {
        std::uintptr_t begin = here - low > belowCaller ? here - belowCaller : low;
        if (previousCall >= low && previousCall < begin) begin = previousCall;
        __asan_unpoison_memory_region(reinterpret_cast<void*>(begin), here - begin);
        previousCall = here;
    }
#endif
}

#if TOVA_ADDRESS_SANITIZER && defined(TOVA_WRAP_ASAN_NO_RETURN)
// A throw, and every step of unwinding, first tells the sanitizer that frames
// are being left for good, and it clears their marks so that the memory can
// serve new frames. On a stack larger than 64 MiB it declines, and the marks
// the left frames keep are later taken for errors in the frames that reuse
// their memory (the sanitizer's own, first of all). Such calls from the
// interpreter's code come here first (the linker diverts them), and the
// memory below the caller, which holds no live frame, is cleared.
extern "C" void __real___asan_handle_no_return();
extern "C" void __wrap___asan_handle_no_return() {
    clearLeftFrames();
    __real___asan_handle_no_return();
}
#endif

void prepareDeepThrow() {
#if TOVA_ADDRESS_SANITIZER
    // The sanitizer cleans up after an exception only on stacks of up to
    // 64 MiB; clear the marks of this deep stack ourselves.
    const StackBounds& bounds = measuredStack();
    if (bounds.size != 0) __asan_unpoison_memory_region(bounds.low, bounds.size);
#endif
}

void stackLimitReached() {
    measuredStack();
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (here >= stackFloor) return;
    recursionTooDeep();
}

void releaseIdleStack() {
    const StackBounds& bounds = measuredStack();
    if (bounds.size == 0) return;
    // Below the caller's frame lie only frames that have ended; a margin
    // stays for what the caller calls next.
    constexpr std::uintptr_t page = 4096;
    constexpr std::uintptr_t margin = std::uintptr_t(64) << 10;
    const auto low = (reinterpret_cast<std::uintptr_t>(bounds.low) + page - 1) / page * page;
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (here < low + margin) return;
    const std::uintptr_t end = (here - margin) / page * page;
    if (end > low) madvise(reinterpret_cast<void*>(low), end - low, MADV_DONTNEED);
}

void releaseIdleMemory() {
    releaseIdleStack();
    // The blocks of boxes a recursion dropped first, so that the allocator
    // holds them free and gives them back with the rest.
    giveBackAllFreeBlocks();
    malloc_trim(0);
}

void recursionTooDeep() {
    prepareDeepThrow();
    throw failures::recursionTooDeep();
}

} // namespace tova
