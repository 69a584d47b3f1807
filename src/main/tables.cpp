/*
 * Keeps the statement keywords in a function-local static list built on first use, which isKeyword
 * searches linearly.
 */
#include "main/tables.h"

#include <algorithm>

namespace tova {

const KeywordList& keywordList() {
    static const KeywordList keywords = {"compare", "each", "until", "end",   "add", "remove",
                                         "list",    "where", "index", "exec", "also"};
    return keywords;
}

bool isKeyword(const std::string& token) {
    const KeywordList& keywords = keywordList();
    return std::find(keywords.begin(), keywords.end(), token) != keywords.end();
}

} // namespace tova
