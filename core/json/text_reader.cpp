/*
 * Reads JSON straight from a text in memory with one cursor, p_, that moves from begin_ towards
 * end_. Methods that fail return false or -1, and the first failure is recorded with its line and
 * column while later ones are ignored, so callers just pass the result up. A container is read by
 * enter(), then next_element() or next_key() until it returns 0, then bump() and leave(). On these
 * steps read_value() builds a whole Value by recursion, while skip_value() checks a value's
 * grammar with a loop and builds nothing.
 */
#include "core/json/text_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/json/value.h"
#include "core/text/ascii.h"

namespace quarnel::core::json {
namespace {

// Bytes that a string copies without a second look: printable ASCII other
// than the quote and the backslash.
constexpr auto kPlainStringByte = [] {
  // Control characters, the quote, the backslash and bytes from 0x80 up stay false and go to the
  // slower checks in scan_string(). 0x7F counts as plain, since JSON bars only the controls below
  // 0x20.
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c) table[c] = c != '"' && c != '\\';
  return table;
}();

// Appends cp as UTF-8. For example 0x20AC takes the three-byte branch and gives E2 82 AC.
// Surrogates are not checked for here; read_unicode_escape() rules them out before it calls.
void append_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string describe_number(const Number& n, FloatStyle style) {
  switch (n.kind) {
    case Number::Kind::unsigned_integer: return found_integer(n.u);
    case Number::Kind::signed_integer: return found_integer(n.i);
    case Number::Kind::floating: return found_float(n.d, style);
  }
  return {};
}

}  // namespace

TextReader::TextReader(std::string_view text, FloatStyle style) noexcept
    : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), style_(style) {}

// Keeps the first failure and returns false in either case, so that callers can write return
// fail(...). The line is counted here by rescanning the text, which spares successful reads that
// work.
bool TextReader::record(std::string message, std::size_t index) {
  if (failed_) return false;
  failed_ = true;
  std::size_t line = 1;
  const char* line_start = begin_;
  const char* const stop = begin_ + index;
  for (const char* q = begin_; q < stop;) {
    const void* nl = std::memchr(q, '\n', static_cast<std::size_t>(stop - q));
    if (nl == nullptr) break;
    q = static_cast<const char*>(nl) + 1;
    ++line;
    line_start = q;
  }
  error_ = ReadError{std::move(message), line, static_cast<std::size_t>(stop - line_start)};
  return false;
}

// Blames the byte under the cursor, which has not been consumed: the extra 1 counts it in the
// column, and the minimum keeps the position inside the text when the cursor is at the end.
bool TextReader::fail_at_next(Syntax code) {
  const std::size_t size = static_cast<std::size_t>(end_ - begin_);
  return record(std::string(syntax_message(code)), std::min(size, offset() + 1));
}

// Blames the byte just consumed. Code that has only looked at the bad byte therefore steps over it
// before calling this.
bool TextReader::fail_at_last(Syntax code) {
  return record(std::string(syntax_message(code)), offset());
}

bool TextReader::fail(std::string message) {
  return record(std::move(message), offset());
}

// The cursor must be on the first byte of the value. A scalar is consumed so that the message can
// describe it and the position falls after it; if it is malformed, its own syntax error is
// reported instead. Arrays and objects are not entered, so their position is that of the bracket.
bool TextReader::fail_invalid_type(std::string_view expected) {
  switch (peek()) {
    case 'n':
      bump();
      if (!read_ident("ull")) return false;
      return fail(invalid_type(kFoundNull, expected));
    case 't':
      bump();
      if (!read_ident("rue")) return false;
      return fail(invalid_type(found_boolean(true), expected));
    case 'f':
      bump();
      if (!read_ident("alse")) return false;
      return fail(invalid_type(found_boolean(false), expected));
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      Number n;
      if (!read_number(n)) return false;
      return fail(invalid_type(describe_number(n, style_), expected));
    }
    case '"': {
      std::string_view text;
      if (!read_string_view(text)) return false;
      return fail(invalid_type(found_string(text), expected));
    }
    case '[': return fail(invalid_type(kFoundSequence, expected));
    case '{': return fail(invalid_type(kFoundMap, expected));
    case kEnd: return fail_at_next(Syntax::eof_while_parsing_value);
    default: return fail_at_next(Syntax::expected_value);
  }
}

