/*
 * Checks the text Writer produces, and for floats and strings also that it reads back. The helpers
 * write a single number through a fresh writer, while the record tests go through a small
 * described type and so cover the path from field to text. Expected texts are compared character
 * by character, so a change in number style, escaping or indentation shows up here.
 */
#include "core/json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/json/json.h"

namespace quarnel::core::json {
namespace {

std::string write_double(double v, FloatStyle style) {
  std::string out;
  Writer w(out, Form::compact, style);
  w.floating(v);
  return out;
}

// The parameter is a float so that the float overload is chosen; as a double, the value would be
// written with a double's digits.
std::string write_single(float v) {
  std::string out;
  Writer w(out, Form::compact, FloatStyle::record);
  w.floating(v);
  return out;
}

// One field of each sort: ratio has no null and must be finite, while score may be none.
struct Measured {
  double ratio = 0;
  std::optional<double> score;
  friend bool operator==(const Measured&, const Measured&) = default;
};

}  // namespace

// A specialization cannot stand inside the unnamed namespace, which does not enclose the template,
// so that namespace is closed before this and opened again after it.
template <>
struct JsonRecord<Measured> {
  static RecordDesc<Measured> describe() {
    return RecordDesc<Measured>("Measured", {field<&Measured::ratio>("ratio"), field<&Measured::score>("score")});
  }
};

namespace {

// A float field with no null refuses a value that has no written form; an
// optional one writes it as none, which reads back.
TEST(Writer, NonFiniteFloatsHaveNoFormWhereNullIsNoValue) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    Measured record;
    std::optional<std::string> written;  // none: refused
  } cases[] = {
      {{0.5, 2.0}, R"({"ratio":0.5,"score":2.0})"},
      {{0.5, std::nan("")}, R"({"ratio":0.5,"score":null})"},
      {{0.5, inf}, R"({"ratio":0.5,"score":null})"},
      {{inf, 2.0}, std::nullopt},
      {{-inf, std::nullopt}, std::nullopt},
      {{std::nan(""), 2.0}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto text = write_json_checked(c.record);
    ASSERT_EQ(text.ok(), c.written.has_value()) << write_json(c.record);
    if (text) {
      EXPECT_EQ(*text, *c.written);
      // Checks only that the text is accepted: a NaN score comes back as none, so the record read
      // would not equal the one written.
      EXPECT_TRUE(read_json<Measured>(*text).ok());
    } else {
      EXPECT_EQ(text.error(), kNonFiniteNumber);
    }
  }
  std::string out;
  Writer free_value(out, Form::compact, FloatStyle::record);
  free_value.floating(inf);  // a free value's null means none
  EXPECT_FALSE(free_value.refused());
  // The same writer goes on, which shows that floating() left the flag alone and finite_floating()
  // alone sets it.
  free_value.finite_floating(inf);
  EXPECT_TRUE(free_value.refused());
}

// The two styles differ only in the plus sign of a positive exponent: 1e16 against 1e+16. Among
// these doubles, 0.00001 and 1e15 are still written out, while 0.000001 and 1e16 take an exponent.
TEST(Writer, FloatsInBothStyles) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* record;
    const char* config;
  } cases[] = {
      {0.0, "0.0", "0.0"},
      {-0.0, "-0.0", "-0.0"},
      {1.0, "1.0", "1.0"},
      {2.0, "2.0", "2.0"},
      {250.0, "250.0", "250.0"},
      {12.5, "12.5", "12.5"},
      {3.25, "3.25", "3.25"},
      {0.85, "0.85", "0.85"},
      {0.25, "0.25", "0.25"},
      {0.001, "0.001", "0.001"},
      {0.00001, "0.00001", "0.00001"},
      {0.00001234, "0.00001234", "0.00001234"},
      {0.000001, "1e-6", "1e-6"},
      {0.0000015, "1.5e-6", "1.5e-6"},
      {1.5e-7, "1.5e-7", "1.5e-7"},
      {1e15, "1000000000000000.0", "1000000000000000.0"},
      {1e16, "1e16", "1e+16"},
      {2.5e21, "2.5e21", "2.5e+21"},
      {-2.5e21, "-2.5e21", "-2.5e+21"},
      {18446744073709551616.0, "1.8446744073709552e19", "1.8446744073709552e+19"},
      {5e-324, "5e-324", "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308", "1.7976931348623157e+308"},
      {std::nan(""), "null", "null"},
      {inf, "null", "null"},
      {-inf, "null", "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write_double(c.value, FloatStyle::record), c.record) << c.record;
    EXPECT_EQ(write_double(c.value, FloatStyle::config), c.config) << c.config;
  }
  // Floats change to an exponent at other sizes than doubles: 1e13f already takes one where the
  // double 1e15 does not, and 0.000001f is still written out.
  EXPECT_EQ(write_single(1e12f), "1000000000000.0");
  EXPECT_EQ(write_single(1e13f), "1e13");
  EXPECT_EQ(write_single(0.000001f), "0.000001");
  EXPECT_EQ(write_single(0.1f), "0.1");
}

TEST(Writer, FloatsReadBackExactly) {
  // The comparison is exact, so the digits written must identify the very same double. 4.9e-324 is
  // the smallest one above zero, which the table above writes as 5e-324.
  for (double v : {0.85, 2.5, 0.00001, 0.1, 1.0 / 3, 123456789.123, 1e-300, 4.9e-324, 1e300}) {
    for (FloatStyle style : {FloatStyle::record, FloatStyle::config}) {
      const std::string text = write_double(v, style);
      auto back = read_json<double>(text);
      ASSERT_TRUE(back.ok()) << text;
      EXPECT_EQ(*back, v) << text;
    }
  }
}

// The case with the accented letter is nine bytes long, the only one that reaches the eight-byte
// check in append_quoted; the shorter ones are scanned byte by byte. The zero byte is given with
// its length, since a plain literal would end there and yield an empty string.
TEST(Writer, StringEscapes) {
  const struct {
    std::string text;
    const char* written;
  } cases[] = {
      {"a\tb\x01", R"("a\tb\u0001")"},
      {"\x1b", R"("\u001b")"},
      {"\b\f\n\r", R"("\b\f\n\r")"},
      {"\"\\", R"("\"\\")"},
      {"/ caf\xC3\xA9 \x7f", "\"/ caf\xC3\xA9 \x7f\""},
      {std::string("\0", 1), R"("\u0000")"},
      {"", R"("")"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_quoted(out, c.text);
    EXPECT_EQ(out, c.written);
    EXPECT_EQ(*read_json<std::string>(out), c.text);
  }
}

TEST(Writer, PrettyFormContinuesTheEnclosingIndentation) {
  std::string out;
  Writer w(out, Form::pretty, FloatStyle::record);
  w.begin_object();
  w.key("schedules");
  w.begin_array();
  w.begin_object();
  w.key("config");
  // The list is written through the open writer and takes its depth from there: it is the fourth
  // open container, so its element is indented by eight spaces and its closing bracket by six.
  write_json(w, std::vector<std::string>{"x"});
  w.key("empty");
  w.begin_object();
  // Closed with nothing written in it, so no line break comes between the braces.
  w.end_object();
  w.end_object();
  w.end_array();
  w.end_object();
  EXPECT_EQ(out,
            "{\n"
            "  \"schedules\": [\n"
            "    {\n"
            "      \"config\": [\n"
            "        \"x\"\n"
            "      ],\n"
            "      \"empty\": {}\n"
            "    }\n"
            "  ]\n"
            "}");
}

}  // namespace
}  // namespace quarnel::core::json
