/*
 * Checks the cookie file loader in three ways: table cases compare the exact cookie text and URL
 * handed to a store, file cases check the error messages, and a last test compares the resulting
 * Cookie headers with those curl sends. RecordingStore keeps what the loader hands over, while
 * JarStore passes it to the HTTP client's cookie jar, so one shows the loader's output and the
 * other its effect on later requests. The table and unreadable-file cases use a fixed time, so
 * their expiry results do not depend on the clock.
 */
#include "mirror/cookie_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "fetch/cookie_jar.h"
#include "testing/fixture_server.h"
#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::mirror {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

const system_clock::time_point kNow{seconds(1700000000)};

// The stream operator lets a failed comparison print the URL and the cookie text.
struct Added {
  std::string cookie;
  std::string url;
  friend bool operator==(const Added&, const Added&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Added& a) {
    return os << a.url << " <- " << a.cookie;
  }
};

class RecordingStore : public CookieStore {
 public:
  void add_cookie(std::string_view set_cookie, const core::Url& url) override {
    // Both are copied, because the loader builds the cookie text and the URL in locals that are
    // gone once the line is handled.
    added.push_back({std::string(set_cookie), std::string(url.href())});
  }
  std::vector<Added> added;
};

std::vector<Added> load(std::string_view text) {
  RecordingStore store;
  const std::uint64_t count = load_cookie_text(store, text, kNow);
  // Checks in each table case that the returned count equals the number of calls to the store.
  EXPECT_EQ(count, store.added.size());
  return store.added;
}

// Expiry is exclusive: 1700000000, equal to kNow, drops the cookie, while 1700000001 gives
// Max-Age=1. The Path attribute repeats the field as written, even when it is empty or "app",
// while the URL falls back to "/". Only TRUE, in any letter case, sets a flag, so "yes" and "1"
// leave the cookie without Secure.
TEST(LoadCookieText, NetscapeLines) {
  const struct {
    const char* text;
    std::vector<Added> expected;
  } kCases[] = {
      {"# Netscape HTTP Cookie File\n\n   \nshort\tline\n", {}},
      {"#HttpOnly_site\tFALSE\t/\tFALSE\t0\tsid\tv\n", {{"sid=v; Path=/", "http://site/"}}},
      {"# site\tFALSE\t/\tFALSE\t0\tsid\tv\n", {}},
      {"site\tFALSE\t/\tFALSE\t1700000000\tgone\tv\n", {}},
      {"site\tFALSE\t/\tFALSE\t1700000001\tlast\tv\n",
       {{"last=v; Path=/; Max-Age=1", "http://site/"}}},
      {"site\tFALSE\t/\tFALSE\t\ta\t1\nsite\tFALSE\t/\tFALSE\tsoon\tb\t2\n"
       "site\tFALSE\t/\tFALSE\t-5\tc\t3\n",
       {{"a=1; Path=/", "http://site/"},
        {"b=2; Path=/", "http://site/"},
        {"c=3; Path=/", "http://site/"}}},
      {".site\tFALSE\t/\tFALSE\t0\td\t1\n", {{"d=1; Path=/; Domain=site", "http://site/"}}},
      {"site\tTRUE\t/\tFALSE\t0\td\t1\n", {{"d=1; Path=/; Domain=site", "http://site/"}}},
      {"..site\tfalse\t/\tFALSE\t0\td\t1\n", {{"d=1; Path=/; Domain=site", "http://site/"}}},
      {"site\ttrue\t/\ttrue\t0\ts\t1\nsite\tFALSE\t/\tTrue\t0\tt\t2\n"
       "site\tFALSE\t/\tyes\t0\tu\t3\nsite\tFALSE\t/\t1\t0\tv\t4\n",
       {{"s=1; Path=/; Domain=site; Secure", "https://site/"},
        {"t=2; Path=/; Secure", "https://site/"},
        {"u=3; Path=/", "http://site/"},
        {"v=4; Path=/", "http://site/"}}},
      {"site\tFALSE\t\tFALSE\t0\te\t1\n", {{"e=1; Path=", "http://site/"}}},
      {"site\tFALSE\tapp\tFALSE\t0\tf\t1\n", {{"f=1; Path=app", "http://site/"}}},
      {"site\tFALSE\t/app/x\tFALSE\t0\tg\t1\n", {{"g=1; Path=/app/x", "http://site/app/x"}}},
      {"site\tFALSE\t/\tFALSE\t0\th\tval\r\r\n", {{"h=val; Path=/", "http://site/"}}},
      {"site\tFALSE\t/\tFALSE\t0\ti\tv\textra\tfields\n", {{"i=v; Path=/", "http://site/"}}},
      {"bad host\tFALSE\t/\tFALSE\t0\tj\t1\n", {}},
      {"site\tFALSE\t/\tFALSE\t 1700000100 \tk\t1\n",
       {{"k=1; Path=/; Max-Age=100", "http://site/"}}},
  };
  for (const auto& c : kCases) EXPECT_EQ(load(c.text), c.expected) << c.text;
}

