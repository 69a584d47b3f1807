// The history of typed lines kept between sessions in a file: where the file
// is, its text, and reading and writing it. Nothing here needs a terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tova {

// The file keeps the newest entries: at most this many, of at most this many
// bytes in all, so that it cannot grow without end.
inline constexpr std::size_t historyEntryLimit = 1000;
inline constexpr std::size_t historyByteLimit = 1 << 20;

// Where the history is kept: the setting TOVA_HISTORY names the file, and
// when set but empty turns the history file off; unset, the file is
// .tova_history in the home folder (HOME). None without a home folder.
std::optional<std::string> historyFilePath(const char* setting, const char* home);
std::optional<std::string> historyFileFromEnvironment();

// One entry a line of the file: a statement typed over several lines keeps
// its line feeds as \n, and a backslash is written \\. Only the newest
// entries within the limits are written, oldest first.
std::string historyFileText(const std::vector<std::string>& entries);
// The entries of such a text, oldest first, the newest within the limits.
std::vector<std::string> historyEntries(std::string_view text);

// The entries of the file; none when it is missing, unreadable or no
// ordinary file.
std::vector<std::string> readHistoryFile(const std::string& path);
// Replaces the file's text with the entries, the file readable by its owner
// alone. False when it cannot be written (or is no ordinary file), which is
// no failure of the session: its history is then kept in memory only.
bool writeHistoryFile(const std::string& path, const std::vector<std::string>& entries);

} // namespace tova
