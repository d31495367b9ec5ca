#include "core/url_utils/start_credentials.h"

#include <gtest/gtest.h>

namespace quarnel::core::url_utils {
namespace {

TEST(StartCredentials, TypedCredentialsLeaveTheUrlForTheHttpLogin) {
  const struct {
    std::vector<std::string> urls;
    std::optional<AuthConfig> configured;
    std::vector<std::string> stored;
    std::optional<AuthConfig> auth;
  } cases[] = {
      {{"http://user:pa%3Ass@shop.test/a"}, std::nullopt, {"http://shop.test/a"},
       AuthConfig{AuthConfig::Http{"user", "pa:ss"}}},
      {{"https://only-user@shop.test/"}, std::nullopt, {"https://shop.test/"},
       AuthConfig{AuthConfig::Http{"only-user", ""}}},
      // The first typed login wins; every URL loses its user information.
      {{"http://shop.test/", "http://a:1@shop.test/x", "http://b:2@shop.test/y"}, std::nullopt,
       {"http://shop.test/", "http://shop.test/x", "http://shop.test/y"}, AuthConfig{AuthConfig::Http{"a", "1"}}},
      // Configured credentials win over typed ones.
      {{"http://a:1@shop.test/"}, AuthConfig{AuthConfig::Http{"set", "in config"}}, {"http://shop.test/"},
       AuthConfig{AuthConfig::Http{"set", "in config"}}},
      // What does not parse, or has no user information, stays as given.
      {{"not a url", "http://shop.test/"}, std::nullopt, {"not a url", "http://shop.test/"}, std::nullopt},
  };
  for (const auto& c : cases) {
    CrawlConfig config;
    config.start_urls = c.urls;
    config.auth = c.configured;
    move_start_url_credentials(config);
    EXPECT_EQ(config.start_urls, c.stored) << c.urls.front();
    EXPECT_EQ(config.auth, c.auth) << c.urls.front();
  }
}

}  // namespace
}  // namespace quarnel::core::url_utils
