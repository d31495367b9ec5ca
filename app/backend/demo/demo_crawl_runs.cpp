// The simulated crawls: start, pause, stop and clear, the run thread that
// ticks every 100 ms, simulate_crawl's jump to a crawl of any size, and the
// list of stored crawls with open, resume, delete, rename and compare.
#include <bit>
#include <cmath>
#include <limits>
#include <thread>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/demo/demo_filter_catalog.h"
#include "app/backend/demo/demo_site.h"
#include "app/i18n/translate.h"
#include "service/crawls/crawl_naming.h"

namespace quarnel::app::demo {
namespace {

using std::chrono::duration;
using std::chrono::milliseconds;

// Only the length of the sleep: run_thread measures the time that really passed between ticks, so
// a late wake-up adds pages instead of losing them.
constexpr milliseconds kTick{100};
// The four analyses have 20 steps together, so a finished crawl spends 20 x 140 ms = 2.8 s in the
// analysing state.
constexpr milliseconds kAnalysisStep{140};
constexpr std::uint64_t kDefaultTotal = 4800;
// Floor for a limit given in the config: max_urls = 3 still crawls 10 pages.
constexpr std::uint64_t kSmallestTotal = 10;
// Multiplied by the thread count: 5 threads give a nominal 260 pages per second, before the wave
// in run_thread and any max_rps.
constexpr double kPagesPerThreadPerSecond = 52;
// Caps page_count when a stored crawl is opened; the progress figures keep the row's full count.
constexpr std::uint64_t kOpenPageCap = 2000000;

struct Analysis {
  std::string_view name;
  int steps;
};
constexpr Analysis kAnalyses[] = {{"Internal Rank", 6}, {"Duplicates", 6}, {"Hreflang return links", 4},
                                  {"Orphan pages", 4}};

// What a run needs from its config, copied into its thread, so that later changes to the state's
// config cannot reach a run already going. The generation tells the run whether it is still the
// current one.
struct RunContext {
  std::optional<std::uint64_t> max_urls;
  std::optional<double> max_rps;
  std::vector<std::string> start_urls;
  std::uint64_t threads = 0;
  std::uint64_t generation = 0;
  double elapsed_before = 0;  // of the runs before a resume
};

// Negative and NaN give 0, values beyond the range the largest u64.
std::uint64_t saturating_u64(double value) {
  // Written as a negated comparison because any comparison with NaN is false; value <= 0 would let
  // NaN through to the cast.
  if (!(value > 0)) return 0;
  // The literal rounds to 2^64 as a double, so whatever reaches the cast below is in range;
  // casting a larger double would be undefined behaviour.
  if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

double seconds(std::chrono::steady_clock::duration d) { return duration<double>(d).count(); }

// The run's end, finished or stopped short (paused, no run going on): the
// row of the crawl takes its figures, then the last progress, the state and
// the log line go out.
void end_run(const std::shared_ptr<DemoCore>& core, const RunContext& ctx, CrawlState state, const char* line) {
  CrawlProgress progress;
  {
    std::lock_guard lock(core->state_mutex);
    // Compared under the lock, so a clear or a new start cannot slip in between the check and the
    // writes. A superseded run leaves here without touching the state or sending an event.
    if (core->run_generation.load() != ctx.generation) return;
    DemoState& s = core->state;
    s.crawl_state = state;
    // Tells the two kinds of paused apart: with stopped set no thread is left, and unpause_crawl
    // has to start a new one.
    s.stopped = state == CrawlState::paused;
    s.progress.urls_per_sec = 0;
    s.progress.active_threads = 0;
    if (state == CrawlState::finished) s.progress.queued = 0;
    if (!s.crawls.empty()) {
      DemoCrawl& row = s.crawls.front();
      row.pages = s.page_count;
      row.duration_secs = saturating_u64(s.progress.elapsed_secs);
      row.state = state;
      row.size_bytes = s.progress.db_bytes;
      // Only a finished crawl gets an issue count, a quarter of its pages: 4800 pages give 1200
      // issues. A stopped one keeps the number it had.
      if (state == CrawlState::finished) row.issues = s.page_count / 4;
    }
    // Copied while locked, so the events below can go out after the lock is released.
    progress = s.progress;
  }
  core->emit_event(crawler::event::Progress{progress});
  core->emit_event(crawler::event::StateChanged{state});
  core->emit_event(crawler::event::Log{"info", line});
}

void run_thread(const std::shared_ptr<DemoCore>& core, const RunContext ctx) {
  // A run is never joined or killed. Start, clear, open, resume and simulate raise the generation,
  // and the run returns at its next check when its own number no longer matches.
  const auto current = [&] { return core->run_generation.load() == ctx.generation; };
  const std::uint64_t total = ctx.max_urls ? std::max(*ctx.max_urls, kSmallestTotal) : kDefaultTotal;
  const double nominal = static_cast<double>(std::max<std::uint64_t>(ctx.threads, 1)) * kPagesPerThreadPerSecond;
  // max_rps can only slow the run down: with 5 threads a limit of 100 gives 100 pages per second,
  // a limit of 1000 leaves 260.
  const double rate = ctx.max_rps ? std::min(*ctx.max_rps, nominal) : nominal;
  // A double, so the fractions of a page left over by one tick count towards the next.
  double counter = 0;
  {
    std::lock_guard lock(core->state_mutex);
    // A new crawl begins at 0 because start_crawl reset the count; a run after a stop or a resume
    // goes on from the pages already there.
    counter = static_cast<double>(core->state.page_count);
  }
  auto last = core->clock->steady_now();
  const auto start = last;
  double paused_secs = 0;
  core->emit_event(crawler::event::StateChanged{CrawlState::running});
  core->emit_event(crawler::event::Log{"info", "Crawl started: " + (ctx.start_urls.empty() ? std::string()
                                                                                              : ctx.start_urls.front())});
  while (true) {
    core->clock->sleep_for(kTick);
    // The generation may have changed during the sleep, so it is checked before anything else is
    // read or sent.
    if (!current()) return;
    const auto now = core->clock->steady_now();
    const double dt = std::max(0.0, seconds(now - last));
    last = now;
    // Tested before the pause flag, so a stop also ends a run that is paused.
    if (core->stop_requested) break;
    if (core->paused) {
      // `last` has already moved on, so paused time yields no pages; it is summed here to be taken
      // out of the elapsed time as well.
      paused_secs += dt;
      std::lock_guard lock(core->state_mutex);
      if (!current()) return;
      core->state.crawl_state = CrawlState::paused;
      core->state.progress.urls_per_sec = 0;
      continue;
    }
    const double t = seconds(now - start);
    // The wave factor lies between 0.8 and 1.2. At 260 pages per second a tick of 0.1 s adds
    // between 20.8 and 31.2 pages.
    counter += rate * dt * (0.8 + 0.4 * std::abs(std::sin(1.3 * t)));
    const std::uint64_t crawled = saturating_u64(counter);
    // The last tick can overshoot the total; the figures shown never do.
    const std::uint64_t shown = std::min(crawled, total);
    CrawlProgress progress;
    {
      std::lock_guard lock(core->state_mutex);
      // Checked again under the lock: a clear or a new run may have come
      // since the check above, and its state must not be overwritten.
      if (!current()) return;
      DemoState& s = core->state;
      const std::uint64_t prev = s.page_count;
      s.page_count = shown;
      s.crawl_state = CrawlState::running;
      // Running time without pauses, plus that of earlier runs: 5 s before, 30 s since this start
      // and 10 s paused give 25 s.
      const double active = ctx.elapsed_before + t - std::min(paused_secs, t);
      s.progress.crawled = shown;
      // The queue shrinks as pages come in: 1000 of 4800 pages leave 3800 x 1.6 + 12 = 6092. The
      // 12 is dropped with the last page, so the queue ends at 0.
      s.progress.queued = static_cast<std::uint64_t>(std::floor(static_cast<double>(total - shown) * 1.6)) +
                          (crawled < total ? 12 : 0);
      s.progress.errors = static_cast<std::uint64_t>(std::floor(static_cast<double>(shown) * 0.017));
      // The pages of this tick over its measured time; the floor of 1 ms prevents a division by
      // zero when the clock has not moved.
      s.progress.urls_per_sec = (static_cast<double>(shown) - static_cast<double>(prev)) / std::max(dt, 0.001);
      s.progress.elapsed_secs = active;
      s.progress.memory_bytes = shown * 1900 + 78000000;
      s.progress.db_bytes = shown * 2400;
      s.progress.active_threads = ctx.threads;
      progress = s.progress;
    }
    core->emit_event(crawler::event::Progress{progress});
    // One page event per tick, for the newest page. With none shown yet it takes page 0, as 0 - 1
    // would wrap to the largest u64.
    const DemoPage page = demo_page(shown == 0 ? 0 : shown - 1);
    core->emit_event(crawler::event::PageCrawled{demo_page_url(page), page.status});
    if (crawled >= total) break;
  }
  if (!current()) return;
  // Stopped with pages left: paused, with no run going on, until resumed.
  if (core->stop_requested && counter < static_cast<double>(total)) {
    end_run(core, ctx, CrawlState::paused, "Crawl stopped");
    return;
  }
  if (!core->stop_requested) {
    {
      std::lock_guard lock(core->state_mutex);
      if (!current()) return;
      core->state.crawl_state = CrawlState::analysing;
    }
    core->emit_event(crawler::event::StateChanged{CrawlState::analysing});
    for (const Analysis& analysis : kAnalyses) {
      for (int i = 1; i <= analysis.steps; ++i) {
        core->clock->sleep_for(kAnalysisStep);
        if (!current()) return;
        // Percent done: the first of 6 steps reports about 16.7, the last one 100.
        core->emit_event(crawler::event::AnalysisProgress{
            std::string(analysis.name), static_cast<float>(i * 100) / static_cast<float>(analysis.steps)});
      }
    }
  }
  end_run(core, ctx, CrawlState::finished, "Crawl finished");
}

// Callers raise run_generation first and pass the new value. The thread is detached, so its copy
// of the shared_ptr is what keeps the core alive until the run ends.
void start_run_thread(const std::shared_ptr<DemoCore>& core, const core::CrawlConfig& config,
                      std::uint64_t generation, double elapsed_before = 0) {
  RunContext ctx{config.max_urls, config.max_rps, config.start_urls, config.threads, generation, elapsed_before};
  std::thread([core, ctx] { run_thread(core, ctx); }).detach();
}

// A history row by its id or its path (the key the history list hands back).
std::optional<std::size_t> find_crawl(const std::vector<DemoCrawl>& crawls, const std::string& key) {
  // Gives a position rather than a pointer, which lets compare_crawls see that two keys name one
  // row. It holds only while the caller keeps the state lock.
  for (std::size_t i = 0; i < crawls.size(); ++i) {
    if (crawls[i].id == key || crawls[i].path == key) return i;
  }
  return std::nullopt;
}

constexpr std::string_view kCrawlNotFound = "Crawl not found";

// A resumed run: from the opened crawl's start address, on for 3000 pages.
core::CrawlConfig resume_config(const DemoState& s) {
  core::CrawlConfig config;
  config.start_urls = {s.start_url};
  // The run counts on from page_count, so the limit has to include it: 1200 pages stored give a
  // limit of 4200.
  config.max_urls = s.page_count + 3000;
  return config;
}

}  // namespace

Failable<std::string> DemoBackend::start_crawl(core::CrawlConfig config) {
  if (config.start_urls.empty()) return core::fail(std::string("Enter a URL to crawl"));
  const std::string u = config.start_urls.front();
  if (!((u.size() >= 7 && u.starts_with("http://")) || (u.size() >= 8 && u.starts_with("https://")))) {
    return core::fail("'" + u + "' is not an http(s) URL");
  }
  // fetch_add returns the old value, hence the + 1. The number is raised before the flags are
  // cleared, so an earlier run that finds its stop flag gone is already outdated.
  const std::uint64_t g = core_->run_generation.fetch_add(1) + 1;
  core_->paused = false;
  core_->stop_requested = false;
  // list_crawls recognises the live row by this "c-live" prefix.
  const std::string id = "c-live-" + std::to_string(g);
  {
    std::lock_guard lock(core_->state_mutex);
    DemoState& s = core_->state;
    s.page_count = 0;
    reset_loaded_crawl(s);
    s.crawl_state = CrawlState::running;
    s.stopped = false;
    s.start_url = u;
    s.config = config;
    // Kept for unpause_crawl, which starts a new run from it after a stop.
    s.run_config = config;
    s.started_at = core_->clock->steady_now();
    s.progress = CrawlProgress{};
    // The new row goes to the front, which is where end_run and list_crawls look for it.
    s.crawls.insert(s.crawls.begin(), make_demo_crawl(id, u, "2026-11-07 16:50", 0, 0, 0, 0, CrawlState::running,
                                                      config.mode, false));
    auto& recent = s.settings.recent_urls;
    // Erasing first moves an address used before to the top instead of listing it twice; the list
    // is then cut to 10.
    std::erase(recent, u);
    recent.insert(recent.begin(), u);
    if (recent.size() > 10) recent.resize(10);
  }
  start_run_thread(core_, config, g);
  return id;
}

void DemoBackend::pause_crawl() {
  if (crawl_stopped()) return;
  // Only raises the flag. The thread stays alive, notices it at its next tick and sets the paused
  // state itself.
  core_->paused = true;
  core_->emit_event(crawler::event::StateChanged{CrawlState::paused});
}

void DemoBackend::unpause_crawl() {
  core::CrawlConfig config;
  double elapsed = 0;
  {
    std::lock_guard lock(core_->state_mutex);
    DemoState& s = core_->state;
    if (s.stopped) {
      // A stopped crawl goes on in a new run from the pages it has.
      s.stopped = false;
      s.crawl_state = CrawlState::running;
      if (!s.crawls.empty()) s.crawls.front().state = CrawlState::running;
      config = s.run_config;
      elapsed = s.progress.elapsed_secs;
    } else {
      // Marks a run that is merely paused. Zero would not do, since a crawl stopped before its
      // first tick really has 0 s elapsed.
      elapsed = -1;
    }
  }
  core_->paused = false;
  if (elapsed >= 0) {
    // Has to be cleared before the thread starts, or the new run would end on its first tick.
    core_->stop_requested = false;
    start_run_thread(core_, config, core_->run_generation.fetch_add(1) + 1, elapsed);
    return;
  }
  core_->emit_event(crawler::event::StateChanged{CrawlState::running});
}

void DemoBackend::stop_crawl() {
  if (crawl_stopped()) return;
  // The run thread does the rest: at its next tick it leaves the loop, and end_run sets the state
  // and sends the events.
  core_->stop_requested = true;
  core_->paused = false;
}

void DemoBackend::clear_crawl() {
  // Raised before the reset, so a run that takes the lock afterwards sees the change and leaves
  // the cleared state alone.
  core_->run_generation.fetch_add(1);
  {
    std::lock_guard lock(core_->state_mutex);
    DemoState& s = core_->state;
    s.page_count = 0;
    reset_loaded_crawl(s);
    s.crawl_state = CrawlState::idle;
    s.stopped = false;
    s.progress = CrawlProgress{};
  }
  core_->emit_event(crawler::event::StateChanged{CrawlState::idle});
}

void DemoBackend::simulate_crawl(std::uint64_t pages) {
  const std::uint64_t g = core_->run_generation.fetch_add(1) + 1;
  {
    std::lock_guard lock(core_->state_mutex);
    DemoState& s = core_->state;
    s.page_count = pages;
    reset_loaded_crawl(s);
    s.crawl_state = CrawlState::analysing;
    s.stopped = false;
    s.progress = CrawlProgress{pages, 0, 0, 0.0, 0.0, 110000000, pages * 2400, 0};
  }
  core_->emit_event(crawler::event::StateChanged{CrawlState::analysing});
  std::thread([core = core_, pages, g] {
    // Counted without the lock, because going through every page of a large crawl takes time and
    // other calls need the state meanwhile.
    std::vector<std::uint64_t> counts = count_filter_matches(0, pages);
    {
      std::lock_guard lock(core->state_mutex);
      DemoState& s = core->state;
      // Still the crawl this thread counted: its counts go in unless the
      // grid's own counting was quicker, and the crawl is finished either way.
      if (s.page_count == pages && core->run_generation.load() == g) {
        if (s.counted_pages == 0) {
          s.filter_counts = std::move(counts);
          s.counted_pages = pages;
        }
        s.crawl_state = CrawlState::finished;
      }
    }
    core->emit_event(crawler::event::StateChanged{CrawlState::finished});
  }).detach();
}

std::vector<StoredCrawlRow> DemoBackend::list_crawls() {
  std::lock_guard lock(core_->state_mutex);
  DemoState& s = core_->state;
  // A run writes to its row only when it ends, so until then the live row takes its figures from
  // the state here.
  if (!s.crawls.empty() && s.crawls.front().id.starts_with("c-live")) {
    DemoCrawl& row = s.crawls.front();
    row.pages = s.page_count;
    row.state = s.crawl_state;
    row.duration_secs = saturating_u64(s.progress.elapsed_secs);
    row.size_bytes = s.progress.db_bytes;
  }
  std::vector<StoredCrawlRow> rows;
  rows.reserve(s.crawls.size());
  const bool live_first = !s.crawls.empty() && s.crawls.front().id.starts_with("c-live");
  for (const DemoCrawl& c : s.crawls) {
    StoredCrawlRow r;
    // The row's field is signed, so a saturated duration is capped at the largest int64 instead of
    // turning negative.
    r.elapsed_secs = static_cast<std::int64_t>(std::min<std::uint64_t>(c.duration_secs, INT64_MAX));
    r.path_text = c.path;
    r.name = c.name;
    r.start_url = c.start_url;
    r.created_text = c.started;
    r.file_text = c.path;
    r.pages = c.pages;
    r.size_bytes = c.size_bytes;
    r.health_score = c.health;
    r.resumable = c.resumable;
    // The run on its way is the loaded crawl: opening another one ends it.
    const bool live = s.crawl_state == CrawlState::running || s.crawl_state == CrawlState::analysing ||
                      (s.crawl_state == CrawlState::paused && !s.stopped);
    r.is_loaded = live && live_first && &c == &s.crawls.front();
    r.selection = static_cast<std::uint8_t>(c.mode);  // the row's crawl mode: 0 site, 1 list
    r.state = c.state;
    // A paused run waits to go on; any other paused crawl has no run.
    r.stopped = c.state == CrawlState::paused && (&c != &s.crawls.front() || !live_first || s.stopped);
    rows.push_back(std::move(r));
  }
  return rows;
}

Failable<void> DemoBackend::open_crawl(const std::string& path) {
  core_->run_generation.fetch_add(1);
  CrawlState opened = CrawlState::idle;
  {
    std::lock_guard lock(core_->state_mutex);
    DemoState& s = core_->state;
    const auto found = find_crawl(s.crawls, path);
    if (!found) return core::fail(std::string(kCrawlNotFound));
    const DemoCrawl& row = s.crawls[*found];
    // A stored crawl of 5,000,000 pages opens with 2,000,000 in page_count, while the progress
    // below still reports 5,000,000.
    s.page_count = std::min(row.pages, kOpenPageCap);
    reset_loaded_crawl(s);
    s.start_url = row.start_url;
    s.crawl_state = row.state;
    s.progress =
        CrawlProgress{row.pages, 0, 0, 0.0, static_cast<double>(row.duration_secs), 90000000, row.size_bytes, 0};
    opened = row.state;
    // An opened paused crawl has no run: Resume goes on with it as a resume does.
    s.stopped = row.state == CrawlState::paused;
    if (s.stopped) s.run_config = resume_config(s);
  }
  // The screens follow the opened crawl's state, as they follow a run's.
  core_->emit_event(crawler::event::StateChanged{opened});
  return {};
}

Failable<void> DemoBackend::resume_crawl(const std::string& path) {
  // open_crawl takes the state lock itself, so it runs before this method locks; its error is
  // passed on unchanged.
  if (auto opened = open_crawl(path); !opened) return opened;
  core::CrawlConfig config;
  {
    std::lock_guard lock(core_->state_mutex);
    config = resume_config(core_->state);
    // open_crawl marks a paused crawl as stopped. A thread is about to run again, and with the
    // mark left on, unpause_crawl would start a second one.
    core_->state.stopped = false;
    core_->state.run_config = config;
  }
  const std::uint64_t g = core_->run_generation.fetch_add(1) + 1;
  core_->paused = false;
  core_->stop_requested = false;
  start_run_thread(core_, config, g);
  return {};
}

Failable<void> DemoBackend::delete_crawl(const std::string& path) {
  std::lock_guard lock(core_->state_mutex);
  auto& crawls = core_->state.crawls;
  // Removes every row with this id or path, where find_crawl stops at the first.
  const std::size_t removed =
      std::erase_if(crawls, [&](const DemoCrawl& c) { return c.id == path || c.path == path; });
  if (removed == 0) return core::fail(std::string(kCrawlNotFound));
  return {};
}

Failable<void> DemoBackend::rename_crawl(const std::string& path, const std::string& new_name) {
  std::lock_guard lock(core_->state_mutex);
  auto& crawls = core_->state.crawls;
  const auto found = find_crawl(crawls, path);
  if (!found) return core::fail(std::string(kCrawlNotFound));
  // Named as the service names a crawl file.
  std::string name = service::slugify_crawl_name(new_name);
  // A name of which nothing usable is left is refused before the row is touched. Id and path never
  // change here, so keys already handed out still find the row.
  if (name.empty()) return core::fail(translate("backend.error.name_unusable").str());
  crawls[*found].name = std::move(name);
  return {};
}

Failable<CrawlComparison> DemoBackend::compare_crawls(const std::string& first, const std::string& second) {
  std::lock_guard lock(core_->state_mutex);
  const auto& crawls = core_->state.crawls;
  const auto a_row = find_crawl(crawls, first);
  if (!a_row) return core::fail(std::string("First crawl not found"));
  const auto b_row = find_crawl(crawls, second);
  if (!b_row) return core::fail(std::string("Second crawl not found"));
  // Compares positions, not keys, so the id and the path of one row also count as the same crawl.
  if (*a_row == *b_row) return core::fail(translate("backend.error.same_crawl").str());
  const std::uint64_t a = crawls[*a_row].pages;
  const std::uint64_t b = crawls[*b_row].pages;
  const std::uint64_t m = std::min(a, b);
  // All variation comes from the two page counts, so the same pair always gives the same
  // comparison. Rotating b makes the order of the two matter.
  const std::uint64_t h = mix64(a ^ std::rotl(b, 7));
  const std::uint64_t ia = crawls[*a_row].issues;
  const std::uint64_t ib = crawls[*b_row].issues;
  CrawlComparison c;
  c.baseline_urls = a;
  c.current_urls = b;
  // With a = 1000 and b = 1500, m is 1000: 500 to 539 new URLs, 0 to 29 removed and 25 to 49
  // changed titles.
  c.new_urls = (b - m) + h % 40;
  c.removed_urls = (a - m) + (h >> 8) % 30;
  c.titles_changed = h % 25 + m / 40;
  c.content_changed = (h >> 4) % 60 + m / 18;
  c.status_changed = (h >> 12) % 15 + m / 90;
  // The larger count comes first in the subtraction because the unsigned difference would wrap the
  // other way round.
  c.issues_fixed = h % 20 + (ia > ib ? ia - ib : ib - ia) / 2;
  c.issues_new = (h >> 16) % 80;
  c.total_changes = 0;
  // As the service backend: an unfinished crawl's missing data is no change.
  c.baseline_unfinished = crawls[*a_row].state != CrawlState::finished;
  c.current_unfinished = crawls[*b_row].state != CrawlState::finished;
  // Pages an unfinished baseline never reached would otherwise look new; the next line does the
  // same for removed pages.
  if (c.baseline_unfinished) c.new_urls = 0;
  if (c.current_unfinished) c.removed_urls = 0;
  if (c.partial()) c.issues_fixed = c.issues_new = 0;
  return c;
}

}  // namespace quarnel::app::demo
