/*
 * Pins down the errors and decoded values that reading JSON text yields. The tests before the last
 * one go through parse, which builds a Value, and compare the message, line and column, or the
 * decoded strings and number kinds. The last test drives a TextReader directly through skip_value,
 * which checks a value without building it and so differs from parse in depth, number range and
 * some messages. A reader keeps its first error, so each failing text gets a fresh one.
 */
#include "core/json/text_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/json/json.h"

namespace quarnel::core::json {
namespace {

struct SyntaxCase {
  std::string text;
  std::string message;
  std::size_t line;
  std::size_t column;
};

// Every syntax message with the place it is reported at: an offending byte
// is named by its own column, an early end by the column of the last byte.
TEST(TextReader, SyntaxErrorsCarryMessageLineAndColumn) {
  // One bracket more than TextReader::kMaxDepth (127), so the last one is refused, at column 128.
  const std::string nested_too_deep(128, '[');
  const SyntaxCase cases[] = {
      {"", "EOF while parsing a value", 1, 0},
      {"   ", "EOF while parsing a value", 1, 3},
      {"[1", "EOF while parsing a list", 1, 2},
      {"[", "EOF while parsing a list", 1, 1},
      {"{\"a\":1", "EOF while parsing an object", 1, 6},
      {"{\"a\"", "EOF while parsing an object", 1, 4},
      {"\"abc", "EOF while parsing a string", 1, 4},
      {"\"ab\\", "EOF while parsing a string", 1, 4},
      {"\"\\u12", "EOF while parsing a string", 1, 5},
      {"[1,", "EOF while parsing a value", 1, 3},
      {"{\"a\":", "EOF while parsing a value", 1, 5},
      {"-", "EOF while parsing a value", 1, 1},
      {"1.", "EOF while parsing a value", 1, 2},
      {"1e", "EOF while parsing a value", 1, 2},
      {"nul", "EOF while parsing a value", 1, 3},
      {"{\"a\" 1}", "expected `:`", 1, 6},
      {"[1 2]", "expected `,` or `]`", 1, 4},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
      {"nulx", "expected ident", 1, 4},
      {"trxe", "expected ident", 1, 3},
      {"fals ", "expected ident", 1, 5},
      {"x", "expected value", 1, 1},
      {"[+1]", "expected value", 1, 2},
      {".5", "expected value", 1, 1},
      {"\f1", "expected value", 1, 1},
      {"\xEF\xBB\xBF{}", "expected value", 1, 1},
      {"{\n  \"a\": x\n}", "expected value", 2, 8},
      {"'a'", "expected value", 1, 1},
      {"\"\\x\"", "invalid escape", 1, 3},
      {"\"\\u12G4\"", "invalid escape", 1, 7},
      {"01", "invalid number", 1, 2},
      {"-a", "invalid number", 1, 2},
      {"1.x", "invalid number", 1, 3},
      {"[1.]", "invalid number", 1, 4},
      {"1ex", "invalid number", 1, 3},
      {"1e400", "number out of range", 1, 5},
      {"[-1e400]", "number out of range", 1, 7},
      {"\"\xff\"", "invalid unicode code point", 1, 2},
      {"\"a\xc3(\"", "invalid unicode code point", 1, 3},
      {"\"\xed\xa0\x80\"", "invalid unicode code point", 1, 2},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string", 2, 0},
      {"{1:2}", "key must be a string", 1, 2},
      {"{\"a\":1,2:3}", "key must be a string", 1, 8},
      {"\"\\udc00\"", "lone leading surrogate in hex escape", 1, 7},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape", 1, 13},
      {"\"\\ud800x\"", "unexpected end of hex escape", 1, 8},
      {"\"\\ud800\\n\"", "unexpected end of hex escape", 1, 9},
      {"[1,]", "trailing comma", 1, 4},
      {"{\"a\":1,}", "trailing comma", 1, 8},
      {"1 2", "trailing characters", 1, 3},
      {"{} x", "trailing characters", 1, 4},
      {nested_too_deep, "recursion limit exceeded", 1, 128},
  };
  for (const SyntaxCase& c : cases) {
    auto parsed = parse(c.text);
    // Leaves the test on an unexpected success, because the error read below is only there after a
    // failure.
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error().message, c.message) << c.text;
    EXPECT_EQ(parsed.error().line, c.line) << c.text;
    EXPECT_EQ(parsed.error().column, c.column) << c.text;
  }
}

TEST(TextReader, ErrorTextEndsWithThePosition) {
  auto parsed = parse("");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().to_string(), "EOF while parsing a value at line 1 column 0");
}

