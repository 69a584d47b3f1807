// The history file: one entry a line, the newest kept within the limits.
#include "terminal/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tova {

namespace {

std::string encodedEntry(std::string_view entry) {
    std::string line;
    line.reserve(entry.size());
    for (const char c : entry) {
        // The backslash is doubled first, so a typed backslash followed by `n` is written `\\n`
        // and reads back as those two characters, not as a line feed.
        if (c == '\\') line += "\\\\";
        else if (c == '\n') line += "\\n";
        else if (c == '\r') line += "\\r";
        else line += c;
    }
    return line;
}

std::string decodedEntry(std::string_view line) {
    std::string entry;
    entry.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A lone backslash at the end of a line is kept as it stands.
        if (line[i] != '\\' || i + 1 == line.size()) {
            entry += line[i];
            continue;
        }
        const char next = line[++i];
        // An escape other than `\n` or `\r` gives its second character, so `\\` gives one
        // backslash.
        entry += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return entry;
}

// How many of the newest lines fit the limits (each line with its line feed).
std::size_t newestWithinLimits(const std::vector<std::string>& lines) {
    std::size_t kept = 0;
    std::size_t bytes = 0;
    // Counts from the newest line backwards and stops at the first line that would pass the byte
    // limit, so a newest line larger than the limit keeps none at all.
    for (auto line = lines.rbegin(); line != lines.rend() && kept < historyEntryLimit; ++line) {
        if (bytes + line->size() + 1 > historyByteLimit) break;
        bytes += line->size() + 1;
        ++kept;
    }
    return kept;
}

bool isOrdinaryOrMissing(const std::string& path) {
    struct stat status{};
    // A missing file passes, since writing creates it; any other stat failure, or a folder, device
    // or pipe, fails. stat follows a symbolic link to what it names.
    if (stat(path.c_str(), &status) != 0) return errno == ENOENT;
    return S_ISREG(status.st_mode);
}

} // namespace

std::optional<std::string> historyFilePath(const char* setting, const char* home) {
    if (setting != nullptr) {
        // A set setting wins even over HOME; set but empty, it gives no file.
        if (*setting == '\0') return std::nullopt;
        return std::string(setting);
    }
    if (home == nullptr || *home == '\0') return std::nullopt;
    std::string path(home);
    // The slash is added only when missing: `/h` and `/h/` both give `/h/.tova_history`.
    if (path.back() != '/') path += '/';
    return path + ".tova_history";
}

std::optional<std::string> historyFileFromEnvironment() {
    return historyFilePath(std::getenv("TOVA_HISTORY"), std::getenv("HOME"));
}

std::string historyFileText(const std::vector<std::string>& entries) {
    std::vector<std::string> lines;
    lines.reserve(entries.size());
    for (const std::string& entry : entries)
        if (!entry.empty()) lines.push_back(encodedEntry(entry));
    std::string text;
    for (std::size_t i = lines.size() - newestWithinLimits(lines); i < lines.size(); ++i) {
        text += lines[i];
        text += '\n';
    }
    return text;
}

std::vector<std::string> historyEntries(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // Blank lines are skipped, and a last line without a line feed still counts.
        if (!line.empty()) lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    std::vector<std::string> entries;
    for (std::size_t i = lines.size() - newestWithinLimits(lines); i < lines.size(); ++i)
        entries.push_back(decodedEntry(lines[i]));
    return entries;
}

std::vector<std::string> readHistoryFile(const std::string& path) {
    if (!isOrdinaryOrMissing(path)) return {};
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return {};
    // Only the end of a file grown beyond the limits is read (a line cut at
    // the start is one entry less than the limits allow, and is dropped).
    struct stat status{};
    const bool large = fstat(file, &status) == 0 && status.st_size > static_cast<off_t>(2 * historyByteLimit);
    // Reading starts twice the byte limit before the end, so the lines kept all lie within what is
    // read.
    if (large) lseek(file, status.st_size - static_cast<off_t>(2 * historyByteLimit), SEEK_SET);
    std::string text;
    char buffer[65536];
    ssize_t got = 0;
    // The loop may overrun twice the limit by up to one buffer, which the limits in historyEntries
    // trim.
    while (text.size() <= 2 * historyByteLimit && (got = read(file, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    close(file);
    // The first line may have been cut by the seek and is dropped; a text with no line feed is
    // dropped whole.
    if (large) text.erase(0, text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1);
    return historyEntries(text);
}

bool writeHistoryFile(const std::string& path, const std::vector<std::string>& entries) {
    if (!isOrdinaryOrMissing(path)) return false;
    // Mode 0600 applies only when open creates the file; O_TRUNC empties an existing one before
    // anything is written.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) return false;
    const std::string text = historyFileText(entries);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t put = write(file, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR) continue;
        // A zero-byte write or an error other than EINTR ends the loop, leaving `written` short,
        // so the result is false.
        if (put <= 0) break;
        written += static_cast<std::size_t>(put);
    }
    // close is checked as well, since a write error may show only when the file is closed.
    return close(file) == 0 && written == text.size();
}

} // namespace tova
