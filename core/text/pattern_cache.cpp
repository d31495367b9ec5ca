/*
 * Looks a pattern up in one mutex-guarded map and, on a miss, compiles and stores it under the
 * same lock. Callers receive a shared_ptr, so a pattern still in use survives the clearing of the
 * map.
 */
#include "core/text/pattern_cache.h"

#include <re2/re2.h>

#include <mutex>
#include <string>
#include <unordered_map>

namespace quarnel::core::text {
namespace {

constexpr std::size_t kMaxEntries = 4096;

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const re2::RE2>> entries;
};

Cache& cache() {
  static Cache* instance = new Cache();  // never destroyed: used until exit
  return *instance;
}

}  // namespace

std::shared_ptr<const re2::RE2> compile_cached_pattern(std::string_view pattern, bool whole_match) {
  // The prefix keeps both modes of one pattern apart: "/blog/" is stored as "P:/blog/" or
  // "F:/blog/".
  std::string key = whole_match ? "F:" : "P:";
  key += pattern;
  Cache& c = cache();
  // Held through compilation, so concurrent first uses compile once.
  std::lock_guard lock(c.mutex);
  if (auto it = c.entries.find(key); it != c.entries.end()) return it->second;
  re2::RE2::Options options;
  options.set_log_errors(false);
  std::string source;
  if (whole_match) {
    // Without the group, "a|b" would become \Aa|b\z, which finds a match in "xb".
    source = "\\A(?:";
    source += pattern;
    source += ")\\z";
  } else {
    source = std::string(pattern);
  }
  auto compiled = std::make_shared<const re2::RE2>(source, options);
  std::shared_ptr<const re2::RE2> entry = compiled->ok() ? compiled : nullptr;
  // Tested before the insertion, so the map may hold 4097 entries; the next new key empties it and
  // is then stored alone.
  if (c.entries.size() > kMaxEntries) c.entries.clear();
  c.entries.emplace(std::move(key), entry);
  return entry;
}

}  // namespace quarnel::core::text
