/*
 * Checks that the fitted width follows its widest text, and that a real line edit redraws on edits
 * alone.
 */
#include "app/screens/crawl/text_column_width.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/ui/text_width.h"

namespace quarnel::app::screens {
namespace {

TEST(FitTextWidth, GrowsWithTheWidestTextHeaderIncluded) {
  EXPECT_EQ(fit_text_width(90, std::nullopt, {}), 90.0f);
  EXPECT_EQ(fit_text_width(90, std::nullopt, {"ab"}), 90.0f);  // narrower than the start
  const std::string long_text(80, 'x');
  // Built from the same estimate and constants as the function, so the check holds whatever width
  // the estimate gives 80 letters.
  const float expected = ui::estimate_text_width(long_text, 14.0f) * 1.08f + 4.0f;
  EXPECT_FLOAT_EQ(fit_text_width(90, std::nullopt, {"ab", long_text}), expected);
  EXPECT_FLOAT_EQ(fit_text_width(90, long_text, {"ab"}), expected);
  EXPECT_GT(fit_text_width(90, std::nullopt, {long_text + long_text}), expected);
}

TEST(RerenderOnInputEvent, OnlyEditsRedraw) {
  QLineEdit input;
  int renders = 0;
  rerender_on_input_event(&input, [&] { ++renders; });
  QTest::keyClicks(&input, "ab");
  EXPECT_EQ(renders, 2);
  // Return and the focus changes leave the text as it is, so the count stays at the two typed
  // letters.
  QTest::keyClick(&input, Qt::Key_Return);
  input.setFocus();
  input.clearFocus();
  EXPECT_EQ(renders, 2);
}

}  // namespace
}  // namespace quarnel::app::screens
