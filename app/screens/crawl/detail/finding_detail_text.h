// A finding's detail as the window shows it. The analysis words its details
// in English ("18400 bytes", "62 characters", "missing", "93% similar to
// <url>", a cut page's sizes); the known forms read in the window's
// language, a value the page itself holds (a header, a URL) stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::app::screens {

std::string finding_detail_text(std::string_view finding_id, std::string_view detail);

}  // namespace quarnel::app::screens
