/*
 * Checks date parsing, cookie matching, expiry, the JSON form and merging of a cookie jar through
 * its public calls alone. Times are passed in as kNow plus an offset, so no result depends on the
 * machine's clock. Store calls build a jar from Set-Cookie text, and the header for a chosen URL
 * and time then shows which cookies the jar would send. The saving test also compares the whole
 * JSON text, and the merge test runs store, merge, save and load in one chain.
 */
#include "fetch/cookie_jar.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quarnel::fetch {
namespace {

using namespace std::chrono;

// `s` must be a valid URL: the parse result is dereferenced unchecked.
core::Url U(std::string_view s) { return *core::Url::parse(s); }

const SysSeconds kNow = SysSeconds(seconds(1700000000));  // 2023-11-14T22:13:20Z

TEST(CookieDate, ParsesTheRfc6265Forms) {
  struct Case {
    std::string_view text;
    // None marks a text that must be refused: 31 Feb is no date, "21 Oct 2015" lacks a time, and
    // 1500 lies before 1601, the first year RFC 6265 allows. Among the accepted texts, the
    // two-digit year 15 reads as 2015.
    std::optional<std::string_view> utc;
  } cases[] = {
      {"Wed, 21 Oct 2015 07:28:00 GMT", "2015-10-21T07:28:00Z"},
      {"Wednesday, 21-Oct-15 07:28:00 GMT", "2015-10-21T07:28:00Z"},
      {"Wed Oct 21 07:28:00 2015", "2015-10-21T07:28:00Z"},
      {"21 oct 1999 7:8:9", "1999-10-21T07:08:09Z"},
      {"Thu, 01 Jan 1970 00:00:00 GMT", "1970-01-01T00:00:00Z"},
      {"31 Feb 2020 00:00:00", std::nullopt},
      {"21 Oct 2015", std::nullopt},
      {"21 Oct 1500 00:00:00", std::nullopt},
      {"tomorrow", std::nullopt},
  };
  for (const auto& c : cases) {
    auto t = parse_cookie_date(c.text);
    if (!c.utc) {
      EXPECT_FALSE(t) << c.text;
      continue;
    }
    // An ASSERT, since the next line dereferences `t`; a failure ends the whole test, later cases
    // included.
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(format_utc(*t), *c.utc);
    EXPECT_EQ(parse_utc(*c.utc), t);
  }
}

TEST(CookieJar, MatchesDomainPathAndSecure) {
  CookieJar jar;
  auto origin = U("https://www.example.com/shop/cart");
  EXPECT_TRUE(jar.store("host=1", origin, kNow));
  // The leading dot and the capital make no difference to the match: below, this cookie goes to
  // example.com itself and to hosts under it.
  EXPECT_TRUE(jar.store("dom=2; Domain=.Example.com", origin, kNow));
  EXPECT_TRUE(jar.store("deep=3; Path=/shop/cart", origin, kNow));
  EXPECT_TRUE(jar.store("sec=4; Secure; Path=/", origin, kNow));
  EXPECT_FALSE(jar.store("foreign=5; Domain=other.com", origin, kNow));
  EXPECT_FALSE(jar.store("suffix=6; Domain=com", origin, kNow));
  EXPECT_FALSE(jar.store("novalue", origin, kNow));
  EXPECT_FALSE(jar.store("=x", origin, kNow));

  // The default path of /shop/cart is /shop; longer paths come first.
  EXPECT_EQ(jar.cookie_header(U("https://www.example.com/shop/cart/x"), kNow),
            "deep=3; host=1; dom=2; sec=4");
  // /shopping starts with /shop, but no slash follows the match, so only the cookie with Path=/ is
  // sent.
  EXPECT_EQ(jar.cookie_header(U("https://www.example.com/shopping"), kNow), "sec=4");
  EXPECT_EQ(jar.cookie_header(U("http://api.example.com/shop/"), kNow), "dom=2");
  EXPECT_EQ(jar.cookie_header(U("https://example.com/shop/"), kNow), "dom=2");
  // A suffix counts only at a dot: badexample.com ends in example.com without one.
  EXPECT_EQ(jar.cookie_header(U("https://badexample.com/shop/"), kNow), "");
}

TEST(CookieJar, ExpiryReplacementAndRemoval) {
  CookieJar jar;
  auto url = U("http://h.test/");
  EXPECT_TRUE(jar.store("a=1; Max-Age=60", url, kNow));
  EXPECT_TRUE(jar.store("b=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", url, kNow));  // past
  // Max-Age wins over Expires: 0 ends the cookie at once in spite of 2099. The result is still
  // true, since the header was accepted even though no cookie is kept.
  EXPECT_TRUE(jar.store("c=1; Expires=Wed, 21 Oct 2099 07:28:00 GMT; Max-Age=0", url, kNow));
  EXPECT_EQ(jar.cookie_header(url, kNow), "a=1");
  EXPECT_EQ(jar.cookie_header(url, kNow + seconds(61)), "");
  EXPECT_TRUE(jar.store("a=2", url, kNow));  // same name, domain, path: replaced in place
  // A size of one also proves that b and c left nothing behind.
  EXPECT_EQ(jar.cookies().size(), 1u);
  EXPECT_EQ(jar.cookie_header(url, kNow), "a=2");
  EXPECT_TRUE(jar.store("a=gone; Max-Age=-1", url, kNow));
  EXPECT_TRUE(jar.empty());
}

TEST(CookieJar, SavesTheJarFileShapeAndLoadsItBack) {
  CookieJar jar;
  auto url = U("https://www.example.com/a/b");
  ASSERT_TRUE(jar.store("sid=abc; Path=/; Secure; HttpOnly", url, kNow));
  ASSERT_TRUE(jar.store("pref=x; Domain=example.com; Max-Age=3600", url, kNow));
  // The records have no members for name, value, Secure or HttpOnly, so a load has to recover them
  // from `raw_cookie`. The flag in `path` tells a Path attribute from a default: /a/b without one
  // gives /a and false. Max-Age=3600 is saved as a fixed time, 22:13:20 plus an hour.
  std::string text = jar.to_json();
  EXPECT_EQ(text,
            "[\n"
            "  {\n"
            "    \"raw_cookie\": \"sid=abc; Path=/; Secure; HttpOnly\",\n"
            "    \"path\": [\n      \"/\",\n      true\n    ],\n"
            "    \"domain\": {\n      \"HostOnly\": \"www.example.com\"\n    },\n"
            "    \"expires\": \"SessionEnd\"\n"
            "  },\n"
            "  {\n"
            "    \"raw_cookie\": \"pref=x; Domain=example.com; Max-Age=3600\",\n"
            "    \"path\": [\n      \"/a\",\n      false\n    ],\n"
            "    \"domain\": {\n      \"Suffix\": \"example.com\"\n    },\n"
            "    \"expires\": {\n      \"AtUtc\": \"2023-11-14T23:13:20Z\"\n    }\n"
            "  }\n"
            "]\n");
  auto loaded = CookieJar::from_json(text);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->to_json(), text);
  // pref goes first for its longer path, /a against /, though sid was stored earlier.
  EXPECT_EQ(loaded->cookie_header(U("https://www.example.com/a/"), kNow), "pref=x; sid=abc");
  // Expired cookies load but are not sent.
  EXPECT_EQ(loaded->cookie_header(U("https://www.example.com/a/"), kNow + hours(2)), "sid=abc");
}

