#include "mirror/option_bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace quarnel::mirror {
namespace {

// Each bound holds at its edge: the documented maximum is a value a mirror
// may be given, the next one up is refused in the bound's own words, and so
// is anything below the minimum.
TEST(RefuseMirrorNumbers, EachBoundTakesItsEdgeAndRefusesPastIt) {
  const struct {
    const char* key;
    std::function<void(MirrorOptions&, double)> set;
    double max;
    double past;  // the first value past the maximum the option can hold
  } cases[] = {
      {"wait", [](MirrorOptions& o, double v) { o.wait = v; }, kMaxMirrorSeconds, std::nextafter(kMaxMirrorSeconds, 1e9)},
      {"waitretry", [](MirrorOptions& o, double v) { o.waitretry = v; }, kMaxMirrorSeconds, kMaxMirrorSeconds + 0.5},
      {"timeout", [](MirrorOptions& o, double v) { o.timeout = v; }, kMaxMirrorSeconds, kMaxMirrorSeconds + 1},
      {"limit_rate", [](MirrorOptions& o, double v) { o.limit_rate = static_cast<std::uint64_t>(v); },
       static_cast<double>(kMaxMirrorBytes), static_cast<double>(kMaxMirrorBytes) + 1},
      {"quota", [](MirrorOptions& o, double v) { o.quota = static_cast<std::uint64_t>(v); },
       static_cast<double>(kMaxMirrorBytes), static_cast<double>(kMaxMirrorBytes) + 1},
      {"max_file_size", [](MirrorOptions& o, double v) { o.max_file_size = static_cast<std::uint64_t>(v); },
       static_cast<double>(kMaxMirrorBytes), static_cast<double>(kMaxMirrorBytes) + 1},
      {"concurrency", [](MirrorOptions& o, double v) { o.concurrency = static_cast<std::uint64_t>(v); },
       static_cast<double>(kMaxMirrorConcurrency), static_cast<double>(kMaxMirrorConcurrency) + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    MirrorOptions options;
    c.set(options, c.max);
    EXPECT_FALSE(refuse_mirror_numbers(options)) << "the maximum itself";
    c.set(options, 0);
    EXPECT_FALSE(refuse_mirror_numbers(options)) << "the minimum itself";
    c.set(options, c.past);
    const auto refused = refuse_mirror_numbers(options);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->key, c.key);
    EXPECT_EQ(refused->message.rfind(std::string(c.key) + " must be from 0 to ", 0), 0u) << refused->message;
  }
  // The seconds below their minimum, and a time without end.
  for (const double bad : {-1.0, -0.5, HUGE_VAL, std::nan("")}) {
    MirrorOptions options;
    options.wait = bad;
    const auto refused = refuse_mirror_numbers(options);
    ASSERT_TRUE(refused) << bad;
    EXPECT_EQ(refused->key, "wait");
  }
  MirrorOptions options;
  options.timeout = -1;
  ASSERT_TRUE(refuse_mirror_numbers(options));
  EXPECT_EQ(refuse_mirror_numbers(options)->message, "timeout must be from 0 to 86400 seconds (got -1)");
}

}  // namespace
}  // namespace quarnel::mirror
