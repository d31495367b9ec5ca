// Figures that line up: the fonts the program pins draw every digit at one
// width in each weight and size the counters use, also inside CJK text, so
// the tabular figures hold where the toolkit cannot set font features yet.
#include "app/ui/tabular_figures.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QString>

namespace quarnel::app::ui {
namespace {

struct FontCase {
  const char* family;
  QFont::Weight weight;
};

TEST(TabularFigures, ThePinnedFontsDrawEveryDigitAtOneWidth) {
  const FontCase fonts[] = {{"DejaVu Sans", QFont::Normal},   {"DejaVu Sans", QFont::Medium},
                            {"DejaVu Sans", QFont::DemiBold}, {"DejaVu Sans", QFont::Bold},
                            {"DejaVu Sans Mono", QFont::Normal}};
  // The sizes of badges, counters, cells and tiles: 0.6875 to 1.25 rem.
  for (const FontCase& c : fonts) {
    for (const int px : {11, 12, 13, 14, 16, 18, 20}) {
      QFont font(QString::fromLatin1(c.family));
      font.setPixelSize(px);
      font.setWeight(c.weight);
      font = tabular_figures(font);
      ASSERT_EQ(QFontInfo(font).family(), QString::fromLatin1(c.family)) << "the font is installed";
      const QFontMetricsF metrics(font);
      const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
      for (char digit = '1'; digit <= '9'; ++digit) {
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), zero)
            << c.family << " " << c.weight << " " << px << "px, digit " << digit;
      }
      // Counts inside Japanese text: the digits are still the pinned font's.
      const qreal base = metrics.horizontalAdvance(QStringLiteral("合計 0000 件"));
      for (const char* digits : {"1111", "4812", "7777", "9999"}) {
        EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("合計 ") + QLatin1String(digits) + QStringLiteral(" 件")),
                  base)
            << c.family << " " << px << "px, " << digits;
      }
    }
  }
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
TEST(TabularFigures, TheFontCarriesTheTnumFeature) {
  const QFont font = tabular_figures(QFont(QStringLiteral("DejaVu Sans")));
  EXPECT_EQ(font.featureValue(QFont::Tag("tnum")), 1u);
}
#endif

}  // namespace
}  // namespace quarnel::app::ui
