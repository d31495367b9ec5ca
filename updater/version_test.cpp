/*
 * Checks which texts parse as versions and that parsed versions compare by number.
 */
#include "updater/version.h"

#include <gtest/gtest.h>

namespace quarnel::updater {
namespace {

TEST(ParseVersion, ReadsThreeDigitRunsOnly) {
  EXPECT_EQ(parse_version("1.0.2"), (Version{1, 0, 2}));
  EXPECT_EQ(parse_version("01.0.3"), (Version{1, 0, 3}));
  // The largest value a part can hold; the list below has the same number plus one, which must be
  // refused and not wrap to 0.
  EXPECT_EQ(parse_version("18446744073709551615.0.0"), (Version{18446744073709551615u, 0, 0}));
  for (const char* text : {"1.0", "1.0.2.1", "1..2", "v1.0.2", "1.0.2-beta", " 1.0.2", "1.0.x", "1.0.",
                           ".1.0", "", "18446744073709551616.0.0", "1.0.+2", "1.0.2 "}) {
    EXPECT_EQ(parse_version(text), std::nullopt) << text;
  }
}

TEST(IsNewerVersion, ComparesPartsAsNumbers) {
  const struct {
    const char* candidate;
    const char* running;
    bool newer;
  } cases[] = {
      {"1.0.10", "1.0.9", true}, {"2.0.0", "1.99.99", true}, {"1.0.2", "1.0.2", false},
      {"1.0.9", "1.0.10", false}, {"1.1.0", "1.0.99", true}, {"01.0.3", "1.0.3", false},
  };
  for (const auto& c : cases) {
    // Dereferenced unchecked, so each text in the table must parse.
    EXPECT_EQ(is_newer_version(*parse_version(c.candidate), *parse_version(c.running)), c.newer)
        << c.candidate << " vs " << c.running;
  }
}

}  // namespace
}  // namespace quarnel::updater
