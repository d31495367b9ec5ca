// Verdicts against python3-protego on a table of robots files and URLs.
// Left out of the table where protego departs from RFC 9309 on purpose
// here: it ignores a user-agent line carrying a version ("Quarnel/2.1"),
// does not treat /robots.txt as always allowed, and reads a leading UTF-8
// byte-order mark as part of the first line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "core/robots/robots_rules.h"
#include "core/testing/test_data.h"
#include "testing/oracle.h"

// POSIX leaves the declaration of environ to the program; it is passed on so that the child runs
// in the same environment.
extern char** environ;

namespace quarnel::core::robots {
namespace {

// One robots.txt body and the URLs to try against it. Verdicts carry no URL, so their order is the
// only link between the two.
struct Case {
  std::string robots;
  std::vector<std::string> urls;
};

const char* kPython = "/usr/bin/python3";

// Runs the oracle on `cases`; one verdict per URL, in order.
std::optional<std::vector<bool>> protego_verdicts(const std::vector<Case>& cases,
                                                  const std::string& agent) {
  // The oracle gets one JSON array with an object for each case, and the agent is repeated in each
  // object.
  boost::json::array input;
  for (const auto& c : cases) {
    boost::json::array urls;
    for (const auto& u : c.urls) urls.emplace_back(u);
    input.push_back({{"robots", c.robots}, {"agent", agent}, {"urls", urls}});
  }
  auto dir = std::filesystem::temp_directory_path();
  // The process id keeps test processes that run at the same time from sharing files.
  std::string stem = "quarnel_protego_" + std::to_string(getpid());
  auto in_path = dir / (stem + ".json"), out_path = dir / (stem + ".out");
  // The stream is a temporary that closes at the end of this statement, so the whole input is on
  // disk before the child opens it.
  std::ofstream(in_path, std::ios::binary) << boost::json::serialize(input);
  std::string script =
      (std::filesystem::path(QUARNEL_SOURCE_DIR) / "core/robots/testdata/protego_oracle.py")
          .string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input and output are files rather than pipes, so the parent can wait for the child to
  // exit before it reads, and neither side can block on a full pipe.
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // argv wants pointers to mutable characters, hence the cast. script must outlive the spawn call,
  // because the array points into its buffer.
  char* argv[] = {const_cast<char*>(kPython), script.data(), nullptr};
  pid_t pid = 0;
  // posix_spawn returns its error number, and pid is meaningful only when that is 0.
  int rc = posix_spawn(&pid, kPython, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  std::optional<std::vector<bool>> verdicts;
  // The order matters: waitpid runs only if a child was started, and its status is examined only
  // if the wait succeeded. A signal or a nonzero exit code leaves verdicts empty, so partial
  // output is never taken for an answer.
  if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::ifstream out(out_path);
    // Each line of output is one verdict: "1" means allowed, and any other line counts as
    // disallowed.
    std::vector<bool> lines;
    std::string line;
    while (std::getline(out, line)) lines.push_back(line == "1");
    verdicts = std::move(lines);
  }
  // Both files are removed on failure too, since no path returns before this point.
  std::filesystem::remove(in_path);
  std::filesystem::remove(out_path);
  return verdicts;
}

std::vector<Case> table() {
  // Several URLs are near misses of one another: /privateer merely starts like /private, /cart
  // comes with and without a query, and the ~user path appears in both of its spellings.
  std::vector<std::string> urls = {
      "http://shop.test/",
      "http://shop.test/index.html",
      "http://shop.test/private",
      "http://shop.test/private/",
      "http://shop.test/private/page.html",
      "http://shop.test/privateer",
      "http://shop.test/public/private/x",
      "http://shop.test/cart?add=1",
      "http://shop.test/cart",
      "http://shop.test/search?q=shoes&page=2",
      "http://shop.test/docs/manual.pdf",
      "http://shop.test/docs/manual.pdf?dl=1",
      "http://shop.test/img/a.gif",
      "http://shop.test/caf%C3%A9/menu",
      "http://shop.test/~user/home",
      "http://shop.test/%7Euser/home",
      "http://shop.test/a/b/c/d",
      "http://shop.test/tmp-files/x",
  };
  // Besides plain rules, the bodies try wildcards and "$", the choice between groups, a group
  // split in two, a rule before the first user-agent line, CRLF line ends, raw UTF-8 and an HTML
  // page in place of rules.
  std::vector<std::string> bodies = {
      "",
      "User-agent: *\nDisallow: /\n",
      "User-agent: *\nDisallow:\n",
      "User-agent: *\nDisallow: /private\n",
      "User-agent: *\nDisallow: /private/\n",
      "User-agent: *\nDisallow: /private/\nAllow: /private/page.html\n",
      "User-agent: *\nDisallow: /\nAllow: /$\nAllow: /index.html\n",
      "User-agent: *\nDisallow: /*.pdf$\nDisallow: /*.gif\n",
      "User-agent: *\nDisallow: /*?\n",
      "User-agent: *\nDisallow: /cart?\nDisallow: /search?*page=\n",
      "User-agent: *\nDisallow: /*private\n",
      "User-agent: Quarnel\nDisallow: /private\n\nUser-agent: *\nDisallow: /\n",
      "User-agent: *\nDisallow: /private\n\nUser-agent: quarnel\nDisallow: /cart\n",
      "User-agent: OtherBot\nUser-agent: Quarnel\nDisallow: /a/\n",
      "User-agent: OtherBot\nDisallow: /\n",
      "User-agent: Quarnel\n\nUser-agent: *\nDisallow: /\n",
      "User-agent: Quarnel\nDisallow: /a\n\nUser-agent: Quarnel\nDisallow: /cart\n",
      "Disallow: /cart\nUser-agent: *\nDisallow: /private\n",
      "User-agent: *\r\nDisallow: /private # no peeking\r\nAllow: /private/page\r\n",
      "User-agent: *\nDisallow: /caf\xC3\xA9\n",
      "User-agent: *\nDisallow: /%7Euser\n",
      "User-agent: *\nDisallow: /~user\n",
      "User-agent: *\nAllow: /private\nDisallow: /private\n",
      "User-agent: *\nDisallow: /a/*/c\n",
      "User-agent: *\nDisallow: /\nSitemap: http://shop.test/sitemap.xml\nAllow: /public\n",
      "User-agent: *\nCrawl-delay: 5\nDisallow: /search\n",
      "user-agent: *\ndisallow: /PRIVATE\n",
      "<html><body><h1>Not Found</h1></body></html>\n",
      "User-agent: quarnelbot\nDisallow: /\n",
  };
  std::vector<Case> cases;
  // Each body meets the full list of URLs: 29 bodies and 18 URLs give 522 verdicts.
  for (const auto& body : bodies) cases.push_back({body, urls});
  return cases;
}

TEST(RobotsDifferential, AgreesWithProtego) {
  QUARNEL_NEEDS_ORACLE(::quarnel::testing::python_modules_available({"protego"}), "python3-protego",
                       ::quarnel::testing::apt_install("python3-protego"));
  const std::string agent = "Quarnel";
  auto cases = table();
  auto expected = protego_verdicts(cases, agent);
  // Has to stop the test, as expected is dereferenced below.
  ASSERT_TRUE(expected) << "the protego oracle did not run";
  size_t i = 0;
  size_t compared = 0;
  // These loops must visit cases and URLs in the order in which protego_verdicts wrote them,
  // because i alone pairs a URL with its verdict.
  for (const auto& c : cases) {
    auto rules = RobotsRules::build(agent, c.robots);
    ASSERT_TRUE(rules);
    for (const auto& url : c.urls) {
      // Stops before reading past the end if the oracle printed too few lines.
      ASSERT_LT(i, expected->size());
      EXPECT_EQ(rules->allowed(url), (*expected)[i]) << url << " with\n" << c.robots;
      ++i;
      ++compared;
    }
  }
  // Catches the opposite case, in which the oracle printed more lines than there were URLs.
  EXPECT_EQ(compared, expected->size());
}

}  // namespace
}  // namespace quarnel::core::robots
