// The configuration form without a window: a configuration shown in the
// form's values reads back unchanged, each kind of field reads its text as
// the pages promise, and a faulty field is named in the form's error line.
#include "app/screens/config/config_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "service/crawls/crawl_limits.h"

namespace quarnel::app::screens {
namespace {

class ConfigForm : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
  }
  static std::size_t index_of(std::string_view id) {
    const auto fields = config_fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].id == id) return i;
    }
    ADD_FAILURE() << "no field " << id;
    return 0;
  }
  // The form of `config` with the text fields of `edits` replaced, read back.
  static core::Result<core::CrawlConfig, ConfigFormError> read_with(
      const std::vector<std::pair<std::string_view, ConfigValue>>& edits,
      const core::CrawlConfig& config = core::default_crawl_config()) {
    std::vector<ConfigValue> values = config_values(config);
    for (const auto& [id, value] : edits) values[index_of(id)] = value;
    return read_config_form(values, custom_lists(config), config);
  }
};

TEST_F(ConfigForm, EveryFieldHasAUniqueIdAPageAndTextsTheCatalogueHolds) {
  std::set<std::string_view> ids;
  for (const ConfigField& field : config_fields()) {
    EXPECT_TRUE(ids.insert(field.id).second) << field.id;
    EXPECT_LT(field.page, kConfigPageCount) << field.id;
    EXPECT_NE(field.page, 8) << "page 8 holds the lists";
    for (std::string_view key : {field.label_key, field.hint_key, field.name_key, field.placeholder_key, field.group}) {
      if (!key.empty()) {
        EXPECT_TRUE(resolve_locale("en", key).has_value()) << field.id << ": " << key;
      }
    }
    for (std::string_view key : field.choices) EXPECT_TRUE(resolve_locale("en", key).has_value()) << key;
  }
  for (std::size_t page = 0; page < kConfigPageCount; ++page) {
    EXPECT_TRUE(resolve_locale("en", config_section_label(page)).has_value());
  }
  EXPECT_EQ(config_section_label(11), "config.section.preferences");
  EXPECT_EQ(config_section_label(40), "config.section.preferences");
}

TEST_F(ConfigForm, AConfigurationReadsBackUnchangedThroughItsForm) {
  core::CrawlConfig config = core::default_crawl_config();
  config.start_urls = {"https://example.com/"};
  config.max_urls = 1;  // the smallest limit, a value, not "no limit" (0 is refused)
  config.max_depth = 7;
  config.max_page_bytes = 3 * 1048576 / 2;  // 1.5 MB
  config.include = {"https://example\\.com/blog/.*"};
  config.headers = {{"Accept-Language", "de"}, {"X-Test", "a: b"}};
  config.url_rewrite.regex_replace = {{"^http://", "https://"}, {"/index\\.html$", " "}};
  config.url_rewrite.remove_parameters = {"utm_source", "sessionid"};
  config.max_rps = 2.5;
  config.proxy = "http://proxy.example:8080";
  config.auth = core::AuthConfig{core::AuthConfig::Http{"ann", "  secret "}};
  config.thresholds.near_duplicate_similarity = 0.9;
  config.thresholds.image_max_bytes = 100 * 1024 + 512;
  config.custom_searches = {{"Price", "\\$[0-9]+", true, true}, {"No cart", "add to cart", false, false}};
  config.custom_extractors = {{"SKU", core::ExtractorKind::css_path, "span.sku", std::nullopt},
                              {"Image", core::ExtractorKind::x_path, "//img/@src", "src"}};
  config.custom_scripts = {{"Title", "return document.title;", false}};
  config.render = core::RenderMode::java_script;
  config.robots = core::RobotsMode::ignore_but_report;
  config.cookies = core::CookieMode::none;
  const auto read = read_config_form(config_values(config), custom_lists(config), config);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read.value(), config);

  core::CrawlConfig form_login = core::default_crawl_config();
  form_login.auth = core::AuthConfig{core::AuthConfig::Cookies{{{"session", "abc=1"}, {"lang", "en"}}}};
  const auto cookies = read_config_form(config_values(form_login), custom_lists(form_login), form_login);
  ASSERT_TRUE(cookies) << cookies.error().message;
  EXPECT_EQ(cookies.value(), form_login);
}

