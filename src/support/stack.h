// Guards the native stack against scripts that recurse without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "support/sanitizer.h"

namespace tova {

// Every level of TOVA recursion the tree walk runs (calls, blocks,
// parenthesised expressions) is native recursion, so the interpreter runs on
// a thread with a large stack; its pages are only committed as they are
// touched. A function calling itself through an assignment, `until` or
// `each` takes 750 to 1,100 bytes a level, so this holds 700,000 to a million
// levels; a runaway recursion fills it all before it fails. (Calls between
// compiled bodies take no native stack: see run/vm.h.)
// Frames under AddressSanitizer are several times larger, and so is its stack.
#if TOVA_ADDRESS_SANITIZER
inline constexpr std::size_t interpreterStackSize = std::size_t(1) << 30;
#else
inline constexpr std::size_t interpreterStackSize = std::size_t(768) << 20;
#endif

// What must stay free below the deepest checked frame: room for the work a
// statement does between two checks (builtins, conversions, the C library).
// A stack of less than twice this much is not guarded.
inline constexpr std::size_t stackReserve = TOVA_ADDRESS_SANITIZER ? std::size_t(4) << 20 : std::size_t(512) << 10;

// Runs `work` on a new thread with a stack of `stackSize` bytes and waits for
// it; an exception that leaves `work` is thrown again here. The work runs for
// what the calling thread runs for (see ThreadHandOver).
void runOnLargeStack(const std::function<void()>& work, std::size_t stackSize = interpreterStackSize);

// What a thread runs for (the interpreter, which a layer above keeps in a
// pointer per thread), handed on to the thread runOnLargeStack starts: `take`
// reads it on the calling thread, `put` puts it in place on the new one
// before the work starts. Set by the layer that keeps it; none until then.
struct ThreadHandOver {
    void* (*take)() = nullptr;
    void (*put)(void* taken) = nullptr;
};
void setThreadHandOver(ThreadHandOver handOver);

// The lowest address a checked frame of this thread may have; 0 until known.
inline thread_local std::uintptr_t stackFloor = 0;

// Learns the floor, or throws std::runtime_error when the stack is nearly used up.
void stackLimitReached();
// Gives the pages of the calling thread's stack below the caller's frame
// back to the system: after a deep recursion they would stay committed.
void releaseIdleStack();
// The same, and the memory the allocator holds free gives back as well: for
// a session between two statements, after one that may have run deep.
void releaseIdleMemory();
// Throws the failure of a recursion too deep for the interpreter's stacks.
[[noreturn]] void recursionTooDeep();

// Under AddressSanitizer, clears the marks of the frames below the caller,
// which unwinding has left: all of them up to where the previous call was
// made, and a stretch just below. To be called by code that runs while a
// failure unwinds a deep stack, before it calls anything. A no-op otherwise.
void clearLeftFrames();

// To be called before throwing from deep in a recursion: under
// AddressSanitizer, clears the marks the sanitizer left on the stack.
void prepareDeepThrow();

// Throws std::runtime_error once the calling thread's stack is nearly used up,
// so that runaway recursion ends with a clear message instead of a crash.
inline void checkStackDepth() {
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (here < stackFloor || stackFloor == 0) stackLimitReached();
}

} // namespace tova
