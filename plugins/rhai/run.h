// Run: the state of one evaluation (one run of a script's top level, or one
// call of a script function by name): the operation count, the call level,
// the pending break/continue/return and the frames on the C++ stack. It is
// created on the thread that evaluates and never shared.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "plugins/rhai/ast.h"
#include "plugins/rhai/engine.h"
#include "plugins/rhai/error.h"
#include "plugins/rhai/stack_room.h"
#include "plugins/rhai/value.h"

namespace quarnel::plugins::rhai {

enum class Flow : std::uint8_t { none, brk, cont, ret };

struct Frame {
  Value* slots = nullptr;
  Value* this_ptr = nullptr;
  const FnDef* fn = nullptr;
};

// A few values on the stack, more on the heap; only the `n` used are built.
template <std::size_t N>
class SmallValues {
 public:
  explicit SmallValues(std::size_t n) : size_(n) {
    if (n > N) {
      heap_ = std::make_unique<Value[]>(n);
      data_ = heap_.get();
    } else {
      data_ = reinterpret_cast<Value*>(storage_);
      for (std::size_t i = 0; i < n; ++i) new (&data_[i]) Value();
    }
  }
  ~SmallValues() {
    if (!heap_) {
      for (std::size_t i = 0; i < size_; ++i) data_[i].~Value();
    }
  }
  SmallValues(const SmallValues&) = delete;
  SmallValues& operator=(const SmallValues&) = delete;
  Value* data() { return data_; }
  Value& operator[](std::size_t i) { return data_[i]; }
  std::size_t size() const { return size_; }
  std::span<Value> span() { return {data_, size_}; }

 private:
  alignas(Value) unsigned char storage_[N * sizeof(Value)];
  std::unique_ptr<Value[]> heap_;
  Value* data_;
  std::size_t size_;
};

class Run {
 public:
  Run(const Engine& engine, const Ast& ast);
  Run(const Engine& engine, const Ast& ast, const EngineLimits& limits);

  // Both throw EvalException.
  Value run_top();
  Value call_by_name(std::string_view name, std::span<Value> args);

  Value call_script(const FnDef& fn, std::span<Value> args, Value* this_ptr, Position pos);
  Value call_fn_ptr(const Value& fn_ptr, std::span<Value> args, Value* this_ptr, Position pos);
  // Fails with data_too_large when the value passes its size limit or the
  // thread's values pass the memory limit; counts its bytes again.
  void check_size(const Value& value, Position pos);

  const Engine& engine() const { return engine_; }
  const Ast& ast() const { return ast_; }
  const EngineLimits& limits() const { return limits_; }

 private:
  struct PlaceKeys;

  Value eval(const Node* n, Frame& f);
  // The kinds that are rarely on a hot path, kept out of eval's frame.
  Value eval_cold(const Node* n, Frame& f);
  Value eval_block(const Node* n, Frame& f);
  Value eval_call(const Node* n, Frame& f);
  Value eval_method(const Node* n, Frame& f);
  Value eval_for(const Node* n, Frame& f);
  Value eval_try(const Node* n, Frame& f);
  Value eval_assign(const Node* n, Frame& f);
  Value eval_closure(const Node* n, Frame& f);
  Value eval_interpolated(const Node* n, Frame& f);
  Value binary(Op op, const Value& l, const Value& r, Position pos);
  void op_assign_in_place(Op op, Value& target, Value rhs, Position pos);
  Value index_get(const Value& base, const Value& index, Position pos);
  Value property_get(const Value& base, const Node* n);
  bool condition(const Value& v, Position pos);
  Value call_native(const Overload& ov, std::span<Value> args, Position pos);
  // Native functions of the engine's host, then of the language, by name.
  const Overload* find_native(std::string_view name, const OverloadSet* builtins, std::span<const Value> args) const;
  // The same for a call node, through the host functions bound to it.
  const Overload* find_native(const Node* call, std::span<const Value> args) const;
  [[noreturn]] void not_found(std::string_view name, std::span<const Value> args, Position pos);

  // Places: a variable, `this`, or a chain of properties and indexes on one.
  bool is_place(const Node* n) const;
  void eval_keys(const Node* n, Frame& f, PlaceKeys& keys);
  Value read_place(const Node* n, Frame& f, const PlaceKeys& keys, std::size_t& k);
  Value* place_root(const Node* n, Frame& f);
  Value* walk_place(const Node* n, Frame& f, const PlaceKeys& keys, std::size_t& k, bool create);
  Value* child_place(Value* parent, const Node* step, const Value& key, bool create);

  // Leaves (variables, literals) are read without a call of eval.
  Value operand(const Node* n, Frame& f) {
    switch (n->kind) {
      case NodeKind::local:
        return f.slots[n->slot];
      case NodeKind::integer:
      case NodeKind::floating:
      case NodeKind::string:
      case NodeKind::boolean:
      case NodeKind::character:
        return n->literal;
      default:
        return eval(n, f);
    }
  }

  void count(Position pos) {
    if (++ops_ >= next_check_) on_check(pos);
  }
  void on_check(Position pos);
  // Every descent into a node passes here: a script deep enough to reach
  // the end of the thread's stack stops with a stack overflow instead.
  void check_stack(Position pos) {
    if (frame_address() < stack_floor_) raise(ErrorKind::stack_overflow, "Stack overflow", pos);
  }

  const Engine& engine_;
  const Ast& ast_;
  const EngineLimits& limits_;
  std::uint64_t ops_ = 0;
  std::uint64_t next_check_ = 0;
  std::uint32_t level_ = 0;
  std::uintptr_t stack_floor_ = 0;
  Flow flow_ = Flow::none;
  Value flow_value_;
};

}  // namespace quarnel::plugins::rhai