// Matches what follows a first letter the caller has already consumed. What comes after the word
// is not looked at: in nullx the x is left for whoever reads the next token.
bool TextReader::read_ident(std::string_view rest) {
  for (char expected : rest) {
    if (p_ == end_) return fail_at_last(Syntax::eof_while_parsing_value);
    if (*p_++ != expected) return fail_at_last(Syntax::expected_ident);
  }
  return true;
}

bool TextReader::read_hex4(std::uint32_t& out) {
  if (end_ - p_ < 4) {
    // Moving to the end makes the error point at the end of the text, not at the start of the
    // cut-off digits.
    p_ = end_;
    return fail_at_last(Syntax::eof_while_parsing_string);
  }
  std::uint32_t value = 0;
  bool valid = true;
  for (int k = 0; k < 4; ++k) {
    const int h = text::hex_digit_value(static_cast<unsigned char>(p_[k]));
    valid = valid && h >= 0;
    // A bad digit gives a negative h; the mask keeps it from flooding the higher bits, and valid
    // remembers it until all four bytes are consumed.
    value = (value << 4) | static_cast<std::uint32_t>(h & 0xF);
  }
  p_ += 4;
  if (!valid) return fail_at_last(Syntax::invalid_escape);
  out = value;
  return true;
}

// After "\u". Decoded strings need surrogates in pairs; checked-only strings
// (skipped values) accept lone ones, which JSON's grammar allows.
bool TextReader::read_unicode_escape(std::string* decoded) {
  std::uint32_t n;
  if (!read_hex4(n)) return false;
  const bool validate = decoded != nullptr;
  // A low surrogate cannot come first. When the string is only checked, it passes as an ordinary
  // unit in the loop below.
  if (validate && n >= 0xDC00 && n <= 0xDFFF) return fail_at_last(Syntax::lone_leading_surrogate);
  for (;;) {
    // Anything but a high surrogate is a complete code point by itself. From here on n is a high
    // surrogate that needs a partner.
    if (n < 0xD800 || n > 0xDBFF) {
      if (decoded) append_code_point(*decoded, n);
      return true;
    }
    if (p_ == end_) return fail_at_last(Syntax::eof_while_parsing_string);
    if (*p_ != '\\') {
      if (validate) {
        ++p_;
        return fail_at_last(Syntax::unexpected_end_of_hex_escape);
      }
      // The cursor stays on the byte after the lone surrogate, perhaps the closing quote, for
      // scan_string() to handle.
      return true;
    }
    ++p_;
    if (p_ == end_) return fail_at_last(Syntax::eof_while_parsing_string);
    if (*p_ != 'u') {
      if (validate) {
        ++p_;
        return fail_at_last(Syntax::unexpected_end_of_hex_escape);
      }
      // Another escape, such as a newline, follows the lone surrogate. Its backslash is already
      // consumed, which is where read_escape() starts.
      return read_escape(nullptr);
    }
    ++p_;
    std::uint32_t n2;
    if (!read_hex4(n2)) return false;
    if (n2 < 0xDC00 || n2 > 0xDFFF) {
      if (validate) return fail_at_last(Syntax::lone_leading_surrogate);
      // The second unit may itself be a high surrogate with a partner still to come, so it takes
      // the place of the first and the loop starts over.
      n = n2;
      continue;
    }
    // Each half carries ten bits. For D83D and DE00 that is 0x3D shifted to 0xF400, joined with
    // 0x200 to 0xF600, plus 0x10000, which gives 0x1F600.
    if (decoded) append_code_point(*decoded, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
    return true;
  }
}

// After the backslash.
bool TextReader::read_escape(std::string* decoded) {
  if (p_ == end_) return fail_at_last(Syntax::eof_while_parsing_string);
  char c = *p_++;
  // The quote, backslash and slash stand for themselves, so c is kept as it is. The u case returns
  // early because it appends its own bytes.
  switch (c) {
    case '"': break;
    case '\\': break;
    case '/': break;
    case 'b': c = '\b'; break;
    case 'f': c = '\f'; break;
    case 'n': c = '\n'; break;
    case 'r': c = '\r'; break;
    case 't': c = '\t'; break;
    case 'u': return read_unicode_escape(decoded);
    default: return fail_at_last(Syntax::invalid_escape);
  }
  if (decoded) *decoded += c;
  return true;
}

// Cursor on a byte of 0x80 or above: moves past one well-formed UTF-8
// sequence, or fails at its first byte.
bool TextReader::scan_utf8() {
  const auto* s = reinterpret_cast<const unsigned char*>(p_);
  const std::ptrdiff_t left = end_ - p_;
  const unsigned char c0 = s[0];
  int length;
  // These bounds apply to the second byte alone; the later ones may be anything from 0x80 to 0xBF.
  unsigned char lo = 0x80, hi = 0xBF;
  // Below 0xC2 are stray continuation bytes and the leads C0 and C1, which could only start an
  // overlong form of an ASCII character.
  if (c0 < 0xC2) {
    return fail_at_next(Syntax::invalid_unicode_code_point);
  } else if (c0 < 0xE0) {
    length = 2;
  } else if (c0 < 0xF0) {
    length = 3;
    // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
    // encode a surrogate.
    if (c0 == 0xE0) lo = 0xA0;
    if (c0 == 0xED) hi = 0x9F;
  } else if (c0 < 0xF5) {
    length = 4;
    // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
    // U+10FFFF, the last code point.
    if (c0 == 0xF0) lo = 0x90;
    if (c0 == 0xF4) hi = 0x8F;
  } else {
    return fail_at_next(Syntax::invalid_unicode_code_point);
  }
  for (int k = 1; k < length; ++k) {
    // A sequence cut off by the end of the text is reported as an unfinished string, but only if
    // the bytes that are there fit. E2 82 at the end gets that error, while E2 41 is an invalid
    // code point.
    if (k >= left) {
      p_ = end_;
      return fail_at_last(Syntax::eof_while_parsing_string);
    }
    const unsigned char c = s[k];
    const bool ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
    if (!ok) return fail_at_next(Syntax::invalid_unicode_code_point);
  }
  p_ += length;
  return true;
}

// The cursor must be on the opening quote. A string without escapes is given through raw as a view
// into the text and decoded stays untouched; one with escapes is built up in decoded and raw stays
// unset. With both null the string is only checked.
bool TextReader::scan_string(std::string* decoded, std::string_view* raw) {
  ++p_;  // opening quote
  const char* start = p_;
  bool escaped = false;
  for (;;) {
    while (p_ < end_ && kPlainStringByte[static_cast<unsigned char>(*p_)]) ++p_;
    if (p_ == end_) return fail_at_last(Syntax::eof_while_parsing_string);
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      // The flag is set only where decoded is not null, so the append needs no test of its own.
      if (escaped) {
        decoded->append(start, p_);
      } else if (raw) {
        *raw = std::string_view(start, static_cast<std::size_t>(p_ - start));
      }
      ++p_;
      return true;
    }
    if (c == '\\') {
      if (decoded) {
        // The plain run before the escape must go in first to keep the order. In ab\ncd this adds
        // ab, read_escape() adds the newline, and cd is added at the closing quote.
        decoded->append(start, p_);
        escaped = true;
      }
      ++p_;
      if (!read_escape(decoded)) return false;
      start = p_;
      continue;
    }
    if (c < 0x20) {
      ++p_;
      return fail_at_last(Syntax::control_character_in_string);
    }
    // This only moves the cursor; start stays put, so these bytes are copied later as part of the
    // run.
    if (!scan_utf8()) return false;
  }
}

