// The switch between the interpreter's fast paths and its plain rules.
//
// Every fast path (a plan, a cache, a slot, a value made in its caller's
// place) stands beside the rule it speeds up and is taken only when
// fastPaths() holds. The plain build (CMake option TOVA_PLAIN) turns every
// one of them off at compile time, leaving the rules alone: the reference the
// fast build is checked against. The switchable build (TOVA_SWITCHABLE_FAST_PATHS,
// used by the fuzz target that runs each input both ways in one process)
// decides at run time.
#pragma once

namespace tova {

#if defined(TOVA_PLAIN)
constexpr bool fastPaths() { return false; }
#elif defined(TOVA_SWITCHABLE_FAST_PATHS)
extern bool fastPathsOn;
inline bool fastPaths() { return fastPathsOn; }
#else
constexpr bool fastPaths() { return true; }
#endif

} // namespace tova
