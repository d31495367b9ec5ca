// Qt's own texts (context menus of text fields, dialog buttons, spin box
// steps) shown in the program's language. One translator maps the texts Qt
// asks for onto the component-library keys ("gui." and Qt's component) and
// answers from the program's tables; what it does not map, and a key whose
// text in the current locale is still the English one, comes from Debian's
// Qt translations of that locale when they have it.
#pragma once

#include <optional>
#include <string_view>

namespace quarnel::app {

// The component-library key of one text Qt asks for, or none.
std::optional<std::string_view> toolkit_key(std::string_view context, std::string_view source);

// Installs the translator into the running QCoreApplication. The program
// registers it once; a second registration is an internal error that stops it.
void register_toolkit_translations();

// Loads Debian's Qt translations of the current locale (after a change of
// locale); nothing happens before the registration.
void reload_toolkit_translations();

}  // namespace quarnel::app
