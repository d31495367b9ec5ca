/*
 * Turns cells, labels and strings into the characters of text exports, keeping no state between
 * calls. Cell values pass through one switch that appends to the caller's string, so a whole row
 * can be built in one buffer. The formula check only gives a verdict and leaves adding the guard
 * to its caller. XML text takes two separate steps, since removing forbidden characters does not
 * escape the others and escaping removes nothing.
 */
#include "export/cell_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include <unicode/uchar.h>

#include "core/encoding/utf8.h"

namespace quarnel::exporting {

void append_cell_text(std::string& out, const Cell& cell) {
  switch (cell.kind()) {
    case Cell::Kind::empty: return;
    case Cell::Kind::boolean: out += cell.boolean() ? "True" : "False"; return;
    case Cell::Kind::integer: {
      // The longest 64-bit decimal, -9223372036854775808, takes 20 characters, so 24 leave room to
      // spare. to_chars writes no terminator, hence the append up to `end`.
      char buffer[24];
      auto end = std::to_chars(buffer, buffer + sizeof buffer, cell.integer()).ptr;
      out.append(buffer, end);
      return;
    }
    case Cell::Kind::floating: {
      const double v = cell.floating();
      if (!std::isfinite(v)) return;
      char small[64];
      std::string large;
      const char* text = small;
      int n = std::snprintf(small, sizeof small, "%.4f", v);
      // snprintf returns the length it needed, so 64 or more means the text was cut. 1e300 needs
      // 306 characters and is printed again into a string with one extra place for the terminator.
      if (n >= static_cast<int>(sizeof small)) {
        large.resize(static_cast<std::size_t>(n) + 1);
        std::snprintf(large.data(), large.size(), "%.4f", v);
        large.resize(static_cast<std::size_t>(n));
        text = large.data();
      }
      // Four decimals guarantee a point, which stops the zero trimming: "100.0000" becomes "100."
      // and then "100", not "1".
      std::string_view s(text, static_cast<std::size_t>(n));
      while (!s.empty() && s.back() == '0') s.remove_suffix(1);
      while (!s.empty() && s.back() == '.') s.remove_suffix(1);
      // -0.00001 prints as "-0.0000" and is trimmed to "-0", which must not show a sign.
      if (s.empty() || s == "-" || s == "-0") s = "0";
      out.append(s);
      return;
    }
    case Cell::Kind::text: out += cell.text(); return;
  }
}

std::string cell_text(const Cell& cell) {
  std::string out;
  append_cell_text(out, cell);
  return out;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "-" then digits with an optional fraction (or a fraction alone) and an
// optional exponent: -5, -.5, -1.25, -2E3. Nothing else follows.
bool is_plain_negative_number(std::string_view field) {
  std::size_t i = 1;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < field.size() && is_digit(field[i])) ++i;
    return i > start;
  };
  bool whole = digits();
  bool fraction = false;
  if (i < field.size() && field[i] == '.') {
    ++i;
    fraction = digits();
  }
  // "-.5" passes on its fraction and "-5." on its whole part, but "-" and "-." have no digit at
  // all.
  if (!whole && !fraction) return false;
  if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
    ++i;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
    if (!digits()) return false;
  }
  // For "-1+1" the scan stops at index 2 of 4, so the field is no plain number and gets guarded.
  return i == field.size();
}

}  // namespace

bool needs_formula_guard(std::string_view field) {
  if (field.empty()) return false;
  switch (field[0]) {
    case '\t':
    case '\r':
    case '+':
    case '=':
    case '@': return true;
    // "-1+1" is a formula to a spreadsheet; only a whole number stays bare.
    case '-': return !is_plain_negative_number(field);
    default: return false;
  }
}

// Keys keep the order and count of the labels, so a key can be matched to its column by index.
// {"A", "A (2)", "A"} gives "A", "A (2)", "A (3)": the third label finds both earlier keys taken
// and counts on.
std::vector<std::string> unique_json_keys(const std::vector<std::string>& labels) {
  std::vector<std::string> keys;
  keys.reserve(labels.size());
  std::unordered_set<std::string> used;
  for (const std::string& label : labels) {
    std::string key = label;
    for (int n = 2; used.count(key); ++n) key = label + " (" + std::to_string(n) + ")";
    used.insert(key);
    keys.push_back(std::move(key));
  }
  return keys;
}

std::string xml_element_name(std::string_view label) {
  std::string out;
  std::size_t pos = 0;
  bool first_ok = false;
  bool first = true;
  while (pos < label.size()) {
    const char32_t c = core::next_code_point(label, &pos);
    const bool letter = u_isalpha(static_cast<UChar32>(c));
    const bool keep = letter || u_isdigit(static_cast<UChar32>(c)) || c == '-' || c == '.' || c == '_';
    if (keep) {
      core::append_utf8(c, out);
    } else {
      out += '_';
    }
    if (first) {
      first_ok = (keep && letter) || !keep || c == '_';  // "_" replacements start a name too
      first = false;
    }
  }
  // "2xx" becomes "_2xx" and an empty label "_", while " x" is already "_x" and gets no second
  // underscore.
  if (out.empty() || !first_ok) out.insert(out.begin(), '_');
  return out;
}

std::string strip_xml_invalid_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = core::next_code_point(text, &pos);
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
    if (allowed) core::append_utf8(c, out);
  }
  return out;
}

// Working on bytes is enough: in UTF-8 every byte of a multi-byte character is 0x80 or above, so
// none matches a case here.
void append_escaped_xml(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // A parser turns a raw CR into a line feed; the reference keeps it.
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
}

}  // namespace quarnel::exporting
