// The list text format and Base64.
#pragma once

#include <string>

#include "value/value.h"

namespace tova {

// ("a" 1 2.500000 (() "b")): a list and its nested lists as text. Strings are
// quoted but not escaped; other elements are written as they render. Throws
// std::runtime_error when the list contains itself.
std::string encodeListText(const Items& items);
// Reads list text back into new Values. It never runs anything: strings,
// numbers, nested lists and brace blocks (as funcs) are read as data, and a
// call ($...) ends the run with std::runtime_error. The first and last
// character are dropped unexamined; an empty inside (or a text shorter than
// two characters) gives no elements. Tokens are cut by the splitter's rules,
// so unbalanced text throws ProgramExit and a line feed ends the element list.
// Lists nested more than deepestNesting levels deep end it with
// std::runtime_error. Linear in the length of the text.
Items decodeListText(const std::string& text);

// RFC 4648, standard alphabet with "=" padding.
std::string encodeBase64(const std::string& bytes);
// Throws std::runtime_error with one of the three "Invalid base64 encoded data" messages.
std::string decodeBase64(const std::string& text);

} // namespace tova
