// The language's own functions: printing and types, numbers, strings,
// characters, arrays, maps, ranges and function pointers. Strings count and
// index characters, not bytes; functions named as changing their first
// argument (push, trim, sort, ...) change the caller's variable and return
// unit unless stated.
#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "core/text/unicode.h"
#include "plugins/rhai/engine.h"
#include "plugins/rhai/format.h"
#include "plugins/rhai/memory.h"
#include "plugins/rhai/native.h"
#include "plugins/rhai/utf8.h"

namespace quarnel::plugins::rhai {

// Supplies the built-in functions of the rhai scripting language and chooses which overload a call
// runs. find_builtins looks a name up in a table built once, and match_overload returns the first
// overload in that set whose argument count and type masks fit. The native functions lean on that
// match and read their arguments without testing types the masks already settle, so a table entry
// and its function must change together. Functions that change their first argument write to a[0].
// Errors go through ctx.fail, and the code after such a call counts on it not returning.
bool Overload::matches(std::span<const Value> args) const {
  // For a variadic overload the masks give a minimum count: with one mask, one argument or five
  // pass and none fails. The extra arguments have no mask, so the loop below leaves their types
  // unchecked.
  if (variadic ? args.size() < params.size() : args.size() != params.size()) return false;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (!(params[i] & mask_of(args[i].type()))) return false;
  }
  return true;
}

// The first match wins, so if two overloads of a set could accept the same arguments, their order
// in the table decides. Null means the name exists but no overload takes these arguments.
const Overload* match_overload(const OverloadSet& set, std::span<const Value> args) {
  for (const Overload& ov : set) {
    if (ov.matches(args)) return &ov;
  }
  return nullptr;
}

// Gives the name, a space and the argument types in brackets; a call without arguments gives "name
// ()".
std::string call_signature(std::string_view name, std::span<const Value> args) {
  std::string out(name);
  out += " (";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    out += type_name(args[i]);
  }
  out += ")";
  return out;
}

