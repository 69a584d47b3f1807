// The built-in REPL script, generated from scripts/ when the program is built.
#pragma once

#include <string_view>

namespace tova {

std::string_view bootstrapText();

} // namespace tova
