// Arbitrary bytes as a plug-in script's text: the leading block, its TOML,
// the function form and the checks never crash; a manifest that reads and
// validates validates again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json/json.h"
#include "plugins/manifest.h"

namespace {
void check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16384) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace plugins = quarnel::plugins;
  auto read = [](quarnel::core::Result<plugins::Manifest, std::string> m) {
    if (!m) {
      check(!m.error().empty());
      return;
    }
    auto valid = plugins::Manifest::validate(*m);
    if (!valid) return;
    auto again = plugins::Manifest::validate(*valid);
    check(again.ok() && *again == *valid);
    for (const plugins::SettingSpec& s : valid->settings) check(plugins::SettingSpec::coerce(s, *s.default_value).ok());
  };
  if (auto block = plugins::parse_manifest_comment(text)) read(plugins::Manifest::from_toml(*block));
  read(plugins::Manifest::from_toml(text));
  if (auto json = quarnel::core::json::parse(text)) read(plugins::Manifest::from_json(*json));
  return 0;
}
