/*
 * Runs read_canonical over one table with a fixed page URL and final URL, then checks
 * is_crawlable_canonical on its own.
 */
#include "core/indexability/canonical_reading.h"

#include <gtest/gtest.h>

namespace quarnel::core {
namespace {

TEST(CanonicalReading, OneReadingOfTheFirstCanonical) {
  struct Case {
    std::vector<std::string> canonicals;
    CanonicalState state;
    std::string target;
  };
  const std::string page = "https://a.test/doc/os.html";
  // The fragment "#top" is ignored for the state but stays in the target. In the row with two
  // canonicals the second names the page itself, so the result `elsewhere` proves that only the
  // first is read. The invalid rows cover both causes: another scheme, and a host whose bracket is
  // never closed.
  const Case cases[] = {
      {{}, CanonicalState::none, ""},
      {{"  "}, CanonicalState::none, ""},  // a blank first canonical counts as none, whatever follows
      {{" https://a.test/doc/os.html#top "}, CanonicalState::self, "https://a.test/doc/os.html#top"},
      {{"https://a.test/final.html"}, CanonicalState::self, "https://a.test/final.html"},
      {{"sys.html", "os.html"}, CanonicalState::elsewhere, "https://a.test/doc/sys.html"},
      {{"file:///usr/share/doc/os.html"}, CanonicalState::invalid, "file:///usr/share/doc/os.html"},
      {{"mailto:docs@a.test"}, CanonicalState::invalid, "mailto:docs@a.test"},
      {{"http://[::1"}, CanonicalState::invalid, "http://[::1"},
  };
  for (const Case& c : cases) {
    const CanonicalReading reading = read_canonical(c.canonicals, page, "https://a.test/final.html");
    EXPECT_EQ(reading.state, c.state) << ::testing::PrintToString(c.canonicals);
    EXPECT_EQ(reading.target, c.target) << ::testing::PrintToString(c.canonicals);
  }
  // The last of these has no base to resolve against and is refused.
  EXPECT_TRUE(is_crawlable_canonical("http://a.test/x"));
  EXPECT_FALSE(is_crawlable_canonical("file:///x"));
  EXPECT_FALSE(is_crawlable_canonical("/x"));
}

}  // namespace
}  // namespace quarnel::core
