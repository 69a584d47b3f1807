#include "value/codec.h"

namespace tova {

std::string encodeListText(const Items&) { return "()"; }
Items decodeListText(const std::string&) { return {}; }
std::string encodeBase64(const std::string&) { return {}; }
std::string decodeBase64(const std::string&) { return {}; }

} // namespace tova
