// A change to a stored JSON record that changes only what it names, at
// every depth: two objects meet key by key, anything else (a list, a
// number, null, an object where there was none) stands for itself and
// replaces whole. A tagged record given another tag is another record and
// replaces whole: one whose `type` or `kind` says which kind it is, and one
// written as a one-key object whose key is its kind (a choice that carries
// data, core/json/tagged.h: {"daily": {...}} and {"every_hours": {...}}).
#pragma once

#include "core/json/value.h"

namespace quarnel::core::json {

// Whether `a` and `b` are objects of one record, met key by key: not where
// their tags differ.
bool same_record(const Value& a, const Value& b);

// Merges `given` into `into`: the keys `given` names take its values
// (merged in turn where both are objects), every other key stays.
void merge_into(Value& into, const Value& given);

// Puts into `into` what changed from `base` to `now`, key by key: a key
// `now` changed takes its change (merged in turn where all three are
// objects), one it added is added, one it dropped is dropped, and what
// `now` left as `base` had it keeps the value `into` holds (another
// program's change, made meanwhile, stays).
void take_changes(Value& into, const Value& base, const Value& now);

}  // namespace quarnel::core::json
