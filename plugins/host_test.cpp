// The registry: loading folders, files and texts, duplicate ids, reloads
// that touch only what changed, the switches, the deferred on_load, the
// hook passes and the list of recent failures.
#include "plugins/host.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/json/json.h"
#include "plugins/shared_page_walk.h"
#include "store/crawl_file.h"
#include "store/crawl_file_io.h"
#include "testing/temp_dir.h"

namespace quarnel::plugins {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;

std::string script(const std::string& id, const std::string& body = "") {
  return "//! id = \"" + id + "\"\n//! name = \"" + id + "\"\n" + body;
}

void write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::trunc);
  out << text;
}

std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Moves a file's modification time on, as an edit a second later would.
void touch_later(const fs::path& p) {
  fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(2));
}

std::vector<std::string> ids_of(const PluginHost& host) {
  return host.ids();
}

TEST(PluginHost, LoadsAFolderInPathOrder) {
  testing::TempDir dir;
  write(dir.path() / "b.rhai", script("bee"));
  write(dir.path() / "a.rhai", script("ay"));
  write(dir.path() / "notes.txt", "x");
  write(dir.path() / "c.rhai", script("bee"));
  PluginHost host(PluginLimits{});
  auto report = host.load_dir(dir.path());
  ASSERT_TRUE(report);
  EXPECT_EQ(ids_of(host), (std::vector<std::string>{"ay", "bee"}));
  ASSERT_EQ(report->failed.size(), 1u);
  EXPECT_EQ(report->failed[0].first, dir.path() / "c.rhai");
  EXPECT_EQ(report->failed[0].second.to_string(),
            "plugin id 'bee' is already loaded from " + (dir.path() / "b.rhai").string());
  auto missing = host.load_dir(dir.path() / "none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, PluginError::Kind::Io);
}

// A script too deep to evaluate (a 200 KB sum, well under the size limit)
// fails to load under its file's name, as any script that does not
// compile; it is not listed, and the plug-ins beside it load and run.
TEST(PluginHost, AScriptTooDeepToRunFailsToLoadUnderItsName) {
  testing::TempDir dir;
  std::string sum = "1";
  for (int i = 0; i < 100'000; ++i) sum += "+1";
  const fs::path deep = dir.path() / "deep.rhai";
  write(deep, script("deep", "fn on_page(p) { let x = " + sum + "; #{ issues: [#{ id: `n${x}` }] } }"));
  write(dir.path() / "fine.rhai", script("fine", "fn on_page(p) { #{ issues: [#{ id: \"ok\" }] } }"));
  ASSERT_LT(fs::file_size(deep), PluginLimits{}.max_script_bytes);
  PluginHost host(PluginLimits{});
  auto report = host.load_dir(dir.path());
  ASSERT_TRUE(report);
  ASSERT_EQ(report->failed.size(), 1u);
  EXPECT_EQ(report->failed[0].first, deep);
  EXPECT_EQ(report->failed[0].second.kind, PluginError::Kind::Compile);
  EXPECT_TRUE(report->failed[0].second.to_string().starts_with(
      deep.string() + ": compile error: Expression exceeds maximum complexity (line 3, position "))
      << report->failed[0].second.to_string();
  ASSERT_EQ(host.list().size(), 1u);
  EXPECT_EQ(host.list()[0].id, "fine");
  core::PageRecord page;
  page.url = "https://site.test/";
  auto results = host.page_pass(page, core::CrawlConfig{});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].plugin, "fine");
  // Nor does a reload try the unchanged file again.
  EXPECT_TRUE(host.reload().failed.empty());
}

