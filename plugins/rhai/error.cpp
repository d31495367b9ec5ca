/*
 * Builds the text shown for an error and throws the exceptions that carry errors out of the
 * evaluator. Wrapper errors hold the error they wrap, so the text is put together from the outside
 * in, while the test for catchable errors looks through the wrappers at the cause.
 */
#include "plugins/rhai/error.h"

namespace quarnel::plugins::rhai {

std::string position_suffix(Position pos) {
  if (!pos.known()) return {};
  return " (line " + std::to_string(pos.line) + ", position " + std::to_string(pos.column) + ")";
}

std::string EvalError::to_string() const {
  std::string text;
  switch (kind) {
    case ErrorKind::in_function_call:
      text = "Error in call to function '" + function + "': " + (inner ? inner->to_string() : message);
      break;
    case ErrorKind::in_module:
      text = "Error in module: " + (inner ? inner->to_string() : message);
      break;
    case ErrorKind::runtime:
      text = "Runtime error: " + message;
      break;
    default:
      text = message;
      break;
  }
  return text + position_suffix(pos);
}

const EvalError& EvalError::innermost() const {
  const EvalError* e = this;
  while ((e->kind == ErrorKind::in_function_call || e->kind == ErrorKind::in_module) && e->inner) e = e->inner.get();
  return *e;
}

bool EvalError::catchable() const {
  switch (innermost().kind) {
    case ErrorKind::too_many_operations:
    case ErrorKind::too_many_modules:
    case ErrorKind::stack_overflow:
    case ErrorKind::data_too_large:
    case ErrorKind::terminated:
    case ErrorKind::system:
      return false;
    default:
      return true;
  }
}

EvalError make_error(ErrorKind kind, std::string message, Position pos) {
  EvalError e;
  e.kind = kind;
  e.message = std::move(message);
  e.pos = pos;
  return e;
}

EvalError runtime_error(std::string message, Position pos) {
  // The message is copied here and moved on the next line, so that text and value both get it.
  EvalError e = make_error(ErrorKind::runtime, message, pos);
  e.value = Value::string(std::move(message));
  return e;
}

void raise(EvalError error) {
  throw EvalException{std::move(error)};
}

void raise(ErrorKind kind, std::string message, Position pos) {
  throw EvalException{make_error(kind, std::move(message), pos)};
}

}  // namespace quarnel::plugins::rhai
