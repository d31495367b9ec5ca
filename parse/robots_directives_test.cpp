/*
 * Checks how meta content and header values end up in Directives: flags, values and the stored raw
 * text. Most cases start from a fresh record, because flags accumulate over calls; where two calls
 * share one, the test is about what the second does to the first's result.
 */
#include "parse/robots_directives.h"

#include <gtest/gtest.h>

namespace quarnel::parse {
namespace {

using core::Directives;

TEST(MetaRobots, SetsFlagsAndKeepsTheLowerCasedContent) {
  Directives d;
  apply_meta_robots(d, " NoIndex, FOLLOW ", false);
  EXPECT_TRUE(d.noindex);
  EXPECT_FALSE(d.nofollow);
  // One entry is stored per call, trimmed at the ends but not cut at its commas.
  EXPECT_EQ(d.meta_robots, std::vector<std::string>{"noindex, follow"});
  EXPECT_FALSE(d.outside_head);

  Directives none;
  apply_meta_robots(none, "none", true);
  EXPECT_TRUE(none.none && none.noindex && none.nofollow && none.outside_head);
  apply_meta_robots(none, "all", false);
  EXPECT_TRUE(none.outside_head);  // never reset

  Directives values;
  // Covers values with and without a space after the colon, a negative number, and nocache, which
  // sets the noarchive flag.
  apply_meta_robots(values, "max-snippet:-1, max-image-preview:LARGE, max-video-preview: 30, nocache",
                    false);
  EXPECT_EQ(values.max_snippet, "-1");
  EXPECT_EQ(values.max_image_preview, "large");
  EXPECT_EQ(values.max_video_preview, "30");
  EXPECT_TRUE(values.noarchive);

  Directives empty;
  apply_meta_robots(empty, "", false);
  // Empty content is still recorded as an entry, while the rest of the record equals a new one.
  EXPECT_EQ(empty.meta_robots, std::vector<std::string>{""});
  Directives expected;
  expected.meta_robots = {""};
  EXPECT_EQ(empty, expected);
}

TEST(MetaRobots, KeepsTheCommaOfAnUnavailableAfterDate) {
  Directives d;
  apply_meta_robots(d, "unavailable_after: Friday, 25 Jun 2010 15:00:00 PST, noindex", false);
  // The comma inside the date survives, and the value keeps its upper-case letters although the
  // stored content is lowered.
  EXPECT_EQ(d.unavailable_after, "Friday, 25 Jun 2010 15:00:00 PST");
  EXPECT_TRUE(d.noindex);
  EXPECT_EQ(split_directive_tokens("a, , b,unavailable_after: Mon, 1 Jan, noindex"),
            (std::vector<std::string>{"a", "b", "unavailable_after: Mon, 1 Jan", "noindex"}));
}

TEST(XRobotsTag, AppliesOnlyToOurAgents) {
  struct Case {
    std::string value;
    std::string agent;
    bool noindex;
    bool nofollow;
    bool noarchive;
  };
  // In "noarchive, otherbot: noindex" the first token precedes any prefix and applies; the second
  // belongs to another agent. The third row against the second shows the crawl's own agent
  // matching in any case.
  const Case cases[] = {
      {"googlebot: noindex, nofollow", "Quarnel", true, true, false},
      {"bingbot: noindex, nofollow", "Quarnel", false, false, false},
      {"bingbot: noindex, nofollow", "BingBot", true, true, false},
      {"noarchive, otherbot: noindex", "Quarnel", false, false, true},
      {"otherbot: noindex, googlebot: nofollow", "Quarnel", false, true, false},
      {"noindex", "", true, false, false},
      {"otherbot: noindex, nofollow", "", false, false, false},
  };
  for (const Case& c : cases) {
    Directives d;
    apply_x_robots_tag(d, c.value, c.agent);
    EXPECT_EQ(d.noindex, c.noindex) << c.value << " / " << c.agent;
    EXPECT_EQ(d.nofollow, c.nofollow) << c.value << " / " << c.agent;
    EXPECT_EQ(d.noarchive, c.noarchive) << c.value << " / " << c.agent;
    // The raw value is kept even when none of its directives apply.
    EXPECT_EQ(d.x_robots.size(), 1u);
  }
  Directives date;
  // The prefix comes off at the first colon, leaving the directive with its own colon and those in
  // the time.
  apply_x_robots_tag(date, "robots: unavailable_after: 25 Jun 2010 15:00:00 PST", "Quarnel");
  EXPECT_EQ(date.unavailable_after, "25 Jun 2010 15:00:00 PST");
}

TEST(XRobotsTag, AHeaderValueReplacesTheMetaValue) {
  Directives d;
  apply_meta_robots(d, "max-snippet:50", false);
  // The header is applied second, and its 10 replaces the 50.
  apply_x_robots_tag(d, "max-snippet:10", "Quarnel");
  EXPECT_EQ(d.max_snippet, "10");
}

}  // namespace
}  // namespace quarnel::parse