TEST(TextReader, NestingUpToTheLimitIsAccepted) {
  // Exactly kMaxDepth levels; a single further bracket gives the recursion error tested above.
  const std::string deepest = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse(deepest).ok());
}

TEST(TextReader, StringsDecodeEscapesAndSurrogatePairs) {
  // The raw literal passes the backslashes to the reader undecoded. The pair d83d, de00 joins to
  // 0x10000 + (0x3d << 10) + 0x200 = 0x1f600, which is F0 9F 98 80 in UTF-8. Hex digits are
  // accepted in either case.
  auto parsed = parse(R"(["\"\\\/\b\f\n\r\t", "\u00e9\ud83d\ude00", "caf\u00E9"])");
  ASSERT_TRUE(parsed.ok()) << parsed.error().to_string();
  const Array& items = parsed->as_array();
  EXPECT_EQ(items[0].as_string(), "\"\\/\b\f\n\r\t");
  EXPECT_EQ(items[1].as_string(), "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(items[2].as_string(), "caf\xC3\xA9");
}

TEST(TextReader, NumbersKeepTheirKind) {
  // The long integers sit on both sides of the limits: 2^64-1 and -2^63 stay integers, while 2^64
  // and -2^63-1 become floats.
  auto parsed = parse(
      "[0, 18446744073709551615, -9223372036854775808, -0, 1.5, 1e2, "
      "18446744073709551616, -9223372036854775809, 1e-400]");
  ASSERT_TRUE(parsed.ok()) << parsed.error().to_string();
  const Array& n = parsed->as_array();
  EXPECT_EQ(n[0].kind(), Value::Kind::unsigned_integer);
  EXPECT_EQ(n[1].as_unsigned(), 18446744073709551615u);
  EXPECT_EQ(n[2].as_signed(), INT64_MIN);
  ASSERT_EQ(n[3].kind(), Value::Kind::floating);
  // -0.0 compares equal to 0.0, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(n[3].as_float()));
  EXPECT_EQ(n[4].as_float(), 1.5);
  EXPECT_EQ(n[5].as_float(), 100.0);
  EXPECT_EQ(n[6].as_float(), 18446744073709551616.0);
  EXPECT_EQ(n[7].kind(), Value::Kind::floating);
  // A magnitude too small for a double becomes zero and is accepted, unlike 1e400, which parse
  // refuses.
  EXPECT_EQ(n[8].as_float(), 0.0);
}

TEST(TextReader, SkippedValuesAreCheckedForSyntaxButNotDepth) {
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  TextReader deep_reader(deep, FloatStyle::record);
  EXPECT_TRUE(deep_reader.skip_value());
  // Shows that the skip consumed the text through its last bracket.
  EXPECT_TRUE(deep_reader.finish());

  // Some messages differ from those of parse for the same text and column: `[1,]` is "expected
  // value" here but "trailing comma" there, both at column 4.
  const struct {
    const char* text;
    const char* message;
    std::size_t column;
  } bad[] = {
      {"[1,]", "expected value", 4},           {"{\"a\":1,}", "key must be a string", 8},
      {"[1 2]", "expected `,` or `]`", 4},     {"{\"a\" 1}", "expected `:`", 6},
      {"[[1]", "EOF while parsing a list", 4}, {"{\"a\":{}", "EOF while parsing an object", 7},
      {"\"\\q\"", "invalid escape", 3},        {"tru", "EOF while parsing a value", 3},
  };
  for (const auto& c : bad) {
    TextReader in(c.text, FloatStyle::record);
    EXPECT_FALSE(in.skip_value()) << c.text;
    EXPECT_EQ(in.error().message, c.message) << c.text;
    EXPECT_EQ(in.error().column, c.column) << c.text;
  }
  // Number range and surrogate pairing are not syntax.
  TextReader lenient(R"([1e999, "\udc00"])", FloatStyle::record);
  EXPECT_TRUE(lenient.skip_value());
}

}  // namespace
}  // namespace quarnel::core::json
