// The JSON object of one card property, as get_card lists it.
#pragma once

#include "core/cards/card.h"
#include "core/json/value.h"

namespace quarnel::mcp {

// `key`, `value`, `evidence`, `status`, `class`, `source`, `proposed_by`
// (null when no proposer is recorded).
core::json::Value card_property_json(const core::CardProperty& property);

}  // namespace quarnel::mcp
