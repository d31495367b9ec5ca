// What a reader of a file of records sets aside. Such a file is shared with
// other versions of the program, so one value this version cannot take (a
// newer version's word for a theme, a shape it gave a field) must not cost
// the record that holds it, nor the file: with `on`, a field that can do
// without its value (one that may be absent) takes its default, and the
// value is kept among the record's unknown keys, to be written back as it
// was while the field keeps that default (record.h).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::core::json {

// One value kept aside: where it is ("theme", "schedules[0].action.render")
// and why it did not read (the reader's message, without a position).
struct KeptField {
  std::string path;
  std::string reason;
  friend bool operator==(const KeptField&, const KeptField&) = default;
};

struct SetAsideFields {
  bool on = false;
  std::vector<KeptField> fields;

  // Takes what a reader of one part set aside, its paths put under `prefix`
  // (a key, or "[N]" for an element of a list).
  void take(SetAsideFields&& inner, std::string_view prefix) {
    for (KeptField& f : inner.fields) {
      fields.push_back(KeptField{under(prefix, f.path), std::move(f.reason)});
    }
    inner.fields.clear();
  }

  // Puts the paths of the fields kept since `first` (a value read straight
  // into this reader: a field's, a variant's) under `prefix`.
  void name_since(std::size_t first, std::string_view prefix) {
    for (std::size_t i = first; i < fields.size(); ++i) fields[i].path = under(prefix, fields[i].path);
  }

 private:
  static std::string under(std::string_view prefix, std::string_view path) {
    std::string out(prefix);
    if (!path.empty()) {
      if (!out.empty() && path.front() != '[') out += '.';
      out += path;
    }
    return out;
  }
};

}  // namespace quarnel::core::json
