#include "core/config/redact.h"

#include <gtest/gtest.h>

#include "core/config/config_fixtures.h"

namespace quarnel::core {
namespace {

TEST(Redact, CredentialHeaders) {
  for (const char* name : {"Authorization", "authorization", "Proxy-Authorization", "Cookie",
                           "SET-COOKIE", "X-Api-Key", "X-Auth-Token", "X-Access-Token",
                           "X-Session-Id", "Api_Key", "X-Client-Secret",
                           "x-csrf", "X-CSRF-Token", "X-XSRF-TOKEN", "X-Pwd", "X-Pass", "X-Passcode",
                           "X-JWT", "X-Otp", "X-Access-Code", "X-AccessCode", "access_code", "X-Cookie",
                           "Cookie2", "X-Signature", "X-Hub-Signature-256", "X-Pass-Phrase"}) {
    EXPECT_TRUE(is_credential_header(name)) << name;
  }
  for (const char* name : {"Accept", "Accept-Language", "User-Agent", "X-Note", "Referer", "X-Compass",
                           "X-Hotpot", "X-Access-Level", "Cache-Control", ""}) {
    EXPECT_FALSE(is_credential_header(name)) << name;
  }
}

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
