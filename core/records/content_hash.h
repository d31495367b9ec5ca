// The content fingerprint of a page for finding exact duplicates: XXH3-128
// (default secret, seed 0) written as 32 lower-case hexadecimal digits, high
// half first; the empty text for empty input.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::core {

std::string content_hash(std::string_view normalised_text);

}  // namespace quarnel::core
