// readfile, writefile, mkdir, rm, listdir, exists, cd and isdir.
// Failures are the standard library's own filesystem_error, whose message
// names the operation ("cannot create directory", "status", ...).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "builtins/registry.h"
#include "run/arguments.h"
#include "value/convert.h"
#include "support/text.h"

namespace tova {

namespace fs = std::filesystem;

namespace {

// The system reads a path only up to a NUL byte, so a path holding one would
// name some other file: it names none.
bool namesNoFile(const std::string& path) { return path.find('\0') != std::string::npos; }

// The path argument of a builtin that fails when the path names no file, as
// the standard library fails on an invalid argument.
fs::path pathArgument(const BuiltinCall& call, int k, const char* operation) {
    std::string text = argumentText(call, k);
    if (namesNoFile(text))
        throw fs::filesystem_error(operation, fs::path(std::move(text)),
                                   std::make_error_code(std::errc::invalid_argument));
    return fs::path(std::move(text));
}

Value flag(bool on) { return makeInteger(on ? 1 : 0); }

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// Closes a file descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now; false when closing reports a failure (of a write still under way).
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

// Writes all of `text`; false with errno set when a write fails.
bool writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            if (count == 0) errno = EIO;
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// The whole content of a regular file, or the empty text for anything else:
// a missing or unreadable file, a folder, and also a named pipe or a device,
// whose reading could wait for a writer forever or never end. A file larger
// than any text may be fails with length_error.
std::string readRegularFile(const std::string& path) {
    struct stat info;
    if (namesNoFile(path) || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    // Opened without waiting, and checked again, in case the path has been
    // replaced by a pipe in the meantime.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    // Read straight into the text, which grows as the file turns out longer
    // than it said (files of the kernel say 0).
    std::string content(std::clamp<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, 4096, textSizeLimit + 1),
                        '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == content.size()) {
            if (length > textSizeLimit)
                throw std::length_error("readfile: " + path + " is larger than the largest text (" +
                                        std::to_string(textSizeLimit) + " bytes)");
            content.resize(std::min(2 * length, textSizeLimit + 1));
        }
        const ssize_t count = ::read(file.get(), content.data() + length, content.size() - length);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;  // the end, or a failure: what was read stands
        length += static_cast<std::size_t>(count);
    }
    content.resize(length);
    return content;
}

// Every line comes back with a line feed, the last one included; a file that
// cannot be opened or read, or is no regular file, reads as the empty text.
Value readFile(const BuiltinCall& call) {
    std::string content = readRegularFile(argumentText(call, 0));
    if (!content.empty() && content.back() != '\n') content += '\n';
    return makeString(std::move(content));
}

// The file a path ends at once every link at its end is followed (the path
// itself when it is no link).
fs::path followLinks(fs::path path) {
    std::error_code error;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++hops) {
        fs::path next = fs::read_symlink(path, error);
        if (error) break;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

// A name for a new file beside `file`, not in use when it was picked.
fs::path unusedNameBeside(const fs::path& file) {
    static std::mt19937_64 random{std::random_device{}()};
    char name[40];
    std::snprintf(name, sizeof name, ".tova-%d-%016llx", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(random()));
    return file.parent_path() / name;
}

// Replaces the content of one file by a text that is evaluated only once the
// file has been cut, without ever losing the old content on the way: the old
// file is moved aside (within its folder) and an empty file takes its place,
// which is what the text sees while it is evaluated; the text is then written
// to a new file beside it, which replaces the empty one in one step. When the
// evaluation fails, or the writing, the old file is moved back.
//
// A path that names no file, a folder or a file this process may not write
// is left alone and nothing is written, as for a path whose folder is
// missing. A device or a pipe is written to in place once the text is known
// (a pipe only when it has a reader). A writable file whose folder takes no
// new names cannot be moved aside; it is written in place once the text is
// known, and so is not cut before.
class Replacement {
public:
    explicit Replacement(const std::string& path) {
        if (namesNoFile(path)) return;
        // Absolute, so that the text may change the current folder meanwhile.
        std::error_code error;
        target_ = followLinks(fs::absolute(path, error));
        if (error) return;
        struct stat info;
        if (::stat(target_.c_str(), &info) != 0) {
            if (errno == ENOENT) createEmpty(0666);
            return;
        }
        if (S_ISDIR(info.st_mode) || ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return;
        if (!S_ISREG(info.st_mode)) {
            mode_ = Mode::InPlace;
            return;
        }
        permissions_ = info.st_mode & 07777;
        owner_ = info.st_uid;
        group_ = info.st_gid;
        hasOwner_ = true;
        if (!setOldAside()) {
            mode_ = Mode::InPlace;
            return;
        }
        if (createEmpty(permissions_)) return;
        restore();
        mode_ = Mode::InPlace;
    }

    // What has not been committed is undone: the old file is back.
    ~Replacement() {
        if (mode_ == Mode::Replacing) restore();
    }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Writes the text; throws filesystem_error naming the path when that
    // fails, with the old file back in place.
    void commit(const std::string& text) {
        if (mode_ == Mode::InPlace) return writeInPlace(text);
        if (mode_ != Mode::Replacing) return;
        const fs::path written = writeBeside(text);
        if (::rename(written.c_str(), target_.c_str()) != 0) {
            const std::error_code error = lastError();
            ::unlink(written.c_str());
            fail(error);
        }
        mode_ = Mode::Done;
        if (!aside_.empty()) ::unlink(aside_.c_str());
    }

private:
    enum class Mode { Nothing, Replacing, InPlace, Done };

    bool setOldAside() {
        for (int attempt = 0; attempt < 16; ++attempt) {
            fs::path aside = unusedNameBeside(target_);
            struct stat existing;
            if (::lstat(aside.c_str(), &existing) == 0) continue;
            if (::rename(target_.c_str(), aside.c_str()) != 0) return false;
            aside_ = std::move(aside);
            return true;
        }
        return false;
    }

    bool createEmpty(mode_t permissions) {
        Descriptor file(::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions));
        if (file.get() < 0) return false;
        keepOwnerAndPermissions(file.get());
        mode_ = Mode::Replacing;
        return true;
    }

    void keepOwnerAndPermissions(int fd) const {
        if (!hasOwner_) return;
        ::fchmod(fd, permissions_);
        // Only possible for a privileged process, and only needed for one.
        if (::fchown(fd, owner_, group_) != 0) return;
    }

    // The new content in a file of its own beside the target.
    fs::path writeBeside(const std::string& text) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            fs::path written = unusedNameBeside(target_);
            Descriptor file(::open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (file.get() < 0) {
                if (errno == EEXIST) continue;
                fail(lastError());
            }
            keepOwnerAndPermissions(file.get());
            if (writeAll(file.get(), text) && file.close()) return written;
            const std::error_code error = lastError();
            ::unlink(written.c_str());
            fail(error);
        }
        fail(std::make_error_code(std::errc::file_exists));
    }

    void writeInPlace(const std::string& text) {
        mode_ = Mode::Done;
        Descriptor file(::open(target_.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.get() < 0) return;  // a pipe without a reader, or gone meanwhile: nothing is written
        ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
        if (!writeAll(file.get(), text) || !file.close())
            throw fs::filesystem_error("cannot write file", target_, lastError());
    }

    // The old file back in its place, or the file made here gone again.
    void restore() {
        mode_ = Mode::Done;
        if (aside_.empty()) ::unlink(target_.c_str());
        else ::rename(aside_.c_str(), target_.c_str());
    }

    [[noreturn]] void fail(const std::error_code& error) {
        restore();
        throw fs::filesystem_error("cannot write file", target_, error);
    }

    fs::path target_;
    fs::path aside_;  // the old file while it is set aside; empty when there was none
    Mode mode_ = Mode::Nothing;
    bool hasOwner_ = false;
    mode_t permissions_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
};

// The file is cut before the text is evaluated, so a text that reads the same
// file finds it empty; its old content comes back when the text or the
// writing fails.
Value writeFile(const BuiltinCall& call) {
    Replacement replacement(argumentText(call, 0));
    replacement.commit(argumentText(call, 1));
    return Value{};
}

// One level only; an existing directory is left alone.
Value makeDirectory(const BuiltinCall& call) {
    fs::create_directory(pathArgument(call, 0, "cannot create directory"));
    return Value{};
}

// A file or a whole tree; links are removed, not followed; a missing path is fine.
Value removeTree(const BuiltinCall& call) {
    fs::remove_all(pathArgument(call, 0, "cannot remove all"));
    return Value{};
}

// Entry names only, in the order the platform gives them.
Value listDirectory(const BuiltinCall& call) {
    Value names = makeList();
    for (const fs::directory_entry& entry :
         fs::directory_iterator(pathArgument(call, 0, "directory iterator cannot open directory")))
        names.items.push_back(share(makeString(entry.path().filename().string())));
    return names;
}

// A missing path is not an error here; other failures to read the status are.
Value pathExists(const BuiltinCall& call) {
    const std::string path = argumentText(call, 0);
    return flag(!namesNoFile(path) && fs::exists(fs::status(path)));
}

Value isDirectory(const BuiltinCall& call) {
    const std::string path = argumentText(call, 0);
    return flag(!namesNoFile(path) && fs::is_directory(fs::status(path)));
}

// The standard library's error leaves the path out; this one names it.
Value changeDirectory(const BuiltinCall& call) {
    const fs::path path = pathArgument(call, 0, "cannot set current path");
    std::error_code error;
    fs::current_path(path, error);
    if (error) throw fs::filesystem_error("cannot set current path", path, error);
    return Value{};
}

} // namespace

const BuiltinEntry fileTable[] = {
    {"readfile", readFile},
    {"writefile", writeFile},
    {"mkdir", makeDirectory},
    {"rm", removeTree},
    {"listdir", listDirectory},
    {"exists", pathExists},
    {"cd", changeDirectory},
    {"isdir", isDirectory},
};
const std::span<const BuiltinEntry> fileBuiltins = fileTable;

} // namespace tova