namespace {

using Args = std::span<Value>;

// --- helpers ---------------------------------------------------------------

std::size_t string_limit(const NativeContext& ctx) {
  return ctx.limits().max_string_size ? ctx.limits().max_string_size : SIZE_MAX;
}

std::string char_text(char32_t c) {
  std::string s;
  append_utf8(s, c);
  return s;
}

// The text of a string-or-character argument.
std::string needle_text(const Value& v) {
  return v.is_char() ? char_text(v.as_char()) : std::string(v.string_view());
}

// Byte offset of character `index` (index may equal the length: the end).
std::size_t offset_of_char(std::string_view s, std::size_t index) {
  std::size_t i = 0;
  for (std::size_t c = 0; c < index && i < s.size(); ++c) decode_utf8(s, i);
  return i;
}

// The inverse of offset_of_char: byte 3 of "héllo" gives 2. The offset must fall on a character
// boundary, as the results of find do for whole characters.
std::size_t chars_before(std::string_view s, std::size_t byte_offset) {
  return char_count(s.substr(0, byte_offset));
}

// Uses the full Unicode mapping, so the result can have more characters than the input: "ß"
// becomes "SS". The root locale keeps the result the same whatever the language settings of the
// host are.
std::string upper(std::string_view s) {
  std::string out;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  u.toUpper(icu::Locale::getRoot());
  u.toUTF8String(out);
  return out;
}

Value unit() {
  return Value();
}

// --- printing and types ---------------------------------------------------------

Value b_print(NativeContext& ctx, Args a) {
  std::string text;
  append_display(text, a[0], string_limit(ctx));
  ctx.print(text);
  return unit();
}
Value b_debug(NativeContext& ctx, Args a) {
  std::string text;
  append_debug(text, a[0], string_limit(ctx));
  ctx.debug(text);
  return unit();
}
Value b_type_of(NativeContext&, Args a) {
  return Value::string(type_name(a[0]));
}
Value b_to_string(NativeContext& ctx, Args a) {
  std::string text;
  if (!append_display(text, a[0], string_limit(ctx))) ctx.fail(ErrorKind::data_too_large, "Length of string exceeds maximum limit");
  return Value::string(std::move(text));
}
Value b_to_debug(NativeContext& ctx, Args a) {
  std::string text;
  if (!append_debug(text, a[0], string_limit(ctx))) ctx.fail(ErrorKind::data_too_large, "Length of string exceeds maximum limit");
  return Value::string(std::move(text));
}

// --- function pointers -----------------------------------------------------------

Value b_fn(NativeContext& ctx, Args a) {
  const std::string_view name = a[0].string_view();
  if (name.empty()) ctx.fail("Function name must not be empty");
  if (name == "eval") ctx.fail("'eval' is disabled");
  return ctx.make_fn_ptr(name);
}
// The mask ensures that a[0] is a function pointer; whatever follows it is passed on as the
// arguments of the call.
Value b_call(NativeContext& ctx, Args a) {
  return ctx.call(a[0], a.subspan(1));
}
// Builds a new function pointer and leaves the given one unchanged. New arguments go after those
// already curried: a pointer holding [1] curried with 2 and 3 holds [1, 2, 3].
Value b_curry(NativeContext&, Args a) {
  const FnPtrObj& from = a[0].fn_ptr();
  auto* p = new FnPtrObj();
  // Ownership passes to v before the copying below, which may throw, so the object is not leaked
  // in that case.
  Value v = Value::adopt(p);
  p->name = from.name;
  p->resolved = from.resolved;
  p->curry = from.curry;
  for (std::size_t i = 1; i < a.size(); ++i) p->curry.push_back(a[i]);
  return v;
}

// --- numbers ---------------------------------------------------------------------

double as_double(const Value& v) {
  return v.is_int() ? static_cast<double>(v.as_int()) : v.as_float();
}

// Accepts white space around the number, one optional sign and then digits of the radix. There is
// no prefix handling: "ff" with radix 16 gives 255, but "0xff" fails.
Value b_parse_int(NativeContext& ctx, Args a) {
  int radix = 10;
  if (a.size() > 1) {
    // std::from_chars requires a base from 2 to 36, so the radix is tested before it is narrowed
    // to int.
    if (a[1].as_int() < 2 || a[1].as_int() > 36) ctx.fail("Invalid radix: " + std::to_string(a[1].as_int()));
    radix = static_cast<int>(a[1].as_int());
  }
  std::string_view s = core::text::trim_white_space(a[0].string_view());
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // The digits are read as an unsigned number, so that the size of INT64_MIN fits, and so that
  // from_chars refuses a second sign, as in "--5".
  std::uint64_t magnitude = 0;
  auto res = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, radix);
  // The negative side reaches one further than the positive: "-9223372036854775808" is accepted,
  // while the same digits without the minus sign fail.
  const std::uint64_t max = negative ? 9223372036854775808ull : 9223372036854775807ull;
  // The end pointer must reach the end of the text, otherwise "12ab" would pass as 12. The test
  // for empty digits catches an empty string and a lone sign.
  if (digits.empty() || res.ec != std::errc() || res.ptr != digits.data() + digits.size() || magnitude > max) {
    ctx.fail("Error parsing integer number '" + std::string(a[0].string_view()) + "'");
  }
  // The negation is done on the unsigned value, where it wraps instead of overflowing: 0 - 2^63 is
  // 2^63 again, which converts to INT64_MIN.
  return Value::integer(negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude));
}
Value b_parse_float(NativeContext& ctx, Args a) {
  std::string text(core::text::trim_white_space(a[0].string_view()));
  double d = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), d);
  // As in b_parse_int, the whole trimmed text must be used up. from_chars takes a leading minus
  // but no leading plus, so "+1.5" fails here although b_parse_int accepts "+1".
  if (text.empty() || res.ec != std::errc() || res.ptr != text.data() + text.size()) {
    ctx.fail("Error parsing floating-point number '" + std::string(a[0].string_view()) + "'");
  }
  return Value::floating(d);
}
Value b_abs(NativeContext& ctx, Args a) {
  if (a[0].is_int()) {
    // INT64_MIN has no positive counterpart in 64 bits, and negating it would be undefined.
    if (a[0].as_int() == INT64_MIN) ctx.fail(ErrorKind::arithmetic, "Integer overflow: abs(" + std::to_string(a[0].as_int()) + ")");
    return Value::integer(a[0].as_int() < 0 ? -a[0].as_int() : a[0].as_int());
  }
  return Value::floating(std::fabs(a[0].as_float()));
}
// Two ints are compared and returned as ints, without rounding. If either is a float both are
// converted, so the smaller of 1 and 2.5 comes back as the float 1.0. b_max does the same.
Value b_min(NativeContext&, Args a) {
  if (a[0].is_int() && a[1].is_int()) return Value::integer(std::min(a[0].as_int(), a[1].as_int()));
  return Value::floating(std::min(as_double(a[0]), as_double(a[1])));
}
Value b_max(NativeContext&, Args a) {
  if (a[0].is_int() && a[1].is_int()) return Value::integer(std::max(a[0].as_int(), a[1].as_int()));
  return Value::floating(std::max(as_double(a[0]), as_double(a[1])));
}
Value b_floor(NativeContext&, Args a) {
  return Value::floating(std::floor(a[0].as_float()));
}
Value b_ceiling(NativeContext&, Args a) {
  return Value::floating(std::ceil(a[0].as_float()));
}
// Halves go away from zero: 2.5 gives 3.0 and -2.5 gives -3.0. The result remains a float;
// b_to_int makes the int.
Value b_round(NativeContext&, Args a) {
  return Value::floating(std::round(a[0].as_float()));
}
Value b_sqrt(NativeContext&, Args a) {
  return Value::floating(std::sqrt(as_double(a[0])));
}
// Floats lose their fraction towards zero, so -2.7 gives -2. A character gives its code point, so
// 'A' gives 65.
Value b_to_int(NativeContext& ctx, Args a) {
  if (a[0].is_int()) return a[0];
  if (a[0].is_char()) return Value::integer(static_cast<std::int64_t>(a[0].as_char()));
  const double d = std::trunc(a[0].as_float());
  // The upper bound is 2^63 and excluded, because INT64_MAX itself has no exact double. The test
  // is written as a negated "in range" so that NaN, for which both comparisons are false, also
  // fails; casting such a value would be undefined.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) {
    ctx.fail(ErrorKind::arithmetic, "Integer overflow: to_int(" + display(a[0]) + ")");
  }
  return Value::integer(static_cast<std::int64_t>(d));
}
Value b_to_float(NativeContext&, Args a) {
  return Value::floating(as_double(a[0]));
}
// The bounds are not put in order: a range from 5 to 1 is accepted, and r_contains finds no number
// in it.
Value b_range(NativeContext&, Args a) {
  auto* r = new RangeObj();
  r->start = a[0].as_int();
  r->end = a[1].as_int();
  return Value::adopt(r);
}

