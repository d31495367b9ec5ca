// Writer: appends JSON text to one growing buffer, in the compact form (no
// whitespace at all) or the pretty form (two spaces per level, ": " after a
// key, empty containers as {} and []). Keys and values are written in the
// order the caller gives them; commas and indentation are the writer's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/error.h"

namespace quarnel::core::json {

enum class Form : std::uint8_t { compact, pretty };

class Writer {
 public:
  Writer(std::string& out, Form form, FloatStyle style) : out_(out), form_(form), style_(style) {}

  Form form() const { return form_; }
  FloatStyle float_style() const { return style_; }
  // Whether records write back the keys they kept without knowing them
  // (record.h): only a file of records does, never an answer or a print.
  bool writes_unknown_members() const { return unknown_members_; }
  void write_unknown_members(bool on) { unknown_members_ = on; }

  void begin_object();
  void key(std::string_view key);
  // The same, with the key already quoted and followed by ':' for the
  // compact form (records render their keys once).
  void key(std::string_view key, std::string_view compact_rendering);
  void end_object();
  void begin_array();
  void end_array();

  void null();
  void boolean(bool value);
  void unsigned_integer(std::uint64_t value);
  void signed_integer(std::int64_t value);
  // Non-finite floats are written as null: where null means "none" (an
  // optional field, a free value), that is what a reader takes back.
  void floating(double value);
  void floating(float value);
  // A float field that has no null: a non-finite value has no written form
  // any reader takes back, so it is refused. The text stays well-formed
  // (null in its place) and refused() says the whole text must not be kept.
  void finite_floating(double value);
  void finite_floating(float value);
  bool refused() const { return refused_; }
  void string(std::string_view text);
  // A number's text as a file of records held it (OutOfRangeNumber), as is.
  void number_text(std::string_view text);

 private:
  void before_value();
  // The comma before every member or element but the first.
  void separate();
  void newline_and_indent();

  std::string& out_;
  Form form_;
  FloatStyle style_;
  bool after_key_ = false;
  bool unknown_members_ = false;
  bool refused_ = false;
  // One entry per open container: whether anything was written in it yet.
  std::vector<std::uint8_t> nonempty_;
};

// Appends `text` as a JSON string: quotes, backslashes and control
// characters escaped, everything else (including "/" and non-ASCII) as is.
void append_quoted(std::string& out, std::string_view text);

// What a refused text is refused with.
inline constexpr std::string_view kNonFiniteNumber =
    "a number is not finite (infinite or not a number) and cannot be written";

}  // namespace quarnel::core::json
