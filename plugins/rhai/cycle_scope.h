// CycleScope: frees the values a script made that only hold each other.
// Values are reference-counted and a closure holds the cells of the
// variables it captured, so `let a = [s]; let f = || a.len(); a.push(f);`
// keeps the array, the closure and the cell alive after the last variable is
// gone. While a scope is open on a thread, every container made on it, or
// changed in place on it, is a candidate; when the scope closes, the
// candidates that nothing but other candidates holds are emptied and freed.
// Whatever is held from outside (a variable still running, a host value, a
// result the caller has not let go, the crawl's page map) is left alone, and
// so is all it reaches; no list of roots is needed.
//
//   {
//     CycleScope cycles;
//     auto out = engine.call_fn(ast, "on_page", {page});
//     ... use *out ...
//   }  // the cycles the call made, and any in *out, are freed here
//
// Scopes nest: an inner one looks only at the candidates of its own time,
// and those still held when it closes pass on to the outer one. A scope
// belongs to its thread, as the values do.
#pragma once

#include <cstddef>

namespace quarnel::plugins::rhai {

class CycleScope {
 public:
  CycleScope();
  ~CycleScope();
  CycleScope(const CycleScope&) = delete;
  CycleScope& operator=(const CycleScope&) = delete;

  // Whether a scope is open on this thread.
  static bool open();

  // Frees what only cycles among this scope's candidates hold; how many
  // containers that was. Closing the scope does the same.
  std::size_t collect();

 private:
  std::size_t first_;  // this scope's candidates begin here in the thread's list
};

}  // namespace quarnel::plugins::rhai
