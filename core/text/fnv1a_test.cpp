#include "core/text/fnv1a.h"

#include <gtest/gtest.h>

namespace quarnel::core::text {
namespace {

// The published FNV-1a 64 values: a changed constant would rename every
// schedule's lock file and lose the hashes of the shipped texts.
TEST(Fnv1a, GivesThePublishedValues) {
  EXPECT_EQ(fnv1a_64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a_64("foobar"), 0x85944171f73967e8ull);
  EXPECT_EQ(fnv1a_64("日"), 0x33753f1b7491475dull);  // bytes past 0x7f taken unsigned
}

}  // namespace
}  // namespace quarnel::core::text
