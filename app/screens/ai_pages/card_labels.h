// The labels a card's machine texts are shown with: property keys, the
// values of the two keys that have value tables, statuses, sources and card
// notes. Matching is exact on the stored bytes; whatever the tables do not
// know is shown as stored, so new keys an agent or the builder introduces
// still appear.
#pragma once

#include <string>
#include <string_view>

#include "core/cards/card.h"

namespace quarnel::app::ai_pages {

std::string property_key_label(std::string_view key);
std::string property_value_label(std::string_view key, std::string_view value);
std::string property_status_label(core::PropertyStatus status);
std::string property_source_label(core::PropertySource source);
// The sentence of a "kind:argument" note; split at its first colon.
std::string card_note_label(std::string_view note);

}  // namespace quarnel::app::ai_pages
