// The window's reason for a crawl that reached no page reads, in English,
// as the console's line: one reason, found once, worded alike.
#include "app/ui/start_problem_text.h"

#include <gtest/gtest.h>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "export/start_problem.h"

namespace quarnel::app::ui {
namespace {

TEST(StartProblemText, TheWindowSaysWhatTheConsoleSays) {
  register_translations();
  const std::string previous(current_locale());
  ASSERT_TRUE(set_current_locale("en"));
  using Kind = core::StartProblemKind;
  const core::StartProblem problems[] = {
      {Kind::dns, "shop.example", 0, ""},
      {Kind::refused, "127.0.0.1", 0, ""},
      {Kind::refused, "127.0.0.1", 0, "", 8080},
      {Kind::tls, "[::1]", 0, "", 8443},
      {Kind::timeout, "shop.example", 0, ""},
      {Kind::tls, "shop.example", 0, "SSL certificate problem: self-signed certificate"},
      {Kind::tls, "shop.example", 0, ""},
      {Kind::status, "shop.example", 503, ""},
      {Kind::error, "shop.example", 0, "proxy said no"},
      {Kind::no_response, "shop.example", 0, ""},
      // Where the start URL's redirects led.
      {Kind::status, "shop.example", 404, "", 0, "http://shop.example/missing"},
      {Kind::timeout, "shop.example", 0, "", 0, "http://shop.example/slow"},
      {Kind::dns, "gone.example", 0, "", 0, "http://gone.example/"},
      {Kind::tls, "shop.example", 0, "certificate expired", 8443, "https://shop.example:8443/"},
      {Kind::no_response, "shop.example", 0, "", 0, "http://shop.example/quiet"},
      {Kind::outside_scope, "shop.example", 0, "", 0, "http://shop.example/other/"},
      {Kind::redirect_loop, "shop.example", 0, "", 0, "http://shop.example/a"},
  };
  for (const core::StartProblem& problem : problems) {
    EXPECT_EQ(start_problem_text(problem), exporting::start_problem_text(problem)) << problem.redirect_to;
  }
  // robots.txt: the window names its own way past it, by the labels of the
  // crawl configuration.
  const std::string way_out = "choose \u201c" + translate("config.robots.behaviour.ignore").str() + "\u201d under " +
                              translate("config.section.robots").str() + " in the crawl configuration";
  // By its rules, by a server error, by a file that broke off.
  for (const std::uint16_t answered : {0, 503, 200}) {
    const core::StartProblem robots{Kind::robots, "shop.example", answered, ""};
    EXPECT_EQ(start_problem_text(robots), exporting::start_problem_text(robots, way_out)) << answered;
    core::StartProblem redirected_robots = robots;
    redirected_robots.redirect_to = "http://shop.example/private/";
    EXPECT_EQ(start_problem_text(redirected_robots), exporting::start_problem_text(redirected_robots, way_out))
        << answered;
  }
  // The host and port the toasts name.
  EXPECT_EQ(start_problem_text({Kind::refused, "127.0.0.1", 0, "", 8080}), "Connection refused by 127.0.0.1:8080");
  EXPECT_TRUE(start_problem_text({Kind::robots, "shop.example", 0, "", 8080}).starts_with(
      "robots.txt of shop.example:8080 disallows"));
  EXPECT_EQ(start_problem_text({Kind::tls, "[::1]", 0, "", 8443}), "The TLS connection to [::1]:8443 failed");
  set_current_locale(previous);
}

}  // namespace
}  // namespace quarnel::app::ui
