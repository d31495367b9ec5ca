/*
 * Ties the members of PerfMetrics to their JSON keys, so that the generic record codecs can write
 * and read it.
 */
#include "core/records/perf_metrics.h"

namespace quarnel::core::json {

RecordDesc<PerfMetrics> JsonRecord<PerfMetrics>::describe() {
  using T = PerfMetrics;
  // The strings are the keys in the JSON text. Renaming a member does not rename its key, and
  // changing a key changes the written format.
  return {"PerfMetrics",
          {
              field<&T::lcp_ms>("lcp_ms"),
              field<&T::lcp_element>("lcp_element"),
              field<&T::cls>("cls"),
              field<&T::tbt_ms>("tbt_ms"),
              field<&T::fcp_ms>("fcp_ms"),
              field<&T::ttfb_ms>("ttfb_ms"),
              field<&T::dcl_ms>("dcl_ms"),
              field<&T::load_ms>("load_ms"),
              field<&T::transfer_bytes>("transfer_bytes"),
              field<&T::request_count>("request_count"),
              field<&T::js_bytes>("js_bytes"),
              field<&T::css_bytes>("css_bytes"),
              field<&T::img_bytes>("img_bytes"),
              field<&T::throttled>("throttled"),
          }};
}

}  // namespace quarnel::core::json