bool TextReader::read_string(std::string& out) {
  out.clear();
  std::string_view raw;  // set only when the string had no escapes
  if (!scan_string(&out, &raw)) return false;
  // The test is on the pointer and not on the length: an empty string without escapes sets raw to
  // a view of length 0 whose pointer is not null.
  if (raw.data() != nullptr) out = std::string(raw);
  return true;
}

// The view points into the text, or into scratch_ if there were escapes. The next call clears
// scratch_, so copy the view before reading another string.
bool TextReader::read_string_view(std::string_view& out) {
  scratch_.clear();
  std::string_view raw;
  if (!scan_string(&scratch_, &raw)) return false;
  out = raw.data() != nullptr ? raw : std::string_view(scratch_);
  return true;
}

// Checks the grammar of a number and moves past it; the first byte must exist. The significand
// gathers the integer part alone, so it is the value only if is_float comes back false.
bool TextReader::scan_number(bool& is_float, bool& negative, std::uint64_t& significand,
                             bool& overflow) {
  negative = false;
  if (*p_ == '-') {
    negative = true;
    ++p_;
  }
  if (p_ == end_) return fail_at_last(Syntax::eof_while_parsing_value);
  const char first = *p_;
  significand = 0;
  overflow = false;
  if (first == '0') {
    ++p_;
    // JSON allows no leading zeros: 0 and 0.5 pass, 01 fails at the 1.
    if (p_ < end_ && text::is_ascii_digit(*p_)) return fail_at_next(Syntax::invalid_number);
  } else if (first >= '1' && first <= '9') {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    while (p_ < end_ && text::is_ascii_digit(*p_)) {
      const auto digit = static_cast<std::uint64_t>(*p_ - '0');
      if (!overflow) {
        // Tests for overflow before multiplying. With 1844674407370955161 gathered so far, a digit
        // 5 gives exactly the 64-bit maximum and passes, while a 6 sets overflow.
        if (significand > (kMax - digit) / 10) {
          overflow = true;
        } else {
          significand = significand * 10 + digit;
        }
      }
      // Digits are consumed even after an overflow, so that the cursor ends behind the whole
      // number and the caller can convert it from its text.
      ++p_;
    }
  } else {
    ++p_;
    return fail_at_last(Syntax::invalid_number);
  }
  // An integer too large for 64 bits is treated as a float.
  is_float = overflow;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    if (p_ == end_) return fail_at_next(Syntax::eof_while_parsing_value);
    if (!text::is_ascii_digit(*p_)) return fail_at_next(Syntax::invalid_number);
    while (p_ < end_ && text::is_ascii_digit(*p_)) ++p_;
    is_float = true;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_) return fail_at_last(Syntax::eof_while_parsing_value);
    if (!text::is_ascii_digit(*p_)) {
      ++p_;
      return fail_at_last(Syntax::invalid_number);
    }
    while (p_ < end_ && text::is_ascii_digit(*p_)) ++p_;
    // An exponent makes a float even where the value is whole, as in 5e2.
    is_float = true;
  }
  return true;
}

