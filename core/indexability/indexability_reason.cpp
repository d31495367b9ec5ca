/*
 * Maps each reason to its label and translation key, and a label back to its reason, all through
 * one table indexed by the enum's value.
 */
#include "core/indexability/indexability_reason.h"

#include <array>

#include "core/text/ascii.h"
#include "core/text/unicode.h"

namespace quarnel::core {
namespace {

struct ReasonText {
  std::string_view label;
  std::string_view key;
};

// The order must follow the values of IndexabilityReason: noindex is 5, so its texts stand at
// index 5. A reason added to the enum needs its row here, or the lookups below read past the end.
constexpr std::array<ReasonText, 7> kReasons = {{
    {"Disallowed in robots.txt", "crawl.indexability_reason.blocked_robots"},
    {"Unreachable", "crawl.indexability_reason.unreachable"},
    {"Redirects", "crawl.indexability_reason.redirect"},
    {"4xx error", "crawl.indexability_reason.client_error"},
    {"5xx error", "crawl.indexability_reason.server_error"},
    {"noindex", "crawl.indexability_reason.noindex"},
    {"Canonical points elsewhere", "crawl.indexability_reason.canonical_elsewhere"},
}};

}  // namespace

std::string_view indexability_reason_label(IndexabilityReason reason) {
  return kReasons[static_cast<size_t>(reason)].label;
}

std::string_view indexability_reason_translation_key(IndexabilityReason reason) {
  return kReasons[static_cast<size_t>(reason)].key;
}

std::optional<IndexabilityReason> parse_indexability_reason(std::string_view text) {
  // Both sides are lowered, as the labels hold capitals themselves. The parameter does not hide
  // the namespace `text`, since a name before `::` is looked up only among namespaces and types.
  std::string lowered = text::ascii_lower(text::trim_white_space(text));
  for (size_t i = 0; i < kReasons.size(); ++i) {
    if (lowered == text::ascii_lower(kReasons[i].label)) return static_cast<IndexabilityReason>(i);
  }
  return std::nullopt;
}

std::string indexability_reason_text(std::string_view text) {
  if (auto reason = parse_indexability_reason(text)) {
    return std::string(indexability_reason_label(*reason));
  }
  return std::string(text);
}

}  // namespace quarnel::core
