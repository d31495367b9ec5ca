// Benchmark support: wall-clock timing with the best of several runs, and the
// sqlite3 command run on a crawl file as the peer of the store's reads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quarnel::testing {

double seconds_of(const std::function<void()>& body);
// The least time of `reps` runs (at least one).
double best_seconds(std::uint64_t reps, const std::function<void()>& body);

// `sqlite3 -readonly <path> <sql>` with its output thrown away; false when the
// command failed.
bool run_sqlite3_readonly(const std::string& path, const std::string& sql);

}  // namespace quarnel::testing
