// The tree-walking evaluator. Script errors travel as EvalException inside
// a run; break, continue and return travel as the run's pending flow, which
// every node checks after evaluating a child.
//
// Changing a value in place (assignment, mutating methods) never keeps a
// pointer into a variable across script code: index expressions are
// evaluated first, then the place is walked, changed and left, and a method
// that calls back into the script works on the value moved out of its place
// and written back by a fresh walk afterwards.
#include <cmath>
#include <cstring>

#include "plugins/rhai/format.h"
#include "plugins/rhai/memory.h"
#include "plugins/rhai/run.h"
#include "plugins/rhai/utf8.h"

namespace quarnel::plugins::rhai {

namespace {

// Returns v from the enclosing function while a break, continue or return is pending. It has to
// follow the evaluation of a child: without it the parent would work on with the placeholder value
// the child handed back, and run code the script has already left.
#define RHAI_CHECK_FLOW(v)        \
  do {                            \
    if (flow_ != Flow::none) return v; \
  } while (false)

// Each call makes a new cell. Closures share a variable by copying the slot that holds the cell,
// not the value inside it.
Value make_cell(Value v) {
  auto* cell = new SharedObj();
  cell->value = std::move(v);
  return Value::adopt(cell);
}

// The value inside a slot that holds a cell (made a cell when it is not yet).
Value& cell_value(Value& slot) {
  // A slot that already holds a cell keeps it, so closures that captured the variable earlier go
  // on seeing the same value. The reference returned points into the cell, so it must not be kept
  // while script code runs.
  if (!slot.is_shared()) slot = make_cell(std::move(slot));
  SharedObj& cell = slot.shared();
  note_container(&cell);  // a cell made before the scope opened may be written now
  return cell.value;
}

std::string fmt_int(std::int64_t v) {
  return std::to_string(v);
}

[[noreturn]] void arith(const std::string& what, std::int64_t a, Op op, std::int64_t b, Position pos) {
  raise(ErrorKind::arithmetic, what + ": " + fmt_int(a) + " " + std::string(op_symbol(op)) + " " + fmt_int(b), pos);
}

// Raises by repeated squaring, one step per bit of exp, and returns false on overflow with out
// untouched. For 3 to the power 5 (binary 101): result 3, base 9, then base 81, then result 3 * 81
// = 243. The caller rules out a negative exp, which would skip the loop and give 1.
bool checked_pow(std::int64_t base, std::int64_t exp, std::int64_t& out) {
  std::int64_t result = 1;
  while (exp > 0) {
    if (exp & 1) {
      if (__builtin_mul_overflow(result, base, &result)) return false;
    }
    exp >>= 1;
    // The base is squared only while bits remain. Squaring after the last bit could report an
    // overflow that the result does not have: 4294967296 to the power 1 fits, its square does not.
    // While a bit remains, the square is a factor of the result, so its overflow is a real one.
    if (exp > 0 && __builtin_mul_overflow(base, base, &base)) return false;
  }
  out = result;
  return true;
}

// Index from the end when negative; -1 when out of range.
std::int64_t normalize_index(std::int64_t i, std::size_t len) {
  const auto n = static_cast<std::int64_t>(len);
  // With 3 elements, -1 becomes 2 and is valid; -4 becomes -1 and 3 stays 3, and both of these
  // give -1.
  if (i < 0) i += n;
  return i >= 0 && i < n ? i : -1;
}

// Byte offset of the character at `index`, or npos.
std::size_t char_offset(std::string_view s, std::int64_t index) {
  if (index < 0) return std::string_view::npos;
  std::size_t i = 0;
  // Characters have different widths, so the offset is found by decoding from the start, in time
  // that grows with the index. In "aéb" (4 bytes) index 2 gives offset 3; index 3 ends at offset
  // 4, the size, and gives npos.
  for (std::int64_t c = 0; c < index; ++c) {
    if (i >= s.size()) return std::string_view::npos;
    decode_utf8(s, i);
  }
  return i < s.size() ? i : std::string_view::npos;
}

}  // namespace

// The index values of a place, from its variable outwards; most places
// have few, kept without an allocation.
struct Run::PlaceKeys {
  // Index steps store a key and property steps do not, so `a[i].b[j]` holds i and j. The walks
  // below take the keys in this same order through a running counter k. The first four sit in
  // inline_; the fifth goes to more[0].
  struct Keys {
    Value inline_[4];
    std::vector<Value> more;
    std::size_t n = 0;
    void push_back(Value v) {
      if (n < 4) {
        inline_[n] = std::move(v);
      } else {
        more.push_back(std::move(v));
      }
      ++n;
    }
    const Value& operator[](std::size_t i) const { return i < 4 ? inline_[i] : more[i - 4]; }
  };
  Keys keys;
};

Run::Run(const Engine& engine, const Ast& ast) : Run(engine, ast, engine.limits()) {}

Run::Run(const Engine& engine, const Ast& ast, const EngineLimits& limits)
    : engine_(engine), ast_(ast), limits_(limits), stack_floor_(stack_floor(kEvalStackReserve)) {
  // next_check_ is the operation count at which on_check has work to do next: the next multiple of
  // 64, or one past the operation limit if that comes first. A limit of 10 gives 11, the first
  // count that is too many.
  next_check_ = 64;
  if (limits_.max_operations && limits_.max_operations + 1 < next_check_) next_check_ = limits_.max_operations + 1;
}

void Run::on_check(Position pos) {
  if (limits_.max_operations && ops_ > limits_.max_operations) {
    raise(ErrorKind::too_many_operations, "Too many operations", pos);
  }
  if (ops_ % 64 == 0) {
    if (const ProgressFn& progress = engine_.progress()) {
      if (std::optional<Value> stop = progress(ops_)) {
        EvalError e = make_error(ErrorKind::terminated, "Script terminated", pos);
        if (stop->is_string()) e.message += ": " + std::string(stop->string_view());
        e.value = std::move(*stop);
        raise(std::move(e));
      }
    }
    // Memory is tested here as well as in check_size, which looks at one value at a time and so
    // does not notice many small values adding up.
    if (limits_.max_memory && thread_live_bytes() > static_cast<std::int64_t>(limits_.max_memory)) {
      raise(ErrorKind::data_too_large, "Size of script data exceeds maximum limit", pos);
    }
  }
  // With a limit of 100, the check at 64 first picks 128 and then lowers it to 101, so the error
  // comes at operation 101 and not 27 operations later.
  next_check_ = (ops_ / 64 + 1) * 64;
  if (limits_.max_operations && ops_ <= limits_.max_operations && limits_.max_operations + 1 < next_check_) {
    next_check_ = limits_.max_operations + 1;
  }
}

// Applies the limit for the value's own type, then the memory limit of the whole thread. Other
// types leave through the default branch without either test. Code that lets a container or string
// grow calls this afterwards, so growth is caught before the next periodic check.
void Run::check_size(const Value& v, Position pos) {
  switch (v.type()) {
    case Type::string:
      recount(v);
      if (limits_.max_string_size && v.str().text.size() > limits_.max_string_size) {
        raise(ErrorKind::data_too_large, "Length of string exceeds maximum limit", pos);
      }
      break;
    case Type::array:
      recount(v);
      if (limits_.max_array_size && v.arr().items.size() > limits_.max_array_size) {
        raise(ErrorKind::data_too_large, "Size of array exceeds maximum limit", pos);
      }
      break;
    case Type::map:
      recount(v);
      if (limits_.max_map_size && v.map_obj().size() > limits_.max_map_size) {
        raise(ErrorKind::data_too_large, "Size of object map exceeds maximum limit", pos);
      }
      break;
    default:
      return;
  }
  if (limits_.max_memory && thread_live_bytes() > static_cast<std::int64_t>(limits_.max_memory)) {
    raise(ErrorKind::data_too_large, "Size of script data exceeds maximum limit", pos);
  }
}

Value Run::run_top() {
  const FnDef& top = ast_.top();
  SmallValues<16> slots(top.slot_count);
  // The top level has no `this`: the null pointer makes a reference to it raise an error.
  Frame f{slots.data(), nullptr, &top};
  Value v = eval_block(top.body, f);
  // A return at the top level ends the run with its value. A break or continue that reaches this
  // point has no loop to act on; it has stopped the statements, and the flow is cleared so that a
  // later call on this Run starts clean.
  if (flow_ == Flow::ret) {
    v = std::move(flow_value_);
    flow_ = Flow::none;
  }
  flow_ = Flow::none;
  return v;
}

Value Run::call_by_name(std::string_view name, std::span<Value> args) {
  // The top-level statements run first for their effects, and their value is dropped. Their slots
  // are gone before the function starts, so it does not see top-level variables. An error there
  // propagates before the function is looked up.
  run_top();
  const FnDef* fn = ast_.find(name, args.size());
  if (!fn) not_found(name, args, {});
  return call_script(*fn, args, nullptr, fn->pos);
}

// Runs a script function in a frame of its own. The arguments are moved into the first slots, so
// the caller's span holds moved-from values afterwards. this_ptr may be null and must otherwise
// stay valid for the whole call.
Value Run::call_script(const FnDef& fn, std::span<Value> args, Value* this_ptr, Position pos) {
  if (args.size() != fn.params.size()) {
    raise(ErrorKind::function_not_found, "Function not found: " + call_signature(fn.name, args), pos);
  }
  // With a limit of 64, the call that would make level 65 fails. This is raised before the try
  // block, so the failing call adds no wrapper for itself; the calls around it do.
  if (limits_.max_call_levels && level_ + 1 > limits_.max_call_levels) {
    raise(ErrorKind::stack_overflow, "Stack overflow", pos);
  }
  ++level_;
  SmallValues<12> slots(fn.slot_count);
  for (std::size_t i = 0; i < args.size(); ++i) {
    slots[i] = std::move(args[i]);
    // A parameter that closures capture needs its cell before the body runs, because the body
    // reaches it as a shared variable.
    if (fn.boxed_params[i]) slots[i] = make_cell(std::move(slots[i]));
  }
  Frame frame{slots.data(), this_ptr, &fn};
  Value result;
  try {
    result = eval_block(fn.body, frame);
    if (flow_ == Flow::ret) result = std::move(flow_value_);
    // A return stops at the function that ran it. Left pending, it would end the caller as well.
    flow_ = Flow::none;
  } catch (EvalException& e) {
    // The level and the flow are restored before the error goes on, because a script's try/catch
    // may catch it and continue in the same run. The wrapper takes the position of the call; the
    // inner error keeps its own.
    --level_;
    flow_ = Flow::none;
    EvalError wrapped = make_error(ErrorKind::in_function_call, {}, pos);
    wrapped.function = fn.name;
    wrapped.inner = std::make_shared<EvalError>(std::move(e.error));
    throw EvalException{std::move(wrapped)};
  }
  --level_;
  return result;
}

// Calls a function pointer with its curried values placed before the arguments. For a closure
// these are the cells of the captured variables: `|x| a = x` called with 5 passes the cell of a
// and then 5. The caller must keep fn_ptr alive, since p refers into it.
Value Run::call_fn_ptr(const Value& fn_ptr, std::span<Value> args, Value* this_ptr, Position pos) {
  const FnPtrObj& p = fn_ptr.fn_ptr();
  SmallValues<8> all(p.curry.size() + args.size());
  for (std::size_t i = 0; i < p.curry.size(); ++i) all[i] = p.curry[i];
  for (std::size_t i = 0; i < args.size(); ++i) all[p.curry.size() + i] = std::move(args[i]);
  // A closure carries its definition; a pointer made from a name is looked up at each call. If no
  // script function takes this number of values, the name is tried among the host's and the
  // built-in functions.
  const FnDef* def = p.resolved ? p.resolved : ast_.find_any(p.name.view(), all.size());
  if (def && def->params.size() == all.size()) return call_script(*def, all.span(), this_ptr, pos);
  const OverloadSet* builtins = find_builtins(p.name.view());
  if (const Overload* ov = find_native(p.name.view(), builtins, all.span())) return call_native(*ov, all.span(), pos);
  not_found(p.name.view(), all.span(), pos);
}

const Overload* Run::find_native(std::string_view name, const OverloadSet* builtins,
                                 std::span<const Value> args) const {
  // Host overloads are tried first, so a host function can take the place of a built-in one for
  // certain argument types. When none of them matches the arguments, the built-ins still get their
  // turn.
  if (const OverloadSet* host = engine_.host_functions(name)) {
    if (const Overload* ov = match_overload(*host, args)) return ov;
  }
  if (builtins) return match_overload(*builtins, args);
  return nullptr;
}

const Overload* Run::find_native(const Node* call, std::span<const Value> args) const {
  // The host functions stored in the node were found at compile time, and are used only if the
  // script was bound to this engine at its present generation. Otherwise they are looked up by
  // name again.
  const OverloadSet* host = ast_.hosts_bound(&engine_, engine_.generation()) ? call->host
                                                                            : engine_.host_functions(call->name);
  if (host) {
    if (const Overload* ov = match_overload(*host, args)) return ov;
  }
  if (call->builtins) return match_overload(*call->builtins, args);
  return nullptr;
}

Value Run::call_native(const Overload& ov, std::span<Value> args, Position pos) {
  NativeContext ctx(*this, pos);
  Value result = ov.builtin ? ov.builtin(ctx, args) : ov.host(ctx, args);
  // A native function may return a container or string of any size, so its result is held to the
  // limits before the script can use it.
  check_size(result, pos);
  return result;
}

void Run::not_found(std::string_view name, std::span<const Value> args, Position pos) {
  raise(ErrorKind::function_not_found, "Function not found: " + call_signature(name, args), pos);
}

bool Run::condition(const Value& v, Position pos) {
  if (!v.is_bool()) {
    raise(ErrorKind::mismatch_type, "Data type incorrect: " + std::string(type_name(v)) + " (expecting bool)", pos);
  }
  return v.as_bool();
}

Value Run::eval_block(const Node* n, Frame& f) {
  Value last;
  // The value of a block is that of its last statement; an empty block gives unit. When a
  // statement leaves a flow pending, the rest of the block is skipped and the flow is passed up to
  // the loop or function that consumes it.
  for (const Node* stmt : n->kids) {
    last = eval(stmt, f);
    RHAI_CHECK_FLOW(last);
  }
  return last;
}

// Evaluates one node. Operations are counted and the native stack is checked at every node, so
// deep nesting ends in a script error. The frequent kinds are handled here and the others in
// eval_cold.
Value Run::eval(const Node* n, Frame& f) {
  count(n->pos);
  check_stack(n->pos);
  switch (n->kind) {
    case NodeKind::unit:
      return Value();
    case NodeKind::boolean:
    case NodeKind::integer:
    case NodeKind::floating:
    case NodeKind::character:
    case NodeKind::string:
      return n->literal;
    case NodeKind::local:
      return f.slots[n->slot];
    case NodeKind::shared_local:
      return cell_value(f.slots[n->slot]);
    case NodeKind::index: {
      Value base = eval(n->a, f);
      RHAI_CHECK_FLOW(Value());
      Value idx = eval(n->b, f);
      RHAI_CHECK_FLOW(Value());
      return index_get(base, idx, n->pos);
    }
    case NodeKind::property: {
      Value base = eval(n->a, f);
      RHAI_CHECK_FLOW(Value());
      return property_get(base, n);
    }
    case NodeKind::call:
      return eval_call(n, f);
    case NodeKind::method_call:
      return eval_method(n, f);
    case NodeKind::binary: {
      Value l = operand(n->a, f);
      RHAI_CHECK_FLOW(Value());
      Value r = operand(n->b, f);
      RHAI_CHECK_FLOW(Value());
      // A short way for two integers. Whatever it cannot finish, such as an overflow, drops out of
      // the switch to binary(), which works it out again and raises the error with its text.
      if (l.is_int() && r.is_int()) {
        const std::int64_t a = l.as_int(), b = r.as_int();
        std::int64_t out;
        switch (n->op) {
          case Op::add:
            if (!__builtin_add_overflow(a, b, &out)) return Value::integer(out);
            break;
          case Op::sub:
            if (!__builtin_sub_overflow(a, b, &out)) return Value::integer(out);
            break;
          case Op::mul:
            if (!__builtin_mul_overflow(a, b, &out)) return Value::integer(out);
            break;
          case Op::rem:
            // Only positive divisors are taken here. Zero, and INT64_MIN with -1, need the special
            // handling in binary().
            if (b > 0) return Value::integer(a % b);
            break;
          case Op::eq:
            return Value::boolean(a == b);
          case Op::ne:
            return Value::boolean(a != b);
          case Op::lt:
            return Value::boolean(a < b);
          case Op::le:
            return Value::boolean(a <= b);
          case Op::gt:
            return Value::boolean(a > b);
          case Op::ge:
            return Value::boolean(a >= b);
          default:
            break;
        }
      }
      return binary(n->op, l, r, n->pos);
    }
    case NodeKind::logical_and:
    case NodeKind::logical_or: {
      Value l = eval(n->a, f);
      RHAI_CHECK_FLOW(Value());
      const bool lb = condition(l, n->a->pos);
      // The right side is left unevaluated when the left one decides: false for `&&`, true for
      // `||`. Otherwise the result is the right side, which must be a bool as well.
      if (n->kind == NodeKind::logical_and ? !lb : lb) return Value::boolean(lb);
      Value r = eval(n->b, f);
      RHAI_CHECK_FLOW(Value());
      return Value::boolean(condition(r, n->b->pos));
    }
    case NodeKind::assign:
    case NodeKind::op_assign:
      return eval_assign(n, f);
    case NodeKind::block:
      return eval_block(n, f);
    case NodeKind::if_else: {
      Value c = eval(n->a, f);
      RHAI_CHECK_FLOW(Value());
      if (condition(c, n->a->pos)) return eval_block(n->b, f);
      // The else part is either a block or another node, as in an else-if chain. Without one, a
      // false condition gives unit.
      if (n->c) return n->c->kind == NodeKind::block ? eval_block(n->c, f) : eval(n->c, f);
      return Value();
    }
    case NodeKind::let: {
      Value v;
      if (n->a) {
        v = eval(n->a, f);
        RHAI_CHECK_FLOW(Value());
      }
      // A captured variable gets a new cell each time its let runs. Closures made in an earlier
      // pass of a loop therefore keep the value of their own pass.
      f.slots[n->slot] = n->flag ? make_cell(std::move(v)) : std::move(v);
      return Value();
    }
    default:
      return eval_cold(n, f);
  }
}

Value Run::eval_cold(const Node* n, Frame& f) {
  switch (n->kind) {
    case NodeKind::interpolated:
      return eval_interpolated(n, f);
    case NodeKind::array: {
      std::vector<Value> items;
      items.reserve(n->kids.size());
      for (const Node* k : n->kids) {
        // The item is stored before the flow is checked, which does no harm: with a flow pending,
        // the whole unfinished array is dropped.
        items.push_back(eval(k, f));
        RHAI_CHECK_FLOW(Value());
      }
      Value v = Value::array(std::move(items));
      check_size(v, n->pos);
      return v;
    }
    case NodeKind::map: {
      Value v = Value::map();
      MapObj& m = v.mut_map();
      m.reserve(n->kids.size());
      for (std::size_t i = 0; i < n->kids.size(); ++i) {
        Value item = eval(n->kids[i], f);
        RHAI_CHECK_FLOW(Value());
        m.slot(Str::adopt(static_cast<StrObj*>(n->keys[i].heap()))) = std::move(item);
      }
      check_size(v, n->pos);
      return v;
    }
    case NodeKind::this_ref:
      if (!f.this_ptr) raise(ErrorKind::variable_not_found, "'this' is not bound", n->pos);
      return *f.this_ptr;
    case NodeKind::unresolved:
      raise(ErrorKind::variable_not_found, "Variable not found: " + n->name, n->pos);
    case NodeKind::closure:
      return eval_closure(n, f);
    case NodeKind::negate: {
      Value v = eval(n->a, f);
      RHAI_CHECK_FLOW(Value());
      if (v.is_int()) {
        // The negative of INT64_MIN does not fit in 64 bits, and negating it in C++ would be
        // undefined.
        if (v.as_int() == INT64_MIN) raise(ErrorKind::arithmetic, "Integer overflow: -" + fmt_int(v.as_int()), n->pos);
        return Value::integer(-v.as_int());
      }
      if (v.is_float()) return Value::floating(-v.as_float());
      Value args[1] = {v};
      not_found("-", args, n->pos);
    }
    case NodeKind::plus: {
      Value v = eval(n->a, f);
      RHAI_CHECK_FLOW(Value());
      if (v.is_int() || v.is_float()) return v;
      Value args[1] = {v};
      not_found("+", args, n->pos);
    }
    case NodeKind::logical_not: {
      Value v = eval(n->a, f);
      RHAI_CHECK_FLOW(Value());
      if (v.is_bool()) return Value::boolean(!v.as_bool());
      Value args[1] = {v};
      not_found("!", args, n->pos);
    }
    case NodeKind::while_loop:
    case NodeKind::loop:
    case NodeKind::do_loop: {
      const bool test_first = n->kind == NodeKind::while_loop;
      for (;;) {
        // Each pass counts as an operation by itself. The evaluation of an empty block counts
        // nothing, so without this `loop {}` would never reach the operation limit or the progress
        // callback.
        count(n->pos);
        if (test_first) {
          Value c = eval(n->a, f);
          RHAI_CHECK_FLOW(Value());
          if (!condition(c, n->a->pos)) return Value();
        }
        Value body = eval_block(n->b, f);
        if (flow_ != Flow::none) {
          // The loop consumes the break and takes its value, so `let x = loop { break 5; };` sets
          // x to 5. A return stays pending and goes on up to the function.
          if (flow_ == Flow::brk) {
            flow_ = Flow::none;
            return std::move(flow_value_);
          }
          if (flow_ == Flow::ret) return Value();
          flow_ = Flow::none;  // continue
        }
        // A continue in the body also arrives here, so the condition is still tested before the
        // next pass.
        if (n->kind == NodeKind::do_loop) {
          Value c = eval(n->a, f);
          RHAI_CHECK_FLOW(Value());
          const bool holds = condition(c, n->a->pos);
          // The flag turns the test round: with it the loop ends once the condition holds, without
          // it once the condition fails.
          if (n->flag ? holds : !holds) return Value();
        }
      }
    }
    case NodeKind::for_loop:
      return eval_for(n, f);
    case NodeKind::break_loop: {
      Value v;
      if (n->a) {
        v = eval(n->a, f);
        RHAI_CHECK_FLOW(Value());
      }
      // The flow is set after the value has been evaluated. Set earlier, it would make the nodes
      // inside that expression stop as if they had been left.
      flow_ = Flow::brk;
      flow_value_ = std::move(v);
      return Value();
    }
    case NodeKind::continue_loop:
      flow_ = Flow::cont;
      return Value();
    case NodeKind::return_fn: {
      Value v;
      if (n->a) {
        v = eval(n->a, f);
        RHAI_CHECK_FLOW(Value());
      }
      flow_ = Flow::ret;
      flow_value_ = std::move(v);
      return Value();
    }
    case NodeKind::throw_value: {
      Value v;
      if (n->a) {
        v = eval(n->a, f);
        RHAI_CHECK_FLOW(Value());
      }
      // The message is the value's text, within the string limit: a thrown
      // value of shared nested arrays would otherwise print past memory.
      std::string text;
      const std::size_t limit = limits_.max_string_size ? limits_.max_string_size : std::size_t{1} << 20;
      // When the text does not fit, it is cut to the limit and the error is still thrown. Only the
      // message is shortened; the error carries the whole value, which is what a catch receives.
      if (!append_display(text, v, limit)) text.resize(std::min(text.size(), limit));
      EvalError e = make_error(ErrorKind::runtime, std::move(text), n->pos);
      e.value = std::move(v);
      raise(std::move(e));
    }
    case NodeKind::try_catch:
      return eval_try(n, f);
    case NodeKind::import_module: {
      // The path expression is evaluated first, so an error or a return inside it takes effect
      // before the import is refused.
      eval(n->a, f);
      RHAI_CHECK_FLOW(Value());
      raise(ErrorKind::too_many_modules, "Too many modules imported", n->pos);
    }
    default:
      break;
  }
  raise(ErrorKind::system, "unknown node", n->pos);
}

Value Run::eval_interpolated(const Node* n, Frame& f) {
  std::string out;
  for (const Node* part : n->kids) {
    Value v = part->kind == NodeKind::string ? part->literal : eval_block(part, f);
    RHAI_CHECK_FLOW(Value());
    const std::size_t limit = limits_.max_string_size ? limits_.max_string_size : SIZE_MAX;
    // The limit is handed to each append and tested after each part, so an oversized string is
    // given up early and not first built in full.
    if (!append_display(out, v, limit) || out.size() > limit) {
      raise(ErrorKind::data_too_large, "Length of string exceeds maximum limit", n->pos);
    }
  }
  Value v = Value::string(std::move(out));
  check_size(v, n->pos);
  return v;
}

Value Run::eval_closure(const Node* n, Frame& f) {
  auto* p = new FnPtrObj();
  // The object is owned by v from here on, so it is released if a later step throws.
  Value v = Value::adopt(p);
  p->name = Str(n->fn->name);
  p->resolved = n->fn;
  p->curry.reserve(n->kids.size());
  for (const Node* ref : n->kids) {
    Value& slot = f.slots[ref->slot];
    cell_value(slot);  // make sure the enclosing variable is a cell
    // The slot is copied, not the value returned by cell_value. Closure and enclosing function
    // then hold the same cell, and each sees what the other assigns. The order of the captures is
    // the order in which call_fn_ptr passes them as the first parameters.
    p->curry.push_back(slot);
  }
  return v;
}

Value Run::eval_for(const Node* n, Frame& f) {
  // This value is held until the loop ends. The array, string and range branches keep references
  // into it while the body runs script code.
  Value iterable = eval(n->a, f);
  RHAI_CHECK_FLOW(Value());
  std::int64_t counter = 0;
  // Sets the loop variable and, when the loop has one, the counter variable, which starts at 0.
  // Captured ones get a new cell per pass, so a closure made in one pass keeps that pass's item.
  auto bind = [&](Value item) {
    if (n->flag) {
      f.slots[n->slot] = make_cell(std::move(item));
    } else {
      f.slots[n->slot] = std::move(item);
    }
    if (n->slot2 >= 0) {
      Value c = Value::integer(counter);
      f.slots[n->slot2] = n->flag2 ? make_cell(std::move(c)) : std::move(c);
    }
    ++counter;
  };
  // true: leave the loop (break or return pending, or its flow consumed).
  auto body = [&](Value& result) -> bool {
    eval_block(n->b, f);
    if (flow_ == Flow::none) return false;
    if (flow_ == Flow::brk) {
      flow_ = Flow::none;
      result = std::move(flow_value_);
      return true;
    }
    if (flow_ == Flow::ret) return true;
    // A continue has already ended the body; clearing it lets the loop go on with the next item.
    flow_ = Flow::none;
    return false;
  };
  Value result;
  switch (iterable.type()) {
    case Type::array: {
      const ArrayObj& arr = iterable.arr();
      for (std::size_t i = 0; i < arr.items.size(); ++i) {
        // As in the other loops, each pass is counted here because an empty body counts nothing.
        count(n->pos);
        bind(arr.items[i]);
        if (body(result)) return result;
      }
      return result;
    }
    case Type::string: {
      const std::string_view s = iterable.string_view();
      for (std::size_t i = 0; i < s.size();) {
        count(n->pos);
        bind(Value::character(decode_utf8(s, i)));
        if (body(result)) return result;
      }
      return result;
    }
    case Type::range: {
      const RangeObj& r = iterable.range();
      if (r.inclusive) {
        if (r.start > r.end) return result;
        // The end is tested after the body and before the increment. A condition of i <= r.end
        // would overflow i in a range that ends at INT64_MAX.
        for (std::int64_t i = r.start;; ++i) {
          count(n->pos);
          bind(Value::integer(i));
          if (body(result)) return result;
          if (i == r.end) return result;
        }
      }
      // When the loop variable is not captured and no counter is asked for, the integer is written
      // straight into the slot, without building a value and a cell through bind.
      const bool plain = !n->flag && n->slot2 < 0;
      for (std::int64_t i = r.start; i < r.end; ++i) {
        count(n->pos);
        if (plain) {
          f.slots[n->slot].set_int(i);
        } else {
          bind(Value::integer(i));
        }
        if (body(result)) return result;
      }
      return result;
    }
    default:
      raise(ErrorKind::not_iterable, "For loop expects an iterable type, not " + std::string(type_name(iterable)),
            n->a->pos);
  }
}

Value Run::eval_try(const Node* n, Frame& f) {
  try {
    return eval_block(n->a, f);
  } catch (EvalException& e) {
    // Limits, termination and engine failures pass through, even from inside nested calls, because
    // catchable() looks at the innermost error. Otherwise a script could catch its own operation
    // limit and keep running.
    if (!e.error.catchable()) throw;
    flow_ = Flow::none;
    // slot2 only tells whether the catch names a variable; the value is stored in slot.
    if (n->slot2 >= 0) {
      const EvalError& inner = e.error.innermost();
      // A thrown value arrives as it was: after `throw 42` in a called function, the catch
      // variable is 42 and not the text of the call error. Other kinds of error arrive as their
      // display text with the position.
      Value caught = inner.kind == ErrorKind::runtime ? inner.value : Value::string(inner.to_string());
      f.slots[n->slot] = n->flag ? make_cell(std::move(caught)) : std::move(caught);
    }
  }
  // The catch block runs outside the C++ handler, so an error raised in it is not caught by the
  // same try.
  return eval_block(n->b, f);
}

// --- values -----------------------------------------------------------------

Value Run::index_get(const Value& base, const Value& index, Position pos) {
  switch (base.type()) {
    case Type::array: {
      if (!index.is_int()) {
        raise(ErrorKind::mismatch_type, "Array index expects an integer, not " + std::string(type_name(index)), pos);
      }
      const auto& items = base.arr().items;
      const std::int64_t i = normalize_index(index.as_int(), items.size());
      if (i < 0) {
        raise(ErrorKind::index_out_of_bounds,
              "Array index " + fmt_int(index.as_int()) + " out of bounds: " + std::to_string(items.size()) +
                  " elements",
              pos);
      }
      return items[static_cast<std::size_t>(i)];
    }
    case Type::map: {
      if (!index.is_string()) {
        raise(ErrorKind::mismatch_type, "Object map index expects a string, not " + std::string(type_name(index)),
              pos);
      }
      const Value* v = base.map_obj().find(index.string_view());
      // A missing key reads as unit and raises nothing. Property access on a map does the same.
      return v ? *v : Value();
    }
    case Type::string: {
      if (!index.is_int()) {
        raise(ErrorKind::mismatch_type, "String index expects an integer, not " + std::string(type_name(index)), pos);
      }
      const std::string_view s = base.string_view();
      std::int64_t i = index.as_int();
      // In a string of 3 characters -1 becomes 2. An index still below zero, such as -4, which
      // becomes -1, is rejected by char_offset. The error names the index as the script wrote it.
      if (i < 0) i += static_cast<std::int64_t>(char_count(s));
      const std::size_t at = char_offset(s, i);
      if (at == std::string_view::npos) {
        raise(ErrorKind::index_out_of_bounds,
              "String index " + fmt_int(index.as_int()) + " out of bounds: " + std::to_string(char_count(s)) +
                  " characters",
              pos);
      }
      std::size_t j = at;
      return Value::character(decode_utf8(s, j));
    }
    default:
      raise(ErrorKind::mismatch_type, "Indexing is not supported for " + std::string(type_name(base)), pos);
  }
}

Value Run::property_get(const Value& base, const Node* n) {
  if (base.is_map()) {
    const Value* v = base.map_obj().find(n->name, n->shape_place);
    return v ? *v : Value();
  }
  raise(ErrorKind::property_not_found,
        "Property not found: " + n->name + " (" + std::string(type_name(base)) + ")", n->pos);
}

// Applies an operator to two values: integers first, then numbers as doubles when at least one is
// a float, then the rules for other types. A pair that no rule covers ends at the mismatch label
// as a missing function named after the operator.
Value Run::binary(Op op, const Value& l, const Value& r, Position pos) {
  if (l.is_int() && r.is_int()) {
    const std::int64_t a = l.as_int();
    const std::int64_t b = r.as_int();
    std::int64_t out = 0;
    switch (op) {
      case Op::add:
        if (__builtin_add_overflow(a, b, &out)) arith("Integer overflow", a, op, b, pos);
        return Value::integer(out);
      case Op::sub:
        if (__builtin_sub_overflow(a, b, &out)) arith("Integer overflow", a, op, b, pos);
        return Value::integer(out);
      case Op::mul:
        if (__builtin_mul_overflow(a, b, &out)) arith("Integer overflow", a, op, b, pos);
        return Value::integer(out);
      case Op::div:
        if (b == 0) arith("Division by zero", a, op, b, pos);
        // The quotient would be 2^63, one more than the largest integer; in C++ the division is
        // undefined.
        if (a == INT64_MIN && b == -1) arith("Integer overflow", a, op, b, pos);
        return Value::integer(a / b);
      case Op::rem:
        if (b == 0) arith("Division by zero", a, op, b, pos);
        // The remainder is 0 mathematically, but C++ leaves this case undefined as well, so it is
        // answered without dividing.
        if (a == INT64_MIN && b == -1) return Value::integer(0);
        return Value::integer(a % b);
      case Op::pow:
        if (b < 0) arith("Integer raised to a negative power", a, op, b, pos);
        if (!checked_pow(a, b, out)) arith("Integer overflow", a, op, b, pos);
        return Value::integer(out);
      case Op::shl:
      case Op::shr:
        if (b < 0 || b > 63) arith("Shift by too many bits", a, op, b, pos);
        // The shift is done on the unsigned value, so bits pushed out at the top are dropped
        // without a signed overflow. The test above keeps the count within 0 to 63, the range in
        // which a 64-bit shift is defined.
        if (op == Op::shl) return Value::integer(static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << b));
        return Value::integer(a >> b);
      case Op::bit_and:
        return Value::integer(a & b);
      case Op::bit_or:
        return Value::integer(a | b);
      case Op::bit_xor:
        return Value::integer(a ^ b);
      case Op::eq:
        return Value::boolean(a == b);
      case Op::ne:
        return Value::boolean(a != b);
      case Op::lt:
        return Value::boolean(a < b);
      case Op::le:
        return Value::boolean(a <= b);
      case Op::gt:
        return Value::boolean(a > b);
      case Op::ge:
        return Value::boolean(a >= b);
      case Op::range:
      case Op::range_inclusive: {
        auto* range = new RangeObj();
        range->start = a;
        range->end = b;
        range->inclusive = op == Op::range_inclusive;
        return Value::adopt(range);
      }
      default:
        break;
    }
  }
  // Two integers get here only with an operator the switch above does not handle. With a float on
  // either side both become doubles, so 1 == 1.0 is true, and a division by zero follows the
  // floating-point rules and raises nothing.
  if ((l.is_int() || l.is_float()) && (r.is_int() || r.is_float())) {
    const double a = l.is_int() ? static_cast<double>(l.as_int()) : l.as_float();
    const double b = r.is_int() ? static_cast<double>(r.as_int()) : r.as_float();
    switch (op) {
      case Op::add:
        return Value::floating(a + b);
      case Op::sub:
        return Value::floating(a - b);
      case Op::mul:
        return Value::floating(a * b);
      case Op::div:
        return Value::floating(a / b);
      case Op::rem:
        return Value::floating(std::fmod(a, b));
      case Op::pow:
        return Value::floating(std::pow(a, b));
      case Op::eq:
        return Value::boolean(a == b);
      case Op::ne:
        return Value::boolean(a != b);
      case Op::lt:
        return Value::boolean(a < b);
      case Op::le:
        return Value::boolean(a <= b);
      case Op::gt:
        return Value::boolean(a > b);
      case Op::ge:
        return Value::boolean(a >= b);
      default:
        break;
    }
  }
  switch (op) {
    case Op::eq:
      return Value::boolean(values_equal(l, r));
    case Op::ne:
      return Value::boolean(!values_equal(l, r));
    case Op::lt:
    case Op::le:
    case Op::gt:
    case Op::ge: {
      int cmp = 0;
      if (l.is_string() && r.is_string()) {
        // The comparison goes byte by byte; for UTF-8 text this is the order of the code points.
        const int c = l.string_view().compare(r.string_view());
        cmp = c < 0 ? -1 : c > 0 ? 1 : 0;
      } else if (l.is_char() && r.is_char()) {
        cmp = l.as_char() < r.as_char() ? -1 : l.as_char() > r.as_char() ? 1 : 0;
      } else if (l.is_bool() && r.is_bool()) {
        cmp = static_cast<int>(l.as_bool()) - static_cast<int>(r.as_bool());
      } else {
        // An ordering between different types is false, so `1 < "a"` and `1 >= "a"` both are. Two
        // values of the same type without an order, such as arrays, raise the missing-function
        // error instead.
        if (l.type() != r.type()) return Value::boolean(false);
        break;
      }
      switch (op) {
        case Op::lt:
          return Value::boolean(cmp < 0);
        case Op::le:
          return Value::boolean(cmp <= 0);
        case Op::gt:
          return Value::boolean(cmp > 0);
        default:
          return Value::boolean(cmp >= 0);
      }
    }
    case Op::add: {
      // One string is enough to make this a join, with the other side added as its display text.
      // Two characters also join to a string, while a character and an integer do not.
      if (l.is_string() || r.is_string() || (l.is_char() && r.is_char())) {
        std::string out;
        const std::size_t limit = limits_.max_string_size ? limits_.max_string_size : SIZE_MAX;
        // Two strings have known lengths, so a result that is too long is refused before anything
        // is copied.
        if (l.is_string() && r.is_string() && l.string_view().size() + r.string_view().size() > limit) {
          raise(ErrorKind::data_too_large, "Length of string exceeds maximum limit", pos);
        }
        if (!append_display(out, l, limit) || !append_display(out, r, limit) || out.size() > limit) {
          raise(ErrorKind::data_too_large, "Length of string exceeds maximum limit", pos);
        }
        return Value::string(std::move(out));
      }
      if (l.is_array() && r.is_array()) {
        const auto& a = l.arr().items;
        const auto& b = r.arr().items;
        // The size is tested before the elements are copied, so a refused concatenation allocates
        // nothing.
        if (limits_.max_array_size && a.size() + b.size() > limits_.max_array_size) {
          raise(ErrorKind::data_too_large, "Size of array exceeds maximum limit", pos);
        }
        std::vector<Value> items;
        items.reserve(a.size() + b.size());
        items.insert(items.end(), a.begin(), a.end());
        items.insert(items.end(), b.begin(), b.end());
        return Value::array(std::move(items));
      }
      if (l.is_map() && r.is_map()) {
        Value out = l;
        MapObj& m = out.mut_map();
        // Keys in both maps take the right side's value: `#{a: 1} + #{a: 2}` has a equal to 2.
        for (const auto& [k, v] : r.map_obj().entries()) m.slot(k) = v;
        check_size(out, pos);
        return out;
      }
      break;
    }
    case Op::in:
    case Op::not_in: {
      bool found = false;
      switch (r.type()) {
        case Type::array:
          for (const Value& item : r.arr().items) {
            if (values_equal(item, l)) {
              // The scan compares items one after the other and stops at the first equal one, so
              // its cost grows with the array.
              found = true;
              break;
            }
          }
          break;
        case Type::string:
          if (l.is_string()) {
            found = r.string_view().find(l.string_view()) != std::string_view::npos;
          } else if (l.is_char()) {
            std::string c;
            append_utf8(c, l.as_char());
            found = r.string_view().find(c) != std::string_view::npos;
          } else {
            goto mismatch;
          }
          break;
        case Type::map:
          if (!l.is_string()) goto mismatch;
          found = r.map_obj().contains(l.string_view());
          break;
        case Type::range:
          if (!l.is_int()) goto mismatch;
          found = l.as_int() >= r.range().start &&
                  (r.range().inclusive ? l.as_int() <= r.range().end : l.as_int() < r.range().end);
          break;
        default:
          goto mismatch;
      }
      return Value::boolean(op == Op::in ? found : !found);
    }
    case Op::bit_and:
    case Op::bit_or:
    case Op::bit_xor:
      if (l.is_bool() && r.is_bool()) {
        const bool a = l.as_bool(), b = r.as_bool();
        return Value::boolean(op == Op::bit_and ? (a && b) : op == Op::bit_or ? (a || b) : (a != b));
      }
      break;
    default:
      break;
  }
mismatch:
  Value args[2] = {l, r};
  not_found(op_symbol(op), args, pos);
}

