// The kind of a saved mirror file, which decides whether its links are read
// and rewritten. Stored in the state file as "html", "css" and "other".
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/json/enum.h"

namespace quarnel::mirror {

enum class FileKind : std::uint8_t { html, css, other };

}  // namespace quarnel::mirror

namespace quarnel::core::json {
template <>
struct JsonEnum<mirror::FileKind> {
  static constexpr std::array<std::string_view, 3> names = {"html", "css", "other"};
};
}  // namespace quarnel::core::json
