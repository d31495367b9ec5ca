/*
 * Pins the settings a crawl configuration yields, the texts stored for script results, and the
 * wording and classification of render errors. No browser is started: the tests call the functions
 * directly and compare the results with literal expectations, often in tables. Changing a default,
 * a display text or a sign of a lost browser can therefore mean changing a row here.
 */
#include "render/render_options.h"

#include <gtest/gtest.h>

#include "core/json/json.h"

namespace quarnel::render {
namespace {

using core::json::Value;

TEST(RenderOptions, BuiltFromACrawlConfiguration) {
  struct Case {
    std::uint64_t threads;
    std::uint64_t timeout_secs;
    std::uint64_t tabs;
    std::chrono::milliseconds render_timeout;
  };
  // Covers both ends of each range: 0 threads still gives one tab and 64 are capped at 16; a
  // timeout of 0 s is raised to 1 s, while 600 s passes unchanged.
  for (const Case& c : {Case{0, 0, 1, std::chrono::seconds(1)}, Case{16, 600, 16, std::chrono::seconds(600)},
                        Case{64, 30, 16, std::chrono::seconds(30)}, Case{3, 1, 3, std::chrono::seconds(1)}}) {
    core::CrawlConfig config = core::default_crawl_config();
    config.threads = c.threads;
    config.timeout_secs = c.timeout_secs;
    const RenderOptions options = render_options_from_config(config);
    EXPECT_EQ(options.tabs, c.tabs) << c.threads;
    EXPECT_EQ(options.render_timeout, c.render_timeout) << c.timeout_secs;
    // The rest are the fixed defaults.
    EXPECT_EQ(options.settle, SettleWait::network_idle(500));
    EXPECT_EQ(options.settle_timeout, std::chrono::seconds(10));
    EXPECT_EQ(options.browser, BrowserChoice::Auto());
    EXPECT_EQ(options.max_requests, 5000u);
    EXPECT_EQ(options.max_console_messages, 500u);
    EXPECT_TRUE(options.headless && options.snapshot_shadow && options.snapshot_iframes &&
                options.capture_requests);
    EXPECT_FALSE(options.mobile || options.ignore_https_errors);
    EXPECT_EQ(options.screenshot, ScreenshotMode::None);
    EXPECT_FALSE(options.warc_path || options.profile_parent || options.viewport);
  }
}

TEST(RenderOptions, MeasurementsFollowTheirSwitches) {
  core::CrawlConfig config = core::default_crawl_config();
  config.proxy = "http://proxy.test:3128";
  config.measure_performance = false;
  // Set while measuring is off, to show that the switch decides and a chosen profile alone starts
  // nothing.
  config.performance_profile = core::PerformanceProfile::mobile;
  config.accessibility_checks = true;
  RenderOptions options = render_options_from_config(config);
  EXPECT_FALSE(options.performance);
  ASSERT_TRUE(options.accessibility_tags);
  EXPECT_TRUE(options.accessibility_tags->empty());
  EXPECT_EQ(options.proxy, config.proxy);

  config.measure_performance = true;
  config.accessibility_checks = false;
  options = render_options_from_config(config);
  EXPECT_EQ(options.performance, core::PerformanceProfile::mobile);
  EXPECT_FALSE(options.accessibility_tags);
  // The text is two literals of 80 and 37 characters, the first ending in a space; losing that
  // space or editing the browser version to another length shows up here.
  EXPECT_EQ(default_render_options().mobile_user_agent.size(), 117u);
}

TEST(RenderOptions, ScriptsAreTrimmedByNameAndDroppedWhenBlank) {
  core::CrawlConfig config = core::default_crawl_config();
  // Two of the four rows go: one has a blank name, the other blank code. The first row's code
  // keeps its spaces, as only the name is trimmed.
  config.custom_scripts = {{"  first  ", "  return 1;  ", false},
                           {"   ", "1", false},
                           {"blank code", " \n ", true},
                           {"second", "document.title", true}};
  const RenderOptions options = render_options_from_config(config);
  ASSERT_EQ(options.scripts.size(), 2u);
  EXPECT_EQ(options.scripts[0].name, "first");
  EXPECT_EQ(options.scripts[0].code, "  return 1;  ");
  EXPECT_EQ(options.scripts[0].timeout_ms, 10000u);
  EXPECT_FALSE(options.scripts[0].action);
  EXPECT_EQ(options.scripts[1].name, "second");
  EXPECT_TRUE(options.scripts[1].action);
}

TEST(ScriptValues, TextsStoredForEachResult) {
  auto object = core::json::parse(R"({"a":1})");
  ASSERT_TRUE(object);
  std::string long_text;
  for (int i = 0; i < 2500; ++i) long_text += "\xC3\xA9";  // 5000 two-byte characters
  std::string cut;
  for (int i = 0; i < 2000; ++i) cut += "\xC3\xA9";
  // 5000 characters in 10000 bytes. Two bytes each tell the units apart: a limit of 4000 bytes
  // would keep 2000 characters, while cut + cut below expects 4000.
  const std::string five_thousand = long_text + long_text;

  const std::vector<ScriptResult> results = {
      {"string", false, Value("abc"), std::nullopt},
      {"object", false, *object, std::nullopt},
      {"nothing", false, Value(nullptr), std::nullopt},
      {"absent", false, std::nullopt, std::nullopt},
      {"action ok", true, Value(1), std::nullopt},
      {"action failed", true, std::nullopt, "boom"},
      {"failed", false, std::nullopt, "ReferenceError: x is not defined"},
      {"number", false, Value(2.5), std::nullopt},
      {"long", false, Value(five_thousand), std::nullopt},
  };
  const auto values = script_values(results);
  // Eight pairs for nine results, in the same order: the successful action leaves no row, the
  // failed one does. A null and an absent value both give an empty text, and the string comes
  // without JSON quotes.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"string", "abc"},
      {"object", R"({"a":1})"},
      {"nothing", ""},
      {"absent", ""},
      {"action failed", "error: boom"},
      {"failed", "error: ReferenceError: x is not defined"},
      {"number", "2.5"},
      {"long", cut + cut},
  };
  EXPECT_EQ(values, expected);
}

TEST(RenderError, DisplayTexts) {
  // The integrity row fixes the argument order of what, expected and found. The io row has no
  // context, so the system's own message follows the prefix directly.
  const std::pair<RenderError, std::string> cases[] = {
      {RenderError::unsupported_platform("linux", "aarch64"),
       "unsupported platform: linux/aarch64 (no Chrome for Testing build; use a system Chrome)"},
      {RenderError::no_browser("x"), "no Chromium available: x"},
      {RenderError::download("y"), "download failed: y"},
      {RenderError::integrity("size", "100", "99"), "integrity check failed for size: expected 100, got 99"},
      {RenderError::install("z"), "install failed: z"},
      {RenderError::launch("l"), "could not launch Chromium: l"},
      {RenderError::protocol("p"), "browser protocol error: p"},
      {RenderError::navigation("http://a/", "net::ERR_FAILED"), "navigation to http://a/ failed: net::ERR_FAILED"},
      {RenderError::timeout("t"), "timed out: t"},
      {RenderError::script("snapshot", "oops"), "script error in `snapshot`: oops"},
      {RenderError::browser_died(), "the browser process died"},
      {RenderError::io(std::make_error_code(std::errc::no_space_on_device)), "io: No space left on device"},
      {RenderError::other("plain"), "plain"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.to_string(), text);
}

TEST(RenderError, BrowserGoneOnlyForDeathAndLostConnections) {
  // The rows from the timeout on speak of lost or refused connections in other kinds, which shows
  // that only Protocol texts are searched. "Target Closed." checks that case is ignored, and the
  // context row that a protocol error without a sign does not count as a lost browser.
  const std::pair<RenderError, bool> cases[] = {
      {RenderError::browser_died(), true},
      {RenderError::protocol("WebSocket protocol error"), true},
      {RenderError::protocol("Target Closed."), true},
      {RenderError::protocol("Session with given id not found."), true},
      {RenderError::protocol("write: Broken pipe"), true},
      {RenderError::protocol("No such target: 1234"), true},
      {RenderError::protocol("Cannot find context with specified id"), false},
      {RenderError::timeout("channel closed"), false},
      {RenderError::navigation("u", "connection closed"), false},
      {RenderError::launch("connection refused"), false},
      {RenderError::io(std::make_error_code(std::errc::broken_pipe)), false},
  };
  for (const auto& [error, gone] : cases) EXPECT_EQ(is_browser_gone(error), gone) << error.to_string();
}

}  // namespace
}  // namespace quarnel::render
