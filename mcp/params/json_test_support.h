// Small helpers of this folder's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"

namespace quarnel::mcp::test {

inline core::json::Value parse(std::string_view text) {
  auto v = core::json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : core::json::Value();
}

// The member names of an object, in order.
inline std::vector<std::string> keys_of(const core::json::Value& v) {
  std::vector<std::string> keys;
  for (const auto& m : v.as_object()) keys.push_back(m.key);
  return keys;
}

}  // namespace quarnel::mcp::test
