// The watch at the terminal: after each typed line, the names it made or
// changed with their new values, and the names a block or a call of the line
// binds that end with it, shown on standard error while the watch is on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "value/scope.h"

namespace tova {

// Turns the watch on or off; gives what is said about it.
std::string toggleWatch();
bool watchOn();

// A Value shown in at most about this many characters: a longer text or
// list is cut, with its full size said after it.
inline constexpr std::size_t watchedValueWidth = 60;
std::string watchedValue(const Value& value);

// What every name held before a line ran: its Value's kind and a
// fingerprint of all it contains, so that a change made in place shows too.
struct WatchedBinding {
    Kind kind;
    std::uint64_t fingerprint;
};
using WatchSnapshot = std::map<std::string, WatchedBinding, std::less<>>;
WatchSnapshot watchSnapshot(const Scope& scope);

// A name that a block of the line, or the body of a function the line calls,
// binds anew: it ends with that block or call.
struct MadeInside {
    std::string name;
    std::string place;  // "a block", "the call of f"
};
// Read from the text before it runs (so a block that did not run counts
// too: a name it binds would end with it all the same). `scope` is where the
// line's calls find their functions.
std::vector<MadeInside> namesMadeInside(const std::string& text, const Scope& scope);

// The watch's lines for a line that ran: `new  name = value`, `changed  name
// = value` (sorted by name), then `not kept  name (...)` for the names made
// inside that the Scope after the line lacks.
std::vector<std::string> watchLines(const WatchSnapshot& before, const Scope& after,
                                    const std::vector<MadeInside>& inside);

// What the session keeps of a typed line while it runs under the watch.
struct WatchedLine {
    WatchSnapshot before;
    std::vector<MadeInside> inside;
};

} // namespace tova
