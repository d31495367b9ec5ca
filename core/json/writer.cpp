/*
 * Builds JSON text by appending to the caller's string, with one flag per open container to track
 * nesting. A value first passes through before_value, which writes the comma and line break an
 * array element needs, or nothing where key() has already done so. Opening a container pushes a
 * flag and closing it pops one, so begin and end calls must pair up.
 */
#include "core/json/writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/json/float_format.h"

namespace quarnel::core::json {
namespace {

constexpr auto kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

}  // namespace

// True when any of the eight bytes is a control character, a quote or a
// backslash (bit tricks over one 64-bit word; false positives only after a
// true one).
static bool word_needs_escape(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  // A byte below 0x20 wraps round and sets its high bit: 0x1f - 0x20 gives 0xff, while 0x20 gives
  // 0. The ~w drops bytes from 0x80 up, so UTF-8 text is not flagged.
  const std::uint64_t below_space = (w - kOnes * 0x20) & ~w & kHigh;
  return (below_space | has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\'))) != 0;
}

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  const char* p = text.data();
  const char* const end = p + text.size();
  const char* run = p;
  for (;;) {
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if (word_needs_escape(w)) break;
      p += 8;
    }
    // With eight or more bytes left, the word was flagged and the byte to escape is among the next
    // eight. Otherwise fewer than eight remain and are scanned to the end.
    const char* const stop = end - p >= 8 ? p + 8 : end;
    while (p < stop && !kNeedsEscape[static_cast<unsigned char>(*p)]) ++p;
    if (p == end) break;
    if (p == stop) continue;
    // Bytes that need no escape are copied as one run, up to the byte found.
    out.append(run, static_cast<std::size_t>(p - run));
    const auto c = static_cast<unsigned char>(*p);
    switch (c) {
      case '"': out.append("\\\"", 2); break;
      case '\\': out.append("\\\\", 2); break;
      case '\b': out.append("\\b", 2); break;
      case '\t': out.append("\\t", 2); break;
      case '\n': out.append("\\n", 2); break;
      case '\f': out.append("\\f", 2); break;
      case '\r': out.append("\\r", 2); break;
      default: {
        const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escape, 6);
      }
    }
    run = ++p;
  }
  out.append(run, static_cast<std::size_t>(end - run));
  out += '"';
}

void Writer::newline_and_indent() {
  out_ += '\n';
  out_.append(nonempty_.size() * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (nonempty_.empty()) return;  // top level
  separate();
  if (form_ == Form::pretty) newline_and_indent();
}

void Writer::separate() {
  // Needs an open container: back() on an empty vector is undefined.
  if (nonempty_.back()) {
    out_ += ',';
  } else {
    nonempty_.back() = 1;
  }
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  // Pushed after before_value, which must see the parent's flag and not the new one.
  nonempty_.push_back(0);
}

void Writer::key(std::string_view key) {
  separate();
  if (form_ == Form::pretty) newline_and_indent();
  append_quoted(out_, key);
  if (form_ == Form::pretty) {
    out_.append(": ", 2);
  } else {
    out_ += ':';
  }
  after_key_ = true;
}

void Writer::key(std::string_view key, std::string_view compact_rendering) {
  // The ready-made key has no space after its colon, so the pretty form quotes the plain key
  // instead.
  if (form_ != Form::compact) {
    this->key(key);
    return;
  }
  separate();
  out_.append(compact_rendering.data(), compact_rendering.size());
  after_key_ = true;
}

void Writer::end_object() {
  const bool had_members = nonempty_.back();
  // Popped before the line break, so that the brace gets the parent's indentation: closing the
  // second of two open containers indents by two spaces, not four.
  nonempty_.pop_back();
  if (had_members && form_ == Form::pretty) newline_and_indent();
  out_ += '}';
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  nonempty_.push_back(0);
}

void Writer::end_array() {
  const bool had_elements = nonempty_.back();
  nonempty_.pop_back();
  if (had_elements && form_ == Form::pretty) newline_and_indent();
  out_ += ']';
}

void Writer::null() {
  before_value();
  out_.append("null", 4);
}

void Writer::boolean(bool value) {
  before_value();
  if (value) {
    out_.append("true", 4);
  } else {
    out_.append("false", 5);
  }
}

void Writer::unsigned_integer(std::uint64_t value) {
  before_value();
  // The longest value, 18446744073709551615, has 20 digits, so the conversion always fits and ec
  // is not read.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, static_cast<std::size_t>(end - buf));
}

void Writer::signed_integer(std::int64_t value) {
  before_value();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, static_cast<std::size_t>(end - buf));
}

void Writer::floating(double value) {
  before_value();
  if (!std::isfinite(value)) {
    out_.append("null", 4);
    return;
  }
  append_float(out_, value, style_);
}

// Kept apart from the double overload so that a float gets its own short digits: 0.1f is written
// as 0.1, not with the extra digits it has once widened.
void Writer::floating(float value) {
  before_value();
  if (!std::isfinite(value)) {
    out_.append("null", 4);
    return;
  }
  append_float(out_, value, style_);
}

void Writer::finite_floating(double value) {
  // Never cleared again, so a single non-finite value marks the whole text.
  if (!std::isfinite(value)) refused_ = true;
  floating(value);
}

void Writer::finite_floating(float value) {
  if (!std::isfinite(value)) refused_ = true;
  floating(value);
}

void Writer::string(std::string_view text) {
  before_value();
  append_quoted(out_, text);
}

void Writer::number_text(std::string_view text) {
  before_value();
  out_.append(text);
}

}  // namespace quarnel::core::json