// Applies `op=` to a place. Adding to a string, array or map extends it where it is, so a loop of
// appends does not rebuild the whole value each time; everything else goes through binary().
void Run::op_assign_in_place(Op op, Value& target, Value rhs, Position pos) {
  if (op == Op::add) {
    if (target.is_string()) {
      const std::size_t limit = limits_.max_string_size ? limits_.max_string_size : SIZE_MAX;
      std::string& s = target.mut_string();
      if (rhs.is_string() && s.size() + rhs.string_view().size() > limit) {
        raise(ErrorKind::data_too_large, "Length of string exceeds maximum limit", pos);
      }
      if (!append_display(s, rhs, limit) || s.size() > limit) {
        raise(ErrorKind::data_too_large, "Length of string exceeds maximum limit", pos);
      }
      check_size(target, pos);
      return;
    }
    if (target.is_array()) {
      std::vector<Value>& items = target.mut_array();
      if (rhs.is_array()) {
        const auto& more = rhs.arr().items;
        if (limits_.max_array_size && items.size() + more.size() > limits_.max_array_size) {
          raise(ErrorKind::data_too_large, "Size of array exceeds maximum limit", pos);
        }
        items.insert(items.end(), more.begin(), more.end());
      } else {
        // A value that is not an array is appended as one element: `a += 2` turns [1] into [1, 2],
        // although `[1] + 2` has no rule in binary(). An array is spliced in element by element
        // above.
        items.push_back(std::move(rhs));
      }
      check_size(target, pos);
      return;
    }
    if (target.is_map() && rhs.is_map()) {
      MapObj& m = target.mut_map();
      for (const auto& [k, v] : rhs.map_obj().entries()) m.slot(k) = v;
      check_size(target, pos);
      return;
    }
  }
  if (target.is_int() && rhs.is_int() && op != Op::range && op != Op::range_inclusive) {
    target = binary(op, target, rhs, pos);
    return;
  }
  // The result is complete before the target is replaced, so an operator that raises leaves the
  // old value in place.
  Value result = binary(op, target, rhs, pos);
  target = std::move(result);
}

