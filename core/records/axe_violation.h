// AxeViolation: one accessibility rule that axe-core found broken on a
// rendered page. Impact and tags are kept as the engine gives them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json/json.h"

namespace quarnel::core {

struct AxeViolation {
  std::string id;
  std::string impact = "minor";  // critical, serious, moderate or minor
  std::string help;
  std::string help_url;
  std::vector<std::string> tags;  // wcag2a, wcag2aa, best-practice, ...
  std::uint32_t nodes = 0;        // failing elements, at most 50 reported

  friend bool operator==(const AxeViolation&, const AxeViolation&) = default;
};

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonRecord<AxeViolation> {
  static RecordDesc<AxeViolation> describe();
};

}  // namespace quarnel::core::json
