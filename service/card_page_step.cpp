/*
 * Turns one page record into a card row, using lookup tables the caller has filled in the walk,
 * and adds the results to that same walk. The caller goes on to the next page while it gets true.
 */
#include "service/card_page_step.h"

#include <string_view>

#include "analysis/cards/page_card.h"
#include "core/cards/feed_readiness.h"

namespace quarnel::service {

using analysis::cards::is_card_page;
using analysis::cards::page_has_html;

bool card_page_step(CardBuildWalk& walk, const core::PageRecord& page,
                    const store::PageCardBuilder& builder) {
  if (walk.cancel && walk.cancel->load(std::memory_order_relaxed)) {
    walk.cancelled = true;
    return false;
  }
  // A page without a card returns before any counter is touched, so it does not count as a page
  // without HTML.
  if (!is_card_page(page)) return true;
  // Stands in for a URL with no stored properties; find, unlike operator[], adds no entry for such
  // a URL.
  static const std::vector<core::CardProperty> kNone;
  auto stored = walk.stored_properties.find(page.url);
  core::Card card = builder.build_page_card(page, stored == walk.stored_properties.end() ? kNone : stored->second);
  for (const core::CardProperty& p : card.properties) {
    if (p.source == core::PropertySource::agent && p.status == core::PropertyStatus::stale) {
      walk.stale_agent_values.push_back(p);
    }
  }
  const bool html = page_has_html(page) || walk.pages_with_html.count(page.url) > 0;
  if (!html) ++walk.pages_without_html;
  core::CardBuildSignals context;
  context.internal_rank = page.link_score;
  if (auto p = walk.priority_values.find(page.url); p != walk.priority_values.end()) context.priority = p->second;
  if (auto b = walk.bot_hits.find(page.url); b != walk.bot_hits.end()) context.bot_hits = b->second;
  context.has_html = html;
  walk.card_rows.push_back(core::card_summary(card, context));
  return true;
}

}  // namespace quarnel::service
