// Files of statements: modules loaded with `also`, and scripts run by name.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "run/execute.h"
#include "run/interpreter.h"

namespace tova {

// Runs the statements of a file (a module or a script) like executeText. A
// failure among them is noted with the file's name and the failing line.
ExecutionResult executeFile(const std::string& path, const std::string& text, Scope* outer, Scope* local);

// A library module built into the program: BuiltInModule (run/interpreter.h).
// From now on `also` works as a script run by name needs it: it falls back to
// these modules when neither the lib folder nor the current folder holds the
// module asked for, reads without writing its progress among the script's
// output, and fails (a failure of kind NoSuchModule) when the module is nowhere. The texts
// must outlive every run. The REPL keeps its lib folder, its progress lines
// and its notice of a missing module instead, and does not call this. It
// holds for the interpreter under way.
void loadModulesForScripts(std::span<const BuiltInModule> modules);

} // namespace tova
