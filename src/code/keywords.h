// The statement keywords: which first words make a keyword statement, and how
// many operands each needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tova {

enum class Keyword : std::uint8_t { None, Compare, Each, Until, End, Add, Remove, List, Where, Index, Exec, Also };

// One keyword statement: its word, the operands it cannot do without (tokens
// after those it uses are ignored), and how it is written.
struct KeywordEntry {
    std::string_view word;
    Keyword keyword;
    std::size_t operands;
    std::string_view usage;
};

// The eleven keywords, in the order of the Keyword enum (after None).
inline constexpr KeywordEntry keywordTable[] = {
    {"compare", Keyword::Compare, 2, "compare (condition) { block }"},
    {"each", Keyword::Each, 2, "each (list) { block }"},
    {"until", Keyword::Until, 2, "until (condition) { block }"},
    {"end", Keyword::End, 0, "end [value]"},
    {"add", Keyword::Add, 2, "add list value"},
    {"remove", Keyword::Remove, 2, "remove list position"},
    {"list", Keyword::List, 1, "list name"},
    {"where", Keyword::Where, 3, "where list value destination"},
    {"index", Keyword::Index, 3, "index list position destination"},
    {"exec", Keyword::Exec, 1, "exec (text)"},
    {"also", Keyword::Also, 1, "also \"module\""},
};
inline constexpr std::size_t keywordCount = sizeof keywordTable / sizeof keywordTable[0];

// The entry of a keyword other than None.
inline const KeywordEntry& keywordEntry(Keyword keyword) {
    return keywordTable[static_cast<std::size_t>(keyword) - 1];
}

// The keyword a statement's first token makes (exact, case-sensitive), else None.
Keyword keywordFor(std::string_view token);

using KeywordList = std::vector<std::string>;
// The keywords' words, in table order.
const KeywordList& keywordList();
bool isKeyword(std::string_view token);

} // namespace tova
