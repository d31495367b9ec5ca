// The card list (the rows of the last build), one card rebuilt on the spot
// with its page text, and a user's decision on a stored property.
#include "analysis/cards/page_card.h"
#include "service/runtime/blocking.h"
#include "service/imports/tool_bodies.h"
#include "service/service.h"
#include "store/cards.h"

namespace quarnel::service {

namespace {

// An unsigned decimal with an optional leading "+"; 0 for anything else.
std::uint64_t without_html_count(const std::optional<std::string>& text) {
  // A count that was never recorded reads as 0, the same as a text that is not a number.
  if (!text) return 0;
  std::string_view digits = *text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. With n at 1844674407370955161, a next digit of 5
    // gives exactly UINT64_MAX and passes; with 6 the limit drops to 1844674407370955160, so the
    // whole text counts as 0.
    if (n > (UINT64_MAX - d) / 10) return 0;
    n = n * 10 + d;
  }
  return n;
}

}  // namespace

Awaitable<ServiceResult<CardList>> Service::list_cards(std::string crawl_id, store::CardQuery query) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto list = [crawl = std::move(*crawl), query = std::move(query)]() -> ServiceResult<CardList> {
    auto& access = crawl->io->access();
    auto meta = store::card_meta(access, "without_html");
    if (!meta) return core::fail(ServiceError::from_core(meta.error()));
    CardList out;
    out.without_html = without_html_count(*meta);
    // The offset asked for is returned as it came when there are no cards; after a search the
    // offset reported by the store replaces it.
    out.offset = query.offset;
    auto any = store::has_cards(access);
    if (!any) return core::fail(ServiceError::from_core(any.error()));
    // A crawl without cards is a success with no rows and a total of 0, and the search is skipped.
    if (!*any) return out;
    auto page = store::search_cards(access, query);
    if (!page) return core::fail(ServiceError::from_core(page.error()));
    out.rows = std::move(page->rows);
    out.total = page->total;
    out.offset = page->offset;
    return out;
  };
  co_return co_await on_blocking_pool(blocking(), std::move(list));
}

Awaitable<ServiceResult<core::Card>> Service::get_card(std::string crawl_id, std::string url, bool published) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  // Card times hold milliseconds, so the clock is cut down to that. It is read once, before the
  // work moves to the pool.
  const core::CardTime now = std::chrono::time_point_cast<std::chrono::milliseconds>(clock().now());
  auto card = [crawl = std::move(*crawl), given = std::move(url), published, now]() -> ServiceResult<core::Card> {
    auto key = crawl->url_key(given);
    if (!key) return core::fail(std::move(key).error());
    // From here on url is the crawl's own key for the page, used for both lookups, while given
    // keeps the caller's text for the message.
    const std::string url = std::move(*key);
    auto page = crawl->io->page_record(url);
    if (!page) return core::fail(ServiceError::from_core(page.error()));
    if (!*page) return core::fail(ServiceError::not_found(given + " is not in this crawl"));
    // The page is in the crawl but cannot have a card, which is invalid input rather than not
    // found. The check comes before the stored properties are read.
    if (!analysis::cards::is_card_page(**page)) return core::fail(ServiceError::invalid_input(std::string(kNoCardForUrl)));
    auto stored = crawl->io->card_properties(url);
    if (!stored) return core::fail(ServiceError::from_core(stored.error()));
    // Statuses the build marks stale are shown here, stored only by a card build.
    core::Card built = analysis::cards::build_page_card(**page, *stored, now);
    // The published form keeps just the properties that usable_facts returns. The other fields of
    // the card, such as its title, stay as built.
    if (published) built.properties = core::usable_facts(built);
    return built;
  };
  co_return co_await on_blocking_pool(blocking(), std::move(card));
}

Awaitable<ServiceResult<std::string>> Service::card_text(std::string crawl_id, std::string url) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto text = [crawl = std::move(*crawl), url = std::move(url)]() -> ServiceResult<std::string> {
    auto key = crawl->url_key(url);
    if (!key) return core::fail(std::move(key).error());
    auto page = card_page_text(*crawl, *key);
    if (!page) return core::fail(std::move(page).error());
    // A page without text gives an empty string and not an error.
    return std::move(*page).value_or(std::string());
  };
  co_return co_await on_blocking_pool(blocking(), std::move(text));
}

// Sets the status of one stored property to accepted or rejected. Neither the current status nor
// the page record is looked at, so a stale or already accepted value can be decided again.
Awaitable<ServiceResult<void>> Service::decide_card_property(std::string crawl_id, std::string url, std::string key,
                                                             bool accept) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto decide = [crawl = std::move(*crawl), url = std::move(url), key = std::move(key), accept,
                 now = clock().now()]() -> ServiceResult<std::monostate> {
    auto page_key = crawl->url_key(url);
    if (!page_key) return core::fail(std::move(page_key).error());
    auto stored = crawl->io->card_properties(*page_key);
    if (!stored) return core::fail(ServiceError::from_core(stored.error()));
    // Each property is taken as a copy that can be changed and written back whole, so fields such
    // as created_at and proposed_by keep their stored values. The first one with the key is
    // decided and the loop ends there.
    for (core::CardProperty p : *stored) {
      if (p.key != key) continue;
      p.status = accept ? core::PropertyStatus::accepted : core::PropertyStatus::rejected;
      p.updated_at = std::chrono::time_point_cast<std::chrono::milliseconds>(now);
      // Only the decided property is written; the page's other properties are not touched.
      if (auto w = crawl->io->upsert_card_properties({p}); !w) return core::fail(ServiceError::from_core(w.error()));
      return std::monostate{};
    }
    // Reached when no stored property has the key, which includes a page with no stored
    // properties. The message repeats the URL as the caller gave it.
    return core::fail(ServiceError::not_found(url + " has no proposed property '" + key + "'"));
  };
  // The lambda reports success as a monostate, which is turned into the void result here.
  auto done = co_await on_blocking_pool(blocking(), std::move(decide));
  if (!done) co_return core::fail(std::move(done).error());
  co_return ServiceResult<void>{};
}

}  // namespace quarnel::service
