#include "builtins/file_replacement.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "support/failure.h"
#include "support/files.h"

namespace tova {

namespace fs = std::filesystem;

namespace {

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

// Where writefile makes a new file, the name it has between being complete
// and taking the target's name.
constexpr std::string_view newFilePrefix = ".tova-new-";

// A name for a new file beside `file`, not in use when it was picked.
fs::path unusedNameBeside(const fs::path& file) {
    static std::mt19937_64 random{std::random_device{}()};
    char name[48];
    std::snprintf(name, sizeof name, "%s%d-%016llx", newFilePrefix.data(), static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(random()));
    return file.parent_path() / name;
}

// Whether the entry is a new file that writefile of a run that has ended left
// behind (killed in the instant it was named): its name is of the form
// .tova-new-PID-HEX, no process PID is running, it is a regular file, and it
// has not been written to for ten minutes, far longer than any writefile
// takes between two writes.
bool leftByAnEndedRun(const fs::directory_entry& entry) {
    const fs::path fileName = entry.path().filename();
    std::string_view name = fileName.native();
    if (!name.starts_with(newFilePrefix)) return false;
    name.remove_prefix(newFilePrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash > 9 || dash == std::string_view::npos || name.size() - dash - 1 != 16) return false;
    const std::string_view digits = name.substr(0, dash), hex = name.substr(dash + 1);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos ||
        hex.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return false;
    const pid_t pid = static_cast<pid_t>(std::stol(std::string(digits)));
    if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) return false;
    struct stat info;
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::time(nullptr) - info.st_mtime > 600;
}

// Removes what writefile of runs that have ended left in `folder`, once per
// folder in a process, so that a folder written to over and over is not read
// each time.
void clearLeftNewFiles(const fs::path& folder) {
    static std::set<fs::path> cleared;
    if (!cleared.insert(folder).second) return;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (leftByAnEndedRun(*entry)) ::unlink(entry->path().c_str());
}

// Holds back the signals that end a process from outside (Ctrl-C, a hang-up,
// TERM, a closed pipe) for as long as it lives, so that a new file is never
// left half made under a name. (Signals reach the interpreter's thread only,
// see runOnLargeStack; SIGKILL cannot be held back.)
class SignalsHeldBack {
public:
    SignalsHeldBack() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2})
            sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeldBack() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

private:
    sigset_t previous_;
};

// One replacement: set up before the text is evaluated, committed after.
class Replacement {
public:
    explicit Replacement(const std::string& path) {
        // The system reads a path only up to a NUL byte: such a path names no file.
        if (path.find('\0') != std::string::npos) return;
        // Absolute, so that the text may change the current folder meanwhile.
        std::error_code error;
        target_ = followLinks(fs::absolute(path, error));
        if (error) return;
        struct stat info;
        if (::stat(target_.c_str(), &info) != 0) {
            if (errno == ENAMETOOLONG) fail(lastError());
            if (errno == ENOENT) mode_ = Mode::Create;
            return;
        }
        if (S_ISDIR(info.st_mode) || ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return;
        if (!S_ISREG(info.st_mode)) {
            mode_ = Mode::InPlace;
            return;
        }
        mode_ = Mode::Replace;
        permissions_ = info.st_mode & 07777;
        owner_ = info.st_uid;
        group_ = info.st_gid;
        underWay_.emplace(info.st_dev, info.st_ino);
    }

    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Writes the text; throws filesystem_error naming the path when that
    // fails, with the old file as it was.
    void commit(const std::string& text) {
        underWay_.reset();
        switch (mode_) {
        case Mode::Nothing: return;
        case Mode::InPlace: return writeInPlace(text);
        case Mode::Create:
        case Mode::Replace: break;
        }
        {
            const SignalsHeldBack held;
            std::optional<fs::path> written = writeBeside(text);
            if (!written) return;
            if (::rename(written->c_str(), target_.c_str()) != 0) {
                const std::error_code error = lastError();
                ::unlink(written->c_str());
                fail(error);
            }
        }
        clearLeftNewFiles(target_.parent_path());
    }

private:
    enum class Mode { Nothing, Create, Replace, InPlace };

    // The new file, made without a name where the system allows it: until
    // it is complete, nothing can leave it behind.
    int openUnnamed() const {
#ifdef O_TMPFILE
        return ::open(target_.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
        errno = EOPNOTSUPP;
        return -1;
#endif
    }

    // Gives the complete unnamed file a name beside the target.
    std::optional<fs::path> nameUnnamed(int fd) const {
        const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 16; ++attempt) {
            fs::path name = unusedNameBeside(target_);
            if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
                ::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return name;
            if (errno != EEXIST) return std::nullopt;
        }
        return std::nullopt;
    }

    // The new content in a file of its own beside the target; no file when
    // a new file cannot be made for a target that did not exist.
    std::optional<fs::path> writeBeside(const std::string& text) {
        Descriptor unnamed(openUnnamed());
        if (unnamed.get() >= 0) {
            keepOwnerAndPermissions(unnamed.get());
            if (!writeAll(unnamed.get(), text)) fail(lastError());
            if (std::optional<fs::path> name = nameUnnamed(unnamed.get())) return name;
            // Not to be named on this system: written again under a name.
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return refused(lastError());
        }
        for (int attempt = 0; attempt < 16; ++attempt) {
            fs::path written = unusedNameBeside(target_);
            Descriptor file(::open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (file.get() < 0) {
                if (errno == EEXIST) continue;
                return refused(lastError());
            }
            keepOwnerAndPermissions(file.get());
            if (writeAll(file.get(), text) && file.close()) return written;
            const std::error_code error = lastError();
            ::unlink(written.c_str());
            fail(error);
        }
        fail(std::make_error_code(std::errc::file_exists));
    }

    // No new file could be made in the folder: for a new file, as a file that
    // cannot be opened, nothing is written; an existing file fails.
    std::optional<fs::path> refused(const std::error_code& error) {
        if (mode_ == Mode::Create && error != std::errc::filename_too_long) return std::nullopt;
        fail(error);
    }

    void keepOwnerAndPermissions(int fd) const {
        if (mode_ != Mode::Replace) return;
        ::fchmod(fd, permissions_);
        // Only possible for a privileged process, and only needed for one.
        if (::fchown(fd, owner_, group_) != 0) return;
    }

    void writeInPlace(const std::string& text) {
        Descriptor file(::open(target_.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.get() < 0) return;  // a pipe without a reader, or gone meanwhile: nothing is written
        ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
        if (!writeAll(file.get(), text) || !file.close())
            throw failures::fileFailure(FailureKind::CannotWriteFile, target_, lastError());
    }

    [[noreturn]] void fail(const std::error_code& error) {
        throw failures::fileFailure(FailureKind::CannotWriteFile, target_, error);
    }

    fs::path target_;
    Mode mode_ = Mode::Nothing;
    std::optional<FileUnderReplacement> underWay_;  // while the text is evaluated
    mode_t permissions_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
};

} // namespace

void replaceFileContent(const std::string& path, const std::function<std::string()>& makeText) {
    Replacement replacement(path);
    replacement.commit(makeText());
}

} // namespace tova