TEST(CookieJar, RefusesFilesThatAreNotJarArrays) {
  EXPECT_TRUE(CookieJar::from_json("[]")->empty());
  EXPECT_TRUE(CookieJar::from_json(" [] \n")->empty());
  for (std::string_view bad : {"", "{}", "[] trailing", "[1]", "[{\"raw_cookie\":\"a=1\"}]", "[",
                               R"([{"raw_cookie":"a=1","path":["/",true],"domain":"Nowhere","expires":"SessionEnd"}])"}) {
    EXPECT_FALSE(CookieJar::from_json(bad)) << bad;
  }
}

// What a crawl saves into a jar file that another crawl may have saved
// since it read it: each cookie changed here, down to a later expiry alone
// (a Max-Age sent again), replaces the file's; one not changed here leaves
// the file's as the other crawl wrote it; one gone here leaves.
TEST(CookieJar, MergeBringsEveryChangeOfTheCrawlIntoTheFile) {
  const auto url = U("https://www.example.com/");
  CookieJar base;
  ASSERT_TRUE(base.store("sid=abc; Max-Age=3600", url, kNow));
  ASSERT_TRUE(base.store("pref=x", url, kNow));
  ASSERT_TRUE(base.store("gone=1", url, kNow));
  const struct {
    const char* name;
    std::string set_cookie;  // received by this crawl an hour on
    const char* cookie;      // the cookie looked at in the merged file
    std::optional<SysSeconds> expires;
    std::string value;
  } cases[] = {
      {"only a later expiry", "sid=abc; Max-Age=3600", "sid", kNow + hours(2), "abc"},
      {"a new value", "sid=def; Max-Age=3600", "sid", kNow + hours(2), "def"},
      {"a session cookie given an expiry", "pref=x; Max-Age=7200", "pref", kNow + hours(3), "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CookieJar mine = base;
    // Max-Age counts from arrival: 3600 received one hour on gives an expiry at two hours, 7200
    // one at three. In the first case the text equals the one in `base`, so the merge has to
    // notice the moved expiry.
    ASSERT_TRUE(mine.store(c.set_cookie, url, kNow + hours(1)));
    ASSERT_TRUE(mine.store("gone=1; Max-Age=0", url, kNow + hours(1)));
    // The file as another crawl left it: its own change of pref, and one more cookie.
    CookieJar file = base;
    // Left out of the pref case, where this crawl's own change of pref is what gets checked.
    if (std::string_view(c.cookie) != "pref") {
      ASSERT_TRUE(file.store("pref=theirs", url, kNow));
    }
    ASSERT_TRUE(file.store("other=1", url, kNow));
    mine.merge_changes_into(file, base);
    std::map<std::string, const StoredCookie*> merged;
    // Names suffice as keys because these cookies share one host and path. The pointers lead into
    // `file`, which must not change while the map is in use.
    for (const StoredCookie& cookie : file.cookies()) merged[cookie.name] = &cookie;
    // For a missing name, operator[] would add a null pointer, which the checks below would
    // dereference.
    ASSERT_TRUE(merged.count(c.cookie));
    EXPECT_EQ(merged[c.cookie]->expires, c.expires);
    EXPECT_EQ(merged[c.cookie]->value, c.value);
    EXPECT_FALSE(merged.count("gone"));
    EXPECT_TRUE(merged.count("other"));
    if (std::string_view(c.cookie) != "pref") {
      EXPECT_EQ(merged["pref"]->value, "theirs");
    }
    // Saved and read back, the expiry is the file's.
    auto saved = CookieJar::from_json(file.to_json());
    ASSERT_TRUE(saved);
    // An hour and a half lies past sid's first expiry (one hour) and before its new one (two), so
    // sid is sent only if the new expiry was saved.
    EXPECT_EQ(saved->cookie_header(url, kNow + hours(1) + minutes(30)).find(c.cookie) != std::string::npos, true);
  }
}

}  // namespace
}  // namespace quarnel::fetch
