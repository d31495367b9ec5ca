// How a parameter record is declared: one table of fields, in declaration
// order, that yields both the record's reader (core/json's RecordDesc, with
// its reading rules and messages) and its JSON Schema 2020-12 input schema.
//
//   template <> struct ParamDecl<CrawlIdParams> {
//     static ParamDesc<CrawlIdParams> describe() {
//       return params<CrawlIdParams>("CrawlIdParams",
//           param<&CrawlIdParams::crawl_id>("crawl_id", "Crawl id."));
//     }
//   };
//
// A field's schema follows from its codec: texts, flags, counts, reals,
// lists, free objects, parameter enums and nested records each have one
// plain form, and an optional field gets the nullable form of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"

namespace quarnel::mcp {

// The definitions a schema document refers to, in first-reference order.
struct SchemaDefs {
  core::json::Object defs;
};

using SchemaFn = core::json::Value (*)(SchemaDefs&);

template <class C>
struct SchemaOf;  // static Value make(SchemaDefs&); static constexpr bool named;

inline core::json::Value type_schema(std::string_view type) {
  core::json::Object o;
  o.insert_or_assign("type", std::string(type));
  return o;
}

inline core::json::Value count_schema(std::string_view format) {
  core::json::Object o;
  o.insert_or_assign("type", "integer");
  o.insert_or_assign("format", std::string(format));
  o.insert_or_assign("minimum", 0);
  return o;
}

inline core::json::Value ref_schema(std::string_view name) {
  core::json::Object o;
  o.insert_or_assign("$ref", "#/$defs/" + std::string(name));
  return o;
}

template <>
struct SchemaOf<core::json::StringCodec> {
  static constexpr bool named = false;
  static core::json::Value make(SchemaDefs&) { return type_schema("string"); }
  static core::json::Value empty() { return ""; }
};
template <>
struct SchemaOf<core::json::BoolCodec> {
  static constexpr bool named = false;
  static core::json::Value make(SchemaDefs&) { return type_schema("boolean"); }
  static core::json::Value empty() { return false; }
};
template <>
struct SchemaOf<core::json::U32Codec> {
  static constexpr bool named = false;
  static core::json::Value make(SchemaDefs&) { return count_schema("uint32"); }
  static core::json::Value empty() { return 0; }
};
template <>
struct SchemaOf<core::json::U64Codec> {
  static constexpr bool named = false;
  static core::json::Value make(SchemaDefs&) { return count_schema("uint64"); }
  static core::json::Value empty() { return 0; }
};
template <>
struct SchemaOf<core::json::UsizeCodec> {
  static constexpr bool named = false;
  static core::json::Value make(SchemaDefs&) { return count_schema("uint"); }
  static core::json::Value empty() { return 0; }
};
template <>
struct SchemaOf<core::json::F64Codec> {
  static constexpr bool named = false;
  static core::json::Value make(SchemaDefs&) {
    core::json::Object o;
    o.insert_or_assign("type", "number");
    o.insert_or_assign("format", "double");
    return o;
  }
  static core::json::Value empty() { return 0.0; }
};
template <>
struct SchemaOf<core::json::ObjectCodec> {
  static constexpr bool named = false;
  static core::json::Value make(SchemaDefs&) {
    core::json::Object o;
    o.insert_or_assign("type", "object");
    o.insert_or_assign("additionalProperties", true);
    return o;
  }
  static core::json::Value empty() { return core::json::Object{}; }
};
template <class C>
struct SchemaOf<core::json::SeqCodec<C>> {
  static constexpr bool named = false;
  static core::json::Value make(SchemaDefs& defs) {
    core::json::Object o;
    o.insert_or_assign("type", "array");
    o.insert_or_assign("items", SchemaOf<C>::make(defs));
    return o;
  }
  static core::json::Value empty() { return core::json::Array{}; }
};

// A parameter enum: a reference to its definition, a string enumeration.
template <core::json::JsonEnumType E>
struct SchemaOf<core::json::EnumCodec<E>> {
  static constexpr bool named = true;
  static core::json::Value make(SchemaDefs& defs) {
    const std::string_view name = core::json::JsonEnum<E>::type_name;
    if (!defs.defs.contains(name)) {
      core::json::Array names;
      for (std::string_view n : core::json::JsonEnum<E>::names) names.emplace_back(n);
      core::json::Object def;
      def.insert_or_assign("type", "string");
      def.insert_or_assign("enum", std::move(names));
      defs.defs.insert_or_assign(std::string(name), std::move(def));
    }
    return ref_schema(name);
  }
};

// A field and its schema.
template <class T>
struct ParamField {
  core::json::Field<T> field;
  // As declared; the reader treats an optional field as defaulted so that a
  // positional nested record may end before it.
  core::json::Presence presence = core::json::Presence::required;
  SchemaFn schema = nullptr;
  // Parameter enums and nested records are references and carry no default.
  bool named = false;
  core::json::Value (*empty)() = nullptr;  // the default of a defaulted field
  bool hand_written = false;               // a schema that is never nullable

