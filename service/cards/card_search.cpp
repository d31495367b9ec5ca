/*
 * Finds the cards that meet a search by walking the crawl's page records. Tests that need only the
 * record come first; then the stored properties are read, the card is built and its conditions are
 * checked. A match is counted, and kept only if it falls within the page asked for. The service
 * method looks up the crawl, fixes one time for the whole walk and runs it on the blocking pool.
 */
#include "service/cards/card_search.h"

#include <charconv>

#include "analysis/cards/card_text.h"
#include "analysis/cards/page_card.h"
#include "analysis/cards/proposal_checks.h"
#include "core/text/ascii.h"
#include "service/runtime/blocking.h"
#include "service/service.h"

namespace quarnel::service {

// The pointer leads into `card`, so it must not be used after the card is changed or gone.
const std::string* usable_value(const core::Card& card, std::string_view key) {
  const core::CardProperty* p = card.property(key);
  return p && core::has_usable_status(p->status) ? &p->value : nullptr;
}

namespace {

// The usable price's amount as a number; none when it has none or it does
// not read.
std::optional<double> card_price(const core::Card& card) {
  const std::string* value = usable_value(card, "price");
  if (!value) return std::nullopt;
  const auto amount = analysis::cards::parse_price(*value);
  if (!amount) return std::nullopt;
  double price = 0;
  const auto [end, error] = std::from_chars(amount->data(), amount->data() + amount->size(), price);
  // Both tests are needed: from_chars stops without an error at the first character it cannot
  // read, so "12,50" would otherwise pass as 12.
  if (error != std::errc() || end != amount->data() + amount->size()) return std::nullopt;
  return price;
}

// All but the scope, which the walk applies before it builds a card.
bool card_meets_search(const core::Card& card, const CardSearch& search) {
  if (!analysis::cards::card_matches_filter(card, search.words)) return false;
  if (search.kind && card.kind != *search.kind) return false;
  if (search.brand) {
    const std::string* value = usable_value(card, "brand");
    // Only the card's side is lowered here, so search.brand must arrive in lower case: "acme"
    // matches "Acme Ltd".
    if (!value || core::text::ascii_lower(*value).find(*search.brand) == std::string::npos) return false;
  }
  if (search.availability) {
    const std::string* value = usable_value(card, "availability");
    if (!value || *value != *search.availability) return false;
  }
  if (search.min_price || search.max_price) {
    const auto price = card_price(card);
    // With either bound set, a card without a readable price is left out. The bounds are
    // inclusive: from 10 to 20, a price of 20 stays.
    if (!price || (search.min_price && *price < *search.min_price) ||
        (search.max_price && *price > *search.max_price)) {
      return false;
    }
  }
  return true;
}

}  // namespace

store::StoreResult<CardSearchPage> search_card_pages(store::CrawlFileIo& io, const CardSearch& search,
                                                     core::CardTime now) {
  CardSearchPage page;
  static const std::vector<core::CardProperty> kNone;
  auto walked = io.file().all_page_records_by_url([&](core::PageRecord record) {
    if (!analysis::cards::is_card_page(record)) return true;
    // The scope needs only the URL: pages outside it are not built.
    if (search.scope && record.url.find(*search.scope) == std::string::npos) return true;
    auto stored = io.card_properties(record.url);
    core::Card card = analysis::cards::build_page_card(record, stored ? *stored : kNone, now);
    if (!card_meets_search(card, search)) return true;
    // Before the increment, total is this match's index: with offset 20, limit 10 and 23 matches,
    // those numbered 20 to 22 are kept. The walk goes on after the page is full, because total
    // counts the later matches too.
    if (page.total >= search.offset && page.cards.size() < search.limit) page.cards.push_back(std::move(card));
    ++page.total;
    return true;
  });
  if (!walked) return core::fail(std::move(walked).error());
  return page;
}

Awaitable<ServiceResult<CardSearchPage>> Service::search_cards(std::string crawl_id, CardSearch search) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  const core::CardTime now = std::chrono::time_point_cast<std::chrono::milliseconds>(clock().now());
  auto run = [crawl = std::move(*crawl), search = std::move(search), now]() -> ServiceResult<CardSearchPage> {
    auto page = search_card_pages(*crawl->io, search, now);
    if (!page) return core::fail(ServiceError::from_core(page.error()));
    return std::move(*page);
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

}  // namespace quarnel::service
