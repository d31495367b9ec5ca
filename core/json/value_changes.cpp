/*
 * Combines JSON values in place, descending through objects and replacing anything else whole.
 * Both public functions ask same_record whether to descend; merge_into only adds or overwrites
 * keys, while take_changes also erases. Present keys keep their place and new ones go to the end.
 */
#include "core/json/value_changes.h"

#include <string_view>

namespace quarnel::core::json {
namespace {

constexpr std::string_view kTagKeys[] = {"type", "kind"};

// A tag found on one side only does not separate the two, so a partial record without its `type`
// can still be merged.
bool same_kind(const Object& a, const Object& b) {
  for (std::string_view key : kTagKeys) {
    const Value* in_a = a.find(key);
    const Value* in_b = b.find(key);
    if (in_a && in_b && !(*in_a == *in_b)) return false;
  }
  // A choice written as its one key: another key is another choice, never
  // a record to hold both.
  if (a.size() == 1 && b.size() == 1 && a.begin()->key != b.begin()->key) return false;
  return true;
}

}  // namespace

bool same_record(const Value& a, const Value& b) {
  return a.is_object() && b.is_object() && same_kind(a.as_object(), b.as_object());
}

void merge_into(Value& into, const Value& given) {
  if (!same_record(into, given)) {
    into = given;
    return;
  }
  Object& out = into.as_object();
  for (const Member& m : given.as_object()) {
    if (Value* present = out.find(m.key)) {
      merge_into(*present, m.value);
    } else {
      out.insert_or_assign(m.key, m.value);
    }
  }
}

void take_changes(Value& into, const Value& base, const Value& now) {
  if (base == now) return;
  if (!same_record(base, now) || !same_record(into, now)) {
    into = now;
    return;
  }
  Object& out = into.as_object();
  const Object& was = base.as_object();
  for (const Member& m : now.as_object()) {
    const Value* before = was.find(m.key);
    if (before && *before == m.value) continue;
    Value* present = out.find(m.key);
    if (before && present) {
      take_changes(*present, *before, m.value);
    } else {
      // Also reached when `into` has lost a key that `now` changed: the changed value is put back.
      out.insert_or_assign(m.key, m.value);
    }
  }
  // A dropped key is erased even if `into` holds a newer value for it.
  for (const Member& m : was) {
    if (!now.as_object().contains(m.key)) out.erase(m.key);
  }
}

}  // namespace quarnel::core::json
