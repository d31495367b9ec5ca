// The login window against the real Chromium, run headless and ended by the
// test, on loopback pages that set cookies the two ways a login does.
#include "render/login_window.h"

#include <gtest/gtest.h>

#include "render/test_support.h"
#include "testing/fixture_server.h"
#include "testing/oracle.h"

namespace quarnel::render {
namespace {

using quarnel::testing::FixtureServer;
using quarnel::testing::Response;
using testing::AsyncRunner;
using Cookies = std::vector<LoginCookie>;

TEST(CookieDomainMatches, DottedDomainsCoverTheirNamesHostOnlyCookiesTheirHost) {
  struct Case {
    const char* domain;
    const char* host;
    bool matches;
  };
  const Case cases[] = {
      {".shop.test", "shop.test", true},
      {".shop.test", "www.shop.test", true},
      {".shop.test", "a.b.shop.test", true},
      {".Shop.Test", "WWW.shop.test", true},
      {".shop.test", "myshop.test", false},
      {".shop.test", "shop.test.evil", false},
      {".www.shop.test", "shop.test", false},
      {"shop.test", "shop.test", true},
      {"shop.test", "www.shop.test", false},
      {"www.shop.test", "shop.test", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"", "shop.test", false},
      {".", "shop.test", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cookie_domain_matches(c.domain, c.host), c.matches) << c.domain << " for " << c.host;
  }
}

class LoginWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_ORACLE(testing::chromium_wrapper(), "chromium", quarnel::testing::apt_install("chromium"));
    // The login: the start page sets two cookies in its answer and one from
    // its script, then goes to another host of the same server (whose
    // cookie is not the start host's), which comes back to a last page.
    const std::string other = "http://localhost:" + std::to_string(server.port());
    server.serve("/", Response::html("<script>document.cookie = 'js=1; path=/';"
                                     "location = '" + other + "/elsewhere';</script>")
                          .header("Set-Cookie", "session=abc; Path=/; HttpOnly")
                          .header("Set-Cookie", "theme=dark; Path=/"));
    server.serve("/elsewhere", Response::html("<script>location = '" + server.url("/home") + "';</script>")
                                   .header("Set-Cookie", "other=x; Path=/"));
    server.serve("/home", Response::html("<p>logged in</p>").header("Set-Cookie", "done=1; Path=/"));
  }

  LoginWindowOptions options() const {
    LoginWindowOptions o;
    o.executable = *testing::chromium_wrapper();
    o.start_url = server.url("/");
    o.headless = true;
    o.read_interval = std::chrono::milliseconds(100);
    o.time_limit = std::chrono::seconds(30);
    return o;
  }

  core::Result<Cookies, RenderError> run(LoginWindowOptions o) {
    return runner.run([o = std::move(o)]() { return run_login_window(o); });
  }

  FixtureServer server;
  AsyncRunner runner{2};
};

bool has(const Cookies& cookies, const std::string& name) {
  for (const auto& [n, v] : cookies) {
    if (n == name) return true;
  }
  return false;
}

TEST_F(LoginWindow, GivesTheStartHostsCookiesInTheBrowsersOrder) {
  LoginWindowOptions o = options();
  // The last page's cookie comes after the other host's, so by then every
  // cookie of the login is in the browser.
  o.done = [](const Cookies& cookies) { return has(cookies, "done"); };
  auto cookies = run(std::move(o));
  ASSERT_TRUE(cookies) << cookies.error().to_string();
  EXPECT_EQ(*cookies, (Cookies{{"session", "abc"}, {"theme", "dark"}, {"js", "1"}, {"done", "1"}}));
  EXPECT_EQ(server.requests_for("/elsewhere").size(), 1u);
}

TEST_F(LoginWindow, KeepsTheLastCookiesReadWhenTheTimeLimitPasses) {
  LoginWindowOptions o = options();
  o.time_limit = std::chrono::seconds(5);
  auto cookies = run(std::move(o));
  ASSERT_TRUE(cookies) << cookies.error().to_string();
  EXPECT_TRUE(has(*cookies, "session"));
  EXPECT_TRUE(has(*cookies, "done"));
  EXPECT_FALSE(has(*cookies, "other"));
}

TEST_F(LoginWindow, ABrowserThatCannotStartIsALaunchError) {
  LoginWindowOptions o = options();
  o.executable = "/nonexistent/chromium";
  auto cookies = run(std::move(o));
  ASSERT_FALSE(cookies);
  EXPECT_EQ(cookies.error().kind, RenderErrorKind::Launch);
  EXPECT_TRUE(cookies.error().to_string().starts_with("could not launch Chromium: ")) << cookies.error().to_string();
}

}  // namespace
}  // namespace quarnel::render
