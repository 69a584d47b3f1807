// `help NAME` at the prompt: for every builtin, keyword, function of the REPL
// and function of the library, its form, what it does and an example that runs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tova {

struct HelpEntry {
    std::string_view name;
    std::string_view what;     // "builtin", "keyword", "REPL function", "math module function", ...
    std::string_view form;     // how it is written
    std::string_view does;     // one line on what it does
    std::string_view example;  // statements that run as they stand (lines apart by line feeds)
};

std::span<const HelpEntry> helpEntries();

// The page `help NAME` shows: every entry of that name (a word may be a
// keyword and a builtin), the name also taken as written in a call
// ($name, $name$, $name$(...)) or in quotes. None when no entry has it.
std::optional<std::string> helpAbout(std::string_view name);

// What `help` says to a name it has no entry for, with the nearest one.
std::string noHelpAbout(std::string_view name);

} // namespace tova
