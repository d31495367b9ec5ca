// A benchmark's settings from the environment (PAGES=2000 make bench-x). A
// value that is not what the benchmark can run with ends it at once: a
// figure measured with a setting other than the one asked for would mislead.
//
// Header-only, so the benchmarks of every folder (core's too) can use it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace quarnel::testing {

// The variable `name` as a whole number from `low` to `high`; `fallback`
// when it is unset or empty. Any other value: a message on standard error
// and exit status 2.
inline std::size_t env_number(const char* name, std::size_t fallback, std::size_t low, std::size_t high) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*end != '\0' || *text == '-' || value < low || value > high) {
    std::fprintf(stderr, "%s must be a whole number from %zu to %zu, not \"%s\"\n", name, low, high, text);
    std::exit(2);
  }
  return static_cast<std::size_t>(value);
}

}  // namespace quarnel::testing