// --- places -------------------------------------------------------------------

bool Run::is_place(const Node* n) const {
  while (n->kind == NodeKind::index || n->kind == NodeKind::property) n = n->a;
  // The steps are followed down to the root: `a[0].b` is a place, `f().b` is not, since a change
  // to the result of a call would have nowhere to stay.
  return n->kind == NodeKind::local || n->kind == NodeKind::shared_local || n->kind == NodeKind::this_ref;
}

void Run::eval_keys(const Node* n, Frame& f, PlaceKeys& keys) {
  if (n->kind != NodeKind::index && n->kind != NodeKind::property) return;
  check_stack(n->pos);
  // The inner part comes first, so keys are stored from the variable outwards, the order in which
  // the walks use them. All key expressions run here, before any pointer into a variable is taken.
  // The caller has to check the flow afterwards.
  eval_keys(n->a, f, keys);
  if (flow_ != Flow::none) return;
  if (n->kind == NodeKind::index) keys.keys.push_back(eval(n->b, f));
}

// Returns a pointer to the variable itself or, for a captured one, to the value inside its cell.
// It is valid only as long as no script code runs.
Value* Run::place_root(const Node* n, Frame& f) {
  switch (n->kind) {
    case NodeKind::local:
      return &f.slots[n->slot];
    case NodeKind::shared_local:
      return &cell_value(f.slots[n->slot]);
    case NodeKind::this_ref:
      if (!f.this_ptr) raise(ErrorKind::variable_not_found, "'this' is not bound", n->pos);
      return f.this_ptr;
    default:
      raise(ErrorKind::assignment, "Cannot assign to this expression", n->pos);
  }
}

