// The long standard licence texts the notices file gives once at its end,
// taken from the build machine's copies when the program is built.
#pragma once

#include <string_view>

namespace quarnel::app::screens {

std::string_view apache_2_0_text();
std::string_view lgpl_3_0_text();
std::string_view mpl_2_0_text();

}  // namespace quarnel::app::screens
