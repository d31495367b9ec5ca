// The user's preferred interface languages as the system lists them, most
// preferred first. On Linux these are the locale variables: the colon-list
// LANGUAGE (honoured only when the locale is not C or POSIX, as gettext
// does), then the first of LC_ALL, LC_MESSAGES and LANG that is set.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app {

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

std::vector<std::string> preferred_ui_languages(const EnvironmentLookup& env);
std::vector<std::string> preferred_ui_languages();

// The process environment as an EnvironmentLookup (unset gives none).
std::optional<std::string> process_environment(std::string_view name);

}  // namespace quarnel::app
