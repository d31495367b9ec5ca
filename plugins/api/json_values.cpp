/*
 * Converts between script values and JSON values by recursion in both directions. Towards JSON,
 * one byte budget is shared by the whole conversion, and a failure at any depth is thrown and
 * turned into an error result at the public entry point. Towards scripts there is no error result:
 * the engine's size limits apply when a call context is given, and containers nested too deep
 * become the empty value.
 */
#include "plugins/api/json_values.h"

#include <algorithm>
#include <cmath>

#include "plugins/rhai/engine.h"
#include "plugins/rhai/utf8.h"

namespace quarnel::plugins {

namespace json = core::json;
using rhai::Value;

namespace {

// Thrown to leave the recursion from any depth and caught in to_json_value, so it does not reach
// callers. too_large separates a spent budget from a value that has no JSON form.
struct NoJson {
  std::string message;
  bool too_large = false;
};

// Bytes of JSON built so far, roughly what the values take in memory.
struct Budget {
  std::size_t left;
  void take(std::size_t bytes) {
    // Compared before subtracting, because left is unsigned and would wrap round to a huge
    // allowance.
    if (bytes > left) throw NoJson{std::string(kJsonTooLarge), true};
    left -= bytes;
  }
};

constexpr std::size_t kNodeBytes = sizeof(json::Value);

// Each visit first pays for one node. Containers also pay for their slots before reserving them,
// so an oversized one fails before its memory is requested. An array of two booleans takes five
// nodes' worth: one for itself, two for the slots and two for the items.
json::Value to_json_at(const Value& v, int depth, Budget& budget) {
  budget.take(kNodeBytes);
  switch (v.type()) {
    case rhai::Type::unit:
      return json::Value();
    case rhai::Type::boolean:
      return json::Value(v.as_bool());
    case rhai::Type::integer:
      return json::Value(static_cast<long long>(v.as_int()));
    case rhai::Type::floating:
      // JSON has no NaN or infinity, so these become null instead of failing the conversion.
      if (!std::isfinite(v.as_float())) return json::Value();
      return json::Value(v.as_float());
    case rhai::Type::character: {
      // Four bytes is the longest UTF-8 form of a character; shorter ones are charged the same.
      budget.take(4);
      std::string s;
      rhai::append_utf8(s, v.as_char());
      return json::Value(std::move(s));
    }
    case rhai::Type::string:
      budget.take(v.string_view().size());
      return json::Value(std::string(v.string_view()));
    case rhai::Type::array: {
      // Depth counts the containers around a value, with 0 for the outermost. Only arrays and maps
      // are checked, so plain values inside the deepest allowed container still convert.
      if (depth >= kMaxJsonNesting) throw NoJson{"the value is nested deeper than 127 levels"};
      budget.take(v.arr().items.size() * kNodeBytes);
      json::Array out;
      out.reserve(v.arr().items.size());
      for (const Value& item : v.arr().items) out.push_back(to_json_at(item, depth + 1, budget));
      return json::Value(std::move(out));
    }
    case rhai::Type::map: {
      if (depth >= kMaxJsonNesting) throw NoJson{"the value is nested deeper than 127 levels"};
      budget.take(v.map_obj().size() * sizeof(json::Member));
      std::vector<json::Member> members;
      members.reserve(v.map_obj().size());
      for (const auto& [key, item] : v.map_obj().entries()) {
        budget.take(key.view().size());
        members.push_back(json::Member{std::string(key.view()), to_json_at(item, depth + 1, budget)});
      }
      return json::Value(json::Object::from_members(std::move(members)));
    }
    case rhai::Type::shared:
      // The cell is unwrapped at the same depth, adding no JSON level, though the visit is charged
      // again. A cell that reached itself through an array or map would still end at the nesting
      // limit.
      return to_json_at(v.shared().value, depth, budget);
    default:
      throw NoJson{"a value of type '" + std::string(rhai::type_name(v)) + "' has no JSON form"};
  }
}

// A null ctx means no size limits. too_large dereferences ctx, so it may be called only under a
// check that limits is set.
Value from_json_at(const json::Value& v, rhai::NativeContext* ctx, int depth) {
  const rhai::EngineLimits* limits = ctx ? &ctx->limits() : nullptr;
  auto too_large = [&](const char* what) {
    ctx->fail(rhai::ErrorKind::data_too_large, std::string(what) + " exceeds maximum limit");
  };
  switch (v.kind()) {
    case json::Value::Kind::null:
      return Value();
    case json::Value::Kind::boolean:
      return Value::boolean(v.as_bool());
    case json::Value::Kind::unsigned_integer:
      // Script integers are signed 64-bit. 9223372036854775807 stays an integer, while
      // 9223372036854775808 becomes a float, where neighbouring large integers can merge.
      if (v.as_unsigned() > static_cast<std::uint64_t>(INT64_MAX)) {
        return Value::floating(static_cast<double>(v.as_unsigned()));
      }
      return Value::integer(static_cast<std::int64_t>(v.as_unsigned()));
    case json::Value::Kind::signed_integer:
      return Value::integer(v.as_signed());
    case json::Value::Kind::floating:
      return Value::floating(v.as_float());
    case json::Value::Kind::out_of_range_number:
      return Value::floating(v.to_float());
    case json::Value::Kind::string:
      // A limit of 0 means unlimited, here and for arrays and maps below.
      if (limits && limits->max_string_size && v.as_string().size() > limits->max_string_size) {
        too_large("Length of string");
      }
      return Value::string(std::string_view(v.as_string()));
    case json::Value::Kind::array: {
      // Too deep a container silently becomes the value that JSON null gives, whereas the other
      // direction reports an error.
      if (depth >= kMaxJsonNesting) return Value();
      if (limits && limits->max_array_size && v.as_array().size() > limits->max_array_size) {
        too_large("Size of array");
      }
      std::vector<Value> items;
      items.reserve(v.as_array().size());
      for (const json::Value& item : v.as_array()) items.push_back(from_json_at(item, ctx, depth + 1));
      return Value::array(std::move(items));
    }
    case json::Value::Kind::object: {
      if (depth >= kMaxJsonNesting) return Value();
      if (limits && limits->max_map_size && v.as_object().size() > limits->max_map_size) {
        too_large("Size of object map");
      }
      std::vector<std::pair<rhai::Str, Value>> entries;
      entries.reserve(v.as_object().size());
      for (const json::Member& member : v.as_object()) {
        entries.emplace_back(rhai::Str(std::string_view(member.key)), from_json_at(member.value, ctx, depth + 1));
      }
      // The entries are handed over in byte order of their keys, whatever order the members came
      // in.
      std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first.view() < b.first.view(); });
      Value out = Value::map();
      out.mut_map().replace_entries(std::move(entries));
      return out;
    }
  }
  return Value();
}

}  // namespace

