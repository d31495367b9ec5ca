// A record changed by one program while another changed it too: what this
// program changed, and only that, taken into the record as the other left
// it, key by key at every depth of their stored form (value_changes.h).
#pragma once

#include <optional>

#include "core/json/json.h"
#include "core/json/value_changes.h"
#include "core/json/value_reader.h"

namespace quarnel::core::json {

// Puts into `into` what changed from `base` to `now`. False, `into` left
// as it was, when a record has no stored form (a number that is not
// finite) or the result does not read back as a T.
template <class T>
bool take_record_changes(T& into, const T& base, const T& now) {
  if (base == now) return true;
  const auto stored = [](const T& record) -> std::optional<Value> {
    auto text = write_json_file(record, Form::compact);
    if (!text) return std::nullopt;
    auto value = parse_record_file(*text);
    if (!value || !value->is_object()) return std::nullopt;
    return std::move(*value);
  };
  auto merged = stored(into);
  const auto was = stored(base);
  const auto changed = stored(now);
  if (!merged || !was || !changed) return false;
  take_changes(*merged, *was, *changed);
  // Read back from the merged value itself, as a file of records is read
  // (the keys it keeps without knowing them kept).
  ValueReader in(default_float_style<T>());
  in.set_aside().on = true;
  T read{};
  if (!CodecFor<T>::read(in, *merged, read)) return false;
  into = std::move(read);
  return true;
}

}  // namespace quarnel::core::json
