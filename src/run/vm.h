// The executor's loop: compiled function bodies (run/compile.h) run on a
// stack of frames the interpreter owns, so a TOVA call made from compiled
// code to compiled code recurses in no native frame.
#pragma once

#include "code/code.h"
#include "run/end_value.h"
#include "value/scope.h"

namespace tova {

// How many bytes the loop's frames, argument slots and Value stack may take
// together before a recursion is too deep. A level takes a frame (72 bytes)
// and 16 bytes for each argument, each local and each operand waiting for the
// call's value: a function calling itself with six arguments fits a million
// levels, with one two million. The bound is what a runaway recursion touches
// before it fails; it is kept small enough to take well under a second.
inline constexpr std::size_t deepestFrameBytes = std::size_t(192) << 20;

// Makes the user function call `call` in `scope` on the loop when the body
// of the function it names is compiled for the names its arguments get,
// giving the call's value in `place` (which holds none); false, having done
// nothing, when it is not, and the tree walk makes the call. A fast path:
// called only when fastPaths() holds.
bool callCompiled(EndValue& place, const CallCode& call, const Scope& scope);

} // namespace tova
