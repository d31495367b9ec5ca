/*
 * Checks the crawl's URL normaliser from the outside in: first whole results under various rewrite
 * rules and the error texts, then the percent-encoding step, the keys built by url_key, and the
 * quick test that lets a URL skip normalisation. The tables of URLs go through expect_normalized,
 * which demands either an exact text or no URL. A generated test adds properties that fixed tables
 * cannot cover, using read_escapes as an independent reading of what a URL names.
 */
#include "core/config/normalize_url.h"

#include <gtest/gtest.h>

#include <random>

#include "core/text/ascii.h"
#include "core/url/normalize.h"
#include "core/url_utils/url_utils.h"

namespace quarnel::core {
namespace {

struct Case {
  const char* url;
  const char* expected;  // nullptr: no URL
};

CrawlConfig with_rewrite(UrlRewrite rewrite) {
  CrawlConfig config = default_crawl_config();
  config.url_rewrite = std::move(rewrite);
  return config;
}

// ASSERT failures return from this helper alone, so a failing case ends its own table while the
// calling test goes on to the next.
void expect_normalized(const CrawlConfig& config, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    auto result = normalize_url_with_rules(std::nullopt, c.url, config);
    // The streamed error() is evaluated only when the assertion fails, so it is not asked of a
    // successful result.
    ASSERT_TRUE(result.ok()) << c.url << ": " << result.error();
    if (c.expected == nullptr) {
      EXPECT_FALSE(result->has_value()) << c.url << " gave " << **result;
    } else {
      ASSERT_TRUE(result->has_value()) << c.url;
      EXPECT_EQ(**result, c.expected) << c.url;
    }
  }
}

TEST(NormalizeUrl, CanonicalFormWithoutRules) {
  // In the first case the default port, the dot segments, the empty query and the fragment go, and
  // "%7e" becomes "~". "%2f" is only upper-cased, since decoding it would add a path separator,
  // and "%zz" is no escape and stays.
  expect_normalized(
      default_crawl_config(),
      {
          {"HTTP://Shop.TEST:80/a/./b/../c/%7euser/?#top", "http://shop.test/a/c/~user/"},
          {"http://shop.test./x", "http://shop.test/x"},
          {"http://shop.test.../x?", "http://shop.test/x"},
          {"https://h/%41%2f%7E?q=%2e%zz", "https://h/A%2F~?q=.%zz"},
          {"  \t\x01https://h/ \xC2\xA0", "https://h/"},
          {"javascript:void(0)", nullptr},
          {"ftp://host/", nullptr},
          {"mailto:a@b.test", nullptr},
      });
}

TEST(NormalizeUrl, ParameterRemoval) {
  UrlRewrite rules;
  // Names are compared decoded, with "+" as a space, so "utm%5Fsource" and "my+name" are removed;
  // letter case counts, so "UTM_SOURCE" stays. Pieces that are kept hold their exact form,
  // including the empty one in "a=1&&b".
  rules.remove_parameters = {"utm_source", "my name"};
  expect_normalized(with_rewrite(rules),
                    {
                        {"http://h/p?a=1&utm_source=x&b=2", "http://h/p?a=1&b=2"},
                        {"http://h/p?utm_source=x", "http://h/p"},
                        {"http://h/p?utm_source=a&id=2", "http://h/p?id=2"},
                        {"http://h/p?UTM_SOURCE=a", "http://h/p?UTM_SOURCE=a"},
                        {"http://h/p?utm%5Fsource=a&b", "http://h/p?b"},
                        {"http://h/p?utm_source&b=1", "http://h/p?b=1"},
                        {"http://h/p?a=1&&my+name=z&b", "http://h/p?a=1&&b"},
                        {"http://h/p?utm_source=1&utm_source=2", "http://h/p"},
                    });
  // The list of names is still set here, yet a and b, which it does not hold, go as well.
  rules.remove_all_parameters = true;
  expect_normalized(with_rewrite(rules), {{"http://h/p?a=1&b=2", "http://h/p"}});
}

TEST(NormalizeUrl, ReplacementsAndLowerCase) {
  UrlRewrite rules;
  rules.regex_replace = {{"^(.*)/index\\.html$", "$1/"}, {"cost", "$$5"}, {"x+", "y"}};
  expect_normalized(with_rewrite(rules), {
                                             {"http://h/a/index.html", "http://h/a/"},
                                             {"http://h/cost/xxx", "http://h/$5/y"},
                                         });
  UrlRewrite lower;
  // Lower-casing must leave escapes in their canonical upper case: "%2F" and "%C3%84" stay while
  // the letters around them change.
  lower.lowercase = true;
  expect_normalized(with_rewrite(lower),
                    {
                        {"http://h/A%2Fb", "http://h/a%2Fb"},
                        {"http://h/Path/%C3%84?Q=Big", "http://h/path/%C3%84?q=big"},
                    });
  UrlRewrite scheme;
  scheme.regex_replace = {{"^http:", "ftp:"}};
  expect_normalized(with_rewrite(scheme), {{"http://h/", nullptr}, {"https://h/", "https://h/"}});
}

TEST(NormalizeUrl, Errors) {
  UrlRewrite bad;
  bad.regex_replace = {{"(", "x"}};
  auto result = normalize_url_with_rules(std::nullopt, "http://h/", with_rewrite(bad));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "invalid url_rewrite regex: (");

