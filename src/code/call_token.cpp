#include "code/call_token.h"

#include <algorithm>
#include <stdexcept>

#include "parse/split.h"
#include "support/failure.h"

namespace tova {

std::vector<std::string> splitOnDelimiter(const std::string& text, char delimiter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(delimiter, start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

CallParts cutCallToken(std::string_view token) {
    CallParts parts;
    const std::size_t nameEnd = std::min(token.find('$', 1), token.size());
    parts.name = token.substr(std::min<std::size_t>(1, token.size()), nameEnd > 0 ? nameEnd - 1 : 0);
    if (nameEnd >= token.size()) return parts;
    // Joined again, the parts after the name give back the rest of the token
    // but for a `$` at its very end, which ends the last part and starts none.
    std::string_view rest = token.substr(nameEnd);
    if (rest.back() == '$') rest.remove_suffix(1);
    if (rest.empty()) return parts;
    if (rest.size() < 3) throw failures::callWithoutArgumentList(token);
    parts.argumentText = rest.substr(2, rest.size() - 3);
    return parts;
}

CallToken readCallToken(const std::string& token) {
    const CallParts parts = cutCallToken(token);
    CallToken call;
    call.name = std::string(parts.name);
    if (parts.argumentText) call.arguments = splitStatements(std::string(*parts.argumentText)).front();
    return call;
}

} // namespace tova
