/*
 * Finds a statement's keyword by a linear scan of keywordTable, whose order is checked at compile
 * time so that keywordEntry can index it by enum value minus one; it also builds the list of
 * keyword words once.
 */
#include "code/keywords.h"

namespace tova {

namespace {

constexpr bool tableFollowsTheEnum() {
    // None is 0, so entry i must hold value i + 1: compare, value 1, sits at index 0.
    for (std::size_t i = 0; i < keywordCount; ++i)
        if (static_cast<std::size_t>(keywordTable[i].keyword) != i + 1) return false;
    return true;
}
static_assert(tableFollowsTheEnum(), "keywordTable lists the keywords in the order of the Keyword enum");

} // namespace

Keyword keywordFor(std::string_view token) {
    for (const KeywordEntry& entry : keywordTable)
        if (entry.word == token) return entry.keyword;
    return Keyword::None;
}

const KeywordList& keywordList() {
    static const KeywordList words = [] {
        KeywordList list;
        for (const KeywordEntry& entry : keywordTable) list.emplace_back(entry.word);
        return list;
    }();
    return words;
}

bool isKeyword(std::string_view token) { return keywordFor(token) != Keyword::None; }

} // namespace tova
