// Where "Open" of the data folder points: every "~" of the typed text
// replaced by HOME (the empty text without one). Saving expands only a
// leading "~" into the profile folder; that is the backend's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnel::app::screens {

std::string reveal_path_text(std::string_view text, const std::optional<std::string>& home);

}  // namespace quarnel::app::screens
