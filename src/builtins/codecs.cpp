#include "builtins/registry.h"

namespace tova {

void registerCodecBuiltins(BuiltinRegistry&) {}

} // namespace tova
