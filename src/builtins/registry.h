// The builtins, in groups: each group a table of names and functions.
#pragma once

#include <span>

#include "code/builtin.h"

namespace tova {

extern const std::span<const BuiltinEntry> consoleBuiltins;  // print, input, whereami, werhatdasgemacht
extern const std::span<const BuiltinEntry> typeBuiltins;     // size, turn, str, int, float, func, list, typeof
extern const std::span<const BuiltinEntry> fileBuiltins;     // readfile, writefile, mkdir, rm, listdir, exists, cd, isdir
extern const std::span<const BuiltinEntry> codecBuiltins;    // encodelist, decodelist, base64encode, base64decode, setargmap

// Fills the registry with every group's builtins.
void registerBuiltins();

// Forgets that `input` met the end of standard input, as a process that has
// read nothing: for a harness that runs texts one after the other.
void forgetEndOfInput();

} // namespace tova
