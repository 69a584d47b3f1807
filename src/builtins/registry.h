// The builtins, in groups: each group a table of names and functions.
#pragma once

#include <span>
#include <string>

#include "code/builtin.h"

namespace tova {

extern const std::span<const BuiltinEntry> consoleBuiltins;  // print, input, whereami, werhatdasgemacht
extern const std::span<const BuiltinEntry> typeBuiltins;     // size, turn, str, int, float, func, list, typeof
extern const std::span<const BuiltinEntry> fileBuiltins;     // readfile, writefile, mkdir, rm, listdir, exists, cd, isdir
extern const std::span<const BuiltinEntry> codecBuiltins;    // encodelist, decodelist, base64encode, base64decode, setargmap

// Fills the registry of the interpreter under way with every group's builtins.
void registerBuiltins();

// A check that every path of the file builtins passes before it is used, as
// the script wrote it; it throws to refuse the path. There is none unless one
// is given (the fuzz target for the file builtins keeps them inside its
// scratch folder with one).
using FilePathCheck = void (*)(const std::string& path);
void checkFilePathsWith(FilePathCheck check);

} // namespace tova