// --- strings ---------------------------------------------------------------------

Value s_len(NativeContext&, Args a) {
  return Value::integer(static_cast<std::int64_t>(char_count(a[0].string_view())));
}
Value s_is_empty(NativeContext&, Args a) {
  return Value::boolean(a[0].string_view().empty());
}
Value s_contains(NativeContext&, Args a) {
  return Value::boolean(a[0].string_view().find(needle_text(a[1])) != std::string_view::npos);
}
Value s_starts_with(NativeContext&, Args a) {
  return Value::boolean(a[0].string_view().starts_with(needle_text(a[1])));
}
Value s_ends_with(NativeContext&, Args a) {
  return Value::boolean(a[0].string_view().ends_with(needle_text(a[1])));
}
// Searches in bytes and answers in characters: 'l' in "héllo" is found at byte 3 and reported as
// 2. No match gives -1.
Value s_index_of(NativeContext&, Args a) {
  const std::string_view s = a[0].string_view();
  std::size_t from = 0;
  if (a.size() > 2) {
    std::int64_t start = a[2].as_int();
    // A negative start counts from the end and stops at 0 when it goes too far back: with 5
    // characters, -2 means 3 and -9 means 0.
    if (start < 0) start = std::max<std::int64_t>(0, start + static_cast<std::int64_t>(char_count(s)));
    from = offset_of_char(s, static_cast<std::size_t>(start));
  }
  const std::size_t at = s.find(needle_text(a[1]), from);
  if (at == std::string_view::npos) return Value::integer(-1);
  return Value::integer(static_cast<std::int64_t>(chars_before(s, at)));
}
// Out-of-range requests give shorter or empty text rather than an error. For "héllo" with start -3
// and length 2, n is 5, start becomes 2, the bytes run from 3 to 5 and the result is "ll".
Value s_sub_string(NativeContext&, Args a) {
  const std::string_view s = a[0].string_view();
  const auto n = static_cast<std::int64_t>(char_count(s));
  std::int64_t start = a[1].as_int();
  if (start < 0) start = std::max<std::int64_t>(0, start + n);
  if (start >= n) return Value::string(std::string_view());
  std::int64_t len = a.size() > 2 ? a[2].as_int() : n - start;
  if (len <= 0) return Value::string(std::string_view());
  // Start lies within 0 to n - 1 here, so n - start is at least 1 and a huge length is cut to what
  // is left.
  len = std::min(len, n - start);
  const std::size_t b = offset_of_char(s, static_cast<std::size_t>(start));
  const std::size_t e = b + offset_of_char(s.substr(b), static_cast<std::size_t>(len));
  return Value::string(s.substr(b, e - b));
}
Value s_split(NativeContext&, Args a) {
  const std::string_view s = a[0].string_view();
  std::vector<Value> parts;
  // An int is a position, not a separator, and gives exactly two parts: "héllo" at 2 gives "hé"
  // and "llo". Positions outside the string are clamped, which leaves one of the parts empty.
  if (a[1].is_int()) {
    std::int64_t at = a[1].as_int();
    const auto n = static_cast<std::int64_t>(char_count(s));
    if (at < 0) at = std::max<std::int64_t>(0, at + n);
    const std::size_t b = offset_of_char(s, static_cast<std::size_t>(std::min(at, n)));
    parts.push_back(Value::string(s.substr(0, b)));
    parts.push_back(Value::string(s.substr(b)));
    return Value::array(std::move(parts));
  }
  const std::string sep = needle_text(a[1]);
  if (sep.empty()) {
    // An empty separator splits between characters.
    parts.push_back(Value::string(std::string_view()));
    for (std::size_t i = 0; i < s.size();) {
      const std::size_t b = i;
      decode_utf8(s, i);
      parts.push_back(Value::string(s.substr(b, i - b)));
    }
    parts.push_back(Value::string(std::string_view()));
    return Value::array(std::move(parts));
  }
  std::size_t from = 0;
  // Separators at the ends or next to each other give empty parts: "a,,b," gives "a", "", "b" and
  // "". An empty separator must have been dealt with above, since from would never move past it.
  for (;;) {
    const std::size_t at = s.find(sep, from);
    if (at == std::string_view::npos) {
      parts.push_back(Value::string(s.substr(from)));
      break;
    }
    parts.push_back(Value::string(s.substr(from, at - from)));
    from = at + sep.size();
  }
  return Value::array(std::move(parts));
}
Value s_trim(NativeContext&, Args a) {
  const std::string_view t = core::text::trim_white_space(a[0].string_view());
  // Trimming can only shorten the text, so equal sizes mean nothing was cut and the value can stay
  // as it is.
  if (t.size() != a[0].string_view().size()) a[0] = Value::string(t);
  return unit();
}
Value s_to_lower(NativeContext&, Args a) {
  return Value::string(core::text::to_lower(a[0].string_view()));
}
Value s_to_upper(NativeContext&, Args a) {
  return Value::string(upper(a[0].string_view()));
}
Value s_make_lower(NativeContext&, Args a) {
  a[0] = Value::string(core::text::to_lower(a[0].string_view()));
  return unit();
}
Value s_make_upper(NativeContext&, Args a) {
  a[0] = Value::string(upper(a[0].string_view()));
  return unit();
}
Value s_replace(NativeContext& ctx, Args a) {
  const std::string find = needle_text(a[1]);
  const std::string with = needle_text(a[2]);
  // An empty search text matches at every position without moving from forward, so the loop below
  // would not end; the string is left as it is.
  if (find.empty()) return unit();
  const std::string_view s = a[0].string_view();
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = s.find(find, from);
    if (at == std::string_view::npos) {
      out.append(s.substr(from));
      break;
    }
    out.append(s.substr(from, at - from));
    out += with;
    if (out.size() > string_limit(ctx)) ctx.fail(ErrorKind::data_too_large, "Length of string exceeds maximum limit");
    // The search goes on after the match in the old text, so inserted text is not searched again
    // and matches do not overlap: replacing "aa" by "b" in "aaa" gives "ba".
    from = at + find.size();
  }
  a[0] = Value::string(std::move(out));
  return unit();
}
Value s_chars(NativeContext&, Args a) {
  const std::string_view s = a[0].string_view();
  std::vector<Value> out;
  for (std::size_t i = 0; i < s.size();) out.push_back(Value::character(decode_utf8(s, i)));
  return Value::array(std::move(out));
}
Value s_truncate(NativeContext&, Args a) {
  const std::int64_t n = std::max<std::int64_t>(0, a[1].as_int());
  const std::string_view s = a[0].string_view();
  // With n at or past the length this is s.size(), and the value is left alone.
  const std::size_t b = offset_of_char(s, static_cast<std::size_t>(n));
  if (b < s.size()) a[0] = Value::string(s.substr(0, b));
  return unit();
}
// Adds fill characters at the end until the string has target characters. "ab" padded to 7 with
// "xyz" needs 5 more and becomes "abxyzxy".
Value s_pad(NativeContext& ctx, Args a) {
  const std::int64_t target = a[1].as_int();
  const std::string fill = needle_text(a[2]);
  const auto have = static_cast<std::int64_t>(char_count(a[0].string_view()));
  if (target <= have || fill.empty()) return unit();
  const auto fill_chars = static_cast<std::int64_t>(char_count(fill));
  // Rounds up to whole copies of the fill: 5 missing characters with a fill of 3 give (5 + 3 - 1)
  // / 3 = 2. The limit counts bytes, and the last copy counts in full even if only part of it is
  // used.
  const std::int64_t copies = (target - have + fill_chars - 1) / fill_chars;
  if (static_cast<std::uint64_t>(copies) * fill.size() + a[0].string_view().size() > string_limit(ctx)) {
    ctx.fail(ErrorKind::data_too_large, "Length of string exceeds maximum limit");
  }
  std::string out(a[0].string_view());
  for (std::int64_t i = 0, added = 0; added < target - have; ++i) {
    // Copies the fill one whole character at a time, so that stopping in the middle of it never
    // splits a multi-byte character.
    for (std::size_t j = 0; j < fill.size() && added < target - have;) {
      const std::size_t b = j;
      decode_utf8(fill, j);
      out.append(fill, b, j - b);
      ++added;
    }
  }
  a[0] = Value::string(std::move(out));
  return unit();
}
Value s_clear(NativeContext&, Args a) {
  a[0] = Value::string(std::string_view());
  return unit();
}