TEST(PluginHost, OriginsOfDuplicates) {
  testing::TempDir dir;
  write(dir.path() / "f.rhai", script("f"));
  PluginHost host(PluginLimits{});
  ASSERT_TRUE(host.load_file(dir.path() / "f.rhai"));
  auto mem = host.load_source(script("f"));
  ASSERT_FALSE(mem);
  EXPECT_EQ(mem.error().to_string(), "plugin id 'f' is already loaded from " + (dir.path() / "f.rhai").string());
  ASSERT_TRUE(host.load_source(script("m", "fn on_page(p) { 1 }")));
  ASSERT_TRUE(host.load_source(script("m")));  // a second text from memory replaces the first
  EXPECT_TRUE(host.get("m").value()->hooks.empty());
  write(dir.path() / "m.rhai", script("m"));
  auto file = host.load_file(dir.path() / "m.rhai");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().to_string(), "plugin id 'm' is already loaded from <memory>");
  EXPECT_EQ(host.unload("nope").error().to_string(), "plugin 'nope' is not loaded");
  // Too large and unreadable files are refused before any reading.
  PluginLimits small;
  small.max_script_bytes = 10;
  PluginHost tight(small);
  auto big = tight.load_file(dir.path() / "f.rhai");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, PluginError::Kind::TooLarge);
  write(dir.path() / "bad.rhai", "\xff\xfe");
  EXPECT_EQ(host.load_file(dir.path() / "bad.rhai").error().kind, PluginError::Kind::Io);
}

TEST(PluginHost, ReloadTouchesOnlyWhatChanged) {
  testing::TempDir dir;
  const fs::path a = dir.path() / "a.rhai";
  const fs::path b = dir.path() / "b.rhai";
  write(a, script("a"));
  write(b, script("b"));
  PluginHost host(PluginLimits{});
  ASSERT_TRUE(host.load_dir(dir.path()));
  ASSERT_TRUE(host.load_source(script("mem")));
  // Nothing changed: nothing reloads.
  auto same = host.reload();
  EXPECT_TRUE(same.loaded.empty() && same.failed.empty() && same.removed.empty());
  // A new id for a changed file replaces the old one, at the end.
  write(a, script("a2"));
  touch_later(a);
  auto renamed = host.reload();
  ASSERT_EQ(renamed.loaded.size(), 1u);
  EXPECT_EQ(ids_of(host), (std::vector<std::string>{"b", "mem", "a2"}));
  // A broken edit keeps the old version and is not retried until it changes.
  write(b, "let = ;");
  touch_later(b);
  auto broken = host.reload();
  ASSERT_EQ(broken.failed.size(), 1u);
  EXPECT_TRUE(host.get("b"));
  EXPECT_TRUE(host.reload().failed.empty());
  write(b, script("b"));
  touch_later(b);
  touch_later(b);
  EXPECT_EQ(host.reload().loaded.size(), 1u);
  // A deleted file unloads its plug-in; a new file loads.
  fs::remove(b);
  write(dir.path() / "c.rhai", script("c"));
  auto changed = host.reload();
  EXPECT_EQ(changed.removed, (std::vector<std::string>{"b"}));
  EXPECT_EQ(ids_of(host), (std::vector<std::string>{"mem", "a2", "c"}));
}

// The switches live in the host's memory: the record of which plug-ins are
// off is its owner's (the settings), so the host writes no file of its own,
// not even through a link planted where an older version kept one.
TEST(PluginHost, SwitchesLiveInMemoryAndWriteNoFile) {
  testing::TempDir dir;
  const fs::path state = dir.path() / "state";
  fs::create_directories(state);
  write(dir.path() / "outside.txt", "not the host's");
  fs::create_symlink(dir.path() / "outside.txt", state / "plugins.json");
  PluginHost host(PluginLimits{});
  host.set_state_dir(state);
  for (const char* id : {"zed", "alpha"}) ASSERT_TRUE(host.load_source(script(id)));
  ASSERT_TRUE(host.set_enabled("zed", false));
  ASSERT_TRUE(host.set_enabled("alpha", false));
  ASSERT_TRUE(host.set_enabled("zed", true));
  std::vector<std::string> off;
  for (const PluginInfo& info : host.list()) {
    if (!info.enabled) off.push_back(info.id);
  }
  EXPECT_EQ(off, (std::vector<std::string>{"alpha"}));
  EXPECT_EQ(read(dir.path() / "outside.txt"), "not the host's");
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(state)) entries.push_back(e.path().filename().string());
  EXPECT_EQ(entries, (std::vector<std::string>{"plugins.json"}));
  EXPECT_TRUE(fs::is_symlink(state / "plugins.json"));
  EXPECT_EQ(host.set_enabled("nope", true).error().kind, PluginError::Kind::NotLoaded);
  EXPECT_EQ(host.columns().size(), 0u);
}

