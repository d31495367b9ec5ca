// The product-card rules the agent tools apply: a page's card, and the check
// of one proposed property against it and the page text.
#pragma once

#include "service/imports/tool_bodies.h"

namespace quarnel::service {

class CardRules final : public CardProposalRules {
 public:
  core::Card build_page_card(const core::PageRecord& record,
                             const std::vector<core::CardProperty>& stored) const override;
  std::optional<std::string> check_card_proposal(const core::Card& card, std::string_view page_text,
                                                 std::string_view key, std::string_view value,
                                                 std::string_view quote) const override;
};

}  // namespace quarnel::service
