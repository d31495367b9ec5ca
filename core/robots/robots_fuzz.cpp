// Reads arbitrary bytes as a robots.txt file and asks for verdicts on paths
// taken from the same bytes. Nothing may crash, every stored pattern must
// be in its normalised spelling, and a rule's own pattern (without
// wildcards) must match itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/robots/path_pattern.h"
#include "core/robots/robots_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarnel::core::robots;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto rules = RobotsRules::build("Quarnel", bytes);
  if (!rules.ok()) abort();
  for (const auto& rule : rules->rules()) {
    if (normalize_robots_path(rule.pattern) != rule.pattern) abort();
    if (rule.pattern.find_first_of("*$") == std::string_view::npos &&
        !pattern_matches(rule.pattern, rule.pattern)) {
      abort();
    }
  }
  size_t half = size / 2;
  (void)rules->allowed(bytes.substr(half));
  (void)rules->allowed("http://h/" + std::string(bytes.substr(0, half)));
  return 0;
}