TEST(PluginHost, OnLoadWaitsWhileDisabled) {
  PluginHost host(PluginLimits{});
  host.set_disabled({"slow"});
  const std::string text = script("slow", "fn on_load(ctx) { state_set(\"ran\", true); }");
  ASSERT_TRUE(host.load_source(text));
  auto p = host.get("slow").value();
  EXPECT_FALSE(p->enabled.load());
  EXPECT_FALSE(p->state->has("ran"));
  ASSERT_TRUE(host.set_enabled("slow", true));
  EXPECT_TRUE(p->state->has("ran"));
  // A failing on_load refuses the load, or the enabling it waited for.
  auto failing = host.load_source(script("bad", "fn on_load(ctx) { throw \"no\"; }"));
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error().kind, PluginError::Kind::Hook);
  host.set_disabled({"bad"});
  ASSERT_TRUE(host.load_source(script("bad", "fn on_load(ctx) { throw \"no\"; }")));
  auto refused = host.set_enabled("bad", true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, PluginError::Kind::Hook);
  EXPECT_FALSE(host.get("bad").value()->enabled.load());
}

TEST(PluginHost, ReloadKeepsTheStoreAndItsLog) {
  PluginHost host(PluginLimits{});
  ASSERT_TRUE(host.load_source(script("p", "fn on_load(ctx) { info(\"hello\"); state_set(\"n\", 1); }")));
  auto before = host.get("p").value()->state;
  ASSERT_TRUE(host.load_source(script("p", "fn on_load(ctx) { state_set(\"n\", state_get(\"n\") + 1); }")));
  auto after = host.get("p").value();
  EXPECT_EQ(after->state, before);
  EXPECT_EQ(after->state->get("n"), json::Value(2));
  EXPECT_EQ(after->state->log_entries().front().text, "hello");
  EXPECT_EQ(after->stats_snapshot().calls, 1u);  // fresh statistics
}

TEST(PluginHost, PassesCallEnabledPluginsInOrder) {
  PluginHost host(PluginLimits{});
  ASSERT_TRUE(host.load_source(script("b", "//! [[columns]]\n//! id = \"v\"\nfn on_page(p) { #{ columns: #{ v: \"b\" } } }")));
  ASSERT_TRUE(host.load_source(script("a", "//! [[columns]]\n//! id = \"v\"\nfn on_page(p) { #{ v: p.url } }")));
  ASSERT_TRUE(host.load_source(script("quiet", "fn on_page(p) { () }")));
  ASSERT_TRUE(host.load_source(script("off", "fn on_page(p) { #{ issues: [#{id: \"x\"}] } }")));
  ASSERT_TRUE(host.load_source(script("bad", "fn on_page(p) { 42 }")));
  ASSERT_TRUE(host.set_enabled("off", false));
  core::PageRecord page;
  page.url = "https://site.test/x";
  auto results = host.page_pass(page, core::CrawlConfig{});
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].plugin, "b");
  EXPECT_EQ(results[1].plugin, "a");
  EXPECT_EQ(json::serialize(json::Value(results[1].columns)), R"({"v":"https://site.test/x"})");
  EXPECT_EQ(results[2].plugin, "bad");
  EXPECT_EQ(results[2].error, "on_page must return () or a map");
  ASSERT_EQ(host.recent_failures().size(), 1u);
  EXPECT_EQ(host.columns().size(), 2u);
}

// A crawl file of twenty bare pages, https://site.test/0 to /19.
std::shared_ptr<store::CrawlFile> twenty_pages(const testing::TempDir& dir) {
  auto file = store::CrawlFile::create(dir.path() / "c.quarnel", core::CrawlConfig{});
  if (!file) return nullptr;
  store::CrawlFileIo io(*file);
  for (int i = 0; i < 20; ++i) {
    core::PageRecord r;
    r.url = "https://site.test/" + std::to_string(i);
    if (!io.write_page(r)) return nullptr;
  }
  return *file;
}

