// Changing the interface language while the program runs. The new locale
// shows at once: the application-wide locale generation goes up and every
// window is sent a language change, so views render again in the new
// language without a restart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quarnel::app {

// The code in the list's form, or the unchanged code as the error when it is
// not supported (nothing changes then). Call on the UI thread.
core::Result<std::string, std::string> apply_locale(std::string_view code);

// None until a change of locale has been applied, then 1, 2, ...
std::optional<std::uint64_t> locale_generation();

}  // namespace quarnel::app
