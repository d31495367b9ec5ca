// Display names of findings: "Titles: Missing" for a catalogued filter id,
// the id itself for one the catalogue lacks.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::app::screens {

std::string finding_display_name(std::string_view finding_id);

}  // namespace quarnel::app::screens
