// The operator words of expressions.
#pragma once

#include <cstdint>
#include <string_view>

namespace tova {

enum class Operator : std::uint8_t {
    None,  // the empty word: a pending operator that combines nothing
    And, Or, Equal, NotEqual, Greater, GreaterEqual, Less, LessEqual,
    Plus, Minus, Times, Divide, Member,
    Other,  // any other word: gives an "unspecified" Value
};

// The operator a word names, matched exactly; Other for every word that names none.
Operator operatorFor(std::string_view word);

} // namespace tova
