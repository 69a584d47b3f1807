// The process-wide tables that exist before the entry sequence runs.
#pragma once

#include <string>
#include <vector>

namespace tova {

using KeywordList = std::vector<std::string>;

// The eleven statement keywords.
const KeywordList& keywordList();
bool isKeyword(const std::string& token);

} // namespace tova