// Reads a place with keys that are already evaluated, so `a[f()]` does not call f again. It must
// start with k at 0; each index step takes the next key once its base has been read.
Value Run::read_place(const Node* n, Frame& f, const PlaceKeys& keys, std::size_t& k) {
  check_stack(n->pos);
  if (n->kind == NodeKind::index) {
    Value base = read_place(n->a, f, keys, k);
    return index_get(base, keys.keys[k++], n->pos);
  }
  if (n->kind == NodeKind::property) {
    Value base = read_place(n->a, f, keys, k);
    return property_get(base, n);
  }
  return *place_root(n, f);
}

Value* Run::child_place(Value* parent, const Node* step, const Value& key, bool create) {
  if (step->kind == NodeKind::property) {
    if (!parent->is_map()) {
      raise(ErrorKind::property_not_found,
            "Property not found: " + step->name + " (" + std::string(type_name(*parent)) + ")", step->pos);
    }
    MapObj& m = parent->mut_map();
    // Without create a missing key is reported as null, so that reading or writing back does not
    // add it to the map. With create it is added, which lets an assignment define a new property.
    if (!create) return m.find(step->name);  // null: missing
    Value* slot = &m.slot(step->name);
    check_size(*parent, step->pos);
    return slot;
  }
  if (parent->is_array()) {
    if (!key.is_int()) {
      raise(ErrorKind::mismatch_type, "Array index expects an integer, not " + std::string(type_name(key)),
            step->pos);
    }
    std::vector<Value>& items = parent->mut_array();
    const std::int64_t i = normalize_index(key.as_int(), items.size());
    // An array never grows through an index, even with create: assigning to an index equal to the
    // length raises an error.
    if (i < 0) {
      raise(ErrorKind::index_out_of_bounds,
            "Array index " + fmt_int(key.as_int()) + " out of bounds: " + std::to_string(items.size()) + " elements",
            step->pos);
    }
    return &items[static_cast<std::size_t>(i)];
  }
  if (parent->is_map()) {
    if (!key.is_string()) {
      raise(ErrorKind::mismatch_type, "Object map index expects a string, not " + std::string(type_name(key)),
            step->pos);
    }
    MapObj& m = parent->mut_map();
    if (!create) return m.find(key.string_view());
    Value* slot = &m.slot(key.string_view());
    check_size(*parent, step->pos);
    return slot;
  }
  raise(ErrorKind::mismatch_type, "Indexing is not supported for " + std::string(type_name(*parent)), step->pos);
}

