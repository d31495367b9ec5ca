/*
 * Binds an image's seven members to their JSON keys; the four optional texts keep an absent
 * attribute distinct from an empty one.
 */
#include "core/records/image_ref.h"

namespace quarnel::core::json {

RecordDesc<ImageRef> JsonRecord<ImageRef>::describe() {
  using T = ImageRef;
  return {"ImageRef",
          {
              field<&T::src>("src"),
              field<&T::alt>("alt"),
              field<&T::title>("title"),
              field<&T::width>("width"),
              field<&T::height>("height"),
              field<&T::srcset>("srcset"),
              field<&T::is_background>("is_background"),
          }};
}

}  // namespace quarnel::core::json