TEST(LoadCookieFile, UnreadableFilesFail) {
  testing::TempDir tmp;
  RecordingStore store;
  auto missing = load_cookie_file(store, tmp / "missing.txt", kNow);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "config: cannot read cookies " +
                                             (tmp / "missing.txt").string() +
                                             ": No such file or directory");
  // The byte 0xFF cannot occur in UTF-8, so the read fails before any line is parsed.
  const auto binary = tmp.write("bin.txt", "site\tFALSE\t/\tFALSE\t0\ta\t\xFF\n");
  auto bad = load_cookie_file(store, binary, kNow);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message,
            "cannot read cookies " + binary.string() + ": stream did not contain valid UTF-8");
  const auto good = tmp.write("ok.txt", "site\tFALSE\t/\tFALSE\t0\ta\t1\n");
  auto count = load_cookie_file(store, good, kNow);
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 1u);
}

class JarStore : public CookieStore {
 public:
  void add_cookie(std::string_view set_cookie, const core::Url& url) override {
    jar.store(set_cookie, url);
  }
  fetch::CookieJar jar;
};

// Sorting makes the comparison ignore cookie order: "b=2; a=1" gives "a=1" and "b=2", and an empty
// header gives an empty list.
std::vector<std::string> sorted_pairs(std::string_view header) {
  std::vector<std::string> pairs;
  std::size_t start = 0;
  while (start < header.size()) {
    std::size_t end = header.find("; ", start);
    if (end == std::string_view::npos) end = header.size();
    pairs.emplace_back(header.substr(start, end - start));
    start = end + 2;
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// A cookie file written by curl -c loads, and the Cookie header our store
// then gives for each URL is what curl -b sends.
TEST(LoadCookieFile, CurlWrittenFileGivesCurlsCookieHeaders) {
  QUARNEL_NEEDS_ORACLE(testing::program_available("curl"), "curl", testing::apt_install("curl"));
  testing::FixtureServer server;
  testing::Response login = testing::Response::text(200, "ok");
  // The session cookie names no path, so it gets the default path of /login, which is "/". curl
  // writes the HttpOnly cookie with the #HttpOnly_ prefix, so the count of 6 below also proves
  // that such a line is not taken for a comment.
  login.headers = {
      {"Set-Cookie", "session=abc"},
      {"Set-Cookie", "persist=1; Max-Age=3600; Path=/"},
      {"Set-Cookie", "app=2; Path=/app"},
      {"Set-Cookie", "deep=3; Path=/app/deep; Expires=Wed, 21 Oct 2099 07:28:00 GMT"},
      {"Set-Cookie", "ho=4; HttpOnly; Path=/"},
      {"Set-Cookie", "quoted=\"a b\"; Path=/"},
  };
  server.serve("/login", login);
  server.set_fallback([](const testing::Request&) { return testing::Response::text(200, "page"); });
  testing::TempDir tmp;
  const std::string jar_file = (tmp / "cookies.txt").string();
  testing::oracle_output({"curl", "-s", "-o", "/dev/null", "-c", jar_file, server.url("/login")});

  JarStore store;
  // Runs on the current time, since curl worked out the expiry of persist from the real clock.
  auto loaded = load_cookie_file(store, jar_file);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(*loaded, 6u);
  for (const char* path : {"/", "/app", "/app/page", "/app/deep/x", "/other"}) {
    // Drops the login and earlier page requests, so that the single request expected below is the
    // one curl makes for this path.
    server.clear_requests();
    testing::oracle_output({"curl", "-s", "-o", "/dev/null", "-b", jar_file, server.url(path)});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string sent = requests[0].header("Cookie").value_or("");
    auto url = core::Url::parse(server.url(path));
    ASSERT_TRUE(url);
    EXPECT_EQ(sorted_pairs(store.jar.cookie_header(*url)), sorted_pairs(sent)) << path;
  }
}

}  // namespace
}  // namespace quarnel::mirror
