// ValueReader: the context of reading records from an already parsed Value
// (tool arguments, merged configurations). Same rules and messages as text,
// but no positions, and an object can hold a key only once.
#pragma once

#include <string>
#include <string_view>

#include "core/json/error.h"
#include "core/json/set_aside.h"
#include "core/json/value.h"

namespace quarnel::core::json {

class ValueReader {
 public:
  explicit ValueReader(FloatStyle style) : style_(style) {}

  FloatStyle float_style() const { return style_; }
  bool fail(std::string message) {
    if (!failed_) {
      failed_ = true;
      error_.message = std::move(message);
    }
    return false;
  }
  // A number a file of records held out of range is refused as the text
  // reader refuses it, whatever was expected.
  bool fail_invalid_type(const Value& found, std::string_view expected) {
    if (found.kind() == Value::Kind::out_of_range_number) return fail(std::string(syntax_message(Syntax::number_out_of_range)));
    return fail(invalid_type(describe(found), expected));
  }
  std::string describe(const Value& value) const;
  bool failed() const { return failed_; }
  ReadError take_error() { return std::move(error_); }
  // Off unless a file of records is read (set_aside.h).
  SetAsideFields& set_aside() { return set_aside_; }

 private:
  FloatStyle style_;
  bool failed_ = false;
  ReadError error_;
  SetAsideFields set_aside_;
};

}  // namespace quarnel::core::json
