// The about banner's picture.
#pragma once

#include <string_view>

namespace tova {

// Three line feeds, then 23 lines of ASCII art, each ended by a line feed.
std::string_view aboutLogo();

} // namespace tova
