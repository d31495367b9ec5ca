#include "core/json/writer.h"

#include <array>
#include <charconv>
#include <cmath>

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

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  const char* run = text.data();
  const char* const end = text.data() + text.size();
  for (const char* p = run; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!kNeedsEscape[c]) continue;
    out.append(run, p);
    run = p + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default: {
        const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escape, 6);
      }
    }
  }
  out.append(run, end);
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
  if (nonempty_.back()) out_ += ',';
  nonempty_.back() = true;
  if (form_ == Form::pretty) newline_and_indent();
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  nonempty_.push_back(false);
}

void Writer::key(std::string_view key) {
  if (nonempty_.back()) out_ += ',';
  nonempty_.back() = true;
  if (form_ == Form::pretty) newline_and_indent();
  append_quoted(out_, key);
  out_ += form_ == Form::pretty ? ": " : ":";
  after_key_ = true;
}

void Writer::end_object() {
  const bool had_members = nonempty_.back();
  nonempty_.pop_back();
  if (had_members && form_ == Form::pretty) newline_and_indent();
  out_ += '}';
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  nonempty_.push_back(false);
}

void Writer::end_array() {
  const bool had_elements = nonempty_.back();
  nonempty_.pop_back();
  if (had_elements && form_ == Form::pretty) newline_and_indent();
  out_ += ']';
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::unsigned_integer(std::uint64_t value) {
  before_value();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, end);
}

void Writer::signed_integer(std::int64_t value) {
  before_value();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, end);
}

void Writer::floating(double value) {
  before_value();
  if (!std::isfinite(value)) {
    out_ += "null";
    return;
  }
  append_float(out_, value, style_);
}

void Writer::floating(float value) {
  before_value();
  if (!std::isfinite(value)) {
    out_ += "null";
    return;
  }
  append_float(out_, value, style_);
}

void Writer::string(std::string_view text) {
  before_value();
  append_quoted(out_, text);
}

}  // namespace quarnel::core::json
