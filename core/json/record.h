// Record declarations. A record type is described once, by a table of its
// fields in declaration order, and that table drives reading from text,
// reading from a parsed value, writing, and the positional (array) form:
//
//   template <> struct JsonRecord<Recommendation> {
//     static RecordDesc<Recommendation> describe() {
//       return {"Recommendation", {
//           field<&Recommendation::url>("url"),
//           field<&Recommendation::score>("score").defaulted(),
//       }};
//     }
//   };
//
// A field is required, takes the value of a default-constructed record when
// absent (defaulted), or, for std::optional members, may be absent in the
// object form. A record with a default record (with_default_record) fills
// every absent field from it.
//
// A record kept in a file that other versions share names a json::Object
// member for the keys its table does not know:
//
//   static constexpr auto unknown_members = &Schedule::unknown_keys;
//
// (with `static constexpr bool unknown_members_in_files_only = true;` only
// where the record is read as part of a file of records, set_aside.h).
// Those keys are then read in place of being skipped and, by a writer that
// writes a file of records (Writer::write_unknown_members), written back
// after the record's own, so a key a newer version wrote survives this
// version's save. Answers and prints leave them out: what they hold is not
// known here, so it is not shown.
//
// Read as a file of records (set_aside.h), such a record also keeps a value
// of its own fields that this version cannot read, where the field may be
// absent: the field takes its default and the value is kept under the
// field's key. The file's next save writes the kept value in the field's
// place for as long as the field still holds that default; a value set
// since replaces it. A field whose default would act against what the file
// meant (a schedule's switch, its last run) is declared must_read(): its
// value that does not read spoils the record.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json/codec.h"
#include "core/json/set_aside.h"

namespace quarnel::core::json {

enum class Presence : std::uint8_t { required, defaulted, optional };

template <class T>
struct Field {
  std::string_view key;
  Presence presence = Presence::required;
  std::string_view description;
  std::string_view expecting;  // the value's name in messages
  bool (*read_text)(TextReader&, T&) = nullptr;
  bool (*read_value)(ValueReader&, const Value&, T&) = nullptr;
  void (*write)(Writer&, const T&) = nullptr;
  // Set for fields that are left out of the written form under a condition.
  bool (*omit)(const T&) = nullptr;
  // Gives the field of `record` the value it has in `initial`.
  void (*reset)(T& record, const T& initial) = nullptr;
  // A value that does not read fails the record, even in a file of records.
  bool unreadable_spoils_record = false;

  Field defaulted() const {
    Field f = *this;
    f.presence = Presence::defaulted;
    return f;
  }
  Field describe(std::string_view text) const {
    Field f = *this;
    f.description = text;
    return f;
  }
  Field omit_when(bool (*test)(const T&)) const {
    Field f = *this;
    f.omit = test;
    return f;
  }
  Field must_read() const {
    Field f = *this;
    f.unreadable_spoils_record = true;
    return f;
  }
};

template <class M>
struct member_pointer;
template <class R, class M>
struct member_pointer<M R::*> {
  using record = R;
  using member = M;
};

template <class M>
inline constexpr bool is_optional_v = false;
template <class M>
inline constexpr bool is_optional_v<std::optional<M>> = true;

// One field: the member it reads and writes, its key, and its codec.
template <auto Member, class C = CodecFor<typename member_pointer<decltype(Member)>::member>>
Field<typename member_pointer<decltype(Member)>::record> field(std::string_view key) {
  using R = typename member_pointer<decltype(Member)>::record;
  using M = typename member_pointer<decltype(Member)>::member;
  static_assert(std::is_same_v<M, typename C::value_type>, "codec does not fit the member");
  Field<R> f;
  f.key = key;
  f.presence = is_optional_v<M> ? Presence::optional : Presence::required;
  f.expecting = C::expecting;
  f.read_text = [](TextReader& in, R& record) { return C::read(in, record.*Member); };
  f.read_value = [](ValueReader& in, const Value& v, R& record) {
    return C::read(in, v, record.*Member);
  };
  f.write = [](Writer& out, const R& record) { C::write(out, record.*Member); };
  f.reset = [](R& record, const R& initial) { record.*Member = initial.*Member; };
  return f;
}

template <class T>
class RecordDesc {
 public:
  static constexpr std::size_t kMaxFields = 256;

