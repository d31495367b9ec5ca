// Numbers, sizes and text widths as the interface writes them, by locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "app/screens/download/download_glance.h"
#include "app/window/theme.h"
#include "testing/temp_dir.h"

#include "app/i18n/translate.h"
#include "app/ui/number_format.h"
#include "app/ui/text_width.h"

namespace quarnel::app::ui {
namespace {

// Switches the interface's locale for one scope and puts the earlier one back at its end, so no
// case affects the next. The old code is read before the switch and kept as a string of its own.
// The expectation means that a table may list only codes set_current_locale accepts, "xx" and
// "xx-keys" among them.
class InLocale {
 public:
  explicit InLocale(std::string_view code) : previous_(current_locale()) { EXPECT_TRUE(set_current_locale(code)); }
  ~InLocale() { set_current_locale(previous_); }

 private:
  std::string previous_;
};

// U+00A0 in UTF-8. It is a constant of its own because a hex escape takes in every hex digit after
// it: written in one literal, the zeros of "000" would become part of the escape.
const std::string nbsp = "\xC2\xA0";

// Locales differ in the separator and in where grouping starts: "en", "de" and "fr" group 1000,
// while "es", "pl" and "pt-PT" leave it whole, and "es" groups 10000. "xx", "xx-keys" and "ja" use
// the comma. The largest 64-bit value checks seven groups.
TEST(NumberFormat, CountsGroupAsEachLocaleGroups) {
  struct Case {
    std::string_view locale;
    std::uint64_t value;
    std::string expected;
  };
  const Case cases[] = {
      {"en", 0, "0"},           {"de", 0, "0"},          {"en", 999, "999"},
      {"fr", 999, "999"},       {"en", 1000, "1,000"},   {"de", 1000, "1.000"},
      {"es", 1000, "1000"},     {"pl", 1000, "1000"},    {"pt-PT", 1000, "1000"},
      {"fr", 1000, "1" + nbsp + "000"},                  {"es", 10000, "10.000"},
      {"pl", 1234567, "1" + nbsp + "234" + nbsp + "567"}, {"pt-BR", 1234567, "1.234.567"},
      {"xx", 1234567, "1,234,567"}, {"xx-keys", 1000, "1,000"}, {"ja", 1000, "1,000"},
      {"en", std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
  };
  for (const Case& c : cases) {
    InLocale locale(c.locale);
    EXPECT_EQ(format_count(c.value), c.expected) << c.locale << " " << c.value;
  }
}

// The lookup neither drops a region nor folds case. "de" groups with a point, but "de-AT" and "DE"
// get the comma, and so does "pt", although "pt-BR" has the point.
TEST(NumberFormat, OnlyExactCodesMatchTheirRow) {
  EXPECT_EQ(locale_number_separators("pt").group_separator, ",");
  EXPECT_EQ(locale_number_separators("de-AT").group_separator, ",");
  EXPECT_EQ(locale_number_separators("DE").group_separator, ",");
  EXPECT_EQ(locale_number_separators("tr"), (NumberSeparators{".", ",", 4}));
}

// The last argument is the fewest digits that are grouped: with 5, 1234 stays whole. 123456 gets
// one separator, none in front, although its length divides by three. Separators of two and three
// bytes show that they are handled as strings.
TEST(NumberFormat, GroupingPlacesAWideSeparatorOnlyBetweenDigits) {
  EXPECT_EQ(format_grouped_integer(1234567, "\xE2\x80\xAF", 4), "1\xE2\x80\xAF" "234\xE2\x80\xAF" "567");
  EXPECT_EQ(format_grouped_integer(123456, "--", 4), "123--456");
  EXPECT_EQ(format_grouped_integer(1234, "--", 5), "1234");
  EXPECT_EQ(format_plain_integer(1234567), "1234567");
}

// At most four places are kept and trailing zeros dropped: 0.12345 gives 0.1235 and 2.0 gives 2.
// -0.00001 rounds to zero and loses its sign. 1e20, beyond the 64-bit integers, is written without
// grouping. NaN and the infinities give an empty text.
TEST(NumberFormat, Decimals) {
  struct Case {
    std::string_view locale;
    double value;
    std::string expected;
  };
  const Case cases[] = {
      {"en", -1234.5, "-1,234.5"}, {"de", -1234.5, "-1.234,5"}, {"es", -1234.5, "-1234,5"},
      {"en", 2.0, "2"},            {"en", 0.00004, "0"},        {"en", -0.00001, "0"},
      {"en", 0.12345, "0.1235"},   {"en", 1e20, "100000000000000000000"},
      {"fr", 1234567.5, "1" + nbsp + "234" + nbsp + "567,5"},
      {"en", std::nan(""), ""},    {"en", INFINITY, ""},        {"en", -INFINITY, ""},
  };
  for (const Case& c : cases) {
    InLocale locale(c.locale);
    EXPECT_EQ(format_decimal(c.value), c.expected) << c.locale << " " << c.value;
  }
}

// Writes as many digits as the double needs to read back the same, sixteen for a third, and no
// exponent: 1e-7 becomes 0.0000001. Negative zero loses its sign here too.
TEST(NumberFormat, ShortestDecimalsReadBackAsTheirValue) {
  struct Case {
    std::string_view locale;
    double value;
    std::string expected;
  };
  const Case cases[] = {
      {"en", 2.0, "2"},         {"en", 0.00001, "0.00001"},           {"en", 1e-7, "0.0000001"},
      {"en", 0.1, "0.1"},       {"en", 1.0 / 3, "0.3333333333333333"}, {"en", -0.0, "0"},
      {"de", -1234.5, "-1.234,5"}, {"en", std::nan(""), ""},          {"en", INFINITY, ""},
  };
  for (const Case& c : cases) {
    InLocale locale(c.locale);
    EXPECT_EQ(format_shortest_decimal(c.value), c.expected) << c.locale << " " << c.value;
  }
}

// These texts are not grouped: 1234.5 is "1234,5" even in "de". Exact halves go to the even digit,
// so 3.25 gives 3,2 while 32.75 gives 32.8. -0.04 rounds to zero and drops its minus.
TEST(NumberFormat, FixedDecimalsTakeTheLocalesMark) {
  struct Case {
    std::string_view locale;
    double value;
    int decimals;
    std::string expected;
  };
  const Case cases[] = {
      {"en", 100.0, 1, "100.0"},  {"de", 100.0, 1, "100,0"},    {"de", 24.44, 1, "24,4"},
      {"fr", 0.9, 3, "0,900"},    {"ja", 32.75, 1, "32.8"},     {"de", 1234.5, 1, "1234,5"},
      {"es", 1234.5, 1, "1234,5"}, {"de", 3.25, 1, "3,2"},      {"de", 7.0, 0, "7"},
      {"en", -0.04, 1, "0.0"},    {"de", -1.25, 1, "-1,2"},     {"en", std::nan(""), 1, ""},
      {"pl", 12345.678, 2, "12345,68"},
  };
  for (const Case& c : cases) {
    InLocale locale(c.locale);
    EXPECT_EQ(format_decimal_places(c.value, c.decimals), c.expected) << c.locale << " " << c.value;
  }
}

// A crawl's speed: two or three URLs a second read as such, not "0".
TEST(NumberFormat, RatesShowOneDecimalBelowTen) {
  // The rounded value picks the form: 9.94 is "9.9", but 9.96 would round to 10.0 and is written
  // "10". From ten on the rate is whole and grouped. Zero, negative rates and NaN give "0",
  // whereas a small positive 0.04 keeps its decimal as "0.0".
  const struct {
    std::string_view locale;
    double value;
    std::string expected;
  } cases[] = {
      {"en", 2.4, "2.4"},     {"de", 2.45, "2,5"},  {"en", 0.3, "0.3"},     {"en", 9.94, "9.9"},
      {"en", 9.96, "10"},     {"en", 12.6, "13"},   {"de", 1234.4, "1.234"}, {"en", 0.0, "0"},
      {"en", -1.0, "0"},      {"en", std::nan(""), "0"}, {"en", 0.04, "0.0"},
  };
  for (const auto& c : cases) {
    InLocale locale(c.locale);
    EXPECT_EQ(format_rate(c.value), c.expected) << c.locale << " " << c.value;
  }
}

// Dates the backends write, in each language's form; any other text as it is.
TEST(NumberFormat, DatesInTheLanguagesForm) {
  // A date may be followed by a space and a time, with or without seconds. One wrong character,
  // such as the "T" or the "x" in the seconds, returns the whole text unchanged. On the English
  // twelve-hour clock 00:05 is 12:05 AM and 12:00 is 12:00 PM.
  const struct {
    const char* locale;
    const char* text;
    const char* shown;
  } cases[] = {
      {"en", "2026-12-30 22:47", "12/30/2026 10:47 PM"}, {"en", "2026-01-05 00:05", "1/5/2026 12:05 AM"},
      {"en", "2026-01-05 12:00", "1/5/2026 12:00 PM"},   {"xx", "2026-01-05", "1/5/2026"},
      {"de", "2026-12-30 22:47", "30.12.2026 22:47"},     {"ja", "2026-12-30 22:47", "2026/12/30 22:47"},
      {"ko", "2026-12-30", "2026. 12. 30."},              {"nl", "2026-12-30 08:15", "30-12-2026 08:15"},
      {"pt-BR", "2026-12-30 22:47", "30/12/2026 22:47"}, {"ja", "soon", "soon"},
      {"de", "2026-12-30T22:47", "2026-12-30T22:47"},    {"de", "2026-12-3x", "2026-12-3x"},
      {"en", "2026-12-30 22:47:05", "12/30/2026 10:47:05 PM"}, {"de", "2026-12-30 22:47:05", "30.12.2026 22:47:05"},
      {"ja", "2026-12-30 22:47:5x", "2026-12-30 22:47:5x"},
  };
  for (const auto& c : cases) {
    InLocale locale(c.locale);
    EXPECT_EQ(format_date_time_text(c.text), c.shown) << c.locale << " " << c.text;
  }
}

// 1280 bytes are exactly 1.25 KB, and the half goes to the even digit, 1.2. The unit is chosen
// before rounding, so 1048575, one byte short of a megabyte, shows 1024.0 KB. TB is the last unit,
// so 2 to the power of 50 stays 1024.0 TB.
TEST(NumberFormat, ByteSizes) {
  struct Case {
    std::string_view locale;
    std::uint64_t bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"en", 0, "0 B"},          {"en", 1023, "1023 B"},           {"en", 1024, "1.0 KB"},
      {"en", 1280, "1.2 KB"},    {"en", 1536, "1.5 KB"},           {"de", 1536, "1,5 KB"},
      {"en", 1048575, "1024.0 KB"}, {"en", 1073741824, "1.0 GB"},
      {"en", 1ULL << 50, "1024.0 TB"},
  };
  for (const Case& c : cases) {
    InLocale locale(c.locale);
    EXPECT_EQ(format_byte_size(c.bytes), c.expected) << c.locale << " " << c.bytes;
  }
}

// The toolkit takes the C library's numeric locale from the environment; a
// decimal comma there must not reach the interface's own number texts (nor
// a style sheet's colours, which it would void).
TEST(NumberFormat, APointWhateverTheNumericLocaleSays) {
  testing::TempDir dir;
  // The locale is built in a temporary directory that LOCPATH then points to, so none has to be
  // installed; where localedef fails, the test is skipped.
  const std::string command = "localedef -i de_DE -f UTF-8 '" + (dir.path() / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build a comma locale here";
  const char* before_path = std::getenv("LOCPATH");
  // Copied because setenv may invalidate the text getenv returned; afterwards the old pointer is
  // only compared with null, to tell an unset variable from an empty one.
  const std::string kept_path = before_path != nullptr ? before_path : "";
  setenv("LOCPATH", dir.path().c_str(), 1);
  // Also a copy: the next setlocale call may overwrite the returned text.
  const std::string kept_locale = std::setlocale(LC_NUMERIC, nullptr);
  auto restore_path = [&] {
    if (before_path != nullptr) setenv("LOCPATH", kept_path.c_str(), 1);
    else unsetenv("LOCPATH");
  };
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
    // GTEST_SKIP leaves the test at once, so the path is restored first.
    restore_path();
    GTEST_SKIP() << "the comma locale does not load";
  }
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // Without this the checks below could pass under a point locale and prove nothing. It is an
  // expectation, not an assertion, so a failure still reaches the restoring lines at the end.
  EXPECT_STREQ(probe, "1,5");  // the locale is in force
  {
    InLocale english("en");
    EXPECT_EQ(format_fixed(1.5, 1), "1.5");
    EXPECT_EQ(format_fixed(2.0, 0), "2");
    EXPECT_EQ(format_decimal(1234.5), "1,234.5");
    EXPECT_EQ(format_byte_size(1536), "1.5 KB");
    EXPECT_EQ(screens::size_text(1536), "1.5 KB");
    // 128 / 255 is 0.50196, written with three places.
    EXPECT_EQ(css_colour(QColor(10, 20, 30, 128)), "rgba(10, 20, 30, 0.502)");
  }
  std::setlocale(LC_NUMERIC, kept_locale.c_str());
  restore_path();
}

// Two calls must give equal contents in separate objects. The size is asserted because front() on
// an empty list is undefined.
TEST(NumberFormat, TabularFiguresAreOneFreshTnumEntry) {
  const FontFeatures a = tabular_number_features();
  const FontFeatures b = tabular_number_features();
  ASSERT_EQ(a->size(), 1u);
  EXPECT_EQ(a->front(), (FontFeature{{'t', 'n', 'u', 'm'}, 1}));
  EXPECT_NE(a.get(), b.get());
}

// Most rows are multiples of the font size: 0.6 em by default, 1 em for wide characters.
// Neighbours such as U+3040 and U+3041 pin the range edges. "Wide" comes to 2.278 em rather than 4
// x 0.6 = 2.4, so its letters have widths of their own.
TEST(TextWidth, Estimates) {
  struct Case {
    std::string text;
    float px;
    float expected;
  };
  const Case cases[] = {
      {"", 20, 0},
      {"Wide", 20, 45.56f},
      {"\xE4\xB8\xAD", 14, 14},            // a CJK ideograph: one em
      {"\xC3\xA9", 10, 6},                 // an accented Latin letter
      {"\xD0\x96", 10, 6},                 // Cyrillic
      {"\t", 10, 6},
      {"\xF0\x9F\x98\x80", 10, 6},         // an emoji beyond the BMP
      {"\xE3\x81\x80", 10, 6},             // U+3040, between the ranges
      {"\xE3\x80\xBF", 10, 6},             // U+303F
      {"\xE3\x81\x81", 10, 10},            // U+3041
      {"\xEF\xBD\xA1", 10, 6},             // U+FF61, a half-width form
      {"\xEF\xBF\xA6", 10, 10},            // U+FFE6
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(estimate_text_width(c.text, c.px), c.expected) << c.text;
}

TEST(TextWidth, TruncationKeepsTheLongestFittingPrefix) {
  // At 10 px the ellipsis takes 6, the amount added to the prefix's width below. The result also
  // loses the space before the ellipsis, while a text that fits keeps its trailing spaces. At 3 px
  // not even the ellipsis fits, yet it is still returned.
  const float px = 10;
  // "Hello " + ellipsis fits; "Hello w" + ellipsis does not.
  const float hello_space = estimate_text_width("Hello ", px) + 6;
  EXPECT_EQ(truncate_to_width("Hello world", px, hello_space), "Hello\xE2\x80\xA6");
  EXPECT_EQ(truncate_to_width("Fits  ", px, 1000), "Fits  ");
  EXPECT_EQ(truncate_to_width("Hello", px, 3), "\xE2\x80\xA6");
  const std::string cut = truncate_to_width("A rather long page title", px, 60);
  // The ellipsis counts towards the limit, so the whole result has to fit.
  EXPECT_LE(estimate_text_width(cut, px), 60);
  EXPECT_TRUE(cut.ends_with("\xE2\x80\xA6"));
}

}  // namespace
}  // namespace quarnel::app::ui
