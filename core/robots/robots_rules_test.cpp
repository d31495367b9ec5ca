/*
 * Checks the path from robots.txt text to verdict, mostly through tables of URLs and expected
 * answers. The pattern tests call normalisation and matching directly, and the rules tests build
 * from a whole body and so cover parsing, group choice and precedence together. Several expected
 * values depend on exact pattern lengths or on where the size limit falls, so changing a body can
 * change what a case proves.
 */
#include "core/robots/robots_rules.h"

#include <gtest/gtest.h>

#include "core/robots/path_pattern.h"

namespace quarnel::core::robots {
namespace {

struct Verdict {
  const char* url;
  bool allowed;
};

// The ASSERT here returns from this helper only, so the calling test goes on with its next table.
// Each failure prints the URL and body because the reported line is inside the helper.
void expect_verdicts(std::string_view body, std::string_view agent,
                     std::initializer_list<Verdict> verdicts) {
  auto rules = RobotsRules::build(agent, body);
  ASSERT_TRUE(rules) << rules.error();
  for (const Verdict& v : verdicts) {
    EXPECT_EQ(rules->allowed(v.url), v.allowed) << v.url << " in\n" << body;
  }
}

TEST(RobotsPattern, NormalisedSpelling) {
  // Escapes of unreserved characters are decoded ("%41" to "A") and the others stay encoded with
  // upper-case hex. In "/%%6141" the first "%" has no two hex digits after it and becomes "%25";
  // "%61" then becomes "a" and "41" stays as text, so the result is not decoded a second time.
  for (auto [in, out] : std::initializer_list<std::pair<const char*, const char*>>{
           {"/caf\xC3\xA9", "/caf%C3%A9"},
           {"/caf%c3%a9", "/caf%C3%A9"},
           {"/%7euser/%41", "/~user/A"},
           {"/a b", "/a%20b"},
           {"/100%", "/100%25"},
           {"/%zz", "/%25zz"},
           {"/%%6141", "/%25a41"},
           {"/*.php$", "/*.php$"},
       }) {
    EXPECT_EQ(normalize_robots_path(in), out) << in;
  }
}

TEST(RobotsPattern, WildcardsAndAnchor) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  // "/a*c$" on "/abcbc" needs the star to reach past the first "c" to the last one. "/ab*b$" fails
  // on "/ab" because the only "b" is already used by the part before the star. In "/a$x" the "$"
  // is not last, so it is an ordinary character.
  for (const Case& c : std::initializer_list<Case>{
           {"/a", "/abc", true},
           {"/a", "/b/a", false},
           {"/a$", "/a", true},
           {"/a$", "/ab", false},
           {"/*.php$", "/x/y.php", true},
           {"/*.php$", "/x/y.php?q", false},
           {"/*.php", "/x/y.php?q", true},
           {"*", "/anything", true},
           {"/a*b*c", "/a--b--c--", true},
           {"/a*b*c$", "/a--c--b", false},
           {"/a*c$", "/abcbc", true},
           {"/a*bc$", "/abc", true},
           {"/ab*b$", "/ab", false},
           {"/*$", "/", true},
           {"/a$x", "/a$x", true},
       }) {
    EXPECT_EQ(pattern_matches(c.pattern, c.path), c.matches) << c.pattern << " on " << c.path;
  }
}

TEST(RobotsRules, GroupsAndAgentMatching) {
  const char* body =
      "Disallow: /before-any-group\n"
      "User-agent: OtherBot\n"
      "User-agent: quarnel/2.1  # our token, another version\n"
      "Disallow: /private\n"
      "\n"
      "User-agent: *\n"
      "Disallow: /\n"
      "\n"
      "user-agent: QUARNEL\n"
      "Disallow: /second-group\n";
  // The first and third groups both yield the token "quarnel" and apply together. "/public" is
  // allowed because a named match leaves the "*" group and its "Disallow: /" unused.
  expect_verdicts(body, "Quarnel",
                  {{"http://h/private/x", false},
                   {"http://h/second-group", false},
                   {"http://h/public", true},
                   {"http://h/before-any-group", true}});
  // The token here is "mozilla", which no group names, so the "*" group decides.
  expect_verdicts(body, "Mozilla/5.0 Unknown", {{"http://h/public", false}});
  expect_verdicts(body, "OtherBot/1", {{"http://h/private", false}, {"http://h/x", true}});

  // A group naming the crawler with no rules allows everything, whatever "*"
  // says; blank lines do not end a run of user-agent lines.
  expect_verdicts("User-agent: Quarnel\nCrawl-delay: 1\nUser-agent: *\nDisallow: /\n", "Quarnel",
                  {{"http://h/a", true}});
  // Only a blank line stands between the two user-agent lines, so both names share one group and
  // its "Disallow: /" reaches Quarnel. In the case above, Crawl-delay ends the run and "*" starts
  // a group of its own.
  expect_verdicts("User-agent: Quarnel\n\nUser-agent: *\nDisallow: /\n", "Quarnel",
                  {{"http://h/a", false}});
  // A token is matched whole: "quarnelbot" is another crawler.
  expect_verdicts("User-agent: QuarnelBot\nDisallow: /\n", "Quarnel", {{"http://h/a", true}});
  // A byte-order mark is not part of the first line.
  expect_verdicts("\xEF\xBB\xBFUser-agent: *\nDisallow: /tmp\n", "Quarnel",
                  {{"http://h/tmp/x", false}});
  // No group at all, or an empty file: nothing is restricted.
  expect_verdicts("", "Quarnel", {{"http://h/a", true}});
  // The line has no colon, so the parser skips it.
  expect_verdicts("<html><body>Not found</body></html>", "Quarnel", {{"http://h/a", true}});
}

TEST(RobotsRules, LongestMatchAllowWinsTiesRobotsTxtAlwaysAllowed) {
  expect_verdicts(
      "User-agent: *\r\n"
      "Disallow: /shop\r\n"
      "Allow: /shop/public\r\n"
      "Disallow: /shop/public/secret\r\n"
      "Allow: /tie\r\n"
      "Disallow: /tie\r\n"
      "Disallow: /*.pdf$\r\n"
      "Disallow: /search?\r\n"
      "Disallow:\r\n"
      "Disallow: /\r\n"
      "Allow: /$\r\n",
      "Quarnel",
      {{"http://h/", true},
       {"http://h/shop", false},
       {"http://h/shop/public/a", true},
       {"http://h/shop/public/secret/b", false},
       {"http://h/tie", true},
       {"http://h/doc.pdf", false},
       {"http://h/doc.pdf?x=1", false},
       {"http://h/search?q=1", false},
       {"http://h/robots.txt", true},
       {"/relative/path", false}});
  expect_verdicts("User-agent: *\nAllow: /x\nDisallow: /\n", "Quarnel",
                  {{"http://h/search?q=1", false}, {"http://h/x?q=1", true}});
}

TEST(RobotsRules, PercentEncodingAndQueries) {
  // "/a?b=1&c" matches because a pattern without "$" is a prefix. "/a#b=1" loses its fragment and
  // is tested as "/a", which is shorter than the pattern.
  expect_verdicts("User-agent: *\nDisallow: /caf\xC3\xA9\nDisallow: /%7Euser\nDisallow: /a?b=1\n",
                  "Quarnel",
                  {{"http://h/caf%C3%A9/menu", false},
                   {"http://h/caf\xC3\xA9", false},
                   {"http://h/cafe", true},
                   {"http://h/~user", false},
                   {"http://h/a?b=1&c", false},
                   {"http://h/a?b=2", true},
                   {"http://h/a#b=1", true}});
  // Bytes that are not UTF-8 are matched as bytes.
  expect_verdicts("User-agent: *\nDisallow: /\xFF\xFE\n", "Quarnel",
                  {{"http://h/%FF%FE/x", false}, {"http://h/%ff%fe", false}, {"http://h/%FF", true}});
  // The lone "%" is normalised to "%25" in pattern and URL alike, so "/100%" and "/100%25off" both
  // begin with the pattern "/100%25".
  expect_verdicts("User-agent: *\nDisallow: /100%\n", "Quarnel",
                  {{"http://h/100%", false}, {"http://h/100%25off", false}, {"http://h/100", true}});
}

TEST(RobotsRules, CrawlDelaySitemapsAndLimits) {
  // The delay "nonsense" leaves the group's value unset, so the next line can still supply 2.5.
  auto rules = RobotsRules::build("Quarnel",
                                  "Sitemap: https://h/a.xml\n"
                                  "User-agent: *\n"
                                  "Crawl-delay: nonsense\n"
                                  "Crawl-delay: 2.5\n"
                                  "SITEMAP:/s.xml.gz\n"
                                  "Disallow: /x\n");
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->crawl_delay(), 2.5);
  EXPECT_FALSE(rules->named_group());
  EXPECT_EQ(rules->sitemaps(), (std::vector<std::string>{"https://h/a.xml", "/s.xml.gz"}));
  // A sitemap line does not split the group.
  EXPECT_FALSE(rules->allowed("http://h/x"));