// Maps one character to one character, unlike the string version: 'ß' has no single upper-case
// form in this mapping and stays as it is.
Value c_to_upper(NativeContext&, Args a) {
  return Value::character(static_cast<char32_t>(u_toupper(static_cast<UChar32>(a[0].as_char()))));
}
Value c_to_lower(NativeContext&, Args a) {
  return Value::character(static_cast<char32_t>(u_tolower(static_cast<UChar32>(a[0].as_char()))));
}

// --- arrays ----------------------------------------------------------------------

Value a_len(NativeContext&, Args a) {
  return Value::integer(static_cast<std::int64_t>(a[0].arr().items.size()));
}
Value a_is_empty(NativeContext&, Args a) {
  return Value::boolean(a[0].arr().items.empty());
}
Value a_push(NativeContext& ctx, Args a) {
  auto& items = a[0].mut_array();
  // A limit of 0 means no limit. The test comes before the push, so an array already at the limit
  // is refused another item.
  if (ctx.limits().max_array_size && items.size() >= ctx.limits().max_array_size) {
    ctx.fail(ErrorKind::data_too_large, "Size of array exceeds maximum limit");
  }
  items.push_back(std::move(a[1]));
  return unit();
}
Value a_append(NativeContext& ctx, Args a) {
  const auto more = a[1].arr().items;  // a copy: the argument may be the array itself
  auto& items = a[0].mut_array();
  // The combined size is tested before anything is inserted, so the append happens in full or not
  // at all: with a limit of 10, adding 5 items to 6 fails.
  if (ctx.limits().max_array_size && items.size() + more.size() > ctx.limits().max_array_size) {
    ctx.fail(ErrorKind::data_too_large, "Size of array exceeds maximum limit");
  }
  items.insert(items.end(), more.begin(), more.end());
  return unit();
}
// Positions outside the array are clamped, not refused: with 3 items, -1 inserts before the last
// one, 99 appends and -9 inserts at the front.
Value a_insert(NativeContext& ctx, Args a) {
  auto& items = a[0].mut_array();
  if (ctx.limits().max_array_size && items.size() >= ctx.limits().max_array_size) {
    ctx.fail(ErrorKind::data_too_large, "Size of array exceeds maximum limit");
  }
  std::int64_t at = a[1].as_int();
  const auto n = static_cast<std::int64_t>(items.size());
  if (at < 0) at = std::max<std::int64_t>(0, at + n);
  at = std::min(at, n);
  items.insert(items.begin() + at, std::move(a[2]));
  return unit();
}
Value a_pop(NativeContext&, Args a) {
  // Calling back() on an empty vector is undefined, so this case returns unit first. A script
  // cannot tell it from popping an item that is itself unit.
  if (a[0].arr().items.empty()) return unit();
  auto& items = a[0].mut_array();
  Value v = std::move(items.back());
  items.pop_back();
  return v;
}
Value a_shift(NativeContext&, Args a) {
  if (a[0].arr().items.empty()) return unit();
  auto& items = a[0].mut_array();
  Value v = std::move(items.front());
  items.erase(items.begin());
  return v;
}
// Unlike a_insert, an index outside the array changes nothing and returns unit: with 3 items, -1
// removes the last one, while 3 and -4 do nothing.
Value a_remove(NativeContext&, Args a) {
  std::int64_t at = a[1].as_int();
  const auto n = static_cast<std::int64_t>(a[0].arr().items.size());
  if (at < 0) at += n;
  if (at < 0 || at >= n) return unit();
  auto& items = a[0].mut_array();
  Value v = std::move(items[static_cast<std::size_t>(at)]);
  items.erase(items.begin() + at);
  return v;
}
Value a_clear(NativeContext&, Args a) {
  a[0] = Value::array({});
  return unit();
}
Value a_truncate(NativeContext&, Args a) {
  const std::int64_t n = std::max<std::int64_t>(0, a[1].as_int());
  // The size test keeps resize from growing the array, which would fill it up with default values.
  if (static_cast<std::size_t>(n) < a[0].arr().items.size()) a[0].mut_array().resize(static_cast<std::size_t>(n));
  return unit();
}
Value a_reverse(NativeContext&, Args a) {
  auto& items = a[0].mut_array();
  std::reverse(items.begin(), items.end());
  return unit();
}
Value a_contains(NativeContext&, Args a) {
  for (const Value& item : a[0].arr().items) {
    if (values_equal(item, a[1])) return Value::boolean(true);
  }
  return Value::boolean(false);
}
Value a_index_of(NativeContext&, Args a) {
  const auto& items = a[0].arr().items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (values_equal(items[i], a[1])) return Value::integer(static_cast<std::int64_t>(i));
  }
  return Value::integer(-1);
}
Value a_get(NativeContext&, Args a) {
  const auto& items = a[0].arr().items;
  std::int64_t at = a[1].as_int();
  if (at < 0) at += static_cast<std::int64_t>(items.size());
  if (at < 0 || at >= static_cast<std::int64_t>(items.size())) return unit();
  return items[static_cast<std::size_t>(at)];
}

