// The registry: loading folders, files and texts, duplicate ids, reloads
// that touch only what changed, plugins.json, the deferred on_load, the
// hook passes and the list of recent failures.
#include "plugins/host.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "core/json/json.h"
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

TEST(PluginHost, EnableStateIsWrittenSorted) {
  testing::TempDir dir;
  PluginHost host(PluginLimits{});
  for (const char* id : {"zed", "alpha"}) ASSERT_TRUE(host.load_source(script(id)));
  // Without a state folder the switches work in memory only.
  ASSERT_TRUE(host.set_enabled("zed", false));
  EXPECT_FALSE(fs::exists(dir.path() / "plugins.json"));
  host.set_state_dir(dir.path() / "state");
  ASSERT_TRUE(host.set_enabled("alpha", false));
  EXPECT_EQ(read(dir.path() / "state" / "plugins.json"), R"({"disabled":["alpha","zed"]})");
  ASSERT_TRUE(host.set_enabled("zed", true));
  EXPECT_EQ(read(dir.path() / "state" / "plugins.json"), R"({"disabled":["alpha"]})");
  // Private, as the crawl files are.
  EXPECT_EQ(fs::status(dir.path() / "state" / "plugins.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(host.set_enabled("nope", true).error().kind, PluginError::Kind::NotLoaded);
  EXPECT_EQ(host.columns().size(), 0u);
}

// plugins.json is replaced whole, never written through a link planted at
// its name, and left alone when it already says what it would say.
TEST(PluginHost, TheRegistryFileIsReplacedOnlyWhenItChanges) {
  testing::TempDir dir;
  const fs::path state = dir.path() / "state";
  const fs::path file = state / "plugins.json";
  fs::create_directories(state);
  write(dir.path() / "outside.txt", "not the host's");
  fs::permissions(dir.path() / "outside.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                  fs::perms::others_read);
  fs::create_symlink(dir.path() / "outside.txt", file);
  PluginHost host(PluginLimits{});
  ASSERT_TRUE(host.load_source(script("alpha")));
  host.set_state_dir(state);
  ASSERT_TRUE(host.set_enabled("alpha", false));
  EXPECT_EQ(read(dir.path() / "outside.txt"), "not the host's");
  EXPECT_EQ(fs::status(dir.path() / "outside.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(read(file), R"({"disabled":["alpha"]})");
  struct stat before{};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  // The same switch again (as every start of the service applies them): untouched.
  ASSERT_TRUE(host.set_enabled("alpha", false));
  struct stat after{};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  ASSERT_TRUE(host.set_enabled("alpha", true));
  EXPECT_EQ(read(file), R"({"disabled":[]})");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(state)) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file stays";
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
  auto results = host.page_pass(page);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].plugin, "b");
  EXPECT_EQ(results[1].plugin, "a");
  EXPECT_EQ(json::serialize(json::Value(results[1].columns)), R"({"v":"https://site.test/x"})");
  EXPECT_EQ(results[2].plugin, "bad");
  EXPECT_EQ(results[2].error, "on_page must return () or a map");
  ASSERT_EQ(host.recent_failures().size(), 1u);
  EXPECT_EQ(host.columns().size(), 2u);
}

// The crawl-end hooks run at the same time, each reading the crawl on its
// own thread; their results keep the registry order, failures included.
TEST(PluginHost, CrawlEndHooksRunTogetherAndAnswerInRegistryOrder) {
  testing::TempDir dir;
  auto file = store::CrawlFile::create(dir.path() / "c.quarnel", core::CrawlConfig{});
  ASSERT_TRUE(file);
  store::CrawlFileIo io(*file);
  for (int i = 0; i < 20; ++i) {
    core::PageRecord r;
    r.url = "https://site.test/" + std::to_string(i);
    ASSERT_TRUE(io.write_page(r));
  }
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
