/*
 * Hands both calls on to analysis::cards with their arguments unchanged and returns the results as
 * they come; the class adds no state or checks.
 */
#include "service/cards/card_rules.h"

#include "analysis/cards/page_card.h"
#include "analysis/cards/proposal_checks.h"

namespace quarnel::service {

core::Card CardRules::build_page_card(const core::PageRecord& record,
                                      const std::vector<core::CardProperty>& stored) const {
  // The qualified name is needed: unqualified, the call would find this method itself and recurse
  // without end.
  return analysis::cards::build_page_card(record, stored);
}

std::optional<std::string> CardRules::check_card_proposal(const core::Card& card, std::string_view page_text,
                                                          std::string_view key, std::string_view value,
                                                          std::string_view quote) const {
  return analysis::cards::check_proposal(card, page_text, key, value, quote);
}

}  // namespace quarnel::service
