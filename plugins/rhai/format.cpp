/*
 * Writes script values as display or debug text and compares them for equality. Text goes through
 * a Writer that holds the caller's string and its byte limit, while write_value and
 * write_container call each other for nested values and pass the depth along. Once the Writer is
 * full, each level returns without adding more. Comparison is a separate recursion with the same
 * depth bound, but it raises an error there instead of shortening its answer.
 */
#include "plugins/rhai/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "plugins/rhai/error.h"
#include "plugins/rhai/utf8.h"

namespace quarnel::plugins::rhai {

namespace {

// Floats of a natural size are written in plain decimals, the others with
// an exponent, as the language writes them.
constexpr double kMaxNaturalFloat = 1e13;
// Both bounds still count as natural, because append_float tests with strict comparisons: 1e13 is
// written as 10000000000000.0.
constexpr double kMinNaturalFloat = 1e-13;

// The limit applies to the whole string, including text that stood there before the append.
struct Writer {
  std::string& out;
  std::size_t limit;
  bool full = false;

  // Called after a piece is written, not before. Text of exactly limit bytes is kept whole; one
  // byte more causes the cut and sets full, which stays set so that all the enclosing containers
  // stop too.
  bool room() {
    if (out.size() > limit) {
      out.resize(limit);
      full = true;
    }
    return !full;
  }
};

// Escapes just the quote that delimits the text, so an apostrophe inside a string and a double
// quote inside a character literal stay plain.
void append_char_escaped(std::string& out, char32_t c, char quote) {
  switch (c) {
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\0':
      out += "\\0";
      return;
    default:
      break;
  }
  if (c == static_cast<char32_t>(quote)) {
    out.push_back('\\');
    out.push_back(quote);
    return;
  }
  if (c < 0x20 || c == 0x7F) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
    out += buf;
    return;
  }
  append_utf8(out, c);
}

void write_value(Writer& w, const Value& v, bool debug_form, int depth);

void write_container(Writer& w, const Value& v, int depth) {
  // The outermost container has depth 0, so 256 levels are written and the next one becomes "...".
  if (depth >= kMaxValueNesting) {
    w.out += "...";
    return;
  }
  if (v.is_array()) {
    w.out.push_back('[');
    bool first = true;
    for (const Value& item : v.arr().items) {
      if (!first) w.out += ", ";
      first = false;
      // Elements use the debug form even when the container itself is being displayed; otherwise
      // [1] and ["1"] would read the same.
      write_value(w, item, true, depth + 1);
      // Leaves without the closing bracket, as the text has already been cut at the limit.
      if (!w.room()) return;
    }
    w.out.push_back(']');
    return;
  }
  w.out += "#{";
  bool first = true;
  for (const auto& [key, item] : v.map_obj().entries()) {
    if (!first) w.out += ", ";
    first = false;
    append_quoted_string(w.out, key.view());
    w.out += ": ";
    write_value(w, item, true, depth + 1);
    if (!w.room()) return;
  }
  w.out.push_back('}');
}

void write_value(Writer& w, const Value& v, bool debug_form, int depth) {
  switch (v.type()) {
    case Type::unit:
      if (debug_form) w.out += "()";
      break;
    case Type::boolean:
      w.out += v.as_bool() ? "true" : "false";
      break;
    case Type::integer: {
      // The longest integer, -9223372036854775808, has 20 characters, so the conversion can't run
      // out of room and its error code needs no test.
      char buf[24];
      auto res = std::to_chars(buf, buf + sizeof buf, v.as_int());
      w.out.append(buf, res.ptr);
      break;
    }
    case Type::floating:
      append_float(w.out, v.as_float());
      break;
    case Type::character:
      if (debug_form) {
        w.out.push_back('\'');
        append_char_escaped(w.out, v.as_char(), '\'');
        w.out.push_back('\'');
      } else {
        append_utf8(w.out, v.as_char());
      }
      break;
    case Type::string:
      if (debug_form) {
        append_quoted_string(w.out, v.string_view());
      } else {
        w.out += v.string_view();
      }
      break;
    case Type::array:
    case Type::map:
      write_container(w, v, depth);
      break;
    case Type::fn_ptr:
      w.out += "Fn(";
      w.out += v.fn_ptr().name.view();
      w.out += ")";
      break;
    case Type::range: {
      const RangeObj& r = v.range();
      w.out += std::to_string(r.start);
      w.out += r.inclusive ? "..=" : "..";
      w.out += std::to_string(r.end);
      break;
    }
    case Type::custom:
      w.out += v.custom().type_name();
      break;
    case Type::shared:
      // A shared cell is invisible in the text: its content is written in the same form and at the
      // same depth.
      write_value(w, v.shared().value, debug_form, depth);
      break;
  }
  // Scalars have no check of their own, so this one cuts a long string and reports it to the
  // container loop.
  w.room();
}

bool equal_at(const Value& a, const Value& b, int depth) {
  if (a.type() != b.type()) {
    // The integer is converted to a double, which makes 1 == 1.0 true; beyond 2^53 that conversion
    // can round.
    if (a.is_int() && b.is_float()) return static_cast<double>(a.as_int()) == b.as_float();
    if (a.is_float() && b.is_int()) return a.as_float() == static_cast<double>(b.as_int());
    return false;
  }
  switch (a.type()) {
    case Type::unit:
      return true;
    case Type::boolean:
      return a.as_bool() == b.as_bool();
    case Type::integer:
      return a.as_int() == b.as_int();
    case Type::floating:
      return a.as_float() == b.as_float();
    case Type::character:
      return a.as_char() == b.as_char();
    case Type::string:
      return a.heap() == b.heap() || a.string_view() == b.string_view();
    case Type::array: {
      // Identity is tested before the depth, so an array compared with itself is equal at once,
      // whatever its nesting or content.
      if (a.heap() == b.heap()) return true;
      if (depth >= kMaxValueNesting) raise(ErrorKind::data_too_large, "Value is nested too deeply to compare");
      const auto& x = a.arr().items;
      const auto& y = b.arr().items;
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!equal_at(x[i], y[i], depth + 1)) return false;
      }
      return true;
    }
    case Type::map: {
      if (a.heap() == b.heap()) return true;
      if (depth >= kMaxValueNesting) raise(ErrorKind::data_too_large, "Value is nested too deeply to compare");
      const auto& x = a.map_obj().entries();
      const auto& y = b.map_obj().entries();
      if (x.size() != y.size()) return false;
      // Entries are compared pairwise by position, which relies on both maps keeping their keys in
      // the same order.
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i].first.view() != y[i].first.view()) return false;
        if (!equal_at(x[i].second, y[i].second, depth + 1)) return false;
      }
      return true;
    }
    case Type::fn_ptr:
      // Two function pointers are equal by name, provided that neither carries curried arguments.
      return a.fn_ptr().name.view() == b.fn_ptr().name.view() && a.fn_ptr().curry.empty() &&
             b.fn_ptr().curry.empty();
    case Type::range:
      return a.range().start == b.range().start && a.range().end == b.range().end &&
             a.range().inclusive == b.range().inclusive;
    case Type::custom:
      return a.heap() == b.heap() || a.custom().type_name() == b.custom().type_name();
    case Type::shared:
      return equal_at(a.shared().value, b.shared().value, depth);
  }
  return false;
}

}  // namespace

