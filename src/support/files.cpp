#include "support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>
#include <vector>

#include "support/failure.h"
#include "support/text.h"

namespace tova {

std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    return text.starts_with(byteOrderMark) ? text.substr(byteOrderMark.size()) : text;
}

namespace {

struct FileIdentity {
    dev_t device;
    ino_t inode;
};

// The files whose replacement is under way, innermost last (a text may write
// another file while it is evaluated, or the same one again).
std::vector<FileIdentity>& filesUnderReplacement() {
    static std::vector<FileIdentity> files;
    return files;
}

} // namespace

FileUnderReplacement::FileUnderReplacement(dev_t device, ino_t inode) : device_(device), inode_(inode) {
    filesUnderReplacement().push_back({device, inode});
}

FileUnderReplacement::~FileUnderReplacement() {
    std::vector<FileIdentity>& files = filesUnderReplacement();
    const auto found = std::find_if(files.rbegin(), files.rend(), [this](const FileIdentity& file) {
        return file.device == device_ && file.inode == inode_;
    });
    if (found != files.rend()) files.erase(std::next(found).base());
}

bool underReplacement(dev_t device, ino_t inode) {
    const std::vector<FileIdentity>& files = filesUnderReplacement();
    return std::any_of(files.begin(), files.end(),
                       [&](const FileIdentity& file) { return file.device == device && file.inode == inode; });
}

std::optional<std::string> readRegularFile(const std::string& path, const char* reader) {
    struct stat info;
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Opened without waiting, and checked again, in case the path has been
    // replaced by a pipe in the meantime.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (underReplacement(info.st_dev, info.st_ino)) return std::string();
    // Read straight into the text, which grows as the file turns out longer
    // than it said (files of the kernel say 0).
    std::string content(std::clamp<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, 4096, textSizeLimit + 1),
                        '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == content.size()) {
            if (length > textSizeLimit)
                throw failures::fileTooLarge(reader, path);
            content.resize(std::min(2 * length, textSizeLimit + 1));
        }
        const ssize_t count = ::read(fd, content.data() + length, content.size() - length);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;  // the end, or a failure: what was read stands
        length += static_cast<std::size_t>(count);
    }
    content.resize(length);
    return content;
}

} // namespace tova