TEST_F(ConfigForm, TypedTextsBecomeTheFieldsTheyEdit) {
  const auto read = read_with({
      {"cfg-max-urls", std::string("  +500 ")},
      {"cfg-max-depth", std::string("")},
      {"cfg-max-page-size", std::string("2")},
      {"cfg-threads", std::string("16")},
      {"cfg-max-rps", std::string("")},
      {"cfg-user-agent", std::string("   ")},
      {"cfg-proxy", std::string("  ")},
      {"cfg-headers", std::string("Accept: */*\r\n\nX-No-Value\n")},
      {"cfg-remove-parameters", std::string(" utm_source , ,gclid")},
      {"cfg-regex-replace", std::string("a\tb\nno-tab\n\n")},
      {"cfg-include", std::string("\n  ^https://a/.*  \n\n")},
      {"cfg-near-duplicate", std::string("0.5")},
  });
  ASSERT_TRUE(read) << read.error().message;
  const core::CrawlConfig& c = read.value();
  EXPECT_EQ(c.max_urls, 500u);
  EXPECT_EQ(c.max_depth, std::nullopt);
  EXPECT_EQ(c.max_page_bytes, 2u * 1048576);
  EXPECT_EQ(c.threads, 16u);
  EXPECT_EQ(c.max_rps, std::nullopt);
  EXPECT_EQ(c.user_agent, core::default_user_agent());
  EXPECT_EQ(c.proxy, std::nullopt);
  EXPECT_EQ(c.headers, (std::vector<std::pair<std::string, std::string>>{{"Accept", "*/*"}, {"X-No-Value", ""}}));
  EXPECT_EQ(c.url_rewrite.remove_parameters, (std::vector<std::string>{"utm_source", "gclid"}));
  EXPECT_EQ(c.url_rewrite.regex_replace,
            (std::vector<std::pair<std::string, std::string>>{{"a", "b"}, {"no-tab", ""}}));
  EXPECT_EQ(c.include, std::vector<std::string>{"^https://a/.*"});
  EXPECT_EQ(c.thresholds.near_duplicate_similarity, 0.5);
}

TEST_F(ConfigForm, TheNearDuplicateSimilarityTakesAnyRatioFromZeroToOne) {
  for (const double ratio : {0.0, 0.3, 0.5, 1.0}) {
    const auto read = read_with({{"cfg-near-duplicate", std::to_string(ratio)}});
    ASSERT_TRUE(read) << ratio << ": " << read.error().message;
    EXPECT_EQ(read.value().thresholds.near_duplicate_similarity, ratio);
  }
}

// Every number field of the form (the crawl configuration dialog and the
// crawl defaults of Settings), as people type numbers in German and English.
// One rule per language in every number field: its decimal mark and its
// digit groups ("1,000" is a thousand in English and Japanese, "10.000" ten
// thousand in German), never a group read as a decimal mark or the other way.
TEST_F(ConfigForm, EveryNumberFieldReadsTheLanguagesMarksAndGroups) {
  struct Case {
    const char* locale;
    const char* text;
    const char* decimal;  // what a decimal field then shows; none: refused
    const char* whole;    // the same for a whole-number field
  };
  const Case cases[] = {
      // Shown back in the language's own form.
      {"de", "0,5", "0,5", nullptr},
      {"de", "7,0", "7", "7"},
      {"de", " 3 ", "3", "3"},
      {"en", "0.5", "0.5", nullptr},
      {"ja", "0.5", "0.5", nullptr},
      {"fr", "0,5", "0,5", nullptr},
      // Digit groups as the language writes them.
      {"de", "10.000", "10000", "10000"},
      {"de", "1.000,5", "1000,5", nullptr},
      {"en", "1,000", "1000", "1000"},
      {"en", "1,000.5", "1000.5", nullptr},
      {"ja", "1,000", "1000", "1000"},
      {"fr", "1\u00A0000", "1000", "1000"},
      {"fr", "1\u202F000,5", "1000,5", nullptr},
      {"fr", "1 000", "1000", "1000"},
      // A mark of the other language is no number here: never ten, never
      // one and a half read from a group.
      {"de", "0.5", nullptr, nullptr},
      {"de", "1,000.5", nullptr, nullptr},
      {"en", "0,5", nullptr, nullptr},
      {"en", "1,5", nullptr, nullptr},
      {"fr", "10.000", nullptr, nullptr},
      {"en", "10.000", "10", "10"},
      // Groups of three after the first, or no number.
      {"en", "1,00", nullptr, nullptr},
      {"en", "1,0000", nullptr, nullptr},
      {"en", "1000,000", nullptr, nullptr},
      {"de", ".5", nullptr, nullptr},
      {"de", "abc", nullptr, nullptr},
      {"en", "abc", nullptr, nullptr},
      {"de", "-2", nullptr, nullptr},
      // Finite numbers only: no value has no written form.
      {"en", "inf", nullptr, nullptr},
      {"en", "Infinity", nullptr, nullptr},
      {"en", "nan", nullptr, nullptr},
      {"en", "1e400", nullptr, nullptr},
  };
  std::size_t decimals = 0, wholes = 0;
  const auto fields = config_fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const ConfigField& field = fields[i];
    const bool decimal = field.kind == ConfigFieldKind::decimal || field.kind == ConfigFieldKind::optional_decimal;
    const bool whole = field.kind == ConfigFieldKind::whole || field.kind == ConfigFieldKind::optional_whole;
    if (!decimal && !whole) continue;
    (decimal ? decimals : wholes) += 1;
    for (const Case& c : cases) {
      const char* expected = decimal ? c.decimal : c.whole;
      // The near-duplicate similarity is a ratio up to 1, the threads at
      // most 512: larger values are refused there for their size.
      std::string shown = expected ? expected : "0";
      std::replace(shown.begin(), shown.end(), ',', '.');
      const double value = std::stod(shown);
      if ((field.id == "cfg-near-duplicate" && value > 1) || (field.id == "cfg-threads" && value > 512)) continue;
      SCOPED_TRACE(std::string(field.id) + " in " + c.locale + ": \"" + c.text + "\"");
      set_current_locale(c.locale);
      const auto read = read_with({{field.id, std::string(c.text)}});
      if (expected == nullptr) {
        EXPECT_FALSE(read);
        continue;
      }
      ASSERT_TRUE(read) << read.error().message;
      EXPECT_EQ(config_values(read.value())[i], ConfigValue(std::string(expected)));
    }
  }
  set_current_locale("en");
  EXPECT_EQ(decimals, 4u);
  EXPECT_GT(wholes, 20u);
}

