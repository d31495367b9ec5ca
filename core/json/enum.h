// Closed choices without data, written as the variant's name in a string and
// read from that string or from a one-key object whose value is null:
//
//   enum class CrawlMode { site, list };
//   template <> struct JsonEnum<CrawlMode> {
//     static constexpr std::array<std::string_view, 2> names = {"site", "list"};
//   };
//
// The enumerators are numbered 0..N-1 in declaration order; names[i] is the
// name of enumerator i.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/json/codec.h"
#include "core/result.h"

namespace quarnel::core::json {

template <class E>
struct JsonEnum;

template <class E>
concept JsonEnumType = std::is_enum_v<E> && requires {
  JsonEnum<E>::names;
};

// The position of `name` among a choice's variant names, or -1; names are
// compared exactly.
inline int find_variant(std::span<const std::string_view> names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

template <JsonEnumType E>
std::string_view enum_name(E value) {
  return JsonEnum<E>::names[static_cast<std::size_t>(value)];
}

// The variant named exactly `name`, or the unknown-variant message.
template <JsonEnumType E>
Result<E, std::string> enum_from_name(std::string_view name) {
  const std::span<const std::string_view> names(JsonEnum<E>::names);
  const int found = find_variant(names, name);
  if (found < 0) return fail(unknown_variant(name, names));
  return static_cast<E>(found);
}

inline constexpr std::string_view kExpectingUnit = "unit";
inline constexpr std::string_view kExpectingStringOrMap = "string or map";
inline constexpr std::string_view kExpectingSingleKeyMap = "map with a single key";

// The shared shape of a choice in text: a string, or a one-key object whose
// key names the variant and whose value is read by `read_payload(index)`.
// `find` maps a name to its index or returns the unknown-variant message.
template <class Find, class Unit, class Payload>
bool read_choice_text(TextReader& in, Find&& find, Unit&& on_name, Payload&& read_payload) {
  const int c = in.peek_token();
  if (c == '"') {
    std::string_view name;
    if (!in.read_string_view(name)) return false;
    std::string error;
    const int index = find(name, error);
    if (index < 0) return in.fail(std::move(error));
    return on_name(index);
  }
  if (c != '{') {
    return in.fail_at_next(c == kEnd ? Syntax::eof_while_parsing_value : Syntax::expected_value);
  }
  if (!in.enter()) return false;
  const int k = in.peek_token();
  if (k == kEnd) return in.fail_at_next(Syntax::eof_while_parsing_object);
  if (k == '}') return in.fail_at_next(Syntax::expected_value);
  if (k != '"') return in.fail_at_next(Syntax::key_must_be_a_string);
  std::string_view name;
  if (!in.read_string_view(name)) return false;
  std::string error;
  const int index = find(name, error);
  if (index < 0) return in.fail(std::move(error));
  if (!in.read_colon()) return false;
  if (!read_payload(index)) return false;
  const int close = in.peek_token();
  if (close == '}') {
    in.bump();
    in.leave();
    return true;
  }
  return in.fail_at_last(close == kEnd ? Syntax::eof_while_parsing_object : Syntax::expected_value);
}

// The payload of a variant without data: null.
inline bool read_unit_payload(TextReader& in) {
  const int c = in.peek_token();
  if (c == 'n') {
    in.bump();
    return in.read_ident("ull");
  }
  if (c == kEnd) return in.fail_at_next(Syntax::eof_while_parsing_value);
  return in.fail_invalid_type(kExpectingUnit);
}

inline bool read_unit_payload(ValueReader& in, const Value& v) {
  if (v.is_null()) return true;
  return in.fail_invalid_type(v, kExpectingUnit);
}

// The same shape in a parsed value: a string or an object of one member.
template <class Find, class Unit, class Payload>
bool read_choice_value(ValueReader& in, const Value& v, Find&& find, Unit&& on_name,
                       Payload&& read_payload) {
  std::string error;
  if (v.is_string()) {
    const int index = find(v.as_string(), error);
    if (index < 0) return in.fail(std::move(error));
    return on_name(index);
  }
  if (!v.is_object()) return in.fail_invalid_type(v, kExpectingStringOrMap);
  const Object& object = v.as_object();
  if (object.size() != 1) return in.fail(invalid_value(kFoundMap, kExpectingSingleKeyMap));
  const Member& member = object.members().front();
  const int index = find(member.key, error);
  if (index < 0) return in.fail(std::move(error));
  return read_payload(index, member.value);
}

template <JsonEnumType E>
struct EnumCodec {
  using value_type = E;
  static constexpr std::string_view expecting = kExpectingStringOrMap;

  static int find(std::string_view name, std::string& error) {
    auto found = enum_from_name<E>(name);
    if (!found) {
      error = std::move(found).error();
      return -1;
    }
    return static_cast<int>(*found);
  }

  static bool read(TextReader& in, E& out) {
    int chosen = -1;
    if (!read_choice_text(
            in, find, [&](int index) { return chosen = index, true; },
            [&](int index) { return chosen = index, read_unit_payload(in); })) {
      return false;
    }
    out = static_cast<E>(chosen);
    return true;
  }
  static bool read(ValueReader& in, const Value& v, E& out) {
    int chosen = -1;
    if (!read_choice_value(
            in, v, find, [&](int index) { return chosen = index, true; },
            [&](int index, const Value& payload) {
              return chosen = index, read_unit_payload(in, payload);
            })) {
      return false;
    }
    out = static_cast<E>(chosen);
    return true;
  }
  static void write(Writer& out, E v) { out.string(enum_name(v)); }
};

template <JsonEnumType E>
struct DefaultCodec<E> {
  using type = EnumCodec<E>;
};

}  // namespace quarnel::core::json
