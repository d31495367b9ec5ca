/*
 * Times callables on the steady clock, which wall-clock adjustments do not disturb, and runs the
 * sqlite3 command through the shell.
 */
#include "testing/sqlite3_peer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace quarnel::testing {

double seconds_of(const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double best_seconds(std::uint64_t reps, const std::function<void()>& body) {
  double best = 1e300;
  // Zero reps still runs the body once, so the 1e300 starting value is never returned.
  for (std::uint64_t i = 0; i < std::max<std::uint64_t>(reps, 1); ++i) best = std::min(best, seconds_of(body));
  return best;
}

bool run_sqlite3_readonly(const std::string& path, const std::string& sql) {
  std::string quoted = "'";
  // A single quote cannot appear inside a single-quoted shell word, so each one closes the word,
  // adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
  for (char c : sql) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const std::string command = "sqlite3 -readonly '" + path + "' " + quoted + " > /dev/null";
  return std::system(command.c_str()) == 0;
}

}  // namespace quarnel::testing
