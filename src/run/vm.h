// The executor's loop: compiled function bodies (run/compile.h) run on a
// stack of frames the interpreter owns, so a TOVA call made from compiled
// code to compiled code recurses in no native frame.
#pragma once

#include "code/code.h"
#include "run/end_value.h"
#include "value/scope.h"

namespace tova {

// How many bytes the loop's frames, argument slots and Value stack may take
// together before a recursion is too deep: a function calling itself with
// an argument or two takes 64 to 100 bytes a level, so this holds over two
// million levels, and a runaway recursion ends in well under a second.
inline constexpr std::size_t deepestFrameBytes = std::size_t(192) << 20;

// Makes the user function call `call` in `scope` on the loop when the body
// of the function it names is compiled for the names its arguments get,
// giving the call's value in `place` (which holds none); false, having done
// nothing, when it is not, and the tree walk makes the call. A fast path:
// called only when fastPaths() holds.
bool callCompiled(EndValue& place, const CallCode& call, const Scope& scope);

} // namespace tova
