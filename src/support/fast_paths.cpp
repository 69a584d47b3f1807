#include "support/fast_paths.h"

namespace tova {

#if defined(TOVA_SWITCHABLE_FAST_PATHS)
// On, as in the usual build, until a harness chooses otherwise.
bool fastPathsOn = true;
#endif

} // namespace tova
