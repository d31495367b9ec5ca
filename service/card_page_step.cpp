#include "service/card_page_step.h"

#include <string_view>

#include "core/cards/feed_readiness.h"
#include "core/encoding/utf8.h"

namespace quarnel::service {

bool gets_card(const core::PageRecord& page) {
  return page.is_internal && page.fetch.status == 200 && page.data.has_value() &&
         page.indexability == core::Indexability::indexable;
}

bool has_html(const core::PageRecord& page) {
  if (page.fetch.rendered_html && !page.fetch.rendered_html->empty()) return true;
  const auto& body = page.fetch.body;
  if (body.empty()) return false;
  return core::is_valid_utf8(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

bool card_page_step(CardBuildWalk& walk, const core::PageRecord& page,
                    const store::PageCardBuilder& builder) {
  if (walk.cancel && walk.cancel->load(std::memory_order_relaxed)) {
    walk.cancelled = true;
    return false;
  }
  if (!gets_card(page)) return true;
  static const std::vector<core::CardProperty> kNone;
  auto stored = walk.stored_properties.find(page.url);
  core::Card card = builder.build_page_card(page, stored == walk.stored_properties.end() ? kNone : stored->second);
  walk.property_rows.insert(walk.property_rows.end(), card.properties.begin(), card.properties.end());
  const bool html = has_html(page);
  if (!html) ++walk.pages_without_html;
  core::CardRowContext context;
  context.internal_rank = page.link_score;
  if (auto p = walk.priority_values.find(page.url); p != walk.priority_values.end()) context.priority = p->second;
  if (auto b = walk.bot_hits.find(page.url); b != walk.bot_hits.end()) context.bot_hits = b->second;
  context.has_html = html;
  walk.card_rows.push_back(core::build_card_row(card, context));
  return true;
}

}  // namespace quarnel::service
