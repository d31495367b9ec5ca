// The interpreter's errors: a compile error with its position, and a run
// error whose kind tells the limits apart from the script's own failures.
// A run error raised inside a script function is wrapped once per call level
// (in_function_call), as the language reports it; innermost() unwraps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "plugins/rhai/value.h"

namespace quarnel::plugins::rhai {

// Line and column from 1; column counts characters. Line 0: no position.
struct Position {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  bool known() const { return line != 0; }
};

// " (line L, position C)", or "" without a position.
std::string position_suffix(Position pos);

struct CompileError {
  std::string message;
  Position pos;
  // The message with its position suffix.
  std::string to_string() const { return message + position_suffix(pos); }
};

enum class ErrorKind : std::uint8_t {
  function_not_found,
  in_function_call,  // wrapper: the error of a script function's body
  in_module,         // wrapper (modules cannot be imported here)
  variable_not_found,
  property_not_found,
  runtime,  // thrown by the script or raised by a host function
  too_many_operations,
  too_many_modules,
  stack_overflow,
  data_too_large,
  terminated,  // the progress callback ended the run
  arithmetic,
  index_out_of_bounds,
  mismatch_type,
  not_iterable,
  assignment,
  system,  // an internal failure of the engine
};

struct EvalError {
  ErrorKind kind = ErrorKind::runtime;
  // What went wrong, without the position; for runtime the value's text.
  std::string message;
  // runtime: the thrown value; terminated: the callback's value.
  Value value;
  // in_function_call: the function's name and the error of its body.
  std::string function;
  std::shared_ptr<EvalError> inner;
  Position pos;

  // The display text with the position suffix.
  std::string to_string() const;
  const EvalError& innermost() const;
  // Errors a script's try/catch may catch: not the limits, not termination.
  bool catchable() const;
};

EvalError make_error(ErrorKind kind, std::string message, Position pos = {});
// A runtime error whose value is the text `message` (what host functions raise).
EvalError runtime_error(std::string message, Position pos = {});

// Thrown inside the evaluator only; the engine's entry points return errors
// as values.
struct EvalException {
  EvalError error;
};

[[noreturn]] void raise(EvalError error);
[[noreturn]] void raise(ErrorKind kind, std::string message, Position pos = {});

}  // namespace quarnel::plugins::rhai