  // Once the blanks are skipped the name starts with "/", so the token is empty. The message
  // quotes the name untrimmed, hence three spaces after the colon: one from the message and two
  // from the name.
  auto no_token = RobotsRules::build("  /1.0", "User-agent: *\nDisallow: /\n");
  ASSERT_FALSE(no_token);
  EXPECT_EQ(no_token.error(), "robots.txt agent name has no product token:   /1.0");

  // Lines past the size limit are not read.
  std::string big = "User-agent: *\n" + std::string(kMaxRobotsBytes, '#') + "\nDisallow: /\n";
  // The limit falls inside the run of "#", so the body is cut back to the break after "User-agent:
  // *", leaving a group without rules.
  auto capped = RobotsRules::build("Quarnel", big);
  ASSERT_TRUE(capped);
  EXPECT_TRUE(capped->allowed("http://h/a"));
  // The loop stops 9 bytes short of the limit, and the 22 characters of the Disallow line then
  // straddle it. Changing the length of either line moves the cut.
  std::string filler = "User-agent: *\n";
  while (filler.size() < kMaxRobotsBytes - 20) filler += "Allow: /filler\n";
  filler += "Disallow: /abcdefghijk\n";  // cut by the limit
  auto cut = RobotsRules::build("Quarnel", filler);
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->allowed("http://h/abcdefghijk"));
}

}  // namespace
}  // namespace quarnel::core::robots