  RecordDesc(std::string_view name, std::initializer_list<Field<T>> fields)
      : name_(name), fields_(fields) {
    assert(fields_.size() <= kMaxFields);
    expecting_ = "struct ";
    expecting_ += name;
    length_expecting_ = expecting_ + " with " + std::to_string(fields_.size()) +
                        (fields_.size() == 1 ? " element" : " elements");
    for (const Field<T>& f : fields_) {
      std::string rendered;
      append_quoted(rendered, f.key);
      rendered += ':';
      rendered_keys_.push_back(std::move(rendered));
    }
    std::size_t capacity = 8;
    while (capacity < fields_.size() * 2) capacity *= 2;
    slots_.assign(capacity, -1);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      std::size_t slot = hash(fields_[i].key) & (capacity - 1);
      while (slots_[slot] >= 0) slot = (slot + 1) & (capacity - 1);
      slots_[slot] = static_cast<std::int16_t>(i);
    }
  }

  // Every field the JSON leaves out takes its value from `make()`.
  RecordDesc&& with_default_record(T (*make)()) && {
    make_default_ = make;
    return std::move(*this);
  }

  std::string_view name() const { return name_; }
  const std::vector<Field<T>>& fields() const { return fields_; }
  // The key of field i quoted and followed by ':', as the compact form has it.
  std::string_view rendered_key(std::size_t i) const { return rendered_keys_[i]; }
  const std::string& expecting() const { return expecting_; }
  // "struct X with N elements", for a positional form that ends too early.
  const std::string& length_expecting() const { return length_expecting_; }
  bool has_default_record() const { return make_default_ != nullptr; }
  T initial() const { return make_default_ ? make_default_() : T{}; }

  // May the field be absent from the object form / the positional form?
  bool absent_in_object(std::size_t i) const {
    return make_default_ || fields_[i].presence != Presence::required;
  }
  bool absent_in_array(std::size_t i) const {
    return make_default_ || fields_[i].presence == Presence::defaulted;
  }

  int find(std::string_view key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash(key) & mask;; slot = (slot + 1) & mask) {
      const int i = slots_[slot];
      if (i < 0) return -1;
      if (fields_[static_cast<std::size_t>(i)].key == key) return i;
    }
  }

 private:
  static std::size_t hash(std::string_view key) {
    std::size_t h = 2166136261u;
    for (unsigned char c : key) h = (h ^ c) * 16777619u;
    return h ^ (h >> 15);
  }

  std::string_view name_;
  std::vector<Field<T>> fields_;
  std::vector<std::string> rendered_keys_;
  std::string expecting_;
  std::string length_expecting_;
  std::vector<std::int16_t> slots_;
  T (*make_default_)() = nullptr;
};

template <class T>
struct JsonRecord;  // specialised per record: static RecordDesc<T> describe();

template <class T>
concept JsonRecordType = requires {
  JsonRecord<T>::describe();
};

template <JsonRecordType T>
const RecordDesc<T>& record_desc() {
  static const RecordDesc<T> desc = JsonRecord<T>::describe();
  return desc;
}

// The float style a record is read and written with by default: records may
// declare `static constexpr FloatStyle float_style`.
template <class T>
constexpr FloatStyle default_float_style() {
  if constexpr (requires { JsonRecord<T>::float_style; }) {
    return JsonRecord<T>::float_style;
  } else {
    return FloatStyle::record;
  }
}

class SeenFields {
 public:
  bool test(std::size_t i) const { return (bits_[i / 64] >> (i % 64)) & 1u; }
  void set(std::size_t i) { bits_[i / 64] |= std::uint64_t{1} << (i % 64); }

 private:
  std::array<std::uint64_t, 4> bits_{};
};

template <class T>
concept KeepsUnknownMembers = requires { JsonRecord<T>::unknown_members; };

template <JsonRecordType T>
struct RecordCodec {
  using value_type = T;
  static constexpr std::string_view expecting = "a struct";

  static bool read(TextReader& in, T& out) {
    const RecordDesc<T>& desc = record_desc<T>();
    switch (in.peek_token()) {
      case '{': return read_object(in, desc, out);
      case '[': return read_array(in, desc, out);
      case kEnd: return in.fail_at_next(Syntax::eof_while_parsing_value);
      default: return in.fail_invalid_type(desc.expecting());
    }
  }

  static bool read(ValueReader& in, const Value& v, T& out) {
    const RecordDesc<T>& desc = record_desc<T>();
    if (v.is_object()) return read_object(in, desc, v.as_object(), out);
    if (v.is_array()) return read_array(in, desc, v.as_array(), out);
    return in.fail_invalid_type(v, desc.expecting());
  }

