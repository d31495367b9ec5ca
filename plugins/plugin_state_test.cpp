// A plug-in's store: size accounting, order, saving (throttled, through a
// unique temporary file), the settings file, the log ring and the pattern
// cache.
#include "plugins/plugin_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/json/json.h"
#include "testing/temp_dir.h"

namespace quarnel::plugins {
namespace {

namespace json = core::json;
namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const fs::path& p, std::string_view text) {
  std::ofstream out(p);
  out << text;
}

TEST(PluginState, EntrySizesAndTheLimit) {
  auto s = PluginState::open("p", PluginLimits{}, std::nullopt);
  EXPECT_EQ(state_entry_size("a", json::Value("b")), 4u);
  EXPECT_EQ(state_entry_size("a", json::Value(10)), 3u);
  EXPECT_EQ(state_entry_size("k", json::Value("éé")), 1u + 4u + 2u);
  // Exactly at the limit passes, one byte more is refused and changes nothing.
  EXPECT_FALSE(s->set("k", json::Value(std::string(96, 'x')), 100));  // 1 + 98 + 1? 1 + 98 = 99
  EXPECT_EQ(s->total_size(), 99u);
  EXPECT_FALSE(s->set("k", json::Value(std::string(97, 'x')), 100));
  EXPECT_EQ(s->total_size(), 100u);
  auto refused = s->set("k", json::Value(std::string(98, 'x')), 100);
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, "plugin state would exceed 100 bytes");
  EXPECT_EQ(s->get("k")->as_string().size(), 97u);
  // Replacing with a smaller value lowers the total; removing frees it all.
  EXPECT_FALSE(s->set("k", json::Value(1), 100));
  EXPECT_EQ(s->total_size(), 2u);
  EXPECT_TRUE(s->remove("k"));
  EXPECT_EQ(s->total_size(), 0u);
}

TEST(PluginState, KeysKeepTheirFirstPlace) {
  auto s = PluginState::open("p", PluginLimits{}, std::nullopt);
  for (const char* k : {"a", "b", "c", "a"}) ASSERT_FALSE(s->set(k, json::Value(k), 1000));
  EXPECT_EQ(s->keys(), (std::vector<std::string>{"a", "b", "c"}));
  s->remove("b");
  EXPECT_EQ(s->keys(), (std::vector<std::string>{"a", "c"}));
  ASSERT_FALSE(s->set("b", json::Value(), 1000));
  EXPECT_EQ(s->keys(), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_TRUE(s->has("b"));
}

TEST(PluginState, SavesAreThrottledUnlessForced) {
  testing::TempDir dir;
  auto s = PluginState::open("p", PluginLimits{}, dir.path());
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  s->set_clock([&] { return now; });
  const fs::path file = dir.path() / "p.state.json";
  ASSERT_FALSE(s->set("a", json::Value(1), 1000));
  s->save(false);
  EXPECT_EQ(read(file), "{\n  \"a\": 1\n}");
  ASSERT_FALSE(s->set("a", json::Value(2), 1000));
  now += std::chrono::milliseconds(1900);
  s->save(false);
  EXPECT_EQ(read(file), "{\n  \"a\": 1\n}");
  s->save(true);
  EXPECT_EQ(read(file), "{\n  \"a\": 2\n}");
  EXPECT_FALSE(s->changed());
  // Removing a key that is not there still rewrites the file.
  s->remove("missing");
  EXPECT_TRUE(s->changed());
  // No temporary file is left behind (the lock file of the saves stays).
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir.path())) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"p.state.json", "p.state.lock"}));
  // The values come back at the next open, in file order.
  auto again = PluginState::open("p", PluginLimits{}, dir.path());
  EXPECT_EQ(again->get("a"), json::Value(2));
}

// Two programs running one plug-in on one data directory, its crawl-end
// hook counting finished crawls: each call starts from what the last call
// in either program saved, and each save keeps the other's keys.
TEST(PluginState, TwoProgramsShareOneStore) {
  testing::TempDir dir;
  auto window = PluginState::open("p", PluginLimits{}, dir.path());
  auto console = PluginState::open("p", PluginLimits{}, dir.path());
  auto crawl_ends = [](PluginState& state, const std::string& mine) {
    state.refresh();  // as before every hook call
    const auto count = state.get("crawls");
    ASSERT_FALSE(state.set("crawls", json::Value(count ? count->as_unsigned() + 1 : 1), 1000));
    ASSERT_FALSE(state.set(mine, json::Value(true), 1000));
    state.save(true);
  };
  crawl_ends(*window, "window");
  crawl_ends(*console, "console");
  crawl_ends(*window, "window");
  EXPECT_EQ(read(dir.path() / "p.state.json"), "{\n  \"crawls\": 3,\n  \"window\": true,\n  \"console\": true\n}");
  // A key one removed goes, the other's stay.
  console->refresh();
  console->remove("window");
  console->save(true);
  window->refresh();
  EXPECT_EQ(window->keys(), (std::vector<std::string>{"crawls", "console"}));
}

