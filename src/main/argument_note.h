// Notes on calls that give a function more arguments than it reads: TOVA
// binds the extra ones and says nothing, so at the prompt tova says it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "value/scope.h"
#include "value/value.h"

namespace tova {

// How many arguments a function reads: as many as its parameter names, else
// one more than the highest argN its text names (0 for none).
std::size_t argumentsRead(const Value& function);

// One note (without "tova: ") for each call in the text, outside blocks,
// of a function bound in `scope` that is given more arguments than it reads.
std::vector<std::string> extraArgumentNotes(const std::string& text, const Scope& scope);

} // namespace tova
