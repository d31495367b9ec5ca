// Functions written in C++ that scripts call: the language's built-in
// library and the functions a host registers. Each has one signature per
// overload, a list of accepted types per parameter; a call matches the first
// overload whose every parameter accepts its argument, and no argument is
// ever converted to another type.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/rhai/error.h"
#include "plugins/rhai/value.h"

namespace quarnel::plugins::rhai {

using TypeMask = std::uint32_t;
constexpr TypeMask mask_of(Type t) {
  return 1u << static_cast<unsigned>(t);
}
inline constexpr TypeMask kAnyType = 0xFFFFFFFFu;
inline constexpr TypeMask kUnit = mask_of(Type::unit);
inline constexpr TypeMask kBool = mask_of(Type::boolean);
inline constexpr TypeMask kInt = mask_of(Type::integer);
inline constexpr TypeMask kFloat = mask_of(Type::floating);
inline constexpr TypeMask kNumber = kInt | kFloat;
inline constexpr TypeMask kChar = mask_of(Type::character);
inline constexpr TypeMask kString = mask_of(Type::string);
inline constexpr TypeMask kArray = mask_of(Type::array);
inline constexpr TypeMask kMap = mask_of(Type::map);
inline constexpr TypeMask kFnPtr = mask_of(Type::fn_ptr);
inline constexpr TypeMask kRange = mask_of(Type::range);
inline constexpr TypeMask kCustom = mask_of(Type::custom);

class Run;
struct EngineLimits;

// What a native function may ask of the running script.
class NativeContext {
 public:
  NativeContext(Run& run, Position pos) : run_(run), pos_(pos) {}

  Position position() const { return pos_; }
  const EngineLimits& limits() const;
  // Raises a runtime error whose value is the text (catchable by the script).
  [[noreturn]] void fail(std::string message) const;
  [[noreturn]] void fail(ErrorKind kind, std::string message) const;
  // Calls a function pointer with the arguments (script code runs: the
  // limits go on counting). Errors propagate to the caller's script.
  Value call(const Value& fn_ptr, std::span<Value> args);
  // Parameters the pointer's function still takes (its curried values
  // deducted); none for a pointer to a native function.
  std::optional<std::size_t> arity(const Value& fn_ptr) const;
  // A new pointer to a function of the running script by name.
  Value make_fn_ptr(std::string_view name) const;
  // Fails with data_too_large when the value is over its size limit.
  void check_size(const Value& value) const;
  void print(std::string_view text) const;
  void debug(std::string_view text) const;

 private:
  Run& run_;
  Position pos_;
};

using BuiltinFn = Value (*)(NativeContext& ctx, std::span<Value> args);
using HostFn = std::function<Value(NativeContext& ctx, std::span<Value> args)>;

struct Overload {
  std::vector<TypeMask> params;
  // The first argument is the caller's own variable (changed in place).
  bool mutates_first = false;
  // Any number of further arguments of any type may follow.
  bool variadic = false;
  BuiltinFn builtin = nullptr;
  HostFn host;

  bool matches(std::span<const Value> args) const;
};

using OverloadSet = std::vector<Overload>;

// The first overload of the set that takes these arguments.
const Overload* match_overload(const OverloadSet& set, std::span<const Value> args);

// The built-in functions of the language by name; null when none has it.
const OverloadSet* find_builtins(std::string_view name);

// "name (t1, t2)": how a call that matched no function is reported.
std::string call_signature(std::string_view name, std::span<const Value> args);

}  // namespace quarnel::plugins::rhai
