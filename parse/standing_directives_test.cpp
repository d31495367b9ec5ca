/*
 * Checks which directives stand for pairs of fetched and rendered documents. Both sides are built
 * by the same helper from meta contents and, where given, one shared header, then passed through
 * standing_directives. The table covers flags and the choice of document, and the second test
 * covers values and the outside_head flag.
 */
#include "parse/standing_directives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/robots_directives.h"

namespace quarnel::parse {
namespace {

// Applies the contents in order to one record, so their flags add up, then the header if it is not
// empty.
core::Directives of(const std::vector<std::string>& contents, const std::string& header = "") {
  core::Directives d;
  for (const std::string& content : contents) apply_meta_robots(d, content, false);
  if (!header.empty()) apply_x_robots_tag(d, header, "quarnel");
  return d;
}

// In "one taken, one added" the rendered "noindex" lacks the fetched nofollow, so the fetched set
// is the base and "noindex" is appended, giving both contents and both flags. A content such as
// "index, follow" sets no flag and therefore never shows up in meta_robots beside a fetched one.
// In "a header says it too" the full flags are equal, and only the comparison without headers
// picks the fetched set.
TEST(StandingDirectives, AScriptTakesNothingAwayThatSearchEnginesObey) {
  const struct {
    const char* name;
    std::vector<std::string> fetched;
    std::vector<std::string> rendered;
    std::string header;
    std::vector<std::string> meta_robots;  // of the directives that stand
    bool noindex;
    bool nofollow;
    bool rendered_stand;
  } cases[] = {
      {"unchanged", {"noindex"}, {"noindex"}, "", {"noindex"}, true, false, true},
      {"none at all", {}, {}, "", {}, false, false, true},
      {"nofollow flipped by the script", {"nofollow"}, {"index, follow"}, "", {"nofollow"}, false, true, false},
      {"noindex flipped by the script", {"noindex, follow"}, {"index, follow"}, "", {"noindex, follow"}, true, false,
       false},
      {"the tag removed", {"noindex, nofollow"}, {}, "", {"noindex, nofollow"}, true, true, false},
      {"noindex added by the script", {"index, follow"}, {"noindex"}, "", {"noindex"}, true, false, true},
      {"a tag added by the script", {}, {"nofollow"}, "", {"nofollow"}, false, true, true},
      {"one taken, one added", {"nofollow"}, {"noindex"}, "", {"nofollow", "noindex"}, true, true, false},
      {"a header's noindex is in both", {"nofollow"}, {"follow"}, "noindex", {"nofollow"}, true, true, false},
      {"a header says it too", {"nofollow"}, {"follow"}, "nofollow", {"nofollow"}, false, true, false},
  };
  for (const auto& c : cases) {
    const core::Directives fetched = of(c.fetched, c.header);
    const core::Directives rendered = of(c.rendered, c.header);
    const core::Directives standing = standing_directives(fetched, rendered);
    EXPECT_EQ(standing.meta_robots, c.meta_robots) << c.name;
    EXPECT_EQ(standing.noindex, c.noindex) << c.name;
    EXPECT_EQ(standing.nofollow, c.nofollow) << c.name;
    // Compares whole records, so the rendered set must come back unaltered when it stands.
    EXPECT_EQ(standing == rendered, c.rendered_stand) << c.name;
  }
}

// A value the fetched HTML gives stands; one only the script gives is added.
TEST(StandingDirectives, ValuesAndTheHeadFlag) {
  // The rendered document lacks both max-snippet and noarchive, which makes the fetched set the
  // base.
  core::Directives fetched = of({"max-snippet:10, noarchive"});
  fetched.outside_head = true;
  const core::Directives rendered = of({"max-image-preview:large"});
  const core::Directives standing = standing_directives(fetched, rendered);
  EXPECT_EQ(standing.max_snippet, "10");
  EXPECT_EQ(standing.max_image_preview, "large");
  EXPECT_TRUE(standing.noarchive);
  // Only the fetched side has this flag, and one side is enough.
  EXPECT_TRUE(standing.outside_head);
  EXPECT_EQ(standing.meta_robots, (std::vector<std::string>{"max-snippet:10, noarchive", "max-image-preview:large"}));
}

}  // namespace
}  // namespace quarnel::parse