// Calls a callback with the item, and with its index when it takes two.
Value call_item(NativeContext& ctx, const Value& fn, std::size_t arity, const Value& item, std::size_t index) {
  if (arity >= 2) {
    Value args[2] = {item, Value::integer(static_cast<std::int64_t>(index))};
    return ctx.call(fn, args);
  }
  Value args[1] = {item};
  return ctx.call(fn, args);
}

// Only a real bool counts, so a callback returning 0 or unit is an error and not "false". The text
// in what starts the message.
bool callback_true(NativeContext& ctx, const Value& v, std::string_view what) {
  if (!v.is_bool()) ctx.fail(std::string(what) + " must return a bool, not " + std::string(type_name(v)));
  return v.as_bool();
}

Value a_filter(NativeContext& ctx, Args a) {
  const Value items_value = a[0];  // held: the callback may change the variable
  const std::size_t arity = ctx.arity(a[1]).value_or(1);
  std::vector<Value> out;
  const auto& items = items_value.arr().items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (callback_true(ctx, call_item(ctx, a[1], arity, items[i], i), "The filter function")) out.push_back(items[i]);
  }
  return Value::array(std::move(out));
}
Value a_map(NativeContext& ctx, Args a) {
  // Held for the reason given in a_filter: the loop refers to the items inside this value while
  // the callback runs script code.
  const Value items_value = a[0];
  const std::size_t arity = ctx.arity(a[1]).value_or(1);
  std::vector<Value> out;
  const auto& items = items_value.arr().items;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) out.push_back(call_item(ctx, a[1], arity, items[i], i));
  return Value::array(std::move(out));
}
// Stops at the first item that passes, so later ones are not given to the callback. An empty array
// gives false.
Value a_some(NativeContext& ctx, Args a) {
  const Value items_value = a[0];
  const std::size_t arity = ctx.arity(a[1]).value_or(1);
  const auto& items = items_value.arr().items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (callback_true(ctx, call_item(ctx, a[1], arity, items[i], i), "The predicate")) return Value::boolean(true);
  }
  return Value::boolean(false);
}
// Stops at the first item that does not pass. An empty array gives true.
Value a_all(NativeContext& ctx, Args a) {
  const Value items_value = a[0];
  const std::size_t arity = ctx.arity(a[1]).value_or(1);
  const auto& items = items_value.arr().items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!callback_true(ctx, call_item(ctx, a[1], arity, items[i], i), "The predicate")) return Value::boolean(false);
  }
  return Value::boolean(true);
}
Value a_reduce(NativeContext& ctx, Args a) {
  const Value items_value = a[0];
  const auto& items = items_value.arr().items;
  // Without a start value the first call gets unit as its accumulator, not the first item. For an
  // empty array the start value, or unit, is the result. The callback is always given two
  // arguments, the accumulator and the item, and no index.
  Value acc = a.size() > 2 ? a[2] : Value();
  for (std::size_t i = 0; i < items.size(); ++i) {
    Value args[2] = {acc, items[i]};
    acc = ctx.call(a[1], args);
  }
  return acc;
}
Value a_retain(NativeContext& ctx, Args a) {
  // The array was moved out of its variable for this call.
  const std::size_t arity = ctx.arity(a[1]).value_or(1);
  std::vector<Value> kept;
  const Value items_value = a[0];
  const auto& items = items_value.arr().items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (callback_true(ctx, call_item(ctx, a[1], arity, items[i], i), "The filter function")) kept.push_back(items[i]);
  }
  // Assigned only after the last callback, so the loop reads the old items throughout and a
  // failing callback does not leave a half-filtered array in a[0].
  a[0] = Value::array(std::move(kept));
  return unit();
}

