/*
 * Builds the JSON object of one card property in a fixed member order, with status, class and
 * source written as their texts and `proposed_by` present even without a proposer, so that readers
 * find the same seven keys each time.
 */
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

}  // namespace quarnel::mcp
