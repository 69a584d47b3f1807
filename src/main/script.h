// Scripts run by name: `tova FILE [ARG...]` and `tova - [ARG...]`.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tova {

// The text of the script `path` ("-": all of standard input), its lines ended
// as modules' are; nothing when it cannot be read, with the reason in `error`.
std::optional<std::string> readScript(const std::string& path, std::string& error);

// The name the script goes by in failure reports.
std::string scriptName(const std::string& path);

// Runs the script's statements in a Scope of their own, with `arguments` as
// the list of strings `args`, and with the library built into the program
// behind `also`. Returns at the script's end; a failure throws, as any run does.
void runScript(const std::string& path, const std::string& text, const std::vector<std::string>& arguments);

} // namespace tova
