#include "support/stack.h"

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include "support/sanitizer.h"
#if TOVA_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace tova {

namespace {

// What must stay free below the deepest checked frame: room for the work a
// statement does between two checks (builtins, conversions, the C library).
#if TOVA_ADDRESS_SANITIZER
constexpr std::size_t reserve = 4u << 20;
#else
constexpr std::size_t reserve = 512u << 10;
#endif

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
    if (bounds.size > 2 * reserve) bounds.floor = reinterpret_cast<std::uintptr_t>(bounds.low) + reserve;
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
    prepareDeepThrow();
    throw std::runtime_error("recursion too deep: calls, blocks, parentheses or lists nest deeper "
                             "than the interpreter's stack allows");
}

} // namespace tova