// Orders two values of one sortable type; false when they cannot be ordered.
bool natural_less(const Value& x, const Value& y, bool& ok) {
  if ((x.is_int() || x.is_float()) && (y.is_int() || y.is_float())) {
    // Two ints are compared as ints, because large neighbours could become equal as doubles.
    if (x.is_int() && y.is_int()) return x.as_int() < y.as_int();
    return as_double(x) < as_double(y);
  }
  if (x.type() != y.type()) {
    ok = false;
    return false;
  }
  switch (x.type()) {
    case Type::string:
      return x.string_view() < y.string_view();
    case Type::character:
      return x.as_char() < y.as_char();
    case Type::boolean:
      return !x.as_bool() && y.as_bool();
    default:
      ok = false;
      return false;
  }
}

// A stable merge sort that only ever compares elements inside the range, so
// an inconsistent comparator can give any order but never reads astray.
template <class Less>
void merge_sort(std::vector<Value>& items, Less less) {
  const std::size_t n = items.size();
  std::vector<Value> buffer(n);
  // Merges runs of 1, 2, 4 and so on. For [3, 1, 2] the first pass gives [1, 3, 2], with the 2
  // having no partner, and the second merges [1, 3] with [2] into [1, 2, 3].
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      // Both bounds are cut to n, so a last run that is short or has no partner stays inside the
      // vector; it is still moved into the buffer.
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        // The right item goes first only when it is strictly less; on a tie the left one does,
        // which keeps equal items in their old order.
        if (less(items[j], items[i])) {
          buffer[k++] = std::move(items[j++]);
        } else {
          buffer[k++] = std::move(items[i++]);
        }
      }
      while (i < mid) buffer[k++] = std::move(items[i++]);
      while (j < hi) buffer[k++] = std::move(items[j++]);
    }
    // The pass leaves its result in the buffer and moved-from values in items, so the two change
    // places before the next pass.
    items.swap(buffer);
  }
}

