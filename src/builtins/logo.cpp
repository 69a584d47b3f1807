/*
 * Gives the about banner's picture as a fixed text of line feeds.
 */
#include "builtins/logo.h"

namespace tova {

std::string_view aboutLogo() { return "\n\n\n"; }

} // namespace tova
