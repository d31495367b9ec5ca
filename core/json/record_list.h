// Lists of records read one record at a time. A file of records that one
// record spoils must not lose the others: a record that does not read is
// kept as the JSON it was, with the reader's reason, and written back
// unchanged after the records that did read, so that the version that wrote
// it still finds it and no save of this one drops it.
//
// Only the list's own shape can fail the whole text: something other than an
// array, or an element that is no JSON at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "core/json/record.h"
#include "core/result.h"

namespace quarnel::core::json {

// A record that did not read: its JSON as written, and why.
struct UnreadRecord {
  Value value;
  std::string reason;  // the reader's message, without a position
  friend bool operator==(const UnreadRecord&, const UnreadRecord&) = default;
};

template <class T>
struct RecordList {
  std::vector<T> records;
  std::vector<UnreadRecord> unread;
  // The values of the records that read which were kept aside
  // (set_aside.h), their paths from the list ("[2].options.wait").
  std::vector<KeptField> set_aside{};
  friend bool operator==(const RecordList&, const RecordList&) = default;
};

namespace detail {

// Reads the array under the cursor element by element into `records` and
// `unread`. Each element is first read as a value (a malformed one fails the
// text), then its own text is read as a record by a reader of its own.
template <class C, class Item>
bool read_records(TextReader& in, std::vector<Item>& records, std::vector<UnreadRecord>& unread) {
  const int c = in.peek_token();
  if (c != '[') {
    if (c == kEnd) return in.fail_at_next(Syntax::eof_while_parsing_value);
    return in.fail_invalid_type("a sequence");
  }
  if (!in.enter()) return false;
  records.clear();
  unread.clear();
  bool first = true;
  for (std::size_t index = 0;; ++index) {
    const int e = in.next_element(first);
    if (e < 0) return false;
    if (e == 0) break;
    const std::size_t start = in.offset();
    Value raw;
    if (!in.read_value(raw)) return false;
    TextReader one(in.text_since(start), in.float_style());
    one.set_aside().on = in.set_aside().on;
    Item item{};
    if (C::read(one, item) && one.finish()) {
      in.set_aside().take(std::move(one.set_aside()), "[" + std::to_string(index) + "]");
      records.push_back(std::move(item));
    } else {
      unread.push_back(UnreadRecord{std::move(raw), one.take_error().message});
    }
  }
  in.bump();
  in.leave();
  return true;
}

template <class Item, class C>
bool read_records(ValueReader& in, const Value& v, std::vector<Item>& records, std::vector<UnreadRecord>& unread) {
  if (!v.is_array()) return in.fail_invalid_type(v, "a sequence");
  records.clear();
  unread.clear();
  const Array& elements = v.as_array();
  for (std::size_t index = 0; index < elements.size(); ++index) {
    ValueReader one(in.float_style());
    one.set_aside().on = in.set_aside().on;
    Item item{};
    if (C::read(one, elements[index], item)) {
      in.set_aside().take(std::move(one.set_aside()), "[" + std::to_string(index) + "]");
      records.push_back(std::move(item));
    } else {
      unread.push_back(UnreadRecord{elements[index], one.take_error().message});
    }
  }
  return true;
}

template <class C, class Item>
void write_records(Writer& out, const std::vector<Item>& records, const std::vector<UnreadRecord>& unread) {
  out.begin_array();
  for (const Item& item : records) C::write(out, item);
  // Like unknown keys, what did not read goes back to the file only.
  if (out.writes_unknown_members()) {
    for (const UnreadRecord& kept : unread) write_value(out, kept.value);
  }
  out.end_array();
}

}  // namespace detail

// A field of record R holding a list read record by record: `Items` the
// records that read, `Unread` (a std::vector<UnreadRecord>) the others.
template <auto Items, auto Unread>
Field<typename member_pointer<decltype(Items)>::record> record_list_field(std::string_view key) {
  using R = typename member_pointer<decltype(Items)>::record;
  using List = typename member_pointer<decltype(Items)>::member;
  using Item = typename List::value_type;
  using C = CodecFor<Item>;
  Field<R> f;
  f.key = key;
  f.presence = Presence::defaulted;
  f.expecting = "a sequence";
  f.read_text = [](TextReader& in, R& record) {
    return detail::read_records<C>(in, record.*Items, record.*Unread);
  };
  f.read_value = [](ValueReader& in, const Value& v, R& record) {
    return detail::read_records<Item, C>(in, v, record.*Items, record.*Unread);
  };
  f.write = [](Writer& out, const R& record) { detail::write_records<C>(out, record.*Items, record.*Unread); };
  f.reset = [](R& record, const R& initial) {
    record.*Items = initial.*Items;
    record.*Unread = initial.*Unread;
  };
  return f;
}

// A whole text that is one list of records, read as a file of records: a
// value of a record's field that does not read is kept aside where the
// field allows it (set_aside.h).
template <class T, class C = CodecFor<T>>
Result<RecordList<T>, ReadError> read_record_list(std::string_view text,
                                                  FloatStyle style = default_float_style<T>()) {
  TextReader in(text, style);
  in.set_aside().on = true;
  RecordList<T> out;
  if (!detail::read_records<C>(in, out.records, out.unread) || !in.finish()) return fail(in.take_error());
  out.set_aside = std::move(in.set_aside().fields);
  return out;
}

// The list as a file of records writes it (unknown keys kept; a number
// that is not finite where no null is allowed refuses the whole text).
template <class T, class C = CodecFor<T>>
Result<std::string, std::string> write_record_list(const RecordList<T>& list, Form form = Form::pretty,
                                                   FloatStyle style = default_float_style<T>()) {
  std::string text;
  Writer out(text, form, style);
  out.write_unknown_members(true);
  detail::write_records<C>(out, list.records, list.unread);
  if (out.refused()) return fail(std::string(kNonFiniteNumber));
  return text;
}

}  // namespace quarnel::core::json