// The crawl-end hooks run at the same time, each reading the crawl on its
// own thread; their results keep the registry order, failures included.
TEST(PluginHost, CrawlEndHooksRunTogetherAndAnswerInRegistryOrder) {
  testing::TempDir dir;
  auto file = twenty_pages(dir);
  ASSERT_TRUE(file);
  store::CrawlFileIo io(file);
  PluginHost host(PluginLimits{});
  const std::string walk =
      "fn on_crawl_complete(ctx) { let n = 0; ctx.site.each_page(|p| { n += 1; }); "
      "[#{ id: `seen_${n}`, url: \"https://site.test/0\" }] }";
  for (const char* id : {"c", "a", "b"}) ASSERT_TRUE(host.load_source(script(id, walk)));
  ASSERT_TRUE(host.load_source(script("bad", "fn on_crawl_complete(ctx) { throw \"no\"; }")));
  for (int round = 0; round < 3; ++round) {
    auto results = host.crawl_complete_pass(io);
    ASSERT_EQ(results.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(results[i].plugin, std::string(1, "cab"[i]));
      ASSERT_EQ(results[i].issues.size(), 1u);
      EXPECT_EQ(results[i].issues[0].id, "plugin." + results[i].plugin + ".seen_20");
    }
    EXPECT_EQ(results[3].plugin, "bad");
    EXPECT_TRUE(results[3].error);
  }
}

std::size_t threads_now() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoul(line.substr(8));
  }
  return 0;
}

// A hook per thread, but no more threads than cores, and at most eight
// however large the machine.
TEST(PluginHost, CrawlEndHooksRunOnAtMostEightThreads) {
  struct Case {
    std::size_t hooks;
    unsigned cores;
    std::size_t threads;
  };
  for (const Case& c : {Case{96, 64, 8}, Case{96, 9, 8}, Case{96, 8, 8}, Case{96, 4, 4}, Case{3, 64, 3},
                        Case{96, 1, 1}, Case{0, 64, 0}}) {
    EXPECT_EQ(crawl_hook_threads(c.hooks, c.cores), c.threads) << c.hooks << " hooks, " << c.cores << " cores";
  }
}

