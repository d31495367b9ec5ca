// Splitting a typed text into its items: at one separator character, each
// piece trimmed of white space (a carriage return before a line break goes
// with it), empty pieces dropped, the rest kept in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app::screens {

std::vector<std::string> split_to_strings(std::string_view text, char separator);
// At every ",", ";" and line break.
std::vector<std::string> split_list(std::string_view text);
// The items with the separator between each two.
std::string join_strings(const std::vector<std::string>& items, std::string_view separator);
// Unicode white space trimmed at both ends.
std::string trim_text(std::string_view text);

}  // namespace quarnel::app::screens
