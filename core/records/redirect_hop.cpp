/*
 * Ties the three members of RedirectHop to their JSON keys for the generic record codecs.
 */
#include "core/records/redirect_hop.h"

namespace quarnel::core::json {

RecordDesc<RedirectHop> JsonRecord<RedirectHop>::describe() {
  using T = RedirectHop;
  return {"RedirectHop",
          {
              field<&T::url>("url"),
              field<&T::status>("status"),
              field<&T::location>("location"),
          }};
}

}  // namespace quarnel::core::json
