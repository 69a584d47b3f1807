// The scripts built into the program, generated from scripts/ when it is built.
#pragma once

#include <span>
#include <string_view>

#include "run/import.h"

namespace tova {

// The REPL script, with the bonus script and the library snapshot filled in.
std::string_view bootstrapText();

// The library modules as they are in scripts/lib, in the snapshot's order.
std::span<const BuiltInModule> builtInModules();

} // namespace tova
