// The card build: every stored page record walked once, each card page's
// card built from the record and the properties stored for its URL, the
// rows replaced as a whole. Properties, bot hits and priorities are read
// into tables first, so the walk asks the crawl file nothing per page. A
// cancellation seen during the walk writes nothing.
#include <unordered_map>

#include "analysis/cards/page_card.h"
#include "service/blocking.h"
#include "service/card_page_step.h"
#include "service/service.h"
#include "service/service_state.h"
#include "store/cards.h"

namespace quarnel::service {

namespace {

inline constexpr std::string_view kBuildCancelled = "card build cancelled";

// The imported number of the priority column for each URL; empty without a
// priority setting or when its column is gone.
store::StoreResult<std::unordered_map<std::string, double>> priority_values(store::CrawlReader& reader) {
  std::unordered_map<std::string, double> values;
  auto setting = reader.import_priority();
  if (!setting) return core::fail(std::move(setting).error());
  if (!*setting) return values;
  auto columns = reader.import_columns((*setting)->source);
  if (!columns) return core::fail(std::move(columns).error());
  std::optional<std::size_t> position;
  for (std::size_t i = 0; i < columns->size() && !position; ++i) {
    if ((*columns)[i].name == (*setting)->column) position = i;
  }
  if (!position) return values;
  auto read = reader.all_import_values([&](const store::ImportValue& v) {
    if (v.source == (*setting)->source && v.position == *position && v.number) values[v.url] = *v.number;
    return true;
  });
  if (!read) return core::fail(std::move(read).error());
  return values;
}

}  // namespace

void Service::cancel_card_build() const { inner_->card_cancel_flag.store(true, std::memory_order_release); }

Awaitable<ServiceResult<CardBuildSummary>> Service::build_cards(std::string crawl_id) const {
  inner_->card_cancel_flag.store(false, std::memory_order_release);
  auto crawl = get_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  const core::CardTime now = std::chrono::time_point_cast<std::chrono::milliseconds>(clock().now());
  auto build = [crawl = std::move(*crawl), inner = inner_, now]() -> ServiceResult<CardBuildSummary> {
    store::CrawlFileIo& io = *crawl->io;
    CardBuildWalk walk;
    walk.cancel = &inner->card_cancel_flag;
    auto properties = io.all_card_properties([&](const core::CardProperty& p) {
      walk.stored_properties[p.url].push_back(p);
      return true;
    });
    if (!properties) return core::fail(ServiceError::from_core(properties.error()));
    auto hits = io.all_bot_hits([&](const store::BotHit& h) {
      walk.bot_hits[h.url] += h.hits;
      return true;
    });
    if (!hits) return core::fail(ServiceError::from_core(hits.error()));
    // Records come without their HTML: whether a page has it is read in one
    // pass over the HTML the file keeps.
    auto html = crawl->file->all_page_html([&](const std::string& url, store::StoredHtml stored) {
      if (analysis::cards::html_available(stored.rendered, stored.body)) walk.pages_with_html.insert(url);
      return true;
    });
    if (!html) return core::fail(ServiceError::from_core(html.error()));
    auto priorities = priority_values(io);
    if (!priorities) return core::fail(ServiceError::from_core(priorities.error()));
    walk.priority_values = std::move(*priorities);

    const analysis::cards::PageCards cards(now);
    auto walked = io.all_page_records([&](const core::PageRecord& page) { return card_page_step(walk, page, cards); });
    if (!walked) return core::fail(ServiceError::from_core(walked.error()));
    if (walk.cancelled) return core::fail(ServiceError::conflict(std::string(kBuildCancelled)));

    if (!walk.stale_agent_values.empty()) {
      if (auto w = io.upsert_card_properties(walk.stale_agent_values); !w) {
        return core::fail(ServiceError::from_core(w.error()));
      }
    }
    if (auto w = io.replace_cards(walk.card_rows); !w) return core::fail(ServiceError::from_core(w.error()));
    if (auto w = store::set_card_meta(io.access(), "without_html", std::to_string(walk.pages_without_html)); !w) {
      return core::fail(ServiceError::from_core(w.error()));
    }
    return CardBuildSummary{walk.card_rows.size(), walk.pages_without_html};
  };
  co_return co_await on_blocking_pool(blocking(), std::move(build));
}

}  // namespace quarnel::service
