// The card of one stored page: the product values of its JSON-LD, the page
// head's title, description and image where the JSON-LD gives none, each
// checked against what the page visibly shows, followed by the values agents
// proposed and users decided in earlier builds. A decided value whose quote
// has left the page becomes stale. Builds store nothing.
#pragma once

#include <optional>
#include <vector>

#include "core/cards/card.h"
#include "core/records/page_record.h"
#include "store/page_card_builder.h"

namespace quarnel::analysis::cards {

// Internal, parsed, answered 200 and indexable: the pages that get a card.
bool is_card_page(const core::PageRecord& page);
// A non-empty rendered HTML, else a non-empty stored body in any encoding.
bool html_available(const std::optional<std::string>& rendered, const core::Bytes& body);
// html_available of the record's own fetch result.
bool page_has_html(const core::PageRecord& page);

// `now` is the card's build time. A page without parsed content gives a
// bare page card (no properties, no build time) whatever is stored.
core::Card build_page_card(const core::PageRecord& page, const std::vector<core::CardProperty>& stored,
                           core::CardTime now);
// Built now (UTC).
core::Card build_page_card(const core::PageRecord& page, const std::vector<core::CardProperty>& stored);

// Cards built at `now`, or at the moment of each build without it.
class PageCards : public store::PageCardBuilder {
 public:
  explicit PageCards(std::optional<core::CardTime> now = std::nullopt) : now_(now) {}
  core::Card build_page_card(const core::PageRecord& record,
                             const std::vector<core::CardProperty>& stored) const override;

 private:
  std::optional<core::CardTime> now_;
};

}  // namespace quarnel::analysis::cards
