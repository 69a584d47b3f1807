// Reading a call token: $name, or $name$(arguments).
#pragma once

#include <string>
#include <vector>

namespace tova {

// A call token cut into the name and the argument tokens.
struct CallToken {
    std::string name;
    std::vector<std::string> arguments;
};

// The parts between the delimiters; an empty text gives no part, and the end
// of the text right after a delimiter gives no further part.
std::vector<std::string> splitOnDelimiter(const std::string& text, char delimiter);

// The name is the text between the leading `$` and the next one; the
// arguments are the tokens of the first statement of what follows, its outer
// "$(" and ")" dropped unexamined.
CallToken readCallToken(const std::string& token);

} // namespace tova
