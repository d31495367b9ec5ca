/*
 * Runs command lines through the argument parser and the builder, then compares the whole
 * resulting configuration, or the start of the error text. Base configurations are serialised into
 * a temporary directory and read back through --config, so the file reading and parsing are
 * exercised along with the merging. Profiles are supplied by small lambdas, and tests that expect
 * no lookup pass a loader that fails them when called.
 */
#include "cli/commands/crawl_config_builder.h"

#include <gtest/gtest.h>

#include "cli/testing/parse_helpers.h"
#include "core/json/json.h"
#include "testing/temp_dir.h"

namespace quarnel::cli {
namespace {

using quarnel::testing::TempDir;

// Takes only what follows the command's name on the line.
CrawlArgs crawl_args(const std::string& line) {
  return testing::parsed_as<CrawlArgs>("crawl " + line);
}

// A loader for tests in which no profile may be looked up. ADD_FAILURE records the failure but
// does not return, so an error result is still handed back to the builder.
ProfileLoader no_profiles() {
  return [](const std::string& name) -> ConfigResult {
    ADD_FAILURE() << "profile " << name << " looked up";
    return core::fail(CliError::plain("profile '" + name + "' does not exist"));
  };
}

// EXPECT_TRUE and not ASSERT_TRUE, because a fatal assertion returns without a value and cannot be
// used in a function that returns a string.
std::string config_text(const core::CrawlConfig& config) {
  std::string text;
  EXPECT_TRUE(core::write_crawl_config(config, text));
  return text;
}

TEST(CrawlConfigBuilder, OptionsOverTheDefaults) {
  auto built = build_crawl_config(
      crawl_args("https://a/ https://b/ --mode list --max-urls 7 --max-depth 2 --threads 9 --render js "
                 "--no-performance --performance-profile mobile --accessibility --robots ignore-report "
                 "--include /a/ --include /b/ --exclude x --user-agent UA"),
      no_profiles());
  ASSERT_TRUE(built.ok()) << built.error().text();
  // Starting from the defaults and comparing the whole configuration also catches a field that
  // changed though no option named it.
  core::CrawlConfig expected = core::default_crawl_config();
  expected.start_urls = {"https://a/", "https://b/"};
  expected.mode = core::CrawlMode::list;
  expected.max_urls = 7;
  expected.max_depth = 2;
  expected.threads = 9;
  expected.render = core::RenderMode::java_script;
  expected.measure_performance = false;
  expected.performance_profile = core::PerformanceProfile::mobile;
  expected.accessibility_checks = true;
  expected.robots = core::RobotsMode::ignore_but_report;
  expected.include = {"/a/", "/b/"};
  expected.exclude = {"x"};
  expected.user_agent = "UA";
  EXPECT_EQ(*built, expected);
  // With no arguments at all the defaults come back as they are, and the absence of a start URL is
  // no error at this stage.
  EXPECT_EQ(*build_crawl_config(crawl_args(""), no_profiles()), core::default_crawl_config());
}

TEST(CrawlConfigBuilder, TheFileWinsAndKeepsWhatNoOptionChanges) {
  TempDir dir;
  core::CrawlConfig base = core::default_crawl_config();
  base.start_urls = {"https://from-file/"};
  base.measure_performance = false;
  base.accessibility_checks = true;
  base.threads = 3;
  base.include = {"keep"};
  // The spaces before the JSON and the newline after it check that surrounding whitespace is
  // accepted.
  const auto file = dir.write("c.json", "  " + config_text(base) + "\n");

  const std::string config = "--config " + file.string();
  // The grammar refuses both together; should they meet here, the file wins.
  CrawlArgs both = crawl_args(config);
  // Set by hand, since the parser would not yield both. The loader fails the test if the profile
  // is looked up.
  both.profile = "p";
  auto kept = build_crawl_config(both, no_profiles());
  ASSERT_TRUE(kept.ok()) << kept.error().text();
  EXPECT_EQ(*kept, base);
  // A typed URL takes the place of the file's one, while the fields checked below, which no option
  // on this line names, keep the file's values.
  auto replaced = build_crawl_config(crawl_args(config + " https://cli/"), no_profiles());
  EXPECT_EQ(replaced->start_urls, (std::vector<std::string>{"https://cli/"}));
  EXPECT_FALSE(replaced->measure_performance);
  EXPECT_TRUE(replaced->accessibility_checks);
  EXPECT_EQ(replaced->threads, 3u);

  // The positional form: the members' values in declaration order.
  const auto object = core::json::parse(config_text(base));
  // Drops the member names and keeps the values in the order they were written, which the
  // positional form depends on. The result must read back as the same base.
  core::json::Array members;
  for (const auto& m : object->as_object()) members.push_back(m.value);
  const auto array = dir.write("a.json", core::json::serialize(core::json::Value(members)));
  EXPECT_EQ(*build_crawl_config(crawl_args("--config " + array.string()), no_profiles()), base);
}

// A file's start URLs are read by the rule a typed start URL is read by,
// refused and accepted alike.
TEST(CrawlConfigBuilder, TheFilesStartUrlsAreReadAsTyped) {
  TempDir dir;
  // The refusals hold a scheme without "//" or one that is not http(s). In the accepted cases a
  // missing scheme becomes https, outer spaces go, and the case of "HTTP" is kept.
  const struct {
    const char* given;
    const char* read;  // "error: ..." for a refusal
  } cases[] = {
      {"http:typed.test:8080/", "error: 'http:typed.test:8080/' is not an http(s) URL"},
      {"mailto:a@typed.test", "error: 'mailto:a@typed.test' is not an http(s) URL"},
      {"typed.test:8080/x", "https://typed.test:8080/x"},
      {"//typed.test/", "https://typed.test/"},
      {" HTTP://typed.test/ ", "HTTP://typed.test/"},
  };
  for (const auto& c : cases) {
    core::CrawlConfig base = core::default_crawl_config();
    // The valid URL comes first, so the case's own URL is reached only if the check goes past the
    // first entry, and back() is the one to compare.
    base.start_urls = {"https://first.test/", c.given};
    const auto file = dir.write("c.json", config_text(base));
    auto built = build_crawl_config(crawl_args("--config " + file.string()), no_profiles());
    // Folds both outcomes into one string, so that a single table can hold the accepted and the
    // refused cases.
    const std::string read = built ? built->start_urls.back() : "error: " + built.error().text();
    EXPECT_EQ(read, c.read) << c.given;
  }
}

TEST(CrawlConfigBuilder, TheProfileIsTheBaseWithoutAFile) {
  core::CrawlConfig saved = core::default_crawl_config();
  saved.threads = 2;
  std::string asked;
  // Records the name it is asked for, to show that the option's value reaches the loader
  // unaltered.
  auto built = build_crawl_config(crawl_args("--profile shop"), [&](const std::string& name) {
    asked = name;
    return ConfigResult(saved);
  });
  EXPECT_EQ(asked, "shop");
  EXPECT_EQ(*built, saved);
  // A loader's error must come through with its text and kind unchanged; unlike a file's error, it
  // gets no context put before it.
  auto missing = build_crawl_config(crawl_args("--profile gone"), [](const std::string& name) {
    CliError e = CliError::plain("profile '" + name + "' does not exist");
    e.kind = "NotFound";
    return ConfigResult(core::fail(std::move(e)));
  });
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "profile 'gone' does not exist");
  EXPECT_EQ(missing.error().kind, "NotFound");
}

TEST(CrawlConfigBuilder, FailuresInOrder) {
  TempDir dir;
  // A complete configuration followed by a stray character, which must not pass as whitespace
  // would.
  const auto trailing = dir.write("t.json", config_text(core::default_crawl_config()) + " x");
  const auto valid = dir.write("v.json", config_text(core::default_crawl_config()));
  core::CrawlConfig idle = core::default_crawl_config();
  idle.max_rps = 0.0;
  const auto no_rate = dir.write("r.json", config_text(idle));
  core::CrawlConfig nothing = core::default_crawl_config();
  nothing.max_urls = 0;
  const auto no_urls = dir.write("u.json", config_text(nothing));
  // Lines with two faults pin the order of the checks: the unreadable file is reported before
  // --threads 0, --threads 0 before the bad --include, and --include before --exclude. The number
  // 99999999999 does not fit in 32 bits, yet the message repeats it in full, so it must not be
  // narrowed before the check. A bad limit is named as the option when typed and as the field when
  // it came from the file.
  const struct {
    std::string line;
    std::string starts;
  } kCases[] = {
      {"--config " + trailing.string(), trailing.string() + " is not a valid crawl configuration: "},
      {"--config " + (dir / "none.json").string() + " --threads 0",
       "cannot read " + (dir / "none.json").string() + ": No such file or directory"},
      {"--config " + dir.path().string(), "cannot read " + dir.path().string() + ": Is a directory"},
      {"--config " + valid.string() + " --threads 0 --include [", "--threads must be at least 1"},
      {"--threads 513", "--threads must be at most 512 (got 513)"},
      {"--threads 99999999999", "--threads must be at most 512 (got 99999999999)"},
      {"--config " + no_rate.string(),
       "max_rps must be more than 0 and at most 1000000000 (got 0); leave it out for no cap"},
      // A limit of 0 URLs, from the option or from the file, as every path refuses it.
      {"https://a/ --max-urls 0", "--max-urls must be at least 1 (got 0): a crawl limited to 0 URLs fetches nothing"},
      {"--config " + no_urls.string(), "max_urls must be at least 1 (got 0): a crawl limited to 0 URLs fetches nothing"},
      {"--include [ --exclude (", "invalid regex '[': missing ]: ["},
      {"--include ok --exclude (", "invalid regex '(': missing ): ("},
  };
  for (const auto& c : kCases) {
    auto built = build_crawl_config(crawl_args(c.line), no_profiles());
    ASSERT_FALSE(built.ok()) << c.line;
    // Only the start is compared, because the parser's own cause follows the prefix in the first
    // case.
    EXPECT_TRUE(built.error().text().starts_with(c.starts)) << c.line << "\n" << built.error().text();
    EXPECT_EQ(built.error().kind, "");
  }
}

}  // namespace
}  // namespace quarnel::cli
