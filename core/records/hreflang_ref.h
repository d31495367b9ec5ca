// HreflangRef: one language or region alternate of a page and where it was
// declared. HreflangSource has no stored number: it lives in JSON only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json/json.h"

namespace quarnel::core {

enum class HreflangSource : std::uint8_t { html, header, sitemap };

struct HreflangRef {
  std::string lang;  // as written, trimmed, case kept; never empty
  std::string url;   // absolute
  HreflangSource source = HreflangSource::html;

  friend bool operator==(const HreflangRef&, const HreflangRef&) = default;
};

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonEnum<HreflangSource> {
  static constexpr std::array<std::string_view, 3> names = {"html", "header", "sitemap"};
};

template <>
struct JsonRecord<HreflangRef> {
  static RecordDesc<HreflangRef> describe();
};

}  // namespace quarnel::core::json
