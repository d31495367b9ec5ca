// TextReader: the cursor over one JSON text that every reader of a record,
// value or list works on. It reads the text in one pass without building a
// tree; each codec consumes exactly its value. Failures are recorded here
// with their position and every operation then returns false, so a codec
// simply returns on false. The token rules and the place each error is
// reported at are fixed by the stored-data contract and must not drift.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/error.h"
#include "core/json/set_aside.h"
#include "core/json/value.h"

namespace quarnel::core::json {

// A number as read from text: non-negative integers up to 2^64-1, negative
// integers down to -2^63; everything else (fraction, exponent, larger
// magnitude, -0) is a float.
struct Number {
  enum class Kind : std::uint8_t { unsigned_integer, signed_integer, floating };
  Kind kind = Kind::unsigned_integer;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0;
};

inline constexpr int kEnd = -1;

class TextReader {
 public:
  // Arrays and objects nest at most this deep when read into values;
  // skipped values are not counted.
  static constexpr int kMaxDepth = 127;

  TextReader(std::string_view text, FloatStyle style) noexcept;

  FloatStyle float_style() const { return style_; }

  // Skips whitespace (space, tab, line feed, carriage return) and returns the
  // next byte, or kEnd.
  int peek_token() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\t' || *p_ == '\r')) ++p_;
    return p_ < end_ ? static_cast<unsigned char>(*p_) : kEnd;
  }
  int peek() const { return p_ < end_ ? static_cast<unsigned char>(*p_) : kEnd; }
  void bump() { ++p_; }
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
  // The text from `offset` up to the cursor.
  std::string_view text_since(std::size_t offset) const {
    return {begin_ + offset, static_cast<std::size_t>(p_ - begin_) - offset};
  }

  // Failures; each records the first error and returns false.
  bool fail_at_next(Syntax code);  // placed at the byte under the cursor
  bool fail_at_last(Syntax code);  // placed at the last byte consumed
  bool fail(std::string message);  // a record-rule failure, at the last byte consumed
  // The value under the cursor is of the wrong kind: scalars are read to
  // their end first (so a malformed one reports its own syntax error), then
  // the invalid-type message names what was found.
  bool fail_invalid_type(std::string_view expected);
  bool failed() const { return failed_; }
  const ReadError& error() const { return error_; }
  ReadError take_error() { return std::move(error_); }

  // Tokens. The cursor stands on the token's first byte (after peek_token).
  bool read_ident(std::string_view rest);  // the first letter already consumed
  bool read_string(std::string& out);
  // A view into the text when the string has no escapes, else into a scratch
  // buffer that the next read_string_view reuses.
  bool read_string_view(std::string_view& out);
  bool read_number(Number& out);
  // The same, but a float beyond a double's range is no failure: the
  // cursor is past it and `in_range` false.
  bool read_number(Number& out, bool& in_range);
  bool skip_value();  // well-formed JSON of any depth
  bool read_value(Value& out);

  // Containers. enter() stands on '[' or '{' and consumes it under the depth
  // limit; the matching leave() follows the closing byte.
  bool enter();
  void leave() { ++remaining_depth_; }

  // Arrays: 1 when an element follows (cursor on it), 0 at ']' (not
  // consumed), -1 on failure. `first` starts true.
  int next_element(bool& first);
  // After a reader took all the elements it wants: ']' (consumed) or an error
  // for what stands there instead.
  bool end_array();
  // Objects: 1 with the key read, 0 at '}' (not consumed), -1 on failure.
  int next_key(bool& first, std::string_view& key);
  bool read_colon();

  // The whole text was one value: only whitespace may follow.
  bool finish();

  // Off unless a file of records is read (set_aside.h).
  SetAsideFields& set_aside() { return set_aside_; }

 private:
  // Reads a string (cursor on its opening quote). With `decoded` null the
  // string is only checked. Without escapes, `raw` gets the text between the
  // quotes and `decoded` stays untouched.
  bool scan_string(std::string* decoded, std::string_view* raw);
  bool read_escape(std::string* decoded);
  bool read_unicode_escape(std::string* decoded);
  bool read_hex4(std::uint32_t& out);
  bool scan_utf8();
  bool scan_number(bool& is_float, bool& negative, std::uint64_t& significand, bool& overflow);
  bool record(std::string message, std::size_t index);

  const char* begin_;
  const char* p_;
  const char* end_;
  int remaining_depth_ = kMaxDepth + 1;
  FloatStyle style_;
  bool failed_ = false;
  ReadError error_;
  std::string scratch_;
  std::string skip_stack_;
  // Elements and members of the containers being read, so that each array
  // and object is allocated once, at its exact size.
  std::vector<Value> element_stack_;
  std::vector<Member> member_stack_;
  SetAsideFields set_aside_;
};

}  // namespace quarnel::core::json