  UrlRewrite breaking;
  breaking.regex_replace = {{"^http://h", "http://[zz"}};
  result = normalize_url_with_rules(std::nullopt, "http://h/a", with_rewrite(breaking));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "http://[zz/a: invalid IPv6 address");

  const CrawlConfig config = default_crawl_config();
  result = normalize_url_with_rules(std::nullopt, "http://exa mple.test/", config);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "http://exa mple.test/: invalid domain character");

  result =
      normalize_url_with_rules(std::optional<std::string_view>("http://h/dir/page"), "x", config);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(**result, "http://h/dir/x");
  // The base fails first, so the message names the base and says nothing of "x".
  result = normalize_url_with_rules(std::optional<std::string_view>("not a url"), "x", config);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "not a url: relative URL without a base");
  result =
      normalize_url_with_rules(std::optional<std::string_view>("http://h/"), "http://[::1", config);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "http://[::1 (base http://h/): invalid IPv6 address");

  // Dropping the trailing dots leaves no host; this error is the URL alone, without a parser
  // message.
  result = normalize_url_with_rules(std::nullopt, "http://./", config);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "http://./");
}

TEST(NormalizePercentEncoding, UnreservedDecodedOthersUpperCased) {
  EXPECT_EQ(normalize_percent_encoding("/a/b"), "/a/b");
  EXPECT_EQ(normalize_percent_encoding("%7e%41%2f%2F%zz%4"), "~A%2F%2F%zz%4");
  // Only the escapes of unreserved characters are decoded; the three bytes of the euro sign keep
  // their escapes in upper case.
  EXPECT_EQ(normalize_percent_encoding("%e2%82%ac%2d%5F"), "%E2%82%AC-_");
}

// A "%" that is no escape never becomes one: the escape after it keeps its
// form wherever writing it as itself would join the stray "%".
TEST(NormalizePercentEncoding, AStrayPercentNeverBecomesAnEscape) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"/%4%41.html", "/%4%41.html"},
      {"/%4%4a", "/%4J"},       // "J" makes no escape with "%4"
      {"/%%34%31", "/%%341"},  // "%" + "4" would be "%4", and "%4" + "1" "%41"
      {"/%%34x", "/%%34x"},
      {"/%G%41", "/%GA"},
      {"/%41%4", "/A%4"},
      {"/%25%41", "/%25A"},  // an escaped "%" is no stray one
      {"%", "%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_percent_encoding(c.text), c.expected) << c.text;
  }
  const CrawlConfig config = default_crawl_config();
  // Decoding "%41" here would give "/%4A.html", which a server reads as "/J.html", another page.
  EXPECT_EQ(url_utils::url_key("http://shop.test/%4%41.html", config), "http://shop.test/%4%41.html");
}