TEST_F(ConfigForm, TheFirstFaultyFieldIsNamedInItsMessage) {
  const struct {
    std::vector<std::pair<std::string_view, ConfigValue>> edits;
    std::string message;
  } cases[] = {
      {{{"cfg-max-urls", std::string("ten")}}, "Most URLs: \"ten\" is not a valid number"},
      // A limit of 0 URLs, as the console, MCP and a profile's start refuse it.
      {{{"cfg-max-urls", std::string(" 0 ")}},
       "Most URLs to crawl must be at least 1: a crawl limited to 0 URLs crawls nothing. Leave it empty for no limit."},
      {{{"cfg-max-depth", std::string("-1")}}, "Deepest crawl depth: \"-1\" is not between 0 and 4294967295"},
      {{{"cfg-max-depth", std::string("4294967296")}},
       "Deepest crawl depth: \"4294967296\" is not between 0 and 4294967295"},
      {{{"cfg-max-redirects", std::string("")}}, "Redirects: \"\" is not a valid number"},
      {{{"cfg-max-page-size", std::string("1,5")}}, "Page size: \"1,5\" is not a valid number"},
      {{{"cfg-timeout", std::string(" 3 0 ")}}, "Timeout: \"3 0\" is not a valid number"},
      // A whole number field says so, with its unit.
      {{{"cfg-timeout", std::string("7.5")}}, "Timeout (seconds): \"7.5\" is not a whole number"},
      {{{"cfg-max-page-size", std::string("1e400")}},
       "Largest page (MB): \"1e400\" is not between 0 and 17592186044415"},
      // The service's bounds: what the console and MCP may start.
      {{{"cfg-threads", std::string("0")}}, "Threads must be between 1 and 512"},
      {{{"cfg-threads", std::string("513")}}, "Threads must be between 1 and 512"},
      {{{"cfg-max-rps", std::string("nan")}}, "URLs per second: \"nan\" is not a valid number"},
      {{{"cfg-max-rps", std::string("inf")}}, "URLs per second: \"inf\" is not a valid number"},
      {{{"cfg-max-rps", std::string("0")}},
       "URLs per second must be more than 0 and at most 1000000000; leave the field empty for no limit"},
      {{{"cfg-max-rps", std::string("-1")}},
       "URLs per second must be more than 0 and at most 1000000000; leave the field empty for no limit"},
      {{{"cfg-near-duplicate", std::string("1.01")}}, "The near-duplicate similarity must be between 0 and 1"},
      {{{"cfg-near-duplicate", std::string("-0.01")}}, "The near-duplicate similarity must be between 0 and 1"},
      {{{"cfg-title-max-chars", std::string("x")}}, "Title max characters: \"x\" is not a valid number"},
      {{{"cfg-exclude", std::string("ok\n(unclosed")}}, "\"(unclosed\" is not a valid regular expression"},
      {{{"cfg-regex-replace", std::string("[a\tb")}}, "\"[a\" is not a valid regular expression"},
      // Table order decides between two faults: limits come before speed.
      {{{"cfg-threads", std::string("99")}, {"cfg-max-urls", std::string("x")}},
       "Most URLs: \"x\" is not a valid number"},
  };
  for (const auto& c : cases) {
    const auto read = read_with(c.edits);
    ASSERT_FALSE(read) << c.message;
    EXPECT_EQ(read.error().message, c.message);
    // The page to show is the faulty field's.
    const std::string_view first = c.edits.size() > 1 ? "cfg-max-urls" : c.edits.front().first;
    for (const ConfigField& field : config_fields()) {
      if (field.id == first) {
        EXPECT_EQ(read.error().page, field.page) << c.message;
      }
    }
  }
}

