// The REPL's current folder at a terminal, and what the prompt shows when
// it is gone (removed while tova stood in it): the last folder known, marked.
#pragma once

#include <optional>
#include <string>

namespace tova {

// The current folder, or none when it cannot be read (it was removed, say);
// `problem` then says why, in the system's words.
std::optional<std::string> readableCurrentFolder(std::string& problem);

// What is said, once, when the folder a session stood in is found gone.
std::string lostFolderNotice(const std::string& lastKnown, const std::string& problem);

// The prompt in place of the usual one while the folder is gone.
std::string lostFolderPrompt(const std::string& lastKnown);

} // namespace tova