void append_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  const double magnitude = std::fabs(value);
  // Zero has to be handled before the range test, where it would count as too small and get an
  // exponent. Negative zero is written "0.0" as well.
  if (magnitude == 0) {
    out += "0.0";
    return;
  }
  // Large enough because the range test keeps extreme values out of the fixed form: near 1e-13 a
  // sign, "0.", 12 zeros and 17 digits make 32 characters.
  char buf[64];
  if (magnitude > kMaxNaturalFloat || magnitude < kMinNaturalFloat) {
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    // "1e+20" reads "1e20", as the language writes it.
    for (char* p = buf; p < res.ptr; ++p) {
      if (*p == '+') continue;
      out.push_back(*p);
    }
    return;
  }
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  out.append(buf, res.ptr);
  // Keeps a whole float apart from an integer: the conversion gives "3", the result is "3.0".
  if (std::floor(magnitude) == magnitude) out += ".0";
}

void append_quoted_string(std::string& out, std::string_view text) {
  out.push_back('"');
  // The loop has no step of its own, since decode_utf8 moves i past the character it reads.
  for (std::size_t i = 0; i < text.size();) append_char_escaped(out, decode_utf8(text, i), '"');
  out.push_back('"');
}

bool append_display(std::string& out, const Value& value, std::size_t limit) {
  Writer w{out, limit};
  write_value(w, value, false, 0);
  return !w.full;
}

bool append_debug(std::string& out, const Value& value, std::size_t limit) {
  Writer w{out, limit};
  write_value(w, value, true, 0);
  return !w.full;
}

std::string display(const Value& value) {
  std::string out;
  append_display(out, value);
  return out;
}

std::string debug(const Value& value) {
  std::string out;
  append_debug(out, value);
  return out;
}

bool values_equal(const Value& a, const Value& b) {
  return equal_at(a, b, 0);
}

}  // namespace quarnel::plugins::rhai
