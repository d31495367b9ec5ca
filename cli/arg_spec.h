// The grammar as data: a command is a name, its texts, its arguments and its
// subcommands; an argument is its names, value type, occurrence rules,
// relations, help text and the one place of a record it fills. The parser,
// the help, the usage errors and the shell completions all read these
// declarations; nothing about a command is written twice.
#pragma once

#include <any>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cli/value_enums.h"

namespace quarnel::cli {

enum class ValueKind : std::uint8_t {
  flag,    // no value; true when present
  count,   // no value; each occurrence adds one (at most 255)
  text,    // valid Unicode, taken as typed (restricted to `words` when it has any)
  path,    // any operating-system string
  u16,
  u32,
  u64,     // also the pointer-width integers: 64-bit here
  choice,  // one of `words`, matched whole and case-sensitively
};

// One value as the parser read it: the typed text, and for integers and
// choices the number or the index of the word.
struct ParsedValue {
  std::string text;
  std::uint64_t number = 0;
};

struct ArgSpec {
  using Store = std::function<void(void* record, const std::vector<ParsedValue>& values)>;

  std::string_view id;         // the record field's name
  std::string long_name;  // without the leading "--"; empty for positionals
  char short_name = 0;
  std::string value_name;
  ValueKind kind = ValueKind::text;
  std::span<const Word> words;
  std::string_view help_text;
  std::optional<std::string_view> default_text;
  bool positional = false;
  bool required = false;
  bool multiple = false;      // repeatable option, or a positional taking every further word
  bool comma_split = false;   // every value is split at every comma
  bool after_separator = false;  // a positional that takes only the words after "--"
  bool global = false;        // declared on the root, accepted at every level
  std::vector<std::string_view> conflicts;
  std::vector<std::string_view> requires_ids;
  std::vector<std::string_view> required_unless;
  Store store;

  bool takes_value() const { return kind != ValueKind::flag && kind != ValueKind::count; }

  ArgSpec help(std::string_view text) && { help_text = text; return std::move(*this); }
  ArgSpec value(std::string_view name) && { value_name = name; return std::move(*this); }
  ArgSpec short_flag(char c) && { short_name = c; return std::move(*this); }
  ArgSpec default_value(std::string_view text) && { default_text = text; return std::move(*this); }
  ArgSpec is_required() && { required = true; return std::move(*this); }
  ArgSpec split_at_commas() && { comma_split = true; return std::move(*this); }
  ArgSpec last() && { after_separator = true; return std::move(*this); }
  ArgSpec restricted_to(std::span<const Word> list) && { words = list; return std::move(*this); }
  ArgSpec conflicts_with(std::string_view id) && { conflicts.push_back(id); return std::move(*this); }
  ArgSpec requires_arg(std::string_view id) && { requires_ids.push_back(id); return std::move(*this); }
  ArgSpec required_unless_present(std::string_view id) && {
    required_unless.push_back(id);
    return std::move(*this);
  }
};

struct CommandSpec {
  // Builds the command's value from the values of its own arguments and, for
  // a command with subcommands, the value of the chosen one (its index and
  // its value).
  using Build = std::function<std::any(const CommandSpec& self,
                                       std::span<const std::vector<ParsedValue>> own,
                                       std::size_t child_index, std::any child)>;