// A profile the console or MCP may start (up to 512 threads, any positive
// rate) is one the form takes back and saves again.
TEST_F(ConfigForm, TheServicesLimitsAreTheForms) {
  for (const char* threads : {"1", "17", "512"}) {
    const auto read = read_with({{"cfg-threads", std::string(threads)}, {"cfg-max-rps", std::string("0.25")}});
    ASSERT_TRUE(read) << threads << ": " << read.error().message;
    EXPECT_EQ(read.value().threads, std::stoul(threads));
    EXPECT_EQ(read.value().max_rps, 0.25);
    EXPECT_FALSE(service::refuse_crawl_limits(read.value()));
  }
}

TEST_F(ConfigForm, TheAuthenticationMethodDecidesWhichFieldsAreKept) {
  const auto none = read_with({{"cfg-auth-method", std::size_t{0}}, {"cfg-auth-username", std::string("ann")}});
  ASSERT_TRUE(none);
  EXPECT_EQ(none.value().auth, std::nullopt);
  const auto basic = read_with({{"cfg-auth-method", std::size_t{1}},
                                {"cfg-auth-username", std::string(" ann ")},
                                {"cfg-auth-password", std::string(" pass ")},
                                {"cfg-auth-cookies", std::string("a=b")}});
  ASSERT_TRUE(basic);
  EXPECT_EQ(basic.value().auth, (core::AuthConfig{core::AuthConfig::Http{"ann", " pass "}}));
  const auto form = read_with({{"cfg-auth-method", std::size_t{2}},
                               {"cfg-auth-username", std::string("ann")},
                               {"cfg-auth-cookies", std::string("sid=a=b\n\nlang = en")}});
  ASSERT_TRUE(form);
  EXPECT_EQ(form.value().auth,
            (core::AuthConfig{core::AuthConfig::Cookies{{{"sid", "a=b"}, {"lang", " en"}}}}));
}

TEST_F(ConfigForm, TheListsCheckTheirPatternsAndScriptNames) {
  const core::CrawlConfig base = core::default_crawl_config();
  CustomLists lists;
  lists.searches = {{" Price ", "(", false, true}};  // plain text: not compiled
  lists.extractors = {{"SKU", 0, "span[", " "}};       // a CSS selector is not a pattern
  lists.scripts = {{"Title", "return 1;", true}};
  auto read = read_config_form(config_values(base), lists, base);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read.value().custom_searches, (std::vector<core::CustomSearch>{{"Price", "(", false, true}}));
  EXPECT_EQ(read.value().custom_extractors.at(0).attribute, std::nullopt);
  EXPECT_EQ(read.value().custom_scripts.at(0).action, true);

  lists.searches[0].regex = true;
  read = read_config_form(config_values(base), lists, base);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), (ConfigFormError{"\"(\" is not a valid regular expression", 8}));
  lists.searches.clear();
  lists.extractors = {{"Price", 2, "[0-9", ""}};
  read = read_config_form(config_values(base), lists, base);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), (ConfigFormError{"\"[0-9\" is not a valid regular expression", 8}));
  lists.extractors.clear();
  lists.scripts = {{"  ", "return 1;", false}};
  read = read_config_form(config_values(base), lists, base);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), (ConfigFormError{"Every page script needs a name", 8}));
}

}  // namespace
}  // namespace quarnel::app::screens
