/*
 * Binds a language alternate's three members to their JSON keys; the source travels by name, not
 * number.
 */
#include "core/records/hreflang_ref.h"

namespace quarnel::core::json {

RecordDesc<HreflangRef> JsonRecord<HreflangRef>::describe() {
  using T = HreflangRef;
  return {"HreflangRef",
          {
              field<&T::lang>("lang"),
              field<&T::url>("url"),
              field<&T::source>("source"),
          }};
}

}  // namespace quarnel::core::json