  static void write(Writer& out, const T& record) {
    const RecordDesc<T>& desc = record_desc<T>();
    const auto& fields = desc.fields();
    out.begin_object();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const Field<T>& f = fields[i];
      if constexpr (KeepsUnknownMembers<T>) {
        if (out.writes_unknown_members()) {
          const Value* kept = (record.*JsonRecord<T>::unknown_members).find(f.key);
          if (kept && holds_initial(desc, f, record, out.float_style())) {
            out.key(f.key, desc.rendered_key(i));
            write_value(out, *kept);
            continue;
          }
        }
      }
      if (f.omit && f.omit(record)) continue;
      out.key(f.key, desc.rendered_key(i));
      f.write(out, record);
    }
    if constexpr (KeepsUnknownMembers<T>) {
      if (out.writes_unknown_members()) {
        for (const Member& m : record.*JsonRecord<T>::unknown_members) {
          if (desc.find(m.key) >= 0) continue;  // the record's own field has the word
          out.key(m.key);
          write_value(out, m.value);
        }
      }
    }
    out.end_object();
  }

 private:
  // Whether a key the table does not know is kept. A record that is also
  // read as plain input (a crawl configuration a caller sends) declares
  // unknown_members_in_files_only: it keeps them only where it is read as
  // part of a file of records, and skips them, at any depth, elsewhere.
  template <class In>
  static bool captures_unknown(In& in) {
    if constexpr (!KeepsUnknownMembers<T>) {
      return false;
    } else if constexpr (requires { JsonRecord<T>::unknown_members_in_files_only; }) {
      return in.set_aside().on;
    } else {
      return true;
    }
  }

  // Whether the field still holds the value it took when its own did not
  // read: written alike, it does.
  static bool holds_initial(const RecordDesc<T>& desc, const Field<T>& f, const T& record, FloatStyle style) {
    std::string now;
    std::string initial;
    Writer now_out(now, Form::compact, style);
    f.write(now_out, record);
    Writer initial_out(initial, Form::compact, style);
    f.write(initial_out, desc.initial());
    return now == initial;
  }

  // May a value of field i that does not read be kept aside (set_aside.h)?
  template <class In>
  static bool sets_aside(In& in, const RecordDesc<T>& desc, std::size_t i) {
    if constexpr (KeepsUnknownMembers<T>) {
      const Field<T>& f = desc.fields()[i];
      return in.set_aside().on && desc.absent_in_object(i) && !f.unreadable_spoils_record && f.reset;
    } else {
      return false;
    }
  }

  // The field's value, read on its own: what does not read is kept aside,
  // the field reset. Only a value that is no JSON at all fails the text.
  static bool read_or_set_aside(TextReader& in, const RecordDesc<T>& desc, std::size_t i, T& record) {
    const Field<T>& f = desc.fields()[i];
    (void)in.peek_token();
    const std::size_t start = in.offset();
    Value raw;
    if (!in.read_value(raw)) return false;
    TextReader one(in.text_since(start), in.float_style());
    one.set_aside().on = true;
    if (f.read_text(one, record) && one.finish()) {
      in.set_aside().take(std::move(one.set_aside()), f.key);
      return true;
    }
    set_aside(in.set_aside(), desc, f, record, std::move(raw), one.take_error().message);
    return true;
  }

  static bool read_or_set_aside(ValueReader& in, const RecordDesc<T>& desc, std::size_t i, const Value& v,
                                T& record) {
    const Field<T>& f = desc.fields()[i];
    ValueReader one(in.float_style());
    one.set_aside().on = true;
    if (f.read_value(one, v, record)) {
      in.set_aside().take(std::move(one.set_aside()), f.key);
      return true;
    }
    set_aside(in.set_aside(), desc, f, record, v, one.take_error().message);
    return true;
  }

  static void set_aside(SetAsideFields& to, const RecordDesc<T>& desc, const Field<T>& f, T& record, Value raw,
                        std::string reason) {
    if constexpr (KeepsUnknownMembers<T>) {
      f.reset(record, desc.initial());
      (record.*JsonRecord<T>::unknown_members).insert_or_assign(std::string(f.key), std::move(raw));
      to.fields.push_back(KeptField{std::string(f.key), std::move(reason)});
    }
  }

  template <class In>
  static bool settle_absent(In& in, const RecordDesc<T>& desc, const SeenFields& seen) {
    const auto& fields = desc.fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!seen.test(i) && !desc.absent_in_object(i)) {
        return in.fail(missing_field(fields[i].key));
      }
    }
    return true;
  }

  static bool read_object(TextReader& in, const RecordDesc<T>& desc, T& out) {
    if (!in.enter()) return false;
    T record = desc.initial();
    SeenFields seen;
    bool first = true;
    std::string_view key;
    for (;;) {
      const int k = in.next_key(first, key);
      if (k < 0) return false;
      if (k == 0) break;
      const int i = desc.find(key);
      if (i < 0) {
        if (captures_unknown(in)) {
          if constexpr (KeepsUnknownMembers<T>) {
            std::string name(key);  // the view may point into the reader's scratch text
            Value kept;
            if (!in.read_colon() || !in.read_value(kept)) return false;
            (record.*JsonRecord<T>::unknown_members).insert_or_assign(std::move(name), std::move(kept));
          }
        } else if (!in.read_colon() || !in.skip_value()) {
          return false;
        }
        continue;
      }
      const auto index = static_cast<std::size_t>(i);
      if (seen.test(index)) return in.fail(duplicate_field(desc.fields()[index].key));
      seen.set(index);
      if (!in.read_colon()) return false;
      if (sets_aside(in, desc, index)) {
        if (!read_or_set_aside(in, desc, index, record)) return false;
        continue;
      }
      const std::size_t kept = in.set_aside().fields.size();
      if (!desc.fields()[index].read_text(in, record)) return false;
      in.set_aside().name_since(kept, desc.fields()[index].key);
    }
    in.bump();
    in.leave();
    if (!settle_absent(in, desc, seen)) return false;
    out = std::move(record);
    return true;
  }

  static bool read_array(TextReader& in, const RecordDesc<T>& desc, T& out) {
    if (!in.enter()) return false;
    T record = desc.initial();
    const auto& fields = desc.fields();
    bool first = true;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const int e = in.next_element(first);
      if (e < 0) return false;
      if (e == 0) {
        for (std::size_t j = i; j < fields.size(); ++j) {
          if (!desc.absent_in_array(j)) {
            in.bump();
            return in.fail(invalid_length(j, desc.length_expecting()));
          }
        }
        in.bump();
        in.leave();
        out = std::move(record);
        return true;
      }
      if (!fields[i].read_text(in, record)) return false;
    }
    if constexpr (requires { JsonRecord<T>::counts_extra_elements; }) {
      // Such records refuse a longer array as a parsed value does: with its
      // whole length, not at its first extra element.
      std::size_t length = fields.size();
      for (;;) {
        const int e = in.next_element(first);
        if (e < 0) return false;
        if (e == 0) break;
        if (!in.skip_value()) return false;
        ++length;
      }
      in.bump();
      in.leave();
      if (length > fields.size()) return in.fail(invalid_length(length, kFewerElementsInArray));
    } else if (!in.end_array()) {
      return false;
    }
    out = std::move(record);
    return true;
  }

  static bool read_object(ValueReader& in, const RecordDesc<T>& desc, const Object& object,
                          T& out) {
    T record = desc.initial();
    SeenFields seen;
    for (const Member& m : object) {
      const int i = desc.find(m.key);
      if (i < 0) {
        if constexpr (KeepsUnknownMembers<T>) {
          if (captures_unknown(in)) (record.*JsonRecord<T>::unknown_members).insert_or_assign(m.key, m.value);
        }
        continue;
      }
      const auto index = static_cast<std::size_t>(i);
      seen.set(index);
      if (sets_aside(in, desc, index)) {
        (void)read_or_set_aside(in, desc, index, m.value, record);
        continue;
      }
      const std::size_t kept = in.set_aside().fields.size();
      if (!desc.fields()[index].read_value(in, m.value, record)) return false;
      in.set_aside().name_since(kept, desc.fields()[index].key);
    }
    if (!settle_absent(in, desc, seen)) return false;
    out = std::move(record);
    return true;
  }

  static bool read_array(ValueReader& in, const RecordDesc<T>& desc, const Array& items, T& out) {
    T record = desc.initial();
    const auto& fields = desc.fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i >= items.size()) {
        for (std::size_t j = i; j < fields.size(); ++j) {
          if (!desc.absent_in_array(j)) {
            return in.fail(invalid_length(j, desc.length_expecting()));
          }
        }
        break;
      }
      if (!fields[i].read_value(in, items[i], record)) return false;
    }
    if (items.size() > fields.size()) {
      return in.fail(invalid_length(items.size(), kFewerElementsInArray));
    }
    out = std::move(record);
    return true;
  }
};

template <JsonRecordType T>
struct DefaultCodec<T> {
  using type = RecordCodec<T>;
};

}  // namespace quarnel::core::json
