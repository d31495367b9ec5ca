#include "mcp/params/card_property.h"

#include <string>

namespace quarnel::mcp {

core::json::Value card_property_json(const core::CardProperty& property) {
  core::json::Object o;
  o.insert_or_assign("key", property.key);
  o.insert_or_assign("value", property.value);
  o.insert_or_assign("evidence", property.evidence);
  o.insert_or_assign("status", std::string(core::property_status_text(property.status)));
  o.insert_or_assign("class", std::string(core::property_class_text(property.property_class)));
  o.insert_or_assign("source", std::string(core::property_source_text(property.source)));
  o.insert_or_assign("proposed_by",
                     property.proposed_by ? core::json::Value(*property.proposed_by)
                                          : core::json::Value());
  return o;
}

std::optional<CrawlFileCandidate> crawl_file_candidate(const std::filesystem::directory_entry& entry,
                                                       std::error_code error) {
  if (error) return std::nullopt;
  const std::string name = entry.path().filename().string();
  if (name.empty() || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  if (name.compare(dot + 1, std::string::npos, "quarnel") != 0) return std::nullopt;
  std::error_code time_error;
  // The listing's cached time where the platform gives one.
  const auto last_write = entry.last_write_time(time_error);
  if (time_error) return std::nullopt;
  return CrawlFileCandidate{last_write, entry.path()};
}

}  // namespace quarnel::mcp