  std::string_view name;
  std::string_view about;
  std::string_view long_about;  // empty: the about text serves for both helps
  std::string_view after_help;
  std::vector<ArgSpec> args;
  std::vector<CommandSpec> subcommands;
  Build build;
};

// ---- Declaring arguments that fill record fields ----

namespace detail {

template <class M>
struct member_traits;
template <class C, class M>
struct member_traits<M C::*> {
  using type = M;
};

template <class T>
struct unwrap {
  using type = T;
  static constexpr bool optional = false;
  static constexpr bool list = false;
};
template <class T>
struct unwrap<std::optional<T>> {
  using type = T;
  static constexpr bool optional = true;
  static constexpr bool list = false;
};
template <class T>
struct unwrap<std::vector<T>> {
  using type = T;
  static constexpr bool optional = false;
  static constexpr bool list = true;
};

template <class T>
constexpr ValueKind value_kind() {
  if constexpr (std::is_same_v<T, bool>) return ValueKind::flag;
  else if constexpr (std::is_same_v<T, std::uint8_t>) return ValueKind::count;
  else if constexpr (std::is_same_v<T, std::string>) return ValueKind::text;
  else if constexpr (std::is_same_v<T, std::filesystem::path>) return ValueKind::path;
  else if constexpr (std::is_same_v<T, std::uint16_t>) return ValueKind::u16;
  else if constexpr (std::is_same_v<T, std::uint32_t>) return ValueKind::u32;
  else if constexpr (std::is_same_v<T, std::uint64_t>) return ValueKind::u64;
  else {
    static_assert(WordEnum<T>, "no value type of the grammar fits this field");
    return ValueKind::choice;
  }
}

template <class T>
T convert(const ParsedValue& v) {
  if constexpr (std::is_same_v<T, std::string>) return v.text;
  else if constexpr (std::is_same_v<T, std::filesystem::path>) return std::filesystem::path(v.text);
  else if constexpr (std::is_enum_v<T>) return static_cast<T>(v.number);
  else return static_cast<T>(v.number);
}

template <class R, auto Member>
void store(void* record, const std::vector<ParsedValue>& values) {
  using M = typename member_traits<decltype(Member)>::type;
  using U = unwrap<M>;
  using T = typename U::type;
  M& field = static_cast<R*>(record)->*Member;
  if constexpr (std::is_same_v<M, bool>) {
    field = !values.empty();
  } else if constexpr (std::is_same_v<M, std::uint8_t>) {
    field = static_cast<std::uint8_t>(values.size() > 255 ? 255 : values.size());
  } else if constexpr (U::list) {
    field.clear();
    for (const ParsedValue& v : values) field.push_back(convert<T>(v));
  } else {
    if (!values.empty()) field = convert<T>(values.front());
  }
}

template <class R, auto Member>
ArgSpec declare(std::string_view id) {
  using M = typename member_traits<decltype(Member)>::type;
  using U = unwrap<M>;
  using T = typename U::type;
  ArgSpec a;
  a.id = id;
  a.kind = value_kind<T>();
  if constexpr (std::is_same_v<M, std::uint8_t>) a.multiple = true;
  a.multiple = a.multiple || U::list;
  if constexpr (WordEnum<T>) a.words = enum_words(T{});
  a.store = &store<R, Member>;
  return a;
}

std::string upper_value_name(std::string_view id);

}  // namespace detail

// Arguments of one record R: options are named after the field (underscores
// written as hyphens) and show the field name in upper case as the value
// name unless told otherwise; positionals show the value name given.
template <class R>
struct Fields {
  template <auto Member>
  static ArgSpec option(std::string_view id) {
    ArgSpec a = detail::declare<R, Member>(id);
    std::string long_name(id);
    for (char& c : long_name) {
      if (c == '_') c = '-';
    }
    a.long_name = std::move(long_name);
    if (a.takes_value()) a.value_name = detail::upper_value_name(id);
    return a;
  }
  template <auto Member>
  static ArgSpec positional(std::string_view id, std::string_view value_name) {
    ArgSpec a = detail::declare<R, Member>(id);
    a.positional = true;
    a.value_name = value_name;
    // A positional without a default that is no list must be given.
    using M = typename detail::member_traits<decltype(Member)>::type;
    a.required = !detail::unwrap<M>::optional && !detail::unwrap<M>::list;
    return a;
  }
};

// The arguments of a record nested as the field `Member` of R (the export
// options inside `crawl` and `schedule add`).
template <class R, auto Member>
std::vector<ArgSpec> nested(std::vector<ArgSpec> inner) {
  for (ArgSpec& a : inner) {
    a.store = [store = a.store](void* record, const std::vector<ParsedValue>& values) {
      store(&(static_cast<R*>(record)->*Member), values);
    };
  }
  return inner;
}

namespace detail {

template <class V, std::size_t... I>
V variant_at(std::size_t index, std::any child, std::index_sequence<I...>) {
  std::optional<V> out;
  ((index == I ? (void)out.emplace(std::in_place_index<I>,
                                   std::any_cast<std::variant_alternative_t<I, V>>(
                                       std::move(child)))
               : void()),
   ...);
  return std::move(*out);
}

}  // namespace detail

// A command that parses into the record R.
template <class R>
CommandSpec leaf(std::string_view name, std::string_view about, std::vector<ArgSpec> args) {
  CommandSpec c;
  c.name = name;
  c.about = about;
  c.args = std::move(args);
  c.build = [](const CommandSpec& self, std::span<const std::vector<ParsedValue>> own, std::size_t,
               std::any) {
    R record{};
    for (std::size_t i = 0; i < self.args.size(); ++i) self.args[i].store(&record, own[i]);
    return std::any(std::move(record));
  };
  return c;
}

// A command that only groups subcommands; G holds the chosen one as
// alternative i of its `value` for subcommand i.
template <class G>
CommandSpec group(std::string_view name, std::string_view about, std::vector<CommandSpec> subs) {
  using V = decltype(G::value);
  CommandSpec c;
  c.name = name;
  c.about = about;
  c.subcommands = std::move(subs);
  assert(c.subcommands.size() == std::variant_size_v<V>);
  c.build = [](const CommandSpec&, std::span<const std::vector<ParsedValue>>, std::size_t index,
               std::any child) {
    G g{};
    g.value = detail::variant_at<V>(index, std::move(child),
                                    std::make_index_sequence<std::variant_size_v<V>>{});
    return std::any(std::move(g));
  };
  return c;
}

}  // namespace quarnel::cli
