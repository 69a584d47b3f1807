#include "code/call_token.h"

#include <stdexcept>

#include "parse/split.h"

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

CallToken readCallToken(const std::string& token) {
    std::vector<std::string> parts = splitOnDelimiter(token.substr(1), '$');
    CallToken call;
    if (parts.empty()) return call;
    call.name = parts.front();
    if (parts.size() == 1) return call;

    // Joining the further parts again restores the text after the name; its
    // outer "$(" and ")" are then dropped unexamined.
    std::string argumentText;
    for (std::size_t i = 1; i < parts.size(); ++i) argumentText += '$' + parts[i];
    if (argumentText.size() < 3)
        throw std::runtime_error("call " + token + " has no argument list in parentheses");
    argumentText.pop_back();
    argumentText.erase(0, 2);
    call.arguments = splitStatements(argumentText).front();
    return call;
}

} // namespace tova
