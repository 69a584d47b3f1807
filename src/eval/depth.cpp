#include "eval/depth.h"

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace tova {

namespace {

// What must stay free below the deepest checked frame: room for the work a
// statement does between two checks (builtins, conversions, the C library).
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t reserve = 4u << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t reserve = 4u << 20;
#else
constexpr std::size_t reserve = 512u << 10;
#endif
#else
constexpr std::size_t reserve = 512u << 10;
#endif

// The lowest address the current thread may use before it runs out of stack.
std::uintptr_t findStackFloor() {
    pthread_attr_t attributes;
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    if (size <= 2 * reserve) return 0;
    return reinterpret_cast<std::uintptr_t>(low) + reserve;
}

} // namespace

void checkStackDepth() {
    thread_local const std::uintptr_t floor = findStackFloor();
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (here < floor)
        throw std::runtime_error("recursion too deep: the script nests calls, blocks or "
                                 "parentheses beyond what the interpreter supports");
}

} // namespace tova
