#include "builtins/registry.h"

namespace tova {

void registerTypeBuiltins(BuiltinRegistry&) {}

} // namespace tova
