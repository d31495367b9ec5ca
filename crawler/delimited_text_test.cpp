/*
 * Checks the delimited-text rules by running the same inputs through the stream reader and the
 * callback function and comparing both with one table of expected records. A separate test covers
 * the size cap, which the callback form does not expose.
 */
#include "crawler/delimited_text.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quarnel::crawler {
namespace {

using Records = std::vector<std::vector<std::string>>;

Records stream_records(const std::string& text, char delimiter, std::size_t cap = 1 << 20) {
  std::istringstream in(text);
  DelimitedReader reader(in, delimiter, cap);
  Records out;
  std::vector<std::string> fields;
  for (;;) {
    auto more = reader.next(fields);
    EXPECT_TRUE(more.ok());
    if (!more.ok() || !*more) break;
    out.push_back(fields);
  }
  return out;
}

TEST(DelimitedText, RecordsAndFieldsByTheLenientRules) {
  struct Case {
    std::string text;
    char delimiter;
    Records records;
  };
  // The fourth case sets apart lines that look alike: a lone comma gives two empty fields and a
  // pair of quotes gives one, while the bare newlines of the third give no record.
  const Case cases[] = {
      {"a,b\r\nc\n", ',', {{"a", "b"}, {"c"}}},
      {"\xEF\xBB\xBF" "a;\"b;\"\"c\"\"\";d\n", ';', {{"a", "b;\"c\"", "d"}}},
      {"\n\n a \n", ',', {{" a "}}},
      {"a,\n,\n\"\"\n", ',', {{"a", ""}, {"", ""}, {""}}},
      {"x\t\"unclosed\ttab\nnext", '\t', {{"x", "unclosed\ttab\nnext"}}},
      {"a\"b,\"c\"d", ',', {{"a\"b", "cd"}}},
      {"a,", ',', {{"a", ""}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stream_records(c.text, c.delimiter), c.records) << c.text;
    std::vector<std::string> flat, expected;
    for_each_delimited_field(c.text, c.delimiter, [&](std::string_view f) { flat.emplace_back(f); });
    // The callback form reports no record boundaries, so the expected records are flattened to
    // fields in order.
    for (const auto& r : c.records) expected.insert(expected.end(), r.begin(), r.end());
    EXPECT_EQ(flat, expected) << c.text;
  }
}

TEST(DelimitedText, ARecordBeyondTheCapIsAnError) {
  // The quote is never closed, so the record runs on until the 65th x passes the cap of 64.
  std::istringstream in("short\n\"" + std::string(100, 'x'));
  DelimitedReader reader(in, ',', 64);
  std::vector<std::string> fields;
  ASSERT_TRUE(*reader.next(fields));
  auto second = reader.next(fields);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "record 2 is longer than 64 bytes");
}

}  // namespace
}  // namespace quarnel::crawler
