/*
 * Covers Result with different types for value and error, with one type for both, and with no
 * value at all.
 */
#include "core/result.h"

#include <gtest/gtest.h>

#include <string>

namespace quarnel::core {
namespace {

Result<int, std::string> half(int n) {
  if (n % 2 != 0) return fail(std::string("odd number"));
  // A plain int becomes the value, whereas the Failure returned above can only become the error.
  return n / 2;
}

TEST(Result, CarriesValueOrError) {
  auto good = half(8);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 4);
  auto bad = half(3);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "odd number");
}

TEST(Result, SameTypeForValueAndErrorStaysDistinct) {
  Result<std::string, std::string> value = std::string("text");
  // The text equals the one above; only the wrapper from fail makes this an error.
  Result<std::string, std::string> error = fail(std::string("text"));
  EXPECT_TRUE(value.ok());
  EXPECT_FALSE(error.ok());
}

TEST(Result, VoidResult) {
  Result<void, std::string> done;
  EXPECT_TRUE(done.ok());
  Result<void, std::string> failed = fail(std::string("no"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no");
}

}  // namespace
}  // namespace quarnel::core
