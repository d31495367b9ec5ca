/*
 * Builds the demo backend's starting records from literals, with fresh values on each call. The
 * records refer to one another by plain text: the weekly schedule's last result names the newest
 * crawl, its baseline names the oldest, and its change summary repeats that baseline. Nothing here
 * checks these links, so an id, date or file list changed in one function has to be changed in the
 * others as well. The dates are fixed and do not follow the running clock.
 */
#include "app/backend/demo/demo_canned.h"

#include <chrono>

#include "app/backend/demo/demo_site.h"

namespace quarnel::app::demo {

std::vector<DemoCrawl> canned_crawls() {
  using core::CrawlMode;
  // The first and the last crawl share this home page, so the weekly schedule can name the last
  // one as the baseline of the first.
  const std::string shop(kShopHome);
  return {
      make_demo_crawl("c-2026-11-06-1", shop, "2026-11-06 09:12", 412, 4800, 1204, 38400000, CrawlState::finished,
                      CrawlMode::site, false),
      make_demo_crawl("c-2026-11-04-2", "https://" + std::string(kSecondShopHost) + "/", "2026-11-04 17:40", 1875,
                      21330, 5981, 171000000, CrawlState::finished, CrawlMode::site, false),
      make_demo_crawl("c-2026-10-29-1", "https://" + std::string(kBlogHost) + "/sitemap.xml", "2026-10-29 08:05", 95,
                      1204, 211, 9800000, CrawlState::finished, CrawlMode::list, false),
      make_demo_crawl("c-2026-10-21-3", "https://" + std::string(kDocsHost) + "/", "2026-10-21 22:31", 61, 3920, 0,
                      14100000, CrawlState::paused, CrawlMode::site, true),
      make_demo_crawl("c-2026-10-02-1", shop, "2026-10-02 10:00", 388, 4511, 1377, 35900000, CrawlState::finished,
                      CrawlMode::site, false),
  };
}

DesktopSettings canned_settings() {
  DesktopSettings s;
  s.default_config = core::CrawlConfig{};
  s.data_dir = std::string(kDemoDataDir);
  // The token and port are filled in even though mcp_enabled starts out false.
  s.mcp_token = make_demo_token();
  s.mcp_port = 7777;
  s.mcp_enabled = false;
  s.cli_enabled = false;
  s.use_system_chrome = false;
  s.autosave = true;
  s.confirm_on_quit = true;
  s.theme = ThemeMode::System;
  return s;
}

// The names stand in the order of the weekly schedule's exports. The leading ~ is plain text that
// nothing here expands.
std::vector<std::string> canned_run_outputs() {
  return {"~/Quarnel/exports/quarnel-internal-all.xlsx", "~/Quarnel/exports/quarnel-issues.xlsx"};
}

DemoScheduleChanges canned_schedule_changes() {
  DemoScheduleChanges c;
  // The reasons agree with the figures below: health falls from 82 to 74, and new_broken is 5. All
  // are literals, so editing a figure changes neither the reasons nor the regression flag.
  c.reasons = {"health_drop", "new_broken"};
  c.baseline = "c-2026-10-02-1";
  c.errors_before = 120;
  c.errors_after = 137;
  c.notices_before = 210;
  c.notices_after = 214;
  c.improvements_before = 96;
  c.improvements_after = 96;
  c.new_findings = 21;
  c.resolved_findings = 8;
  c.lost_indexable = 3;
  c.new_broken = 5;
  c.health_before = 82;
  c.health_after = 74;
  c.regression = true;
  return c;
}

std::vector<DemoSchedule> canned_schedules() {
  using namespace service;
  std::vector<DemoSchedule> out;

  DemoSchedule weekly;
  weekly.row.id = "1";
  weekly.row.name = "Weekly full crawl";
  weekly.row.target = std::string(kShopHome);
  // Two exports, in step with the two paths of canned_run_outputs() and the count in the result
  // message below.
  weekly.row.exports = {{"xlsx", export_what::Tab{core::Tab::internal}}, {"xlsx", export_what::Report{}}};
  weekly.row.last_run = "2026-11-06 09:12";
  weekly.row.baseline_crawl = "c-2026-10-02-1";
  weekly.row.alert_webhook = "https://" + std::string(kWebhookHost) + "/quarnel";
  ScheduleResult result;
  using namespace std::chrono;
  // sys_days counts in UTC, so this is 09:12 UTC, with the same digits as last_run and the first
  // canned crawl.
  result.started_at = sys_days{year{2026} / November / 6} + hours{9} + minutes{12};
  result.finished_at = result.started_at;
  result.ok = true;
  result.message = "crawl c-2026-11-06-1 finished, 2 export file(s)";
  result.crawl_id = "c-2026-11-06-1";
  result.outputs = canned_run_outputs();
  // This is a copy: a field set on result after this line would not reach the schedule.
  weekly.row.last_result = result;
  weekly.row.next = next_at::At{"2026-11-09 06:00"};
  // 2026-11-09 is a Monday, so day 0 at 06:00 agrees with the next run given above.
  weekly.row.spec = WeeklySpec{0, "06:00"};
  weekly.row.enabled = true;
  weekly.changes = canned_schedule_changes();
  out.push_back(std::move(weekly));

  DemoSchedule nightly;
  nightly.row.id = "2";
  nightly.row.name = "Nightly sitemap check";
  nightly.row.target = std::string(kShopOrigin) + "/sitemap.xml";
  nightly.row.exports = {{"csv", export_what::Tab{core::Tab::response_codes}}};
  // The first 02:30 after the fixed demo time of 2026-11-07 16:50. No last run or result is set,
  // so this schedule starts without a history.
  nightly.row.next = next_at::At{"2026-11-08 02:30"};
  nightly.row.spec = DailySpec{"02:30"};
  nightly.row.enabled = true;
  out.push_back(std::move(nightly));

  DemoSchedule staging;
  staging.row.id = "3";
  staging.row.name = "Staging smoke test";
  staging.row.target = "https://" + std::string(kStagingHost) + "/";
  // Has to agree with enabled = false below; the interval is still filled in.
  staging.row.next = next_at::Disabled{};
  staging.row.spec = EveryHoursSpec{1};
  staging.row.enabled = false;
  out.push_back(std::move(staging));
  return out;
}

std::vector<PluginRow> canned_plugins() {
  // Takes its texts by value so that they can be moved into the row.
  auto plugin = [](std::string id, std::string name, std::string version, std::string description, bool enabled,
                   std::vector<std::string> hooks) {
    PluginRow p;
    p.hooks = std::move(hooks);
    p.id = std::move(id);
    p.name = std::move(name);
    p.version = std::move(version);
    p.description = std::move(description);
    p.author = "Quarnel";
    p.enabled = enabled;
    return p;
  };
  return {plugin("eeat", "E-E-A-T Checker", "0.1.0",
                 "Scores author bylines, about pages, citations and contact details; adds an E-E-A-T tab and issues.",
                 true, {"on_page", "on_crawl_complete", "on_tab_activate"}),
          plugin("keyword-density", "Keyword Density", "0.2.1",
                 "Adds a keyword density column and a Keyword Stuffing filter to Content.", false,
                 {"on_page"}),
          plugin("cwv-hints", "Render Weight Hints", "0.3.1",
                 "Flags oversized hero images and render-blocking scripts from crawl data.", false,
                 {"on_page", "on_crawl_complete"})};
}

ImportedSourceRow canned_imported_source() {
  ImportedSourceRow s;
  s.name = "gsc";
  s.file = "~/Downloads/Pages.csv";
  s.columns = {{"Page", false}, {"Clicks", true}, {"Impressions", true}, {"CTR", true}, {"Position", true}};
  // The counts add up: 468 matched, 38 not in the crawl and 6 skipped make the 512 rows read.
  s.rows_read = 512;
  s.rows_matched = 468;
  s.rows_not_in_crawl = 38;
  s.rows_skipped = 6;
  return s;
}

}  // namespace quarnel::app::demo