// However many plug-ins have a crawl-end hook, the pass starts a bounded
// number of threads: the hooks take turns on them and every one still runs.
TEST(PluginHost, CrawlEndHooksShareABoundedSetOfThreads) {
  testing::TempDir dir;
  auto file = twenty_pages(dir);
  ASSERT_TRUE(file);
  store::CrawlFileIo io(file);
  PluginHost host(PluginLimits{});
  constexpr int kPlugins = 96;
  const std::string hook =
      "fn on_crawl_complete(ctx) { let n = 0; for i in 0..40000 { n += i; } ctx.site.each_page(|p| { n += 1; }); "
      "[#{ id: \"done\", url: \"https://site.test/0\" }] }";
  for (int i = 0; i < kPlugins; ++i) ASSERT_TRUE(host.load_source(script("p" + std::to_string(i), hook)));
  const std::size_t before = threads_now();
  std::atomic<bool> done{false};
  std::size_t peak = 0;
  std::thread sampler([&] {
    while (!done.load()) {
      peak = std::max(peak, threads_now());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  auto results = host.crawl_complete_pass(io);
  done = true;
  sampler.join();
  ASSERT_EQ(results.size(), static_cast<std::size_t>(kPlugins));
  for (int i = 0; i < kPlugins; ++i) {
    EXPECT_EQ(results[i].plugin, "p" + std::to_string(i));
    EXPECT_FALSE(results[i].error) << *results[i].error;
    EXPECT_EQ(results[i].issues.size(), 1u);
  }
  // The hooks' threads beside the caller's, the shared read with its
  // decoders (at most 16) and the sampler.
  EXPECT_LE(peak - before, PluginHost::kCrawlHookThreads - 1 + 1 + 16 + 1);
}

// The crawl-end hooks share one read of the pages: every hook sees the
// pages and links that its own read of the crawl gives (the tab hook reads
// for itself), whether it walks at once, late, twice or stops early.
TEST(PluginHost, CrawlEndHooksSeeTheCrawlAsTheirOwnReadWould) {
  testing::TempDir dir;
  auto file = store::CrawlFile::create(dir.path() / "c.quarnel", core::CrawlConfig{});
  ASSERT_TRUE(file);
  store::CrawlFileIo io(*file);
  const std::string base = "https://site.test/";
  for (int i = 0; i < 300; ++i) {
    core::PageRecord r;
    r.url = base + std::to_string(i);
    r.fetch.status = 200;
    if (i % 10 != 3) r.data = core::PageData{};
    if (r.data) r.data->word_count = static_cast<std::uint64_t>(i * 3);
    ASSERT_TRUE(io.write_page(r));
    std::vector<core::Link> links;
    for (int k = 0; k < i % 5; ++k) {
      core::Link l;
      l.from = r.url;
      l.to = k == 4 ? "https://other.test/" + std::to_string(i) : base + std::to_string((i * 13 + k) % 300);
      l.anchor = "a" + std::to_string(k);
      links.push_back(l);
    }
    ASSERT_TRUE(io.write_links(links));
  }
  const std::string digest =
      "fn digest(site) { let out = \"\"; site.each_page(|p| { out += `${p.url}|${p.word_count}|${p.is_html}|`; "
      "for l in p.links { out += `${l.from}>${l.to},${l.anchor},${l.external};`; } out += \"\\n\"; }); out }\n"
      "fn on_tab_activate(ctx) { #{ headers: [\"d\"], rows: [[digest(ctx.site)]] } }\n";
  auto issue = [](const std::string& detail) { return "[#{ id: \"d\", url: \"u\", detail: " + detail + " }]"; };
  PluginHost host(PluginLimits{});
  for (const char* id : {"one", "two", "three"}) {
    ASSERT_TRUE(host.load_source(script(id, digest + "fn on_crawl_complete(ctx) { " + issue("digest(ctx.site)") + " }")));
  }
  ASSERT_TRUE(host.load_source(script("twice", digest + "fn on_crawl_complete(ctx) { let a = digest(ctx.site); " +
                                                   issue("a + digest(ctx.site)") + " }")));
  ASSERT_TRUE(host.load_source(script("late", digest + "fn on_crawl_complete(ctx) { let n = 0; "
                                                  "for i in 0..300000 { n += i; } " + issue("digest(ctx.site)") + " }")));
  ASSERT_TRUE(host.load_source(
      script("stops", digest + "fn on_crawl_complete(ctx) { let n = 0; ctx.site.each_page(|p| { n += 1; n < 40 }); " +
                          issue("`${n}`") + " }")));
  ASSERT_TRUE(host.load_source(script("none", digest + "fn on_crawl_complete(ctx) { [] }")));
  ASSERT_TRUE(host.load_source(script("fails", digest + "fn on_crawl_complete(ctx) { let n = 0; "
                                                    "ctx.site.each_page(|p| { n += 1; if n == 100 { throw \"no\"; } }); [] }")));
  auto tab = host.tab_call("one", io);
  ASSERT_TRUE(tab);
  const std::string expected = tab->rows.at(0).at(0).as_string();
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 300);
  for (int round = 0; round < 3; ++round) {
    auto results = host.crawl_complete_pass(io);
    ASSERT_EQ(results.size(), 8u);
    auto detail = [&](std::size_t i) {
      EXPECT_FALSE(results[i].error) << results[i].plugin << ": " << *results[i].error;
      return results[i].issues.empty() ? std::string("none") : results[i].issues[0].detail.value_or("");
    };
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(detail(i), expected) << results[i].plugin;
    EXPECT_EQ(detail(3), expected + expected);
    EXPECT_EQ(detail(4), expected);
    EXPECT_EQ(detail(5), "40");
    EXPECT_EQ(detail(6), "none");
    EXPECT_TRUE(results[7].error);
  }
}

// A crawl of `pages` bare pages https://site.test/0, /1, ...
std::shared_ptr<store::CrawlFile> bare_crawl(const fs::path& path, int pages) {
  auto file = store::CrawlFile::create(path, core::CrawlConfig{});
  EXPECT_TRUE(file);
  if (!file) return nullptr;
  store::CrawlFileIo io(*file);
  for (int i = 0; i < pages; ++i) {
    core::PageRecord r;
    r.url = "https://site.test/" + std::to_string(i);
    EXPECT_TRUE(io.write_page(r));
  }
  return *file;
}

// A crawl-end hook stuck in its walk fails alone, on its own time limit: the
// hooks walking beside it go on past it through the shared read, and their
// waiting for pages is not counted against their own limit.
TEST(PluginHost, ASlowCrawlEndHookFailsAlone) {
  testing::TempDir dir;
  // Many more pages than the shared read holds at once.
  constexpr int kPages = 700;
  store::CrawlFileIo io(bare_crawl(dir.path() / "c.quarnel", kPages));
  PluginLimits limits;
  limits.hook_timeout = std::chrono::milliseconds(1500);
  limits.hook_time_per_page = std::chrono::microseconds(0);
  limits.hook_max_operations = 0;
  const std::string fast =
      "fn on_crawl_complete(ctx) { let n = 0; ctx.site.each_page(|p| { n += 1; }); "
      "[#{ id: `seen_${n}`, url: \"https://site.test/0\" }] }";
  // Stuck on its first page for far longer than its limit.
  const std::string stuck =
      "fn on_crawl_complete(ctx) { ctx.site.each_page(|p| { let n = 0; loop { n += 1; } }); [] }";
  // Slower than the others on every page, yet within its limit.
  const std::string slow =
      "fn on_crawl_complete(ctx) { let n = 0; ctx.site.each_page(|p| { n += 1; for i in 0..300 { } }); "
      "[#{ id: `seen_${n}`, url: \"https://site.test/0\" }] }";
  const struct {
    std::vector<std::string> kinds;
  } cases[] = {{{"stuck", "fast", "fast"}}, {{"fast", "stuck"}}, {{"fast", "stuck", "slow", "stuck", "fast"}}};
  for (const auto& c : cases) {
    PluginHost host(limits);
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
      const std::string& kind = c.kinds[i];
      const std::string& body = kind == "stuck" ? stuck : kind == "slow" ? slow : fast;
      ASSERT_TRUE(host.load_source(script(kind + std::to_string(i), body)));
    }
    auto results = host.crawl_complete_pass(io);
    ASSERT_EQ(results.size(), c.kinds.size());
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
      SCOPED_TRACE(results[i].plugin);
      if (c.kinds[i] == "stuck") {
        ASSERT_TRUE(results[i].error);
        EXPECT_NE(results[i].error->find("plugin-timeout"), std::string::npos) << *results[i].error;
        continue;
      }
      ASSERT_FALSE(results[i].error) << *results[i].error;
      ASSERT_EQ(results[i].issues.size(), 1u);
      EXPECT_EQ(results[i].issues[0].id, "plugin." + results[i].plugin + ".seen_" + std::to_string(kPages));
    }
  }
}

