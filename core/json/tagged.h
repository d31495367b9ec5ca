// Choices whose variants may carry data, held in a std::variant and written
// as the variant's name (no data) or as a one-key object whose key is the
// name and whose value is the data:
//
//   using LastMod = std::variant<std::monostate, std::monostate, std::string>;
//   template <> struct JsonTagged<LastMod> {
//     static TaggedDesc<LastMod> describe() {
//       return {"LastMod", {unit<LastMod, 0>("none"), unit<LastMod, 1>("crawl_time"),
//                           newtype<LastMod, 2>("custom")}};
//     }
//   };
//
// Alternative i of the declaration is alternative i of the variant.
#pragma once

#include <cassert>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json/enum.h"
#include "core/json/record.h"

namespace quarnel::core::json {

// One row of the table that describes a variant. The index of the alternative is baked into plain
// function pointers, so rows for different held types share one type and fit in one vector. For
// the shape unit the two readers and the writer stay null, so test the shape before calling them.
template <class V>
struct Alternative {
  // A structure is read and written just as a newtype is; the two differ only in the words
  // shape_name() gives an error message.
  enum class Shape : std::uint8_t { unit, newtype, structure };
  std::string_view name;
  Shape shape = Shape::unit;
  void (*emplace)(V&) = nullptr;
  bool (*read_text)(TextReader&, V&) = nullptr;  // the data, after the colon
  bool (*read_value)(ValueReader&, const Value&, V&) = nullptr;
  void (*write)(Writer&, const V&) = nullptr;  // the data

  std::string_view shape_name() const {
    return shape == Shape::structure ? "struct variant" : "newtype variant";
  }
};

template <class V, std::size_t I>
Alternative<V> unit(std::string_view name) {
  Alternative<V> a;
  a.name = name;
  // Emplacing by index rather than by type matters when two alternatives share a type, as two
  // std::monostate do: by type the call would not compile.
  a.emplace = [](V& v) { v.template emplace<I>(); };
  return a;
}

// A variant holding one value, read and written by codec C.
template <class V, std::size_t I, class C = CodecFor<std::variant_alternative_t<I, V>>>
Alternative<V> newtype(std::string_view name) {
  Alternative<V> a;
  a.name = name;
  // The held type decides the shape, whatever codec C is passed.
  a.shape = JsonRecordType<std::variant_alternative_t<I, V>> ? Alternative<V>::Shape::structure
                                                             : Alternative<V>::Shape::newtype;
  a.emplace = [](V& v) { v.template emplace<I>(); };
  // The alternative is made with a default value first and C reads into it, so a failed read
  // leaves v holding this alternative, not its former one.
  a.read_text = [](TextReader& in, V& v) { return C::read(in, v.template emplace<I>()); };
  a.read_value = [](ValueReader& in, const Value& value, V& v) {
    return C::read(in, value, v.template emplace<I>());
  };
  a.write = [](Writer& out, const V& v) { C::write(out, std::get<I>(v)); };
  return a;
}

template <class V>
class TaggedDesc {
 public:
  TaggedDesc(std::string_view name, std::initializer_list<Alternative<V>> alternatives)
      : name_(name), alternatives_(alternatives) {
    // Only the count is checked. The order must be kept by hand, since write() uses v.index() as a
    // position in this list.
    assert(alternatives_.size() == std::variant_size_v<V>);
    for (const auto& a : alternatives_) names_.push_back(a.name);
  }
  std::string_view name() const { return name_; }
  const std::vector<Alternative<V>>& alternatives() const { return alternatives_; }
  const std::vector<std::string_view>& names() const { return names_; }

  // The result is a position valid for both names_ and alternatives_, or negative with error
  // filled in.
  int find(std::string_view name, std::string& error) const {
    const int found = find_variant(names_, name);
    if (found < 0) error = unknown_variant(name, names_);
    return found;
  }

 private:
  std::string_view name_;
  std::vector<Alternative<V>> alternatives_;
  std::vector<std::string_view> names_;
};

template <class V>
struct JsonTagged;

template <class V>
concept JsonTaggedType = requires {
  JsonTagged<V>::describe();
};

template <JsonTaggedType V>
const TaggedDesc<V>& tagged_desc() {
  // Built at the first call and kept until the program ends, so references to it and to its rows
  // stay valid.
  static const TaggedDesc<V> desc = JsonTagged<V>::describe();
  return desc;
}

template <JsonTaggedType V>
struct TaggedCodec {
  using value_type = V;
  static constexpr std::string_view expecting = kExpectingStringOrMap;

  static bool read(TextReader& in, V& out) {
    const TaggedDesc<V>& desc = tagged_desc<V>();
    auto find = [&](std::string_view name, std::string& error) { return desc.find(name, error); };
    return read_choice_text(
        in, find, [&](int index) { return on_name(in, desc, index, out); },
        [&](int index) {
          const auto& a = desc.alternatives()[static_cast<std::size_t>(index)];
          if (a.shape == Alternative<V>::Shape::unit) {
            a.emplace(out);
            return read_unit_payload(in);
          }
          // Marks how many fields were already set aside, so that only those of this data get the
          // variant's name as prefix: theme inside custom becomes custom.theme, and [0] becomes
          // custom[0].
          const std::size_t kept = in.set_aside().fields.size();
          if (!a.read_text(in, out)) return false;
          in.set_aside().name_since(kept, a.name);
          return true;
        });
  }

  static bool read(ValueReader& in, const Value& v, V& out) {
    const TaggedDesc<V>& desc = tagged_desc<V>();
    auto find = [&](std::string_view name, std::string& error) { return desc.find(name, error); };
    return read_choice_value(
        in, v, find, [&](int index) { return on_name(in, desc, index, out); },
        [&](int index, const Value& payload) {
          const auto& a = desc.alternatives()[static_cast<std::size_t>(index)];
          if (a.shape == Alternative<V>::Shape::unit) {
            // A unit may also come as a key with a payload, which is checked after out has already
            // changed.
            a.emplace(out);
            return read_unit_payload(in, payload);
          }
          const std::size_t kept = in.set_aside().fields.size();
          if (!a.read_value(in, payload, out)) return false;
          in.set_aside().name_since(kept, a.name);
          return true;
        });
  }

  static void write(Writer& out, const V& v) {
    // Here v must hold a value: a variant valueless by exception has no row in the table.
    const auto& a = tagged_desc<V>().alternatives()[v.index()];
    if (a.shape == Alternative<V>::Shape::unit) {
      out.string(a.name);
      return;
    }
    out.begin_object();
    out.key(a.name);
    a.write(out, v);
    out.end_object();
  }

 private:
  // A bare name is enough only for a variant without data.
  template <class In>
  static bool on_name(In& in, const TaggedDesc<V>& desc, int index, V& out) {
    const auto& a = desc.alternatives()[static_cast<std::size_t>(index)];
    // The name is known but its data is absent, so the error tells which shape was expected and
    // out is left untouched.
    if (a.shape != Alternative<V>::Shape::unit) {
      return in.fail(invalid_type(kFoundUnitVariant, a.shape_name()));
    }
    a.emplace(out);
    return true;
  }
};

template <JsonTaggedType V>
struct DefaultCodec<V> {
  using type = TaggedCodec<V>;
};

}  // namespace quarnel::core::json
