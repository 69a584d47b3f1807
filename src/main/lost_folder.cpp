// The current folder as the session knows it, and the words for a lost one.
#include "main/lost_folder.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tova {

std::optional<std::string> readableCurrentFolder(std::string& problem) {
    std::vector<char> path(PATH_MAX);
    for (;;) {
        if (getcwd(path.data(), path.size()) != nullptr) return std::string(path.data());
        // Starts at PATH_MAX and doubles while getcwd fails with ERANGE, giving up once the buffer
        // is over 1 << 20 bytes; any other errno, such as a removed folder's, stops at once.
        if (errno != ERANGE || path.size() > (1u << 20)) break;
        path.resize(path.size() * 2);
    }
    // Describes the errno left by the last getcwd call.
    problem = std::strerror(errno);
    return std::nullopt;
}

std::string lostFolderNotice(const std::string& lastKnown, const std::string& problem) {
    // Without a last known folder, the notice names no path.
    const std::string folder = lastKnown.empty() ? "the current folder" : "the current folder " + lastKnown;
    return "tova: " + folder + " is gone (" + problem + "); $cd$ to a folder that exists";
}

std::string lostFolderPrompt(const std::string& lastKnown) {
    // "?" stands in for an unknown folder; otherwise e.g. "/tmp/x (gone) $ ".
    return (lastKnown.empty() ? std::string("?") : lastKnown) + " (gone) $ ";
}

} // namespace tova
