// Reading a call token: $name, or $name$(arguments).
#pragma once

#include <optional>
#include <string>
#include <string_view>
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

// A call token's name, and the text of its argument list when it has one.
// The token without its leading `$` is cut into parts at every `$`: the name
// is the first part; the further parts, each written after a `$` again, make
// the rest of the token, whose first two characters and last character (in
// the usual form "$(" and ")") are dropped unexamined. Fails when the rest is
// too short for that.
struct CallParts {
    std::string_view name;
    std::optional<std::string_view> argumentText;
};
CallParts cutCallToken(std::string_view token);

// The name, and the arguments: the tokens of the first statement of the
// argument text.
CallToken readCallToken(const std::string& token);

} // namespace tova