// The strict form: a number beyond the range of a double is a failure. The other overload leaves
// that decision to its caller.
bool TextReader::read_number(Number& out) {
  bool in_range = true;
  if (!read_number(out, in_range)) return false;
  if (!in_range) return fail_at_last(Syntax::number_out_of_range);
  return true;
}

// Only ever sets in_range to false, so the caller must set it to true beforehand.
bool TextReader::read_number(Number& out, bool& in_range) {
  const char* start = p_;
  bool is_float, negative, overflow;
  std::uint64_t significand;
  if (!scan_number(is_float, negative, significand, overflow)) return false;
  if (!is_float) {
    if (!negative) {
      out.kind = Number::Kind::unsigned_integer;
      out.u = significand;
      return true;
    }
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    // The magnitude 2^63 is allowed because the lowest int64_t has it, but it does not fit a
    // positive int64_t and so cannot be negated like the others. Zero is left out so that -0 keeps
    // its sign as a float.
    if (significand != 0 && significand <= kMinMagnitude) {
      out.kind = Number::Kind::signed_integer;
      out.i = significand == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                           : -static_cast<std::int64_t>(significand);
      return true;
    }
    // -0 and negatives beyond the 64-bit range are floats.
  }
  out.kind = Number::Kind::floating;
  // Converts from the original bytes between start and the cursor, as the significand lacks the
  // fraction and exponent.
  auto [end, ec] = std::from_chars(start, p_, out.d);
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as zero (or a subnormal); only overflow is an error.
    const std::string copy(start, p_);
    // When out of range, from_chars leaves its result unset and does not tell too large from too
    // small. Here strtod does: 1e400 gives infinity and 1e-400 gives zero. It needs the copy
    // because the text need not end in a null byte.
    out.d = std::strtod(copy.c_str(), nullptr);
    if (out.d == std::numeric_limits<double>::infinity() ||
        out.d == -std::numeric_limits<double>::infinity()) {
      in_range = false;
    }
  }
  (void)end;
  return true;
}

