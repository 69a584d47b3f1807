/*
 * Maps an operator word to its Operator by exact lookup in one fixed table, built once.
 */
#include "code/operators.h"

#include <map>
#include <string>

namespace tova {

Operator operatorFor(std::string_view word) {
    // The empty word maps to None; std::less<> lets find take the string_view without building a
    // std::string.
    static const std::map<std::string, Operator, std::less<>> operators = {
        {"", Operator::None},           {"and", Operator::And},  {"or", Operator::Or},
        {"==", Operator::Equal},        {"!=", Operator::NotEqual}, {">", Operator::Greater},
        {">=", Operator::GreaterEqual}, {"<", Operator::Less},   {"<=", Operator::LessEqual},
        {"+", Operator::Plus},          {"-", Operator::Minus},  {"*", Operator::Times},
        {"/", Operator::Divide},        {"->", Operator::Member},
    };
    const auto found = operators.find(word);
    // Any unlisted word, such as "%" or "AND", gives Other.
    return found == operators.end() ? Operator::Other : found->second;
}

} // namespace tova
