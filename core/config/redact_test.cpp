#include "core/config/redact.h"

#include <gtest/gtest.h>

#include "core/config/config_fixtures.h"

namespace quarnel::core {
namespace {

TEST(Redact, UrlPasswords) {
  const std::pair<const char*, const char*> kCases[] = {
      {"http://user:secret@proxy.local:3128", "http://user:********@proxy.local:3128"},
      {"socks5://u:p:q@h/x@y", "socks5://u:********@h/x@y"},
      {"http://a@b:c@h/", "http://a@b:********@h/"},
      {"user:secret@proxy:8080", "user:********@proxy:8080"},
      {"http://user@proxy:3128", "http://user@proxy:3128"},
      {"http://user:@proxy", "http://user:@proxy"},
      {"http://proxy:3128", "http://proxy:3128"},
      {"https://h/path?q=a:b@c#x:y@z", "https://h/path?q=a:b@c#x:y@z"},
      {"", ""},
  };
  for (const auto& [url, masked] : kCases) {
    EXPECT_EQ(mask_url_password(url), masked) << url;
  }
}

TEST(Redact, UrlPasswordsInsideAText) {
  const std::pair<const char*, const char*> kCases[] = {
      {"https://user:pw@shop.test", "https://user:********@shop.test"},
      {"https://u:p@h/x https://v:q@i,http://w:r@j", "https://u:********@h/x https://v:********@i,http://w:********@j"},
      {"https://h/?next=http://u:p@x/", "https://h/?next=http://u:********@x/"},
      {"https://u:p,q;r@h/", "https://u:********@h/"},
      {"https://a@b:c@h/", "https://a@b:********@h/"},
      {"https://user@h/", "https://user@h/"},
      {"https://user:@h/", "https://user:@h/"},
      {"https://h/path?q=a:b@c", "https://h/path?q=a:b@c"},
      {"Mozilla/5.0 (+http://bot.test/about; me:you@mail)", "Mozilla/5.0 (+http://bot.test/about; me:you@mail)"},
      {"user:secret@proxy:8080", "user:secret@proxy:8080"},  // no URL
      {"", ""},
  };
  for (const auto& [text, masked] : kCases) {
    EXPECT_EQ(mask_url_passwords(text), masked) << text;
    EXPECT_EQ(mask_url_passwords(masked), masked) << "masked twice: " << text;
  }
}

TEST(Redact, MasksEverySecretOfACopyOnly) {
  CrawlConfig c = testing::every_field_set();
  c.start_urls.push_back("https://editor:pw@shop.example/admin/");
  const CrawlConfig original = c;

  const CrawlConfig shown = redact_secrets(c);
  EXPECT_EQ(c, original);
  EXPECT_EQ(shown.proxy, "http://user:********@proxy.local:3128");
  EXPECT_EQ(shown.start_urls.back(), "https://editor:********@shop.example/admin/");
  EXPECT_EQ(shown.start_urls.front(), original.start_urls.front());
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Accept-Language", "de-DE"},
      {"Authorization", "********"},
      {"X-Note", "********"},
      {"X-Note", ""}};
  EXPECT_EQ(shown.headers, headers);
  EXPECT_EQ(shown.auth, (AuthConfig{AuthConfig::Http{"crawler", "********"}}));

  c.auth = AuthConfig{AuthConfig::Cookies{{{"sid", "abc"}, {"empty", ""}}}};
  EXPECT_EQ(redact_secrets(c).auth,
            (AuthConfig{AuthConfig::Cookies{{{"sid", "********"}, {"empty", ""}}}}));

  // Nothing else changes.
  CrawlConfig rest = shown;
  rest.proxy = original.proxy;
  rest.start_urls = original.start_urls;
  rest.headers = original.headers;
  rest.auth = original.auth;
  EXPECT_EQ(rest, original);
}

TEST(Redact, RestoringGivesEachMaskedSecretBackFromTheSamePlace) {
  CrawlConfig c = testing::every_field_set();
  c.start_urls.push_back("https://editor:pw@shop.example/admin/");
  c.headers.emplace_back("Origin", "https://editor:pw@shop.example");
  EXPECT_TRUE(holds_secrets(c));
  EXPECT_FALSE(holds_masked_secrets(c));
  const CrawlConfig masked = redact_secrets(c);
  EXPECT_TRUE(holds_masked_secrets(masked));
  EXPECT_FALSE(holds_secrets(masked));  // a mask is no secret
  EXPECT_EQ(restore_secrets(masked, c), c);
  EXPECT_FALSE(holds_secrets(default_crawl_config()));
  EXPECT_FALSE(holds_masked_secrets(default_crawl_config()));

  // A secret whose place changed stays masked.
  const struct {
    const char* what;
    void (*change)(CrawlConfig&);
  } moved[] = {
      {"another user", [](CrawlConfig& o) { std::get<AuthConfig::Http>(o.auth->method).username = "other"; }},
      {"another header", [](CrawlConfig& o) { o.headers[1].first = "X-Api-Key"; }},
      {"another proxy host", [](CrawlConfig& o) { *o.proxy = "http://user:secret@elsewhere:3128"; }},
      {"another origin", [](CrawlConfig& o) { o.headers.back().second = "https://editor:pw@elsewhere.example"; }},
      {"cookies for a login", [](CrawlConfig& o) { o.auth = AuthConfig{AuthConfig::Cookies{{{"sid", "abc"}}}}; }},
  };
  for (const auto& m : moved) {
    CrawlConfig original = c;
    m.change(original);
    EXPECT_TRUE(holds_masked_secrets(restore_secrets(masked, original))) << m.what;
  }
}

}  // namespace
}  // namespace quarnel::core
