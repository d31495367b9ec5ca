// The demo's AI pages: three sample cards rebuilt on every request with the
// user's accept and reject decisions applied, their table with filters,
// search, sort and paging, the scenarios and two canned test runs.
#include <algorithm>
#include <filesystem>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/demo/demo_cards.h"
#include "app/backend/row_orderings.h"
#include "core/text/unicode.h"

namespace quarnel::app::demo {
namespace {

// Page size used when a query leaves its limit at 0.
constexpr std::uint64_t kDefaultCardRows = 100;

// For missing and feed_ready one of the two feeds is enough, so a card ready for one feed but
// lacking fields for the other can pass both filters.
bool passes(const core::CardRow& row, store::CardFilter filter) {
  using F = store::CardFilter;
  switch (filter) {
    case F::all: return true;
    case F::products: return row.kind == core::CardKind::product;
    case F::missing: return row.missing_openai > 0 || row.missing_merchant > 0;
    case F::not_found: return row.not_found > 0;
    case F::feed_ready: return row.ready_openai || row.ready_merchant;
    case F::proposals: return row.proposals > 0;
    case F::bot_hits: return row.bot_hits > 0;
  }
  // Reached only by a value outside the enumerators, which then filters nothing.
  return true;
}

}  // namespace

// Builds the cards just to count them; nothing is stored, since the other requests build their
// own.
Failable<CardBuildSummary> DemoBackend::build_cards() {
  const auto cards = demo_sample_cards(to_store_time(core_->wall_now()));
  return CardBuildSummary{cards.size(), 1};
}

// Builds all rows, drops those that do not match, sorts the rest and cuts out the page. The lock
// covers only the reading of the decisions; from there on the rows are local.
Failable<store::CardPage> DemoBackend::list_cards(const store::CardQuery& query) {
  std::vector<core::CardRow> rows;
  {
    std::lock_guard lock(core_->scenarios_mutex);
    auto cards = demo_sample_cards(to_store_time(core_->wall_now()));
    for (std::size_t i = 0; i < cards.size(); ++i) {
      // Has to come before card_summary(), so that the row is drawn from the decided statuses.
      apply_card_decisions(cards[i], core_->scenario_store.decisions);
      rows.push_back(core::card_summary(cards[i], demo_card_figures(i)));
    }
  }
  const std::string search = core::text::to_lower(core::text::trim_white_space(query.text));
  std::erase_if(rows, [&](const core::CardRow& row) {
    if (!passes(row, query.filter)) return true;
    if (query.kind && row.kind != *query.kind) return true;
    if (search.empty()) return false;
    const bool in_url = core::text::to_lower(row.url).find(search) != std::string::npos;
    const bool in_title = row.title && core::text::to_lower(*row.title).find(search) != std::string::npos;
    return !in_url && !in_title;
  });
  store::CardPage page;
  // Counted after filtering and before paging, so it covers all matching rows and not just this
  // page.
  page.total = rows.size();
  page.offset = query.offset;
  // Fixed: it does not shrink when the filter or search hides the card without stored HTML.
  page.without_html = 1;
  // Stable, so rows that compare equal keep the sample order and successive pages neither repeat
  // nor skip one.
  std::stable_sort(rows.begin(), rows.end(), [&](const core::CardRow& a, const core::CardRow& b) {
    return card_row_before(a, b, query.sort, query.descending);
  });
  const std::uint64_t limit = query.limit == 0 ? kDefaultCardRows : query.limit;
  // An offset past the end gives an empty page, though page.offset still reports the offset asked
  // for. With 3 rows, offset 2 and limit 0, start is 2 and end is min(102, 3) = 3, so one row is
  // returned.
  const std::uint64_t start = std::min<std::uint64_t>(query.offset, rows.size());
  // The test keeps the sum from wrapping: start 2 plus a limit of UINT64_MAX would give 1, an end
  // before the start.
  const std::uint64_t end = std::min<std::uint64_t>(limit > UINT64_MAX - start ? UINT64_MAX : start + limit, rows.size());
  page.rows.assign(rows.begin() + start, rows.begin() + end);
  return page;
}

std::optional<core::CardsExportOptions> DemoBackend::cards_export_options() {
  core::CardsExportOptions options;
  options.markdown = options.llms = options.openai_feed = options.merchant_feed = options.jsonld = true;
  options.seller_name = "Northwind Outdoor";
  options.target_countries = {"IT", "DE"};
  options.store_country = "IT";
  options.include_unverified_price = false;
  options.llms_section_limit = 50;
  options.links_to_markdown = false;
  return options;
}

Failable<CardCopyCounts> DemoBackend::copy_from_crawl(const std::string&) { return CardCopyCounts{2, 1}; }

// Copies the decisions under the lock and works on the copy, so a decision made meanwhile shows on
// the next request.
Failable<core::Card> DemoBackend::get_card(const std::string& url, CardView view) {
  std::map<std::pair<std::string, std::string>, bool> decisions;
  {
    std::lock_guard lock(core_->scenarios_mutex);
    decisions = core_->scenario_store.decisions;
  }
  for (core::Card& card : demo_sample_cards(to_store_time(core_->wall_now()))) {
    if (card.url != url) continue;
    apply_card_decisions(card, decisions);
    // Runs after the decisions are applied, so usable_facts() judges the user's choices and not
    // the sample statuses.
    if (view == CardView::published) card.properties = core::usable_facts(card);
    // card is a reference into the temporary list, so without the move the whole card would be
    // copied.
    return std::move(card);
  }
  return core::fail(url + " is not in this crawl");
}

// The last decision for a pair wins. Neither URL nor key is checked, so an unknown pair is stored
// and simply matches no property.
Failable<void> DemoBackend::decide_card_property(const std::string& url, const std::string& property_key,
                                                 PropertyDecision decision) {
  std::lock_guard lock(core_->scenarios_mutex);
  core_->scenario_store.decisions[{url, property_key}] = decision == PropertyDecision::accept;
  return {};
}

// Writes nothing; the count is the same for any options and folder.
Failable<std::uint64_t> DemoBackend::export_cards(const core::CardsExportOptions&, const std::string&) {
  return std::uint64_t{14};
}

std::string DemoBackend::default_cards_export_dir() {
  // With an error code the lookup reports failure instead of throwing, and /tmp takes over. The
  // folder is only named here, not created.
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return (temp / "quarnel-demo" / "ai-pages").string();
}

Failable<std::vector<store::Scenario>> DemoBackend::list_scenarios() {
  std::lock_guard lock(core_->scenarios_mutex);
  return core_->scenario_store.scenarios;
}

// Inserts or replaces by id and returns the scenario as stored. A blank id gets a new one, a blank
// scope becomes no scope, and the caller's updated_at is always overwritten. An id that is not
// blank but unknown is added as it stands.
Failable<store::Scenario> DemoBackend::save_scenario(const store::Scenario& draft) {
  store::Scenario saved = draft;
  if (core::text::trim_white_space(draft.id).empty()) saved.id = "s-" + std::to_string(core_->take_id());
  if (saved.scope && core::text::trim_white_space(*saved.scope).empty()) saved.scope.reset();
  saved.updated_at = to_store_time(core_->wall_now());
  std::lock_guard lock(core_->scenarios_mutex);
  auto& scenarios = core_->scenario_store.scenarios;
  const auto it = std::find_if(scenarios.begin(), scenarios.end(),
                               [&](const store::Scenario& s) { return s.id == saved.id; });
  if (it != scenarios.end()) {
    *it = saved;
  } else {
    scenarios.push_back(saved);
  }
  return saved;
}

// Succeeds for an unknown id too, so deleting twice does no harm.
Failable<void> DemoBackend::delete_scenario(const std::string& scenario_id) {
  std::lock_guard lock(core_->scenarios_mutex);
  std::erase_if(core_->scenario_store.scenarios, [&](const store::Scenario& s) { return s.id == scenario_id; });
  return {};
}

// Rebuilt from the current time on each call, so the start times move with the clock. Saved or
// deleted scenarios do not affect the runs.
Failable<std::vector<store::TestRun>> DemoBackend::list_test_runs() {
  return demo_test_runs(to_store_time(core_->wall_now()));
}

}  // namespace quarnel::app::demo