// Counts the new level before consuming the bracket, so the error points at the bracket that went
// too deep. Each success needs one leave() once the container is closed.
bool TextReader::enter() {
  if (--remaining_depth_ == 0) return fail_at_next(Syntax::recursion_limit_exceeded);
  ++p_;
  return true;
}

// Returns 1 with the cursor at an element, 0 at the closing bracket, which is left for the caller
// to consume, and -1 on failure. The caller starts with first set to true, as no comma comes
// before the first element.
int TextReader::next_element(bool& first) {
  const int c = peek_token();
  if (c == kEnd) return fail_at_next(Syntax::eof_while_parsing_list), -1;
  if (c == ']') return 0;
  if (first) {
    first = false;
    return 1;
  }
  if (c != ',') return fail_at_next(Syntax::expected_list_comma_or_end), -1;
  bump();
  const int next = peek_token();
  // Looking past the comma lets [1,] be reported as a trailing comma and not as a missing value.
  if (next == ']') return fail_at_next(Syntax::trailing_comma), -1;
  if (next == kEnd) return fail_at_next(Syntax::eof_while_parsing_value), -1;
  return 1;
}

// Closes a list whose elements the caller has already read, without expecting more. Unlike
// next_element() it consumes the bracket and gives the level back; a further element is an error.
bool TextReader::end_array() {
  const int c = peek_token();
  if (c == ']') {
    bump();
    leave();
    return true;
  }
  if (c == ',') {
    bump();
    if (peek_token() == ']') return fail_at_next(Syntax::trailing_comma);
    return fail_at_next(Syntax::trailing_characters);
  }
  if (c == kEnd) return fail_at_next(Syntax::eof_while_parsing_list);
  return fail_at_next(Syntax::trailing_characters);
}

// Returns the same codes as next_element(). On 1 the key has been read but not the colon, and the
// view lasts only until the next string is read.
int TextReader::next_key(bool& first, std::string_view& key) {
  int c = peek_token();
  if (c == kEnd) return fail_at_next(Syntax::eof_while_parsing_object), -1;
  if (c == '}') return 0;
  if (first) {
    first = false;
    if (c != '"') return fail_at_next(Syntax::key_must_be_a_string), -1;
  } else if (c == ',') {
    bump();
    c = peek_token();
    if (c == '}') return fail_at_next(Syntax::trailing_comma), -1;
    if (c == kEnd) return fail_at_next(Syntax::eof_while_parsing_value), -1;
    if (c != '"') return fail_at_next(Syntax::key_must_be_a_string), -1;
  } else {
    return fail_at_next(Syntax::expected_object_comma_or_end), -1;
  }
  return read_string_view(key) ? 1 : -1;
}

