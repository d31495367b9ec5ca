/*
 * Checks that OptionalText tells absent from empty, copies deeply, moves, resets and compares like
 * an optional string, in less space.
 */
#include "analysis/optional_text.h"

#include <gtest/gtest.h>

namespace quarnel::analysis {
namespace {

TEST(OptionalText, ReadsAsAnOptionalStringAndCopiesItsText) {
  OptionalText none;
  OptionalText empty = std::string();
  EXPECT_FALSE(none);
  EXPECT_TRUE(empty);  // present and empty is not absent
  EXPECT_NE(none, empty);
  EXPECT_EQ(none, std::nullopt);
  EXPECT_EQ(none.optional(), std::nullopt);
  EXPECT_EQ(empty.optional(), std::optional<std::string>(""));

  OptionalText a = "https://a.test/";
  OptionalText copy = a;
  *copy += "x";
  EXPECT_EQ(a, "https://a.test/");  // the copy has its own text
  EXPECT_EQ(copy, "https://a.test/x");
  // `copy` already holds a text of its own here, so this assignment has to replace one, unlike the
  // construction above.
  copy = a;
  EXPECT_EQ(copy, a);
  OptionalText moved = std::move(copy);
  EXPECT_EQ(moved, a);
  moved.reset();
  EXPECT_FALSE(moved);
  EXPECT_EQ(OptionalText(std::optional<std::string>("b")), "b");
  // One pointer against a whole string and its presence flag.
  EXPECT_LT(sizeof(OptionalText), sizeof(std::optional<std::string>));
}

}  // namespace
}  // namespace quarnel::analysis
