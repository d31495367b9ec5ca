// The compiled form of a script: one tree of nodes per function, with every
// variable resolved to a slot of its function's frame at compile time. A
// variable that a closure captures lives in a shared cell (its slot holds
// the cell), so the closure and the function see one value.
//
// A compiled script never changes after compiling: several threads may run
// it at once; the literals it holds are immortal values.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plugins/rhai/error.h"
#include "plugins/rhai/value.h"

namespace quarnel::plugins::rhai {

enum class Op : std::uint8_t {
  add,
  sub,
  mul,
  div,
  rem,
  pow,
  shl,
  shr,
  bit_and,
  bit_or,
  bit_xor,
  eq,
  ne,
  lt,
  le,
  gt,
  ge,
  in,
  not_in,
  range,
  range_inclusive,
};

std::string_view op_symbol(Op op);

enum class NodeKind : std::uint8_t {
  unit,
  boolean,
  integer,
  floating,
  character,
  string,        // literal: an immortal string value
  interpolated,  // kids: literal strings and expression blocks
  array,         // kids: elements
  map,           // kids: values; keys: the keys
  local,         // slot
  shared_local,  // slot holding a cell
  this_ref,
  unresolved,  // name: a variable no scope declares (an error when run)
  index,       // a[b]
  property,    // a.name
  call,        // name(kids)
  method_call,  // a.name(kids)
  closure,     // fn; capture_slots
  negate,
  plus,
  logical_not,
  binary,  // a op b
  logical_and,
  logical_or,
  assign,     // a = b
  op_assign,  // a op= b
  block,      // kids
  if_else,    // if a { b } else c
  while_loop,
  loop,
  do_loop,  // do { b } while/until a (flag: until)
  for_loop,  // for slot (, slot2) in a { b }
  let,       // slot = a (a may be null)
  break_loop,
  continue_loop,
  return_fn,
  throw_value,
  try_catch,  // try { a } catch (slot) { b }
  import_module,
};

struct FnDef;
struct Overload;
using OverloadSet = std::vector<Overload>;

struct Node {
  NodeKind kind;
  Op op = Op::add;
  bool flag = false;   // let/for/try: the slot is a cell; do_loop: until
  bool flag2 = false;  // for: the counter slot is a cell
  std::uint32_t slot = 0;
  std::int32_t slot2 = -1;  // for: the counter variable; call: a local to call as a function pointer
  Position pos;
  Value literal;  // literal nodes
  std::string name;
  std::vector<Node*> kids;
  std::vector<Value> keys;  // map literal keys (immortal strings)
  Node* a = nullptr;
  Node* b = nullptr;
  Node* c = nullptr;
  // call / method_call
  const FnDef* script_fn = nullptr;
  const OverloadSet* builtins = nullptr;
  // The compiling engine's host functions of the name (Ast::hosts_bound).
  const OverloadSet* host = nullptr;
  // property: the last shape read through this node and the key's place in
  // it (shape id << 32 | place), so that a page map's key is found without
  // hashing it; shared by the threads that run the script.
  mutable std::atomic<std::uint64_t> shape_place{0};
  // closure
  const FnDef* fn = nullptr;
  std::vector<std::uint32_t> capture_slots;

  explicit Node(NodeKind k, Position p) : kind(k), pos(p) {}
};

struct FnDef {
  std::string name;
  std::vector<std::string> params;  // captures first for closures
  std::uint32_t captures = 0;        // leading parameters that are captured cells
  std::vector<bool> boxed_params;    // parameters a closure captures: wrapped in a cell on entry
  std::uint32_t slot_count = 0;
  Node* body = nullptr;
  Position pos;
  bool is_closure = false;
  std::uint32_t arity() const { return static_cast<std::uint32_t>(params.size()) - captures; }
};

class Ast {
 public:
  Ast() = default;
  Ast(const Ast&) = delete;
  Ast& operator=(const Ast&) = delete;
  ~Ast();

  // The top-level statements, run as a function without parameters.
  const FnDef& top() const { return *top_; }
  // A script function (not a closure) by name and number of parameters.
  const FnDef* find(std::string_view name, std::size_t arity) const;
  // Any function, closures included, by its name (what Fn("name") looks up).
  const FnDef* find_any(std::string_view name, std::size_t arity) const;
  // The script functions in the order they are written.
  const std::vector<const FnDef*>& functions() const { return named_; }

  // Whether the calls' host functions (Node::host) are those of `engine`
  // as it stands: bound at compile time by the engine that compiled it,
  // which has registered nothing since.
  bool hosts_bound(const void* engine, std::uint64_t generation) const {
    return hosts_engine_ == engine && hosts_generation_ == generation;
  }

  // For the parser.
  Node* make(NodeKind kind, Position pos);
  FnDef* make_fn();
  void set_top(FnDef* top) { top_ = top; }
  void add_named(FnDef* fn);
  void set_hosts_bound(const void* engine, std::uint64_t generation) {
    hosts_engine_ = engine;
    hosts_generation_ = generation;
  }

 private:
  std::vector<std::unique_ptr<Node>> nodes_;
  std::vector<std::unique_ptr<FnDef>> fns_;
  std::vector<const FnDef*> named_;
  std::unordered_map<std::string, std::vector<const FnDef*>> by_name_;
  FnDef* top_ = nullptr;
  const void* hosts_engine_ = nullptr;
  std::uint64_t hosts_generation_ = 0;
};

}  // namespace quarnel::plugins::rhai
