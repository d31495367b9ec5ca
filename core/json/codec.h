// Codecs: how one C++ type is read from JSON text, read from a parsed Value
// and written. A codec is a type with
//   using value_type = ...;
//   static constexpr std::string_view expecting;   // its name in messages
//   static bool read(TextReader&, value_type&);
//   static bool read(ValueReader&, const Value&, value_type&);
//   static void write(Writer&, const value_type&);
// CodecFor<T> picks the usual codec of a type; a field that needs another
// name in messages (usize for a size_t) names its codec explicitly.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json/ordered_map.h"
#include "core/json/text_reader.h"
#include "core/json/value.h"
#include "core/json/value_reader.h"
#include "core/json/writer.h"

namespace quarnel::core::json {

// A string literal usable as a template argument: IntegerCodec<uint8_t, "u8">.
template <std::size_t N>
struct Literal {
  // Left implicit so that a plain "u8" can stand as a template argument. N counts the terminating
  // zero, which is copied too.
  constexpr Literal(const char (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  // Drops the terminating zero: "u8" has N = 3 and gives a view of two characters. For a template
  // argument the characters have static storage, so the codecs can keep this view as `expecting`.
  constexpr std::string_view view() const { return {chars, N - 1}; }
  // Must stay public: a class type can be a template parameter only if all its members are.
  char chars[N];
};

// Left undefined, so a type without a codec fails to compile where CodecFor names it. The second
// parameter lets a specialisation apply under a condition on T.
template <class T, class = void>
struct DefaultCodec;  // specialised below and by the record, enum and choice headers

template <class T>
using CodecFor = typename DefaultCodec<T>::type;

void write_value(Writer& out, const Value& value);

// Takes an int because peek_token can also return kEnd. A "+" or "." does not start a JSON number.
inline bool is_number_start(int c) {
  return c == '-' || (c >= '0' && c <= '9');
}

// Brings a parsed Value into the form the text reader delivers, so that both read paths share one
// conversion. Call it only when is_number() holds: any kind other than the two integers is read as
// a float.
inline Number number_of(const Value& v) {
  Number n;
  switch (v.kind()) {
    case Value::Kind::unsigned_integer:
      n.kind = Number::Kind::unsigned_integer;
      n.u = v.as_unsigned();
      break;
    case Value::Kind::signed_integer:
      n.kind = Number::Kind::signed_integer;
      n.i = v.as_signed();
      break;
    default: n.kind = Number::Kind::floating; n.d = v.as_float();
  }
  return n;
}

struct BoolCodec {
  using value_type = bool;
  static constexpr std::string_view expecting = "a boolean";
  static bool read(TextReader& in, bool& out) {
    switch (in.peek_token()) {
      case 't':
        in.bump();
        // Set before the rest of the word is checked, so `out` means something only when read
        // returns true.
        out = true;
        return in.read_ident("rue");
      case 'f':
        in.bump();
        out = false;
        return in.read_ident("alse");
      case kEnd: return in.fail_at_next(Syntax::eof_while_parsing_value);
      default: return in.fail_invalid_type(expecting);
    }
  }
  static bool read(ValueReader& in, const Value& v, bool& out) {
    if (!v.is_bool()) return in.fail_invalid_type(v, expecting);
    out = v.as_bool();
    return true;
  }
  static void write(Writer& out, bool v) { out.boolean(v); }
};

template <class Int, Literal Name>
struct IntegerCodec {
  using value_type = Int;
  static constexpr std::string_view expecting = Name.view();

  // The range check for both readers, which is why the reader's type is a template parameter.
  template <class In>
  static bool accept(In& in, const Number& n, Int& out) {
    switch (n.kind) {
      case Number::Kind::unsigned_integer:
        // Compared as 64-bit unsigned, where the largest value of every Int fits. For u8, 255
        // passes and 300 fails as an invalid value.
        if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
          out = static_cast<Int>(n.u);
          return true;
        }
        return in.fail(invalid_value(found_integer(n.u), expecting));
      case Number::Kind::signed_integer:
        // Only the lower bound is tested, which relies on the signed kind carrying negative
        // numbers and the unsigned kind all others. An unsigned Int refuses this kind outright, so
        // -1 is an invalid value for u8.
        if constexpr (std::is_signed_v<Int>) {
          if (n.i >= static_cast<std::int64_t>(std::numeric_limits<Int>::min())) {
            out = static_cast<Int>(n.i);
            return true;
          }
        }
        return in.fail(invalid_value(found_integer(n.i), expecting));
      // A float is the wrong type even when it is whole: a number that arrives as floating 1.0 is
      // not taken as 1.
      case Number::Kind::floating:
        return in.fail(invalid_type(found_float(n.d, in.float_style()), expecting));
    }
    return false;
  }
  static bool read(TextReader& in, Int& out) {
    const int c = in.peek_token();
    if (is_number_start(c)) {
      Number n;
      // The range check runs only after the number has been read; a failed read returns at once
      // with the reader's own error.
      return in.read_number(n) && accept(in, n, out);
    }
    if (c == kEnd) return in.fail_at_next(Syntax::eof_while_parsing_value);
    return in.fail_invalid_type(expecting);
  }
  static bool read(ValueReader& in, const Value& v, Int& out) {
    if (!v.is_number()) return in.fail_invalid_type(v, expecting);
    return accept(in, number_of(v), out);
  }
  static void write(Writer& out, Int v) {
    if constexpr (std::is_signed_v<Int>) {
      out.signed_integer(v);
    } else {
      out.unsigned_integer(v);
    }
  }
};

using U8Codec = IntegerCodec<std::uint8_t, "u8">;
using U16Codec = IntegerCodec<std::uint16_t, "u16">;
using U32Codec = IntegerCodec<std::uint32_t, "u32">;
using U64Codec = IntegerCodec<std::uint64_t, "u64">;
// The same values as U64Codec; only the name in messages differs.
using UsizeCodec = IntegerCodec<std::uint64_t, "usize">;
using I32Codec = IntegerCodec<std::int32_t, "i32">;
using I64Codec = IntegerCodec<std::int64_t, "i64">;

template <class F, Literal Name>
struct FloatCodec {
  using value_type = F;
  static constexpr std::string_view expecting = Name.view();
  // Integers are accepted too, so 3 reads as 3.0. Those with more digits than F can hold are
  // rounded: 16777217 becomes 16777216 as a float.
  static F from(const Number& n) {
    switch (n.kind) {
      case Number::Kind::unsigned_integer: return static_cast<F>(n.u);
      case Number::Kind::signed_integer: return static_cast<F>(n.i);
      case Number::Kind::floating: return static_cast<F>(n.d);
    }
    return 0;
  }
  static bool read(TextReader& in, F& out) {
    const int c = in.peek_token();
    if (is_number_start(c)) {
      Number n;
      if (!in.read_number(n)) return false;
      out = from(n);
      return true;
    }
    if (c == kEnd) return in.fail_at_next(Syntax::eof_while_parsing_value);
    return in.fail_invalid_type(expecting);
  }
  static bool read(ValueReader& in, const Value& v, F& out) {
    if (!v.is_number()) return in.fail_invalid_type(v, expecting);
    out = from(number_of(v));
    return true;
  }
  static void write(Writer& out, F v) { out.finite_floating(v); }
  // Whether `v` has a written form; an optional field without one is none.
  static bool has_form(F v) { return std::isfinite(v); }
};

using F32Codec = FloatCodec<float, "f32">;
using F64Codec = FloatCodec<double, "f64">;

// A string; `Expecting` names it in messages ("a string", "path string").
template <Literal Expecting>
struct NamedStringCodec {
  using value_type = std::string;
  // Also the text used when the value has another type, so codecs that differ only in this name
  // read and write alike.
  static constexpr std::string_view expecting = Expecting.view();
  static bool read(TextReader& in, std::string& out) {
    const int c = in.peek_token();
    if (c == '"') return in.read_string(out);
    if (c == kEnd) return in.fail_at_next(Syntax::eof_while_parsing_value);
    return in.fail_invalid_type(expecting);
  }
  static bool read(ValueReader& in, const Value& v, std::string& out) {
    if (!v.is_string()) return in.fail_invalid_type(v, expecting);
    out = v.as_string();
    return true;
  }
  static void write(Writer& out, const std::string& v) { out.string(v); }
};

using StringCodec = NamedStringCodec<"a string">;

// Any JSON value, kept as it is.
struct ValueCodec {
  using value_type = Value;
  static constexpr std::string_view expecting = "any valid JSON value";
  static bool read(TextReader& in, Value& out) { return in.read_value(out); }
  // Cannot fail, since every Value is acceptable; the reader is not needed.
  static bool read(ValueReader&, const Value& v, Value& out) {
    out = v;
    return true;
  }
  static void write(Writer& out, const Value& v) { write_value(out, v); }
};

// A free JSON object, members kept in their order.
struct ObjectCodec {
  using value_type = Object;
  static constexpr std::string_view expecting = "a map";
  static bool read(TextReader& in, Object& out) {
    // Looks at the first token before parsing, so that an array or a number is reported as not
    // being a map instead of being read in full first.
    const int c = in.peek_token();
    if (c == '{') {
      Value v;
      if (!in.read_value(v)) return false;
      out = std::move(v.as_object());
      return true;
    }
    if (c == kEnd) return in.fail_at_next(Syntax::eof_while_parsing_value);
    return in.fail_invalid_type(expecting);
  }
  static bool read(ValueReader& in, const Value& v, Object& out) {
    if (!v.is_object()) return in.fail_invalid_type(v, expecting);
    out = v.as_object();
    return true;
  }
  // write_value takes a Value, so the object is wrapped in a temporary one for the call.
  static void write(Writer& out, const Object& v) { write_value(out, Value(v)); }
};

// An array whose elements are all read and written by C. Reading replaces what the vector held;
// after a failure it keeps the elements read so far, the last of them possibly incomplete, so
// callers must discard it.
template <class C>
struct SeqCodec {
  using value_type = std::vector<typename C::value_type>;
  static constexpr std::string_view expecting = "a sequence";
  static bool read(TextReader& in, value_type& out) {
    const int c = in.peek_token();
    if (c != '[') {
      if (c == kEnd) return in.fail_at_next(Syntax::eof_while_parsing_value);
      return in.fail_invalid_type(expecting);
    }
    // Paired with leave() below. The error returns skip leave(), so a reader that has failed is
    // not to be used for further values.
    if (!in.enter()) return false;
    out.clear();
    bool first = true;
    for (;;) {
      // Negative means an error already reported, zero that the closing bracket is next, and a
      // positive result that an element follows.
      const int e = in.next_element(first);
      if (e < 0) return false;
      if (e == 0) break;
      // The element is created first and then read in place, which saves a move.
      out.emplace_back();
      if (!C::read(in, out.back())) return false;
    }
    // next_element only saw the closing bracket; it is consumed here.
    in.bump();
    in.leave();
    return true;
  }
  static bool read(ValueReader& in, const Value& v, value_type& out) {
    if (!v.is_array()) return in.fail_invalid_type(v, expecting);
    out.clear();
    out.reserve(v.as_array().size());
    for (const Value& item : v.as_array()) {
      out.emplace_back();
      if (!C::read(in, item, out.back())) return false;
    }
    return true;
  }
  static void write(Writer& out, const value_type& v) {
    out.begin_array();
    for (const auto& item : v) C::write(out, item);
    out.end_array();
  }
};

// Adds null to what C accepts. For nested optionals the outermost one takes the null, so an empty
// inner optional does not survive being written and read back.
template <class C>
struct OptionalCodec {
  using value_type = std::optional<typename C::value_type>;
  // Messages name the inner type, without saying that null would do as well.
  static constexpr std::string_view expecting = C::expecting;
  static bool read(TextReader& in, value_type& out) {
    // Of the JSON values only null starts with "n", so one character decides. The rest of the word
    // is still checked.
    if (in.peek_token() == 'n') {
      in.bump();
      out.reset();
      return in.read_ident("ull");
    }
    // Read into a local first, so `out` keeps its old value if C fails.
    typename C::value_type inner{};
    if (!C::read(in, inner)) return false;
    out = std::move(inner);
    return true;
  }
  static bool read(ValueReader& in, const Value& v, value_type& out) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    typename C::value_type inner{};
    if (!C::read(in, v, inner)) return false;
    out = std::move(inner);
    return true;
  }
  static void write(Writer& out, const value_type& v) {
    // Applies only to codecs that offer has_form, such as FloatCodec: an optional double holding
    // NaN or infinity is written as null, and so reads back as empty.
    if constexpr (requires { C::has_form(*v); }) {
      if (v && !C::has_form(*v)) {
        out.null();
        return;
      }
    }
    if (v) {
      C::write(out, *v);
    } else {
      out.null();
    }
  }
};

// Used when a parsed array has more than the two elements a pair takes.
inline constexpr std::string_view kFewerElementsInArray = "fewer elements in array";

// A pair is written as an array of exactly two elements. Reading stores each half as it goes, so
// after a failure `out` may hold a new first and an old second.
template <class A, class B>
struct PairCodec {
  using value_type = std::pair<typename A::value_type, typename B::value_type>;
  static constexpr std::string_view expecting = "a tuple of size 2";
  static bool read(TextReader& in, value_type& out) {
    const int c = in.peek_token();
    if (c != '[') {
      if (c == kEnd) return in.fail_at_next(Syntax::eof_while_parsing_value);
      return in.fail_invalid_type(expecting);
    }
    if (!in.enter()) return false;
    // Shared by both next_element calls, as the second must know that an element came before it.
    bool first = true;
    int e = in.next_element(first);
    if (e < 0) return false;
    // The text "[]" ends here with length 0, and "[7]" at the second such check with length 1.
    if (e == 0) {
      in.bump();
      return in.fail(invalid_length(0, expecting));
    }
    if (!A::read(in, out.first)) return false;
    e = in.next_element(first);
    if (e < 0) return false;
    if (e == 0) {
      in.bump();
      return in.fail(invalid_length(1, expecting));
    }
    if (!B::read(in, out.second)) return false;
    // Closing the array, and whatever might follow the second element, is left to the reader.
    return in.end_array();
  }
  static bool read(ValueReader& in, const Value& v, value_type& out) {
    if (!v.is_array()) return in.fail_invalid_type(v, expecting);
    const Array& items = v.as_array();
    if (items.empty()) return in.fail(invalid_length(0, expecting));
    // The first element is read before the length is checked, as in the text form: for a single
    // element of the wrong type, the type is reported and not the length.
    if (!A::read(in, items[0], out.first)) return false;
    if (items.size() < 2) return in.fail(invalid_length(1, expecting));
    if (!B::read(in, items[1], out.second)) return false;
    // Checked last, so for [1,2,3] both halves have been stored before the failure with length 3.
    if (items.size() > 2) return in.fail(invalid_length(items.size(), kFewerElementsInArray));
    return true;
  }
  static void write(Writer& out, const value_type& v) {
    out.begin_array();
    A::write(out, v.first);
    B::write(out, v.second);
    out.end_array();
  }
};

// A map from text to values, in the order of the text.
template <class C>
struct MapCodec {
  using value_type = OrderedMap<typename C::value_type>;
  static constexpr std::string_view expecting = "a map";
  static bool read(TextReader& in, value_type& out) {
    const int c = in.peek_token();
    if (c != '{') {
      if (c == kEnd) return in.fail_at_next(Syntax::eof_while_parsing_value);
      return in.fail_invalid_type(expecting);
    }
    if (!in.enter()) return false;
    out.clear();
    bool first = true;
    std::string_view key_view;
    for (;;) {
      // The same convention as next_element: negative for an error, zero at the closing brace,
      // positive when a key was found.
      const int k = in.next_key(first, key_view);
      if (k < 0) return false;
      if (k == 0) break;
      // Copied before the value is read, since the view is filled by the reader and the next read
      // may replace what it points to.
      std::string key(key_view);
      typename C::value_type item{};
      if (!in.read_colon() || !C::read(in, item)) return false;
      // A repeated key is no error; the later value replaces the earlier, so {"a":1,"a":2} gives
      // 2.
      out.insert_or_assign(std::move(key), std::move(item));
    }
    in.bump();
    in.leave();
    return true;
  }
  // Follows the same rules as the text form, with the members taken in the object's order, so the
  // last of equal keys wins here too.
  static bool read(ValueReader& in, const Value& v, value_type& out) {
    if (!v.is_object()) return in.fail_invalid_type(v, expecting);
    out.clear();
    for (const Member& m : v.as_object()) {
      typename C::value_type item{};
      if (!C::read(in, m.value, item)) return false;
      out.insert_or_assign(m.key, std::move(item));
    }
    return true;
  }
  static void write(Writer& out, const value_type& v) {
    out.begin_object();
    for (const auto& [key, item] : v) {
      out.key(key);
      C::write(out, item);
    }
    out.end_object();
  }
};

template <>
struct DefaultCodec<bool> {
  using type = BoolCodec;
};
template <>
struct DefaultCodec<std::uint8_t> {
  using type = U8Codec;
};
template <>
struct DefaultCodec<std::uint16_t> {
  using type = U16Codec;
};
template <>
struct DefaultCodec<std::uint32_t> {
  using type = U32Codec;
};
// UsizeCodec has the same C++ type and so can never be picked from the type alone.
template <>
struct DefaultCodec<std::uint64_t> {
  using type = U64Codec;
};
template <>
struct DefaultCodec<std::int32_t> {
  using type = I32Codec;
};
template <>
struct DefaultCodec<std::int64_t> {
  using type = I64Codec;
};
template <>
struct DefaultCodec<float> {
  using type = F32Codec;
};
template <>
struct DefaultCodec<double> {
  using type = F64Codec;
};
template <>
struct DefaultCodec<std::string> {
  using type = StringCodec;
};
// Keeps whatever JSON stands there, null included, whereas an optional Value would turn null into
// an empty optional.
template <>
struct DefaultCodec<Value> {
  using type = ValueCodec;
};
template <>
struct DefaultCodec<Object> {
  using type = ObjectCodec;
};
// The container forms build on CodecFor of their parts and so nest to any depth: a vector of
// optional int32_t gets SeqCodec<OptionalCodec<I32Codec>>. The part needs a default codec of its
// own.
template <class T>
struct DefaultCodec<std::vector<T>> {
  using type = SeqCodec<CodecFor<T>>;
};
template <class T>
struct DefaultCodec<std::optional<T>> {
  using type = OptionalCodec<CodecFor<T>>;
};
// Both halves use their default codecs; a half that needs another name in messages requires
// PairCodec to be spelled out.
template <class A, class B>
struct DefaultCodec<std::pair<A, B>> {
  using type = PairCodec<CodecFor<A>, CodecFor<B>>;
};
// Only the value type is looked up, since the keys are text.
template <class T>
struct DefaultCodec<OrderedMap<T>> {
  using type = MapCodec<CodecFor<T>>;
};

}  // namespace quarnel::core::json