Value a_sort(NativeContext& ctx, Args a) {
  // Sorts a copy, because merge_sort moves values back and forth and a comparer can fail halfway.
  // The variable gets the result only once the sort is complete.
  std::vector<Value> items = a[0].arr().items;
  bool ok = true;
  if (a.size() == 1) {
    merge_sort(items, [&](const Value& x, const Value& y) { return natural_less(x, y, ok); });
    // Checked after the sort, as natural_less cannot stop it. An array of one item is never
    // compared, so it passes whatever its type.
    if (!ok) ctx.fail("Elements of different or unsortable types cannot be sorted without a comparer");
  } else {
    const Value fn = a[1];
    merge_sort(items, [&](const Value& x, const Value& y) {
      // A negative answer puts x before y, so a comparer returning x - y sorts upwards; zero and
      // positive answers both mean "not less". x is the item that stood later in the array.
      Value args[2] = {x, y};
      Value r = ctx.call(fn, args);
      if (!r.is_int()) ctx.fail("The comparer must return an integer, not " + std::string(type_name(r)));
      return r.as_int() < 0;
    });
  }
  a[0] = Value::array(std::move(items));
  return unit();
}

// --- maps ------------------------------------------------------------------------

Value m_len(NativeContext&, Args a) {
  return Value::integer(static_cast<std::int64_t>(a[0].map_obj().size()));
}
Value m_is_empty(NativeContext&, Args a) {
  return Value::boolean(a[0].map_obj().size() == 0);
}
Value m_keys(NativeContext&, Args a) {
  const MapObj& m = a[0].map_obj();
  std::vector<Value> out;
  out.reserve(m.size());
  for (std::size_t i = 0; i < m.size(); ++i) out.push_back(Value::string(m.key_at(i)));
  return Value::array(std::move(out));
}
Value m_values(NativeContext&, Args a) {
  std::vector<Value> out;
  for (const auto& [k, v] : a[0].map_obj().entries()) out.push_back(v);
  return Value::array(std::move(out));
}
Value m_contains(NativeContext&, Args a) {
  return Value::boolean(a[0].map_obj().contains(a[1].string_view()));
}
Value m_get(NativeContext&, Args a) {
  const Value* v = a[0].map_obj().find(a[1].string_view());
  // A missing key gives unit, just like a key whose value is unit; m_contains tells the two apart.
  return v ? *v : unit();
}
Value m_remove(NativeContext&, Args a) {
  // A missing key returns early, before mut_map is asked for, so the map is not touched.
  if (!a[0].map_obj().find(a[1].string_view())) return unit();
  Value removed;
  a[0].mut_map().erase(a[1].string_view(), &removed);
  return removed;
}
Value m_clear(NativeContext&, Args a) {
  a[0] = Value::map();
  return unit();
}

Value r_contains(NativeContext&, Args a) {
  const RangeObj& r = a[0].range();
  const std::int64_t x = a[1].as_int();
  // The end belongs to the range only if it is inclusive: from 1 to 5, the number 5 is in the
  // inclusive range but not in the other.
  return Value::boolean(x >= r.start && (r.inclusive ? x <= r.end : x < r.end));
}

// --- the table ---------------------------------------------------------------------

Overload fn(std::vector<TypeMask> params, BuiltinFn f) {
  Overload o;
  o.params = std::move(params);
  o.builtin = f;
  return o;
}
// For functions that write to a[0] or take a mutable container from it. A new function that does
// so needs this helper rather than fn.
Overload mut(std::vector<TypeMask> params, BuiltinFn f) {
  Overload o = fn(std::move(params), f);
  o.mutates_first = true;
  return o;
}
// The masks cover only the leading arguments, and any number may follow them.
Overload var(std::vector<TypeMask> params, BuiltinFn f) {
  Overload o = fn(std::move(params), f);
  o.variadic = true;
  return o;
}

