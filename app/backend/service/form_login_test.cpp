// A desktop crawl started with the login-form method: the login's cookies
// (from a stand-in for the browser window) reach the crawl's requests, and a
// window that cannot open leaves the typed cookies and one warning.
#include <gtest/gtest.h>

#include <mutex>

#include "app/backend/service/service_backend_fixture.h"

namespace quarnel::app {
namespace {

using namespace testing;
using quarnel::testing::FixtureServer;
using quarnel::testing::Request;
using quarnel::testing::Response;
using Cookies = std::vector<std::pair<std::string, std::string>>;

// A site whose pages answer only a visitor logged in as `session=member`.
struct MembersSite {
  // Members are destroyed in reverse order, so the backend, declared last, goes before the server,
  // the mutex and the list its login callback uses.
  quarnel::testing::TempDir dir{"quarnel-form-login"};
  FixtureServer server;
  std::mutex mutex;
  std::vector<std::string> login_urls;  // the start address of every login asked for
  std::shared_ptr<ServiceBackend> backend;

  // The given login, cookies or a failure, is the answer to every request for a login this site's
  // backend makes.
  explicit MembersSite(core::Result<Cookies, std::string> login) {
    auto members_only = [](std::string body) {
      return [body](const Request& request) {
        // A request without the header reads as an empty string and so gets the 403. That answer
        // holds no link, so a crawl reaches /inside from the start page only when its cookies were
        // accepted.
        const std::string cookie = request.header("Cookie").value_or("");
        if (cookie.find("session=member") == std::string::npos) return Response::text(403, "log in first");
        return Response::html(body);
      };
    };
    server.on("/", members_only("<a href=\"/inside\">inside</a>"));
    server.on("/inside", members_only("<p>members' page</p>"));
    ServiceBackendOptions options;
    options.data_dir = dir / "data";
    options.blocking_threads = 4;
    options.query_autostart = false;
    options.login_cookies = [this, login](const core::CrawlConfig& config) {
      // The callback writes the list under the mutex; the tests read it without the lock, once
      // crawl has returned.
      std::lock_guard lock(mutex);
      login_urls.push_back(config.start_urls.front());
      return login;
    };
    auto built = ServiceBackend::create(options);
    // Fatal gtest assertions return from the function and cannot be used in a constructor, so a
    // failed setup throws, which gtest reports as a failed test.
    if (!built) throw std::runtime_error(built.error());
    backend = std::move(*built);
  }
  ~MembersSite() { backend->shutdown(); }

  core::CrawlConfig config(std::optional<core::AuthConfig> auth) const {
    core::CrawlConfig c;
    c.start_urls = {server.url("/")};
    c.threads = 1;
    // The configured cookies go out as one header, in list order.
    c.cookies = core::CookieMode::none;
    c.auth = std::move(auth);
    return c;
  }

  // A failed ASSERT here leaves only this function; the test goes on to its own expectations.
  void crawl(const core::CrawlConfig& c) {
    auto id = backend->start_crawl(c);
    ASSERT_TRUE(id) << id.error();
    ASSERT_TRUE(eventually([&] { return backend->crawl_state() == CrawlState::finished; }, 60s));
  }

  // One entry for each request to the path. A request without cookies gives an empty string
  // instead of being left out, so comparing the whole list also checks how many requests were
  // made.
  std::vector<std::string> cookie_headers(const std::string& path) const {
    std::vector<std::string> out;
    for (const Request& r : server.requests_for(path)) out.push_back(r.header("Cookie").value_or(""));
    return out;
  }
};

core::AuthConfig typed(Cookies cookies) { return core::AuthConfig{core::AuthConfig::Cookies{std::move(cookies)}}; }

TEST(FormLogin, TheCrawlSendsTheLoginsCookiesInPlaceOfTypedOnesOfTheSameName) {
  MembersSite site(Cookies{{"session", "member"}, {"token", "t1"}});
  // Typed session=guest is dropped because the login names session, lang=en stays, and the login's
  // two cookies follow in their own order.
  site.crawl(site.config(typed({{"session", "guest"}, {"lang", "en"}})));
  // Comparing with a list of one address also checks that the login was asked for only once.
  EXPECT_EQ(site.login_urls, std::vector<std::string>{site.server.url("/")});
  // Logged in: the start page let the crawl in and its link was followed.
  EXPECT_EQ(site.cookie_headers("/inside"), std::vector<std::string>{"lang=en; session=member; token=t1"});
  EXPECT_EQ(site.cookie_headers("/"), std::vector<std::string>{"lang=en; session=member; token=t1"});
  ASSERT_TRUE(site.backend->loaded_crawl_config());
  // The configuration read back from the loaded crawl holds the merged list, not the typed one.
  EXPECT_EQ(site.backend->loaded_crawl_config()->second.auth,
            typed({{"lang", "en"}, {"session", "member"}, {"token", "t1"}}));
  EXPECT_TRUE(site.backend->take_notices().empty());
}

TEST(FormLogin, AWindowThatCannotOpenLeavesTheTypedCookiesAndOneWarning) {
  MembersSite site(core::fail(std::string("could not launch Chromium: no display")));
  // The typed cookie already is the one the site accepts, so a request to /inside shows that the
  // crawl ran with it after the login failed.
  site.crawl(site.config(typed({{"session", "member"}})));
  EXPECT_EQ(site.cookie_headers("/inside"), std::vector<std::string>{"session=member"});
  const std::vector<Notice> notices = site.backend->take_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices.front().warning);
  EXPECT_FALSE(notices.front().error);
  EXPECT_EQ(notices.front().text,
            "The login window did not open (could not launch Chromium: no display); the crawl uses the typed "
            "cookies.");
}

TEST(FormLogin, OtherMethodsOpenNoWindow) {
  MembersSite site(Cookies{{"session", "member"}});
  // No authentication and HTTP authentication both fail the cookie list check of wants_form_login,
  // though each crawl has a start address.
  const std::optional<core::AuthConfig> methods[] = {
      std::nullopt, core::AuthConfig{core::AuthConfig::Http{"user", "secret"}}};
  for (const auto& auth : methods) site.crawl(site.config(auth));
  EXPECT_TRUE(site.login_urls.empty());
  // The login on offer would have opened the site, so an unvisited /inside confirms that its
  // cookies were not used.
  EXPECT_TRUE(site.server.requests_for("/inside").empty());
}

}  // namespace
}  // namespace quarnel::app