  ParamField defaulted() const {
    ParamField f = *this;
    f.field = field.defaulted();
    f.presence = core::json::Presence::defaulted;
    return f;
  }
  // A schema written by hand (the id lists): in place, never nullable.
  ParamField with_schema(SchemaFn fn) const {
    ParamField f = *this;
    f.schema = fn;
    f.hand_written = true;
    return f;
  }
};

template <class C>
constexpr auto empty_of() {
  if constexpr (requires { SchemaOf<C>::empty(); }) {
    return &SchemaOf<C>::empty;
  } else {
    return static_cast<core::json::Value (*)()>(nullptr);
  }
}

template <class C>
struct Unwrapped {
  using type = C;
};
template <class C>
struct Unwrapped<core::json::OptionalCodec<C>> {
  using type = C;
};

template <auto Member,
          class C = core::json::CodecFor<
              typename core::json::member_pointer<decltype(Member)>::member>>
ParamField<typename core::json::member_pointer<decltype(Member)>::record> param(
    std::string_view key, std::string_view description = {}) {
  using Plain = typename Unwrapped<C>::type;
  ParamField<typename core::json::member_pointer<decltype(Member)>::record> f;
  f.field = core::json::field<Member, C>(key).describe(description);
  f.presence = f.field.presence;
  f.schema = &SchemaOf<Plain>::make;
  f.named = SchemaOf<Plain>::named;
  f.empty = empty_of<Plain>();
  return f;
}

template <class T>
struct ParamDesc {
  core::json::RecordDesc<T> record;
  std::vector<ParamField<T>> fields;
};

template <class T>
core::json::Field<T> reader_field(const ParamField<T>& f) {
  return f.presence == core::json::Presence::optional ? f.field.defaulted() : f.field;
}

template <class T, class... F>
ParamDesc<T> params(std::string_view name, F... fields) {
  return ParamDesc<T>{core::json::RecordDesc<T>(name, {reader_field(fields)...}), {fields...}};
}

template <class T>
struct ParamDecl;  // specialised per record: static ParamDesc<T> describe();

template <class T>
concept ParamRecordType = requires {
  ParamDecl<T>::describe();
};

template <ParamRecordType T>
const ParamDesc<T>& param_desc() {
  static const ParamDesc<T> desc = ParamDecl<T>::describe();
  return desc;
}

// The object schema of a record (`type`, `properties`, `required`); nested
// records and enums add their definitions to `defs`.
template <ParamRecordType T>
core::json::Value object_schema(SchemaDefs& defs) {
  core::json::Object schema;
  schema.insert_or_assign("type", "object");
  core::json::Object properties;
  core::json::Array required;
  for (const ParamField<T>& f : param_desc<T>().fields) {
    const core::json::Presence presence = f.presence;
    core::json::Value s = f.schema(defs);
    if (presence == core::json::Presence::optional && !f.hand_written) {
      core::json::Object& o = s.as_object();
      if (core::json::Value* type = o.find("type"); type && type->is_string()) {
        core::json::Array both{*type, core::json::Value("null")};
        *type = std::move(both);
      } else if (o.contains("$ref")) {
        core::json::Object nullable;
        nullable.insert_or_assign("anyOf", core::json::Array{s, type_schema("null")});
        s = std::move(nullable);
      }
    }
    if (!f.field.description.empty()) {
      s.as_object().insert_or_assign("description", std::string(f.field.description));
    }
    if (!f.named) {
      if (presence == core::json::Presence::optional) {
        s.as_object().insert_or_assign("default", nullptr);
      } else if (presence == core::json::Presence::defaulted && f.empty) {
        s.as_object().insert_or_assign("default", f.empty());
      }
    }
    properties.insert_or_assign(std::string(f.field.key), std::move(s));
    if (presence == core::json::Presence::required) {
      required.emplace_back(std::string(f.field.key));
    }
  }
  if (!properties.empty()) schema.insert_or_assign("properties", std::move(properties));
  if (!required.empty()) schema.insert_or_assign("required", std::move(required));
  return schema;
}

// A list of nested records: a reference to the record's definition.
template <ParamRecordType R>
struct SchemaOf<core::json::RecordCodec<R>> {
  static constexpr bool named = true;
  static core::json::Value make(SchemaDefs& defs) {
    const std::string_view name = param_desc<R>().record.name();
    if (!defs.defs.contains(name)) {
      // Placed before its own references are generated, so a definition
      // precedes the ones it refers to.
      defs.defs.insert_or_assign(std::string(name), core::json::Value());
      core::json::Value def = object_schema<R>(defs);
      defs.defs.insert_or_assign(std::string(name), std::move(def));
    }
    return ref_schema(name);
  }
};
template <ParamRecordType R>
struct SchemaOf<core::json::SeqCodec<core::json::RecordCodec<R>>> {
  static constexpr bool named = true;
  static core::json::Value make(SchemaDefs& defs) {
    core::json::Object o;
    o.insert_or_assign("type", "array");
    o.insert_or_assign("items", SchemaOf<core::json::RecordCodec<R>>::make(defs));
    return o;
  }
};

inline constexpr std::string_view kSchemaDialect = "https://json-schema.org/draft/2020-12/schema";

// The input schema document of a record.
template <ParamRecordType T>
core::json::Value document_schema() {
  SchemaDefs defs;
  core::json::Value schema = object_schema<T>(defs);
  core::json::Object& root = schema.as_object();
  root.insert_or_assign("$schema", std::string(kSchemaDialect));
  if (!defs.defs.empty()) root.insert_or_assign("$defs", std::move(defs.defs));
  return schema;
}

}  // namespace quarnel::mcp

namespace quarnel::core::json {

// Parameter records read (and nest) through core/json's record codec.
template <mcp::ParamRecordType T>
struct JsonRecord<T> {
  static RecordDesc<T> describe() { return mcp::param_desc<T>().record; }
};

}  // namespace quarnel::core::json
