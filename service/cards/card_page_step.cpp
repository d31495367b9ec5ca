/*
 * Turns one page record into a card row and gathers the results in the walk. card_page_outcome
 * only reads the walk and returns what the page adds, add_card_page_outcome does the writing, and
 * card_page_step joins the two behind a check of the cancel switch. Rows keep page order only if
 * outcomes are added in that order.
 */
#include "service/cards/card_page_step.h"

#include <string_view>

#include "analysis/cards/page_card.h"
#include "core/cards/feed_readiness.h"

namespace quarnel::service {

using analysis::cards::is_card_page;
using analysis::cards::page_has_html;

CardPageOutcome card_page_outcome(const CardBuildWalk& walk, const core::PageRecord& page,
                                  const store::PageCardBuilder& builder, bool stored_html) {
  CardPageOutcome outcome;
  if (!is_card_page(page)) return outcome;
  // A shared empty list lets both branches below yield a reference, so the stored properties are
  // not copied for each page.
  static const std::vector<core::CardProperty> kNone;
  auto stored = walk.stored_properties.find(page.url);
  core::Card card = builder.build_page_card(page, stored == walk.stored_properties.end() ? kNone : stored->second);
  for (const core::CardProperty& p : card.properties) {
    if (p.source == core::PropertySource::agent && p.status == core::PropertyStatus::stale) {
      outcome.stale_agent_values.push_back(p);
    }
  }
  const bool html = stored_html || page_has_html(page);
  outcome.without_html = !html;
  core::CardBuildSignals context;
  context.internal_rank = page.link_score;
  if (auto p = walk.priority_values.find(page.url); p != walk.priority_values.end()) context.priority = p->second;
  if (auto b = walk.bot_hits.find(page.url); b != walk.bot_hits.end()) context.bot_hits = b->second;
  context.has_html = html;
  outcome.row = core::card_summary(card, context);
  return outcome;
}

void add_card_page_outcome(CardBuildWalk& walk, CardPageOutcome outcome) {
  // No row means the page has no card, so it must not count as a page without HTML either.
  if (!outcome.row) return;
  for (auto& p : outcome.stale_agent_values) walk.stale_agent_values.push_back(std::move(p));
  if (outcome.without_html) ++walk.pages_without_html;
  walk.card_rows.push_back(std::move(*outcome.row));
}

bool card_page_step(CardBuildWalk& walk, const core::PageRecord& page,
                    const store::PageCardBuilder& builder) {
  // A null switch means the walk cannot be cancelled. Relaxed order is enough, as no other data is
  // passed through the flag.
  if (walk.cancel && walk.cancel->load(std::memory_order_relaxed)) {
    walk.cancelled = true;
    return false;
  }
  add_card_page_outcome(walk, card_page_outcome(walk, page, builder));
  return true;
}

}  // namespace quarnel::service