// The shared read waits its grace for a hook that has not begun its walk:
// that wait is not the waiting hook's time, so a hook whose own work fits a
// limit shorter than the grace completes.
TEST(PluginHost, WaitingForALateHookIsNotChargedToTheHookThatWaits) {
  testing::TempDir dir;
  // More pages than the shared read holds before it waits for the late hook.
  constexpr int kPages = 400;
  store::CrawlFileIo io(bare_crawl(dir.path() / "c.quarnel", kPages));
  PluginLimits limits;
  limits.hook_timeout = SharedPageWalk::kJoinGrace - std::chrono::milliseconds(20);
  limits.hook_time_per_page = std::chrono::microseconds(0);
  limits.hook_max_operations = 0;
  PluginHost host(limits);
  ASSERT_TRUE(host.load_source(script(
      "quick", "fn on_crawl_complete(ctx) { let n = 0; ctx.site.each_page(|p| { n += 1; }); "
               "[#{ id: `seen_${n}`, url: \"https://site.test/0\" }] }")));
  // Busy before its walk until its own, longer limit ends it: the read
  // waits the whole grace for it.
  ASSERT_TRUE(host.load_source(
      script("late", "fn on_crawl_complete(ctx) { let m = 0; loop { m += 1; } ctx.site.each_page(|p| { }); [] }")));
  host.get("late").value()->limits.hook_timeout = 3 * SharedPageWalk::kJoinGrace;
  const auto results = host.crawl_complete_pass(io);
  ASSERT_EQ(results.size(), 2u);
  ASSERT_FALSE(results[0].error) << *results[0].error;
  ASSERT_EQ(results[0].issues.size(), 1u);
  EXPECT_EQ(results[0].issues[0].id, "plugin.quick.seen_" + std::to_string(kPages));
  ASSERT_TRUE(results[1].error);
  EXPECT_NE(results[1].error->find("plugin-timeout"), std::string::npos) << *results[1].error;
}