// The lenient reading of escapes a server makes: "%HH" is the byte, any
// other "%" is itself.
std::string read_escapes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound demands two characters after the "%", so a "%4" that ends the text is copied as it
    // stands.
    if (text[i] == '%' && i + 2 < text.size() &&
        text::hex_digit_value(text[i + 1]) >= 0 && text::hex_digit_value(text[i + 2]) >= 0) {
      out += static_cast<char>(text::hex_digit_value(text[i + 1]) * 16 + text::hex_digit_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Over generated URLs dense in "%", hex digits and escapes: a key keyed
// again is the same key, and it names what the URL named.
TEST(UrlKey, KeyingAKeyChangesNothingAndKeepsWhatItNames) {
  // Many pieces form an escape only when joined, such as "%4" followed by "1" or "%" followed by
  // "41" from two pieces; these joins are where a careless decoder would change the meaning.
  static constexpr std::string_view kPieces[] = {"%", "%4", "%41", "%4a", "%7e", "%7E", "%2f", "%25", "%31",
                                                 "%e2%82%ac", "4", "1", "a", "F", "G", "~", "-", "x", "/",
                                                 "%2e", "%zz", "%%"};
  const CrawlConfig config = default_crawl_config();
  // The fixed seed repeats the same URLs from run to run with a given standard library, so a
  // failure can be reproduced.
  std::mt19937 random(127);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(0, 8);
  for (int n = 0; n < 5000; ++n) {
    std::string path = "/";
    for (int i = length(random); i > 0; --i) path += kPieces[piece(random)];
    std::string query;
    for (int i = length(random); i > 0; --i) query += kPieces[piece(random)];
    // With no query pieces the "?" is left out too, and with no path pieces the path is just "/".
    const std::string url = "http://shop.test" + path + (query.empty() ? "" : "?" + query);
    const std::string key = url_utils::url_key(url, config);
    EXPECT_EQ(url_utils::url_key(key, config), key) << url;
    auto given = Url::parse(url);
    auto keyed = Url::parse(key);
    ASSERT_TRUE(given && keyed) << url;
    // The texts may differ, as "%7e" and "~" do, so both sides are compared as the bytes they
    // stand for.
    EXPECT_EQ(read_escapes(keyed->pathname()), read_escapes(given->pathname())) << url << " keyed " << key;
    if (!query.empty()) {
      EXPECT_EQ(read_escapes(keyed->query()), read_escapes(given->query())) << url << " keyed " << key;
    }
  }
}

// The quick answer may only say "unchanged" where the normalization leaves
// the URL as it is but for its fragment.
TEST(NormalizeParsedUrl, TheQuickAnswerAgreesWithTheNormalization) {
  struct Quick {
    const char* url;
    bool unchanged;
  };
  // False means only that the full normalisation has to run, not that it will change something:
  // "/a%2Fb" is already in canonical form and still answers false.
  for (const Quick& c : std::initializer_list<Quick>{
           {"http://shop.test/a/b.html", true},
           {"http://shop.test/a/b.html?x=1&y=2", true},
           {"http://shop.test/a/b.html#top", true},
           {"http://[::1]:8080/a?b#c", true},
           {"http://shop.test/~user/%7Euser", false},
           {"http://shop.test/a%2Fb", false},
           {"http://shop.test/a?q=%41", false},
           {"http://shop.test/a?", false},
           {"http://shop.test/a?#f", false},
           {"http://shop.test./a", false},
           {"http://./a", false},
           {"mailto:a  #b", false},
       }) {
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(is_normal_but_fragment(*url), c.unchanged) << c.url;
    // Passed without a move, because `url` is compared with the result below.
    auto normal = normalize_parsed_url(*url);
    // A false answer promises nothing about the result, so nothing is checked for it.
    if (c.unchanged) {
      ASSERT_TRUE(normal.ok()) << c.url;
      EXPECT_EQ(normal->href_without_fragment(), url->href_without_fragment()) << c.url;
    }
  }
}

}  // namespace
}  // namespace quarnel::core
