/*
 * Binds both members of a form's record to their JSON keys, in written order.
 */
#include "core/records/form_info.h"

namespace quarnel::core::json {

RecordDesc<FormInfo> JsonRecord<FormInfo>::describe() {
  using T = FormInfo;
  return {"FormInfo",
          {
              field<&T::action>("action"),
              field<&T::method>("method"),
          }};
}

}  // namespace quarnel::core::json