// stored_column reads the plug-in's own columns, inside a walk too, and
// only in the site hooks.
TEST(PluginHost, StoredColumnReadsThePluginsOwnColumns) {
  testing::TempDir dir;
  auto file = store::CrawlFile::create(dir.path() / "c.quarnel", core::CrawlConfig{});
  ASSERT_TRUE(file);
  store::CrawlFileIo io(*file);
  for (const char* url : {"https://s.test/a", "https://s.test/b"}) {
    core::PageRecord r;
    r.url = url;
    ASSERT_TRUE(io.write_page(r));
  }
  struct Columns final : StoredColumns {
    std::optional<json::Value> column(const std::string& plugin, const std::string& url,
                                      const std::string& column) const override {
      if (url != "https://s.test/a" || column != "score") return std::nullopt;
      return json::Value(plugin == "mine" ? 7 : 8);
    }
  } columns;
  PluginHost host(PluginLimits{});
  ASSERT_TRUE(host.load_source(script(
      "mine", "fn on_page(p) { stored_column(p.url, \"score\") }\n"
              "fn on_crawl_complete(ctx) { let out = []; ctx.site.each_page(|p| { "
              "out.push(`${type_of(stored_column(p.url, \"score\"))}:${stored_column(p.url, \"score\")}`); }); "
              "[#{ id: \"s\", url: \"u\", detail: join(out, \" \") }] }")));
  auto results = host.crawl_complete_pass(io, &columns);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_FALSE(results[0].error) << *results[0].error;
  EXPECT_EQ(results[0].issues.at(0).detail, "i64:7 ():");
  auto without = host.crawl_complete_pass(io);
  EXPECT_EQ(without.at(0).issues.at(0).detail, "(): ():");
  core::PageRecord page;
  page.url = "https://s.test/a";
  auto paged = host.page_pass(page, core::CrawlConfig{});
  ASSERT_EQ(paged.size(), 1u);
  ASSERT_TRUE(paged[0].error);
  EXPECT_NE(paged[0].error->find("site data is only available in on_crawl_complete and on_tab_activate"),
            std::string::npos);
}

TEST(PluginHost, RecentFailuresKeepTheLast1000) {
  PluginHost host(PluginLimits{});
  for (int i = 0; i < 1001; ++i) host.record_failure(HookFailure{"p", "on_page", std::to_string(i), std::nullopt, FailureKind::Script});
  auto failures = host.recent_failures();
  ASSERT_EQ(failures.size(), 1000u);
  EXPECT_EQ(failures.front().message, "1");
  EXPECT_EQ(failures.back().message, "1000");
  EXPECT_EQ(HookFailure({"seo-checks", "on_page", "m", "u", FailureKind::Timeout}).to_string(),
            "plugin 'seo-checks' hook 'on_page' failed (Timeout): m");
}

}  // namespace
}  // namespace quarnel::plugins