bool TextReader::read_colon() {
  const int c = peek_token();
  if (c == ':') {
    bump();
    return true;
  }
  if (c == kEnd) return fail_at_next(Syntax::eof_while_parsing_object);
  return fail_at_next(Syntax::expected_colon);
}

// Call it after the outermost value: anything left in the text, such as a second value, is an
// error.
bool TextReader::finish() {
  if (peek_token() != kEnd) return fail_at_next(Syntax::trailing_characters);
  return true;
}

// Iterative, so that a skipped value may nest deeper than the depth limit
// without touching the call stack.
bool TextReader::skip_value() {
  // The innermost open bracket is held in enclosing and the ones around it in skip_stack_. For
  // [[1]] the second bracket pushes the first; after the 1 the inner list closes, the outer one is
  // popped and closes, and the empty stack ends the loop.
  skip_stack_.clear();
  char enclosing = 0;
  for (;;) {
    const int c = peek_token();
    char frame = 0;
    switch (c) {
      case kEnd: return fail_at_next(Syntax::eof_while_parsing_value);
      case 'n':
        bump();
        if (!read_ident("ull")) return false;
        break;
      case 't':
        bump();
        if (!read_ident("rue")) return false;
        break;
      case 'f':
        bump();
        if (!read_ident("alse")) return false;
        break;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': {
        bool is_float, negative, overflow;
        std::uint64_t significand;
        // Only the grammar counts here, so a skipped 1e999 is accepted although it fits no double.
        if (!scan_number(is_float, negative, significand, overflow)) return false;
        break;
      }
      case '"':
        if (!scan_string(nullptr, nullptr)) return false;
        break;
      case '[':
      case '{':
        if (enclosing) skip_stack_ += enclosing;
        enclosing = 0;
        bump();
        frame = static_cast<char>(c);
        break;
      default: return fail_at_next(Syntax::expected_value);
    }
    // False right after an opening bracket, where a comma may not come yet, and true once a value
    // has been read.
    bool accept_comma;
    if (frame) {
      accept_comma = false;
    } else if (enclosing) {
      frame = enclosing;
      enclosing = 0;
      accept_comma = true;
    } else if (!skip_stack_.empty()) {
      frame = skip_stack_.back();
      skip_stack_.pop_back();
      accept_comma = true;
    } else {
      return true;
    }
    // Close every container that ends here.
    for (;;) {
      const int next = peek_token();
      if (next == ',' && accept_comma) {
        bump();
        break;
      }
      const bool closes = (next == ']' && frame == '[') || (next == '}' && frame == '{');
      if (!closes) {
        if (next == kEnd) {
          return fail_at_next(frame == '[' ? Syntax::eof_while_parsing_list
                                           : Syntax::eof_while_parsing_object);
        }
        if (accept_comma) {
          return fail_at_next(frame == '[' ? Syntax::expected_list_comma_or_end
                                           : Syntax::expected_object_comma_or_end);
        }
        // Right after an opening bracket, anything that does not close it must begin the first
        // element or key, so it is left for the code that follows.
        break;
      }
      bump();
      if (skip_stack_.empty()) return true;
      frame = skip_stack_.back();
      skip_stack_.pop_back();
      accept_comma = true;
    }
    // In an object the key and colon are consumed here, so that the top of the loop faces a value
    // in both kinds of container.
    if (frame == '{') {
      const int k = peek_token();
      if (k == kEnd) return fail_at_next(Syntax::eof_while_parsing_object);
      if (k != '"') return fail_at_next(Syntax::key_must_be_a_string);
      if (!scan_string(nullptr, nullptr)) return false;
      const int colon = peek_token();
      if (colon == kEnd) return fail_at_next(Syntax::eof_while_parsing_object);
      if (colon != ':') return fail_at_next(Syntax::expected_colon);
      bump();
    }
    enclosing = frame;
  }
}