Value* Run::walk_place(const Node* n, Frame& f, const PlaceKeys& keys, std::size_t& k, bool create) {
  if (n->kind != NodeKind::index && n->kind != NodeKind::property) return place_root(n, f);
  check_stack(n->pos);
  // The parent is walked first, so k has passed the parent's keys when this step takes its own. A
  // null parent ends the walk, and the caller sees null as a place that does not exist.
  Value* parent = walk_place(n->a, f, keys, k, create);
  if (!parent) return nullptr;
  static const Value kNoKey;
  const Value& key = n->kind == NodeKind::index ? keys.keys[k++] : kNoKey;
  return child_place(parent, n, key, create);
}

Value Run::eval_assign(const Node* n, Frame& f) {
  // The right side is evaluated before the target is located, as it may run script code that
  // changes the target. If it leaves a flow pending, nothing is assigned.
  Value rhs = operand(n->b, f);
  RHAI_CHECK_FLOW(Value());
  const Node* target = n->a;
  if (target->kind == NodeKind::local || target->kind == NodeKind::shared_local) {
    Value& place = target->kind == NodeKind::local ? f.slots[target->slot] : cell_value(f.slots[target->slot]);
    if (n->kind == NodeKind::assign) {
      place = std::move(rhs);
    } else if (place.is_int() && rhs.is_int() && (n->op == Op::add || n->op == Op::sub)) {
      std::int64_t out;
      // The sum goes to a local first, so on overflow the variable keeps its value and the error
      // can still show both operands.
      const bool overflow = n->op == Op::add ? __builtin_add_overflow(place.as_int(), rhs.as_int(), &out)
                                             : __builtin_sub_overflow(place.as_int(), rhs.as_int(), &out);
      if (overflow) arith("Integer overflow", place.as_int(), n->op, rhs.as_int(), n->pos);
      place.set_int(out);
    } else {
      op_assign_in_place(n->op, place, std::move(rhs), n->pos);
    }
    return Value();
  }
  if (target->kind == NodeKind::unresolved) {
    raise(ErrorKind::variable_not_found, "Variable not found: " + target->name, target->pos);
  }
  PlaceKeys keys;
  eval_keys(target, f, keys);
  RHAI_CHECK_FLOW(Value());
  std::size_t k = 0;
  // A character of a string is changed through its string.
  if (target->kind == NodeKind::index) {
    // The walk stops one step before the end, because a character inside a string has no Value to
    // point to. After it, k stands at the last key.
    Value* parent = walk_place(target->a, f, keys, k, true);
    if (parent && parent->is_string()) {
      const Value& key = keys.keys[k];
      if (n->kind == NodeKind::op_assign) {
        raise(ErrorKind::mismatch_type, "A character of a string cannot be changed with an operator", n->pos);
      }
      if (!key.is_int()) raise(ErrorKind::mismatch_type, "String index expects an integer", target->pos);
      if (!rhs.is_char()) {
        raise(ErrorKind::mismatch_type, "Data type incorrect: " + std::string(type_name(rhs)) + " (expecting char)",
              n->pos);
      }
      std::string& s = parent->mut_string();
      std::int64_t i = key.as_int();
      if (i < 0) i += static_cast<std::int64_t>(char_count(s));
      const std::size_t at = char_offset(s, i);
      if (at == std::string::npos) {
        raise(ErrorKind::index_out_of_bounds, "String index " + fmt_int(key.as_int()) + " out of bounds",
              target->pos);
      }
      // The old character may take a different number of bytes than the new one. For s = "aéb",
      // `s[1] = 'z'` finds at = 1 and end = 3 and replaces two bytes by one, giving "azb".
      std::size_t end = at;
      decode_utf8(s, end);
      std::string c;
      append_utf8(c, rhs.as_char());
      s.replace(at, end - at, c);
      check_size(*parent, n->pos);
      return Value();
    }
    // The walk to the parent has used up keys; the walk of the whole place starts again from the
    // first.
    k = 0;
  }
  Value* place = walk_place(target, f, keys, k, true);
  if (n->kind == NodeKind::assign) {
    *place = std::move(rhs);
  } else {
    op_assign_in_place(n->op, *place, std::move(rhs), n->pos);
  }
  return Value();
}

