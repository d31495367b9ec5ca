/*
 * Ties each AxeViolation member to its JSON key; no field is marked defaulted, so a stored
 * violation has to carry all six.
 */
#include "core/records/axe_violation.h"

namespace quarnel::core::json {

RecordDesc<AxeViolation> JsonRecord<AxeViolation>::describe() {
  using T = AxeViolation;
  return {"AxeViolation",
          {
              field<&T::id>("id"),
              field<&T::impact>("impact"),
              field<&T::help>("help"),
              field<&T::help_url>("help_url"),
              field<&T::tags>("tags"),
              field<&T::nodes>("nodes"),
          }};
}

}  // namespace quarnel::core::json