bool TextReader::read_value(Value& out) {
  switch (peek_token()) {
    case kEnd: return fail_at_next(Syntax::eof_while_parsing_value);
    case 'n':
      bump();
      if (!read_ident("ull")) return false;
      out = Value();
      return true;
    case 't':
      bump();
      if (!read_ident("rue")) return false;
      out = Value(true);
      return true;
    case 'f':
      bump();
      if (!read_ident("alse")) return false;
      out = Value(false);
      return true;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      const char* start = p_;
      Number n;
      bool in_range = true;
      if (!read_number(n, in_range)) return false;
      if (!in_range) {
        // A file of records keeps it, for the reader of its record or
        // field to refuse: it costs that record or field, not the file.
        if (!set_aside_.on) return fail_at_last(Syntax::number_out_of_range);
        // Keeps the number as it is written, since its double would be an infinity and lose the
        // digits.
        out = Value(OutOfRangeNumber{std::string(start, p_)});
        return true;
      }
      switch (n.kind) {
        case Number::Kind::unsigned_integer:
          out = Value(static_cast<unsigned long long>(n.u));
          break;
        case Number::Kind::signed_integer: out = Value(static_cast<long long>(n.i)); break;
        case Number::Kind::floating: out = Value(n.d); break;
      }
      return true;
    }
    case '"': {
      std::string_view text;
      if (!read_string_view(text)) return false;
      // The copy is needed because the view may point into scratch_, which the next string
      // overwrites.
      out = Value(std::string(text));
      return true;
    }
    case '[': {
      if (!enter()) return false;
      // All nesting levels share element_stack_, and base marks where this list's part begins. For
      // [1,[2,3]] the outer base is 0 and the inner is 1: the inner list takes 2 and 3 off again
      // before it is pushed as one element behind the 1.
      const std::size_t base = element_stack_.size();
      bool first = true;
      for (;;) {
        const int e = next_element(first);
        if (e < 0) return false;
        if (e == 0) break;
        // Read into a local, not a slot of the stack: the recursive call may push to the same
        // vector and move its storage.
        Value item;
        if (!read_value(item)) return false;
        element_stack_.push_back(std::move(item));
      }
      // The closing bracket was seen but not consumed by next_element(); leave() then pairs with
      // enter() above.
      bump();
      leave();
      // Taken only after the loop, because the pushes above can invalidate iterators.
      const auto from = element_stack_.begin() + static_cast<std::ptrdiff_t>(base);
      Array items(std::make_move_iterator(from), std::make_move_iterator(element_stack_.end()));
      // The elements have been moved out; removing the empty slots brings the stack back to base
      // for the enclosing list.
      element_stack_.erase(from, element_stack_.end());
      out = Value(std::move(items));
      return true;
    }
    case '{': {
      if (!enter()) return false;
      const std::size_t base = member_stack_.size();
      bool first = true;
      std::string_view key_view;
      for (;;) {
        const int k = next_key(first, key_view);
        if (k < 0) return false;
        if (k == 0) break;
        // The key must be copied before the value is read, since a string in the value may
        // overwrite scratch_ under the view.
        std::string key(key_view);
        if (!read_colon()) return false;
        Value value;
        if (!read_value(value)) return false;
        member_stack_.push_back(Member{std::move(key), std::move(value)});
      }
      bump();
      leave();
      const auto from = member_stack_.begin() + static_cast<std::ptrdiff_t>(base);
      std::vector<Member> members(std::make_move_iterator(from),
                                  std::make_move_iterator(member_stack_.end()));
      member_stack_.erase(from, member_stack_.end());
      // Members are passed on in text order, and a key that occurs twice is passed on twice.
      out = Value(Object::from_members(std::move(members)));
      return true;
    }
    default: return fail_at_next(Syntax::expected_value);
  }
}

}  // namespace quarnel::core::json