// --- calls --------------------------------------------------------------------

Value Run::eval_call(const Node* n, Frame& f) {
  SmallValues<6> args(n->kids.size());
  for (std::size_t i = 0; i < n->kids.size(); ++i) {
    args[i] = eval(n->kids[i], f);
    RHAI_CHECK_FLOW(Value());
  }
  // A script function bound in the node wins over host and built-in functions, and these win over
  // a variable of that name holding a function pointer. The variable is evaluated last, and target
  // keeps the pointer alive during the call.
  if (n->script_fn) return call_script(*n->script_fn, args.span(), nullptr, n->pos);
  if (const Overload* ov = find_native(n, args.span())) return call_native(*ov, args.span(), n->pos);
  if (n->c) {
    Value target = eval(n->c, f);
    if (target.is_fn_ptr()) return call_fn_ptr(target, args.span(), nullptr, n->pos);
  }
  not_found(n->name, args.span(), n->pos);
}

Value Run::eval_method(const Node* n, Frame& f) {
  const std::size_t nargs = n->kids.size();
  // Slot 0 is kept for the target, so the same array serves native functions, which take the
  // target as first argument, and script functions, which get the part from slot 1 on. The
  // arguments are evaluated before the target is read, so changes they make to it are seen.
  SmallValues<6> args(nargs + 1);
  for (std::size_t i = 0; i < nargs; ++i) {
    args[i + 1] = eval(n->kids[i], f);
    RHAI_CHECK_FLOW(Value());
  }
  const Node* target = n->a;
  const bool place = is_place(target);
  PlaceKeys keys;
  if (place) {
    eval_keys(target, f, keys);
    RHAI_CHECK_FLOW(Value());
  }
  // Finds the variable at the root, so in `c.list.push(1)` a constant c protects what it contains
  // too.
  auto root_is_const = [&] {
    const Node* r = target;
    while (r->kind == NodeKind::index || r->kind == NodeKind::property) r = r->a;
    return r->flag2 && (r->kind == NodeKind::local || r->kind == NodeKind::shared_local);
  };
  // The value moved out of its place, handed over, and written back by a
  // fresh walk (the script may have changed the place meanwhile).
  auto write_back = [&](Value value) {
    try {
      std::size_t k = 0;
      // A map entry that no longer exists is not created again: the walk gives null and the value
      // is dropped.
      if (Value* p = walk_place(target, f, keys, k, false)) *p = std::move(value);
    } catch (EvalException&) {
      // The place is gone (say, the array shrank): the changed value goes with it.
    }
  };
  // While the value is out, its place holds unit, and script code called in the meantime sees
  // that. Every way out of the call must therefore go through write_back, or the variable would
  // stay unit.
  auto take_out = [&]() -> Value {
    std::size_t k = 0;
    Value* p = walk_place(target, f, keys, k, false);
    if (!p) return Value();
    Value out = std::move(*p);
    *p = Value();
    return out;
  };

  // A script function called as a method sees the target as `this`.
  if (n->script_fn) {
    if (!place) {
      Value self = eval(target, f);
      RHAI_CHECK_FLOW(Value());
      // A target that is not a place is a temporary: the function may change it through `this`,
      // and the changes end with the call.
      return call_script(*n->script_fn, std::span<Value>(args.data() + 1, nargs), &self, n->pos);
    }
    // Checked before the call, and whether or not the function changes `this`, because what it
    // does with it is not known beforehand.
    if (root_is_const()) raise(ErrorKind::assignment, "Cannot modify constant '" + target->name + "'", n->pos);
    Value self = take_out();
    Value result;
    try {
      result = call_script(*n->script_fn, std::span<Value>(args.data() + 1, nargs), &self, n->pos);
    } catch (...) {
      // The value goes back on failure too, since the script may catch the error and use the
      // variable again. Changes made before the error are kept.
      write_back(std::move(self));
      throw;
    }
    write_back(std::move(self));
    return result;
  }

  if (place) {
    std::size_t k = 0;
    // This is a copy for choosing the function by type; the variable itself is untouched so far.
    args[0] = read_place(target, f, keys, k);
  } else {
    args[0] = eval(target, f);
    RHAI_CHECK_FLOW(Value());
  }

  if (args[0].is_fn_ptr() && n->name == "call") {
    // The pointer is moved to a local that outlives the call, because call_fn_ptr works on
    // references into it.
    Value fp = std::move(args[0]);
    return call_fn_ptr(fp, std::span<Value>(args.data() + 1, nargs), nullptr, n->pos);
  }

  // Functions registered for these argument types come before map properties, so a property named
  // like a matching function is not called in this form.
  const Overload* ov = find_native(n, args.span());
  if (!ov) {
    // A function pointer kept in a map property is a method of that map.
    if (args[0].is_map()) {
      const Value* prop = args[0].map_obj().find(n->name);
      if (prop && prop->is_fn_ptr()) {
        // prop points into the map held by args[0], which is given up next, so the function
        // pointer needs a copy of its own.
        Value fp = *prop;
        if (!place) {
          Value self = std::move(args[0]);
          return call_fn_ptr(fp, std::span<Value>(args.data() + 1, nargs), &self, n->pos);
        }
        args[0] = Value();
        Value self = take_out();
        Value result;
        try {
          result = call_fn_ptr(fp, std::span<Value>(args.data() + 1, nargs), &self, n->pos);
        } catch (...) {
          write_back(std::move(self));
          throw;
        }
        write_back(std::move(self));
        return result;
      }
    }
    not_found(n->name, args.span(), n->pos);
  }
  // A function that does not change its first argument can work on the copy read above. So can one
  // called on a temporary, where there is no place to write back to.
  if (!ov->mutates_first || !place) return call_native(*ov, args.span(), n->pos);

  if (root_is_const()) raise(ErrorKind::assignment, "Cannot modify constant '" + target->name + "'", n->pos);
  // Only the place holds the value now, so the change needs no copy.
  args[0] = Value();
  // No script code has run since the target was read, so this is the same value the overload was
  // chosen for.
  args[0] = take_out();
  Value result;
  try {
    NativeContext ctx(*this, n->pos);
    result = ov->builtin ? ov->builtin(ctx, args.span()) : ov->host(ctx, args.span());
    // The changed target is checked as well as the result: a push returns little but makes the
    // array longer. If a check fails, the grown value is still written back before the error goes
    // on.
    check_size(args[0], n->pos);
    check_size(result, n->pos);
  } catch (...) {
    write_back(std::move(args[0]));
    throw;
  }
  write_back(std::move(args[0]));
  return result;
}

