#include "eval/depth.h"

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include "value/sanitizer.h"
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

struct Work {
    const std::function<void()>& work;
    std::exception_ptr failure;
};

void* runWork(void* address) {
    auto& job = *static_cast<Work*>(address);
    try {
        job.work();
    } catch (...) {
        job.failure = std::current_exception();
    }
    return nullptr;
}

} // namespace

void runOnLargeStack(const std::function<void()>& work, std::size_t stackSize) {
    Work job{work, nullptr};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, runWork, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (started) pthread_join(thread, nullptr);
    else runWork(&job);  // no thread to be had: run on this stack, still guarded
    if (job.failure) std::rethrow_exception(job.failure);
}

#if TOVA_ADDRESS_SANITIZER && defined(TOVA_WRAP_ASAN_NO_RETURN)
// A throw, and every step of unwinding, first tells the sanitizer that frames
// are being left for good, and it clears their marks so that the memory can
// serve new frames. On a stack larger than 64 MiB it declines, and the marks
// the left frames keep are later taken for errors in the frames that reuse
// their memory (the sanitizer's own, first of all). Such calls from the
// interpreter's code come here first (the linker diverts them), and the
// memory below the caller, which holds no live frame, is cleared: all of it
// up to where the previous call was made, since the unwinding has left every
// frame in between, and the stretch just below, where the frames between a
// throw and the first step of its unwinding were.
extern "C" void __real___asan_handle_no_return();
extern "C" void __wrap___asan_handle_no_return() {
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
    __real___asan_handle_no_return();
}
#endif

void stackLimitReached() {
    thread_local StackBounds bounds;
    if (stackFloor == 0) {
        bounds = findStackBounds();
        // A thread whose stack cannot be measured is not guarded.
        stackFloor = bounds.floor != 0 ? bounds.floor : 1;
    }
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (here >= stackFloor) return;
#if TOVA_ADDRESS_SANITIZER
    // The sanitizer cleans up after an exception only on stacks of up to
    // 64 MiB; clear the poisoned frames of this deep stack ourselves.
    __asan_unpoison_memory_region(bounds.low, bounds.size);
#endif
    throw std::runtime_error("recursion too deep: the script nests calls, blocks or "
                                 "parentheses beyond what the interpreter supports");
}

} // namespace tova
