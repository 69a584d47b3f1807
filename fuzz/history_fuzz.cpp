// The history file: any text reads as entries within the limits; written
// again, the newest of them that fit come back unchanged, and from then on
// writing and reading changes nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/history.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> entries = tova::historyEntries(text);
    if (entries.size() > tova::historyEntryLimit) std::abort();
    for (const std::string& entry : entries)
        if (entry.empty()) std::abort();
    const std::string written = tova::historyFileText(entries);
    if (written.size() > tova::historyByteLimit) std::abort();
    const std::vector<std::string> again = tova::historyEntries(written);
    if (again.size() > entries.size() || !std::equal(again.begin(), again.end(), entries.end() - again.size()))
        std::abort();
    if (tova::historyEntries(tova::historyFileText(again)) != again) std::abort();
    return 0;
}