core::Result<json::Value, ToJsonFailure> to_json_value(const Value& value, std::size_t max_bytes) {
  Budget budget{max_bytes};
  try {
    return to_json_at(value, 0, budget);
  } catch (const NoJson& e) {
    return core::fail(ToJsonFailure{e.message, e.too_large});
  }
}

// An explicit memory limit wins. Otherwise the budget is derived from the string limit, taking 1
// MiB (1 << 20 bytes) when that is 0, so an unlimited string size does not mean an unlimited
// budget.
std::size_t script_memory_budget(const rhai::NativeContext& ctx) {
  const rhai::EngineLimits& limits = ctx.limits();
  if (limits.max_memory) return limits.max_memory;
  return script_memory_limit(limits.max_string_size ? limits.max_string_size : std::size_t{1} << 20);
}

// Without a context the budget is based on the same 1 MiB string size. Only the message is kept,
// so callers that must recognise a too-large value need the other overload.
core::Result<json::Value, std::string> to_json_value(const Value& value) {
  auto converted = to_json_value(value, script_memory_limit(std::size_t{1} << 20));
  if (!converted) return core::fail(std::move(converted).error().message);
  return std::move(*converted);
}

Value from_json_value(const json::Value& value) {
  return from_json_at(value, nullptr, 0);
}

Value from_json_value(const json::Value& value, rhai::NativeContext& ctx) {
  return from_json_at(value, &ctx, 0);
}

}  // namespace quarnel::plugins
