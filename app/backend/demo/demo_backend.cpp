/*
 * Sets up the demo's starting state and answers its simplest questions. The constructor fills the
 * shared core with canned records, and the readers below copy what they need out of it under
 * state_mutex. Notices, finished jobs and event subscribers have separate mutexes, so handing them
 * out does not hold up a reader of the crawl state. The loaded crawl is mainly a page count:
 * resolve accepts a URL when its page number lies below that count. Operations with nothing to do
 * in the demo return success or an empty value at once.
 */
#include "app/backend/demo/demo_backend.h"

#include <cstdio>
#include <random>

#include "app/backend/demo/demo_canned.h"
#include "app/backend/demo/demo_cards.h"
#include "app/backend/demo/demo_filter_catalog.h"
#include "app/backend/demo/demo_log_import.h"
#include "app/backend/demo/demo_site.h"
#include "app/i18n/translate.h"

namespace quarnel::app::demo {

DemoCrawl make_demo_crawl(std::string id, std::string start_url, std::string started, std::uint64_t duration_secs,
                          std::uint64_t pages, std::uint64_t issues, std::uint64_t size_bytes, CrawlState state,
                          core::CrawlMode mode, bool resumable) {
  DemoCrawl c;
  c.path = std::string(kDemoDataDir) + "/crawls/" + id + ".quarnel";
  c.name = id;
  // Moved only now, because path and name above are built from the same string.
  c.id = std::move(id);
  c.start_url = std::move(start_url);
  c.started = std::move(started);
  c.duration_secs = duration_secs;
  c.issues = issues;
  c.pages = pages;
  c.size_bytes = size_bytes;
  c.state = state;
  c.mode = mode;
  c.resumable = resumable;
  // Issues per hundred pages, rounded down: 30 issues on 200 pages give 15 and a health of 85. The
  // lower bound of 1 keeps a crawl without pages from dividing by zero.
  const std::uint64_t share = issues * 100 / std::max<std::uint64_t>(pages, 1);
  // More issues than pages would make the unsigned subtraction wrap round, so such a crawl gets 0.
  c.health = share <= 100 ? static_cast<std::uint8_t>(100 - share) : 0;
  return c;
}

// Takes no lock itself; the two fields it reads belong together, so a caller with a shared state
// must hold state_mutex.
LinkFigures demo_link_figures(const DemoState& state) {
  // The demo knows every page's outlinks and external outlinks as it shows it.
  return link_figures_of(state.crawl_state == CrawlState::finished && !state.stopped, true, true);
}

// Drops what was derived from the previous pages. page_count, crawl_state and progress are left to
// the caller, and no lock is taken here.
void reset_loaded_crawl(DemoState& state) {
  state.counted_pages = 0;
  // Overwrites in place, so the vector keeps its one counter per filter definition.
  std::fill(state.filter_counts.begin(), state.filter_counts.end(), 0);
  state.row_cache.clear();
  state.directory_tree_cache = {};
  state.histogram_cache = {};
}

// Returns 128 random bits as 32 lower-case hex digits; zero padding keeps the length fixed even
// for small words.
std::string make_demo_token() {
  std::random_device random;
  // Each draw gives 32 bits, so two make a word. The cast comes first because shifting a 32-bit
  // value by 32 is undefined.
  auto word = [&] { return (static_cast<std::uint64_t>(random()) << 32) | random(); };
  // Two words of 16 digits and the terminating zero.
  char buffer[33];
  std::snprintf(buffer, sizeof buffer, "%016llx%016llx", static_cast<unsigned long long>(word()),
                static_cast<unsigned long long>(word()));
  return buffer;
}

// Cuts off anything finer than a millisecond: 1.2345 s becomes 1.234 s.
store::DateTime to_store_time(std::chrono::system_clock::time_point t) {
  return std::chrono::time_point_cast<std::chrono::milliseconds>(t);
}

// The predicate does the sending, once per sender. The lock is held throughout, so events from
// different threads reach the subscribers in one common order.
void DemoCore::emit_event(const CrawlEvent& event) {
  std::lock_guard lock(subscribers_mutex);
  // A sender whose receiver is gone is dropped; the others keep their order.
  std::erase_if(subscribers, [&](const CrawlEventSender& sender) { return !sender.send(event); });
}

DemoBackend::DemoBackend(std::shared_ptr<DemoClock> clock) : core_(std::make_shared<DemoCore>(std::move(clock))) {
  const std::size_t filters = demo_filter_definitions().size();
  DemoState& s = core_->state;
  s.config = core::CrawlConfig{};
  s.settings = canned_settings();
  s.start_url = std::string(kShopHome);
  s.filter_counts.assign(filters, 0);
  s.crawls = canned_crawls();
  s.schedules = canned_schedules();
  s.plugins = canned_plugins();
  s.imported_sources = {canned_imported_source()};
  s.priority_column = core::ImportRef{"gsc", "Clicks"};
  s.log_import = demo_log_import(4800, core_->wall_now());
  s.page_count = 4800;
  // None of the 4800 pages is counted yet, which agrees with the zeros in filter_counts.
  s.counted_pages = 0;
  s.crawl_state = CrawlState::finished;
  core_->scenario_store.scenarios = demo_scenarios(to_store_time(core_->wall_now()));
  std::lock_guard lock(core_->state_mutex);
  // The first figure repeats page_count; change the two together.
  s.progress = CrawlProgress{4800, 0, 0, 0.0, 412.0, 96000000, 11520000, 0};
}

DemoBackend::~DemoBackend() {
  // Simulated activities still running end at their next step.
  core_->closing = true;
  // Changes the run number and waits for no thread; the core itself lives on while anything else
  // shares it.
  core_->run_generation.fetch_add(1);
}

std::string DemoBackend::backend_kind() const { return "mock"; }

CrawlState DemoBackend::crawl_state() const {
  std::lock_guard lock(core_->state_mutex);
  return core_->state.crawl_state;
}

bool DemoBackend::crawl_stopped() const {
  std::lock_guard lock(core_->state_mutex);
  return core_->state.stopped;
}

std::optional<std::string> DemoBackend::current_crawl_id() const { return "c-2026-11-17-1"; }

CrawlProgress DemoBackend::crawl_progress() const {
  std::lock_guard lock(core_->state_mutex);
  return core_->state.progress;
}

// Each call opens a further channel. Earlier events are not replayed, so take the receiver before
// starting a crawl whose first events matter.
CrawlEventReceiver DemoBackend::take_crawl_events() {
  auto [sender, receiver] = crawl_event_channel();
  std::lock_guard lock(core_->subscribers_mutex);
  core_->subscribers.push_back(std::move(sender));
  // A structured binding is not moved implicitly on return, hence the explicit move.
  return std::move(receiver);
}

std::optional<std::pair<std::string, core::CrawlConfig>> DemoBackend::loaded_crawl_config() const {
  return std::nullopt;
}

std::span<const FilterDefinition> DemoBackend::filter_definitions() const { return demo_filter_definitions(); }

std::uint64_t DemoBackend::data_revision() const { return loaded_page_count(); }

std::uint64_t DemoBackend::loaded_page_count() const {
  std::lock_guard lock(core_->state_mutex);
  return core_->state.page_count;
}

// The count is read once, so the range check and the number handed back agree even while a crawl
// grows. page_count is filled in even when the URL is not found. With 200 pages, index 199
// resolves and 200 does not.
std::optional<std::uint64_t> DemoBackend::resolve(const std::string& url, std::uint64_t* page_count) const {
  const auto index = demo_page_index(url);
  const std::uint64_t n = loaded_page_count();
  if (page_count) *page_count = n;
  if (!index || *index >= n) return std::nullopt;
  return index;
}

Failable<void> DemoBackend::reset_data() { return {}; }
Failable<void> DemoBackend::set_pending_open(const std::string&, const std::string&) { return {}; }
std::optional<std::pair<std::string, std::string>> DemoBackend::take_pending_open() { return std::nullopt; }
Failable<void> DemoBackend::delete_profile(const std::string&) { return {}; }
std::optional<std::string> DemoBackend::chromium_path() { return std::nullopt; }
void DemoBackend::cancel_card_build() {}
// A simulated run stops as a real one does when the window quits.
void DemoBackend::shutdown() {
  stop_crawl();
  // The program's end cuts the downloads short, as the service's end does:
  // nothing runs on that a closing window would ask about.
  std::lock_guard lock(core_->state_mutex);
  for (MirrorJobRow& job : core_->state.mirrors) {
    // Jobs in another state keep their state and their error text.
    if (job.state != 1) continue;
    job.state = 3;
    job.resumable = true;
    job.error = translate("download.job.interrupted").str();
  }
}
bool DemoBackend::crawl_uses_rendering() { return true; }
std::vector<std::string> DemoBackend::list_profiles() { return {}; }

// Swapping with an empty vector hands over each notice once and keeps the lock short.
std::vector<Notice> DemoBackend::take_notices() {
  std::vector<Notice> taken;
  std::lock_guard lock(core_->notices_mutex);
  taken.swap(core_->notices);
  return taken;
}

std::vector<FinishedJob> DemoBackend::take_finished_jobs() {
  std::vector<FinishedJob> taken;
  std::lock_guard lock(core_->errors_mutex);
  taken.swap(core_->errors);
  return taken;
}

}  // namespace quarnel::app::demo
