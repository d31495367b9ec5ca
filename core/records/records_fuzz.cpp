// Arbitrary bytes read as a page record and as an ExportSpec.
// Nothing may crash or hang; whatever reads must write and read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/export_options/export_spec.h"
#include "core/records/page_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto record = quarnel::core::read_page_record_json(text)) {
    const std::string written = quarnel::core::write_page_record_json(*record);
    auto back = quarnel::core::read_page_record_json(written);
    if (!back || !(*back == *record)) std::abort();
  }
  if (auto value = quarnel::core::json::parse(text)) {
    if (auto spec = quarnel::core::read_export_spec_value(*value)) {
      auto written = quarnel::core::write_export_spec_json(*spec);
      if (written) {
        auto parsed = quarnel::core::json::parse(*written);
        if (!parsed) std::abort();
        auto back = quarnel::core::read_export_spec_value(*parsed);
        if (!back || !(*back == *spec)) std::abort();
      }
    }
  }
  return 0;
}
