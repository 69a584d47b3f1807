// Guards the native stack against scripts that recurse without end.
#pragma once

namespace tova {

// Throws std::runtime_error once the calling thread's stack is nearly used up,
// so that runaway recursion ends with a clear message instead of a crash.
void checkStackDepth();

} // namespace tova
