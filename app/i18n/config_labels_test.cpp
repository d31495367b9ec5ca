// The crawl configuration's labels in English are the system's own names
// of the thresholds, the search and script kinds and the option choices:
// the words the documentation, the console and the MCP answers use too.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"

namespace quarnel::app {
namespace {

// Pins the exact English wording, so changing one of these labels in the translations means
// changing its row here too.
TEST(ConfigLabels, TheEnglishLabelsAreTheSystemsNames) {
  // Registered by the test itself, so the lookups don't rely on another test having run first.
  register_translations();
  // Each pair holds the translation key and the complete expected text. The comparison is exact,
  // including case, punctuation and units such as (KB) or (ms).
  const std::pair<const char*, const char*> labels[] = {
      // Finding thresholds.
      {"config.preferences.title_max_chars.label", "Title max characters"},
      {"config.preferences.title_min_chars.label", "Title min characters"},
      {"config.preferences.title_max_px.label", "Title max pixels"},
      {"config.preferences.title_min_px.label", "Title min pixels"},
      {"config.preferences.desc_max_chars.label", "Description max characters"},
      {"config.preferences.desc_min_chars.label", "Description min characters"},
      {"config.preferences.desc_max_px.label", "Description max pixels"},
      {"config.preferences.desc_min_px.label", "Description min pixels"},
      {"config.preferences.h1_max_chars.label", "H1 max characters"},
      {"config.preferences.h2_max_chars.label", "H2 max characters"},
      {"config.preferences.url_max_chars.label", "URL max characters"},
      {"config.preferences.alt_max_chars.label", "Alt text max characters"},
      {"config.preferences.image_max_kb.label", "Image max size (KB)"},
      {"config.preferences.low_content_words.label", "Low content words"},
      {"config.preferences.high_outlinks.label", "High outlinks"},
      {"config.preferences.high_crawl_depth.label", "High crawl depth"},
      {"config.preferences.slow_response.label", "Slow response (ms)"},
      {"config.preferences.near_duplicate.label", "Near-duplicate similarity"},
      {"config.preferences.page_weight.label", "Largest page weight (KB)"},
      {"config.preferences.max_requests.label", "Most requests per page"},
      {"config.preferences.geo_min_h2.label", "Minimum H2 headings"},
      {"config.preferences.geo_toc_min_words.label", "Words above which a page needs in-page anchors"},
      {"config.preferences.geo_stale_days.label", "Days before a content date is stale"},
      // Custom searches and page scripts.
      {"config.custom.search.mode.regex", "Regex"},
      {"config.custom.search.mode.text", "Text"},
      {"config.custom.search.contains", "Contains"},
      {"config.custom.search.not_contains", "Does not contain"},
      {"config.custom.script.kind.action", "Action (click, scroll)"},
      {"config.custom.script.kind.extraction", "Extraction"},
      // The option choices.
      {"crawl.mode.spider_item", "Site crawl (follow links from the start URL)"},
      {"crawl.mode.list_item", "URL list (crawl only the URLs you provide)"},
      {"config.robots.behaviour.respect", "Obey robots.txt"},
      {"config.robots.behaviour.ignore", "Ignore robots.txt"},
      {"config.robots.behaviour.report", "Ignore, but flag blocked URLs"},
      {"config.rendering.mode.text_only", "Text only"},
      {"config.rendering.mode.javascript", "JavaScript (Chromium)"},
      {"config.rendering.profile.desktop", "Desktop (this machine)"},
      {"config.rendering.profile.mobile", "Mobile (CPU 4x slower, Slow 4G)"},
      {"config.spider.cookies.session", "Session only"},
      {"config.spider.cookies.persistent", "Persistent"},
      {"config.spider.cookies.disabled", "Disabled"},
      {"config.auth.method.basic", "HTTP Basic / Digest"},
  };
  // The key is added to both checks' failure output, since the line number alone would not tell
  // which row failed.
  for (const auto& [key, english] : labels) {
    // Names the locale explicitly, so the result doesn't depend on the language currently selected
    // in the process.
    const std::optional<std::string_view> text = resolve_locale("en", key);
    // A missing key ends the test here, because the next line dereferences the optional.
    ASSERT_TRUE(text) << key;
    // A wrong text doesn't stop the loop, so one run reports all differing labels up to the first
    // missing key. `text` is a string view, so the characters are compared, not the pointers.
    EXPECT_EQ(*text, english) << key;
  }
}

// The mobile profile slows the CPU and the network; the page keeps the
// desktop viewport, so its help names no screen size.
TEST(ConfigLabels, TheProfileHelpClaimsNoScreenSize) {
  register_translations();
  const std::optional<std::string_view> help = resolve_locale("en", "config.rendering.profile.help");
  // The help must exist before its content is searched.
  ASSERT_TRUE(help);
  // `find` returns `npos` when the phrase is absent, so equality here means the help doesn't
  // mention it. The full text is printed on failure.
  EXPECT_EQ(help->find("screen size"), std::string_view::npos) << *help;
  // Absence alone would also pass for a help text that says nothing about size, so this check
  // requires the statement that pages keep the desktop size. Rewording that phrase in the
  // translation makes the test fail.
  EXPECT_NE(help->find("still rendered at desktop size"), std::string_view::npos) << *help;
}

}  // namespace
}  // namespace quarnel::app
