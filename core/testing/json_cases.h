// Helpers shared by the record tests: tables of texts that must fail with an
// exact message and position, reading a text both from JSON text and from
// its parsed value, round trips in every form, and golden files.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/json/json.h"
#include "core/testing/test_data.h"

namespace quarnel::core::testing {

struct ErrorCase {
  std::string text;
  std::string error;  // from text: with its position suffix
};

// Each text fails when read from JSON text with exactly this error.
template <class T>
void expect_text_errors(std::initializer_list<ErrorCase> cases) {
  for (const ErrorCase& c : cases) {
    auto read = json::read_json<T>(c.text);
    if (read.ok()) {
      ADD_FAILURE() << "read without error: " << c.text;
      continue;
    }
    EXPECT_EQ(read.error().to_string(), c.error) << c.text;
  }
}

// Each text parses as JSON, and reading its value fails with exactly this
// message, without a position.
template <class T>
void expect_value_errors(std::initializer_list<ErrorCase> cases) {
  for (const ErrorCase& c : cases) {
    auto value = json::parse(c.text);
    if (!value.ok()) {
      ADD_FAILURE() << "not JSON: " << c.text;
      continue;
    }
    auto read = json::read_json_value<T>(*value);
    if (read.ok()) {
      ADD_FAILURE() << "read without error: " << c.text;
      continue;
    }
    EXPECT_EQ(read.error().to_string(), c.error) << c.text;
    EXPECT_FALSE(read.error().has_position()) << c.text;
  }
}

// Reads `text` from JSON text and from its parsed value; both must succeed
// and agree.
template <class T>
T read_both(std::string_view text) {
  auto from_text = json::read_json<T>(text);
  EXPECT_TRUE(from_text.ok()) << text << ": " << from_text.error().to_string();
  auto value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  if (!value.ok()) return T{};
  auto from_value = json::read_json_value<T>(*value);
  EXPECT_TRUE(from_value.ok()) << text << ": " << from_value.error().to_string();
  if (!from_text.ok() || !from_value.ok()) return T{};
  EXPECT_TRUE(*from_text == *from_value) << text;
  return *from_text;
}

// read(write(x)) == x in the compact and pretty text forms and as a value.
template <class T>
void expect_round_trip(const T& x) {
  for (json::Form form : {json::Form::compact, json::Form::pretty}) {
    const std::string text = json::write_json(x, form);
    auto back = json::read_json<T>(text);
    ASSERT_TRUE(back.ok()) << text << ": " << back.error().to_string();
    EXPECT_TRUE(*back == x) << text;
  }
  auto from_value = json::read_json_value<T>(json::to_value(x));
  ASSERT_TRUE(from_value.ok()) << from_value.error().to_string();
  EXPECT_TRUE(*from_value == x);
}

// A golden file under the source tree (e.g. "core/config/testdata/x.json"),
// without the final line break that editors add (the written forms end
// right after the closing brace).
inline std::string read_golden(std::string_view path_in_source) {
  const auto text = read_file(source_dir() / path_in_source);
  EXPECT_TRUE(text.has_value()) << "cannot open " << path_in_source;
  std::string out = text.value_or("");
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace quarnel::core::testing
