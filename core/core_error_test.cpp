#include "core/core_error.h"

#include <gtest/gtest.h>

namespace quarnel::core {
namespace {

TEST(CoreError, ShownWithItsKindExceptOther) {
  const struct {
    CoreError error;
    const char* shown;
  } cases[] = {
      {CoreError::io("disk full"), "io: disk full"},
      {CoreError::invalid_url("relative URL without a base"), "invalid url: relative URL without a base"},
      {CoreError::config("bad pattern"), "config: bad pattern"},
      {CoreError::storage("locked"), "storage: locked"},
      {CoreError::network("timeout"), "network: timeout"},
      {CoreError::parse("bad"), "parse: bad"},
      {CoreError::other("crawl already running"), "crawl already running"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.shown);
}

}  // namespace
}  // namespace quarnel::core