// Built on the first call and not changed afterwards. The keys are views of string literals, which
// last as long as the program. Optional arguments are written as separate overloads sharing one
// function, which looks at a.size() to tell them apart, as b_parse_int does.
const std::unordered_map<std::string_view, OverloadSet>& table() {
  static const std::unordered_map<std::string_view, OverloadSet> t = {
      {"print", {fn({kAnyType}, b_print)}},
      {"debug", {fn({kAnyType}, b_debug)}},
      {"type_of", {fn({kAnyType}, b_type_of)}},
      {"to_string", {fn({kAnyType}, b_to_string)}},
      {"to_debug", {fn({kAnyType}, b_to_debug)}},
      {"Fn", {fn({kString}, b_fn)}},
      {"call", {var({kFnPtr}, b_call)}},
      {"curry", {var({kFnPtr}, b_curry)}},
      {"parse_int", {fn({kString}, b_parse_int), fn({kString, kInt}, b_parse_int)}},
      {"parse_float", {fn({kString}, b_parse_float)}},
      {"abs", {fn({kNumber}, b_abs)}},
      {"min", {fn({kNumber, kNumber}, b_min)}},
      {"max", {fn({kNumber, kNumber}, b_max)}},
      {"floor", {fn({kFloat}, b_floor)}},
      {"ceiling", {fn({kFloat}, b_ceiling)}},
      {"round", {fn({kFloat}, b_round)}},
      {"sqrt", {fn({kNumber}, b_sqrt)}},
      {"to_int", {fn({kNumber | kChar}, b_to_int)}},
      {"to_float", {fn({kNumber}, b_to_float)}},
      {"range", {fn({kInt, kInt}, b_range)}},
      {"len", {fn({kString}, s_len), fn({kArray}, a_len), fn({kMap}, m_len)}},
      {"is_empty", {fn({kString}, s_is_empty), fn({kArray}, a_is_empty), fn({kMap}, m_is_empty)}},
      {"contains",
       {fn({kString, kString | kChar}, s_contains), fn({kArray, kAnyType}, a_contains),
        fn({kMap, kString}, m_contains), fn({kRange, kInt}, r_contains)}},
      {"starts_with", {fn({kString, kString | kChar}, s_starts_with)}},
      {"ends_with", {fn({kString, kString | kChar}, s_ends_with)}},
      {"index_of",
       {fn({kString, kString | kChar}, s_index_of), fn({kString, kString | kChar, kInt}, s_index_of),
        fn({kArray, kAnyType}, a_index_of)}},
      {"sub_string", {fn({kString, kInt}, s_sub_string), fn({kString, kInt, kInt}, s_sub_string)}},
      {"split", {fn({kString, kString | kChar | kInt}, s_split)}},
      {"trim", {mut({kString}, s_trim)}},
      {"to_lower", {fn({kString}, s_to_lower), fn({kChar}, c_to_lower)}},
      {"to_upper", {fn({kString}, s_to_upper), fn({kChar}, c_to_upper)}},
      {"make_lower", {mut({kString}, s_make_lower)}},
      {"make_upper", {mut({kString}, s_make_upper)}},
      {"replace", {mut({kString, kString | kChar, kString | kChar}, s_replace)}},
      {"chars", {fn({kString}, s_chars)}},
      {"truncate", {mut({kString, kInt}, s_truncate), mut({kArray, kInt}, a_truncate)}},
      {"pad", {mut({kString, kInt, kString | kChar}, s_pad)}},
      {"clear", {mut({kString}, s_clear), mut({kArray}, a_clear), mut({kMap}, m_clear)}},
      {"push", {mut({kArray, kAnyType}, a_push)}},
      {"append", {mut({kArray, kArray}, a_append)}},
      {"insert", {mut({kArray, kInt, kAnyType}, a_insert)}},
      {"pop", {mut({kArray}, a_pop)}},
      {"shift", {mut({kArray}, a_shift)}},
      {"remove", {mut({kArray, kInt}, a_remove), mut({kMap, kString}, m_remove)}},
      {"reverse", {mut({kArray}, a_reverse)}},
      {"sort", {mut({kArray}, a_sort), mut({kArray, kFnPtr}, a_sort)}},
      {"get", {fn({kArray, kInt}, a_get), fn({kMap, kString}, m_get)}},
      {"filter", {fn({kArray, kFnPtr}, a_filter)}},
      {"map", {fn({kArray, kFnPtr}, a_map)}},
      {"some", {fn({kArray, kFnPtr}, a_some)}},
      {"all", {fn({kArray, kFnPtr}, a_all)}},
      {"reduce", {fn({kArray, kFnPtr}, a_reduce), fn({kArray, kFnPtr, kAnyType}, a_reduce)}},
      {"retain", {mut({kArray, kFnPtr}, a_retain)}},
      {"keys", {fn({kMap}, m_keys)}},
      {"values", {fn({kMap}, m_values)}},
  };
  return t;
}

}  // namespace

// Null means there is no built-in of that name. The pointer leads into the static table, so the
// caller must not free it and may keep it while the program runs.
const OverloadSet* find_builtins(std::string_view name) {
  auto it = table().find(name);
  return it == table().end() ? nullptr : &it->second;
}

}  // namespace quarnel::plugins::rhai
