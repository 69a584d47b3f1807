// Whole files read at once, and the files this process is replacing.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace tova {

// The whole content of a regular file (links followed). Anything else is no
// text: a missing or unreadable file, a folder, and also a named pipe or a
// device, whose reading could wait for a writer forever or never end. A file
// this process is replacing reads as the empty text, as it is cut before its
// new text is evaluated. A file larger than the largest text fails with
// length_error, its message starting with `reader`.
std::optional<std::string> readRegularFile(const std::string& path, const char* reader);

// The text of a file of statements (a script or a module) without the UTF-8
// byte order mark some editors write at its start.
std::string_view withoutByteOrderMark(std::string_view text);

// Marks one file as under way for as long as it lives: its new content is
// being made, and until it is complete the file reads as empty here, while
// the old content stays at its name for everyone else.
class FileUnderReplacement {
public:
    FileUnderReplacement(dev_t device, ino_t inode);
    ~FileUnderReplacement();
    FileUnderReplacement(const FileUnderReplacement&) = delete;
    FileUnderReplacement& operator=(const FileUnderReplacement&) = delete;

private:
    dev_t device_;
    ino_t inode_;
};

// Whether the file with this identity is being replaced by this process.
bool underReplacement(dev_t device, ino_t inode);

} // namespace tova
