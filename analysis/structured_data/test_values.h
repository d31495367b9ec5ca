// Test-only: JSON values nested far deeper than any parsed block, built and
// torn down without recursion (a recursive destructor would overflow first).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/json/value.h"

namespace quarnel::analysis::test_values {

// `leaf` wrapped in `levels` one-element arrays.
inline core::json::Value nested_arrays(core::json::Value leaf, std::size_t levels) {
  for (std::size_t i = 0; i < levels; ++i) {
    core::json::Array wrapper;
    wrapper.push_back(std::move(leaf));
    leaf = core::json::Value(std::move(wrapper));
  }
  return leaf;
}

// `leaf` as the value of `key` in `levels` nested one-member objects.
inline core::json::Value nested_objects(core::json::Value leaf, std::string_view key,
                                        std::size_t levels) {
  for (std::size_t i = 0; i < levels; ++i) {
    core::json::Object wrapper;
    wrapper.insert_or_assign(std::string(key), std::move(leaf));
    leaf = core::json::Value(std::move(wrapper));
  }
  return leaf;
}

// Unnests `value` level by level so that its destruction stays shallow.
inline void dismantle(core::json::Value& value) {
  for (;;) {
    core::json::Value inner;
    if (value.is_array() && !value.as_array().empty()) {
      inner = std::move(value.as_array().front());
    } else if (value.is_object() && !value.as_object().empty()) {
      core::json::Object& object = value.as_object();
      inner = std::move(*object.find(std::string(object.members().front().key)));
    } else {
      return;
    }
    value = std::move(inner);
  }
}

}  // namespace quarnel::analysis::test_values