TEST(PluginState, ACorruptStateFileIsKeptAside) {
  testing::TempDir dir;
  write(dir.path() / "p.state.json", "{not json");
  auto s = PluginState::open("p", PluginLimits{}, dir.path());
  EXPECT_TRUE(s->keys().empty());
  EXPECT_EQ(read(dir.path() / "p.state.json.broken"), "{not json");
  ASSERT_FALSE(s->set("k", json::Value(true), 100));
  s->save(true);
  EXPECT_EQ(read(dir.path() / "p.state.json"), "{\n  \"k\": true\n}");
  EXPECT_EQ(read(dir.path() / "p.state.json.broken"), "{not json");
}

TEST(PluginState, SettingsTakeStoredValuesTheManifestAccepts) {
  testing::TempDir dir;
  write(dir.path() / "p.settings.json", R"({"n": "5", "m": 0, "mode": "medium", "ok": 7, "unknown": 1})");
  auto m = Manifest::from_toml(
      "id = \"p\"\nname = \"P\"\n[[settings]]\nid = \"n\"\ntype = \"number\"\ndefault = 2\n[[settings]]\nid = "
      "\"m\"\ntype = \"number\"\nmin = 1\ndefault = 3\n[[settings]]\nid = \"mode\"\ntype = \"select\"\noptions = "
      "[\"fast\", \"slow\"]\n[[settings]]\nid = \"ok\"\ntype = \"number\"\n");
  ASSERT_TRUE(m);
  auto valid = Manifest::validate(*m);
  ASSERT_TRUE(valid) << valid.error();
  auto s = PluginState::open("p", PluginLimits{}, dir.path());
  s->apply_manifest(*valid);
  EXPECT_EQ(json::serialize(json::Value(s->settings())), R"({"n":2,"m":3,"mode":"fast","ok":7})");
  // A store that has values keeps them and does not read the file again.
  write(dir.path() / "p.settings.json", R"({"ok": 9})");
  s->apply_manifest(*valid);
  EXPECT_EQ(s->settings().find("ok")->as_unsigned(), 7u);
}

TEST(PluginState, LogRingKeepsTheNewestCut) {
  PluginLimits limits;
  limits.log_capacity = 3;
  auto s = PluginState::open("p", limits, std::nullopt);
  std::string long_text;
  for (int i = 0; i < 3000; ++i) long_text += "é";
  s->log(PluginLogLevel::info, long_text);
  ASSERT_EQ(s->log_entries().size(), 1u);
  EXPECT_EQ(s->log_entries()[0].text.size(), 4000u);  // 2,000 characters of two bytes
  for (int i = 0; i < 4; ++i) s->log(PluginLogLevel::warn, "m" + std::to_string(i));
  auto entries = s->log_entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.front().text, "m1");
  EXPECT_GT(entries.front().time_ms, 0u);
  limits.log_capacity = 0;
  auto one = PluginState::open("q", limits, std::nullopt);
  one->log(PluginLogLevel::info, "a");
  one->log(PluginLogLevel::info, "b");
  ASSERT_EQ(one->log_entries().size(), 1u);
  EXPECT_EQ(one->log_entries()[0].text, "b");
}

TEST(PluginState, PatternCacheHoldsAtMost128) {
  auto s = PluginState::open("p", PluginLimits{}, std::nullopt);
  auto bad = s->regex("(");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("invalid regex: ")) << bad.error();
  EXPECT_EQ(s->regex_cache_size(), 0u);
  for (int i = 0; i < 128; ++i) ASSERT_TRUE(s->regex("a" + std::to_string(i)));
  auto first = s->regex("a0");
  EXPECT_EQ(s->regex_cache_size(), 128u);
  ASSERT_TRUE(s->regex("new"));
  EXPECT_EQ(s->regex_cache_size(), 1u);
  // A pattern over the size limit does not compile.
  PluginLimits tiny;
  tiny.max_regex_bytes = 1024;
  auto small = PluginState::open("t", tiny, std::nullopt);
  EXPECT_FALSE(small->regex("((a{100}){100}){100}"));
}

}  // namespace
}  // namespace quarnel::plugins
