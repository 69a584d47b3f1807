#include "builtins/registry.h"

namespace tova {

void registerFileBuiltins(BuiltinRegistry&) {}

} // namespace tova