// --- native context ---------------------------------------------------------------

const EngineLimits& NativeContext::limits() const {
  return run_.limits();
}

void NativeContext::fail(std::string message) const {
  // The message also becomes the error's value, so a script's catch receives the plain text
  // without a position.
  raise(runtime_error(std::move(message), pos_));
}

void NativeContext::fail(ErrorKind kind, std::string message) const {
  raise(kind, std::move(message), pos_);
}

Value NativeContext::call(const Value& fn_ptr, std::span<Value> args) {
  return run_.call_fn_ptr(fn_ptr, args, nullptr, pos_);
}

// The number of arguments still to be passed, after the curried ones. For `|x| a = x` the function
// has two parameters, one of them the captured a, so the answer is 1.
std::optional<std::size_t> NativeContext::arity(const Value& fn_ptr) const {
  const FnPtrObj& p = fn_ptr.fn_ptr();
  const FnDef* def = p.resolved;
  if (!def) {
    // With only a name to go by, the first script function of that name in the list decides, even
    // if others take a different number of parameters.
    for (const FnDef* fn : run_.ast().functions()) {
      if (fn->name == p.name.view()) {
        def = fn;
        break;
      }
    }
  }
  // Nothing is returned for a name that is no script function, such as a built-in, or when more
  // values are curried than there are parameters; the subtraction below would wrap round in that
  // case.
  if (!def || def->params.size() < p.curry.size()) return std::nullopt;
  return def->params.size() - p.curry.size();
}

Value NativeContext::make_fn_ptr(std::string_view name) const {
  auto* p = new FnPtrObj();
  // Only the name is stored, and whether such a function exists is not checked here; call_fn_ptr
  // looks it up when the pointer is called.
  p->name = Str(name);
  return Value::adopt(p);
}

void NativeContext::check_size(const Value& value) const {
  run_.check_size(value, pos_);
}

void NativeContext::print(std::string_view text) const {
  // Without a callback set on the engine the text is dropped.
  if (const OutputFn& fn = run_.engine().print_fn()) fn(text);
}

void NativeContext::debug(std::string_view text) const {
  if (const OutputFn& fn = run_.engine().debug_fn()) fn(text);
}

}  // namespace quarnel::plugins::rhai
