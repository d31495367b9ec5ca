/*
 * Converts fetch error kinds to and from their names and lists the JSON keys of FetchResult. Both
 * name functions rely on the JSON enum support, so the pages table and the JSON share one set of
 * names.
 */
#include "core/records/fetch_result.h"

namespace quarnel::core {

std::string_view fetch_error_kind_name(FetchErrorKind kind) {
  return json::enum_name(kind);
}

std::optional<FetchErrorKind> fetch_error_kind_from_name(std::string_view name) {
  // The match is exact, case included: "Timeout" gives none. The lookup's error is dropped,
  // leaving callers just a yes or no.
  auto found = json::enum_from_name<FetchErrorKind>(name);
  if (!found) return std::nullopt;
  return *found;
}

}  // namespace quarnel::core

namespace quarnel::core::json {

// The order here is also the order of the array form. The last three fields are defaulted, so an
// array may stop after sixteen values. The other optional fields may be missing as keys, but an
// array must still hold a place for them.
RecordDesc<FetchResult> JsonRecord<FetchResult>::describe() {
  using T = FetchResult;
  return {"FetchResult",
          {
              field<&T::url>("url"),
              field<&T::final_url>("final_url"),
              field<&T::status>("status"),
              field<&T::status_text>("status_text"),
              field<&T::headers>("headers"),
              field<&T::request_headers>("request_headers"),
              field<&T::cookies>("cookies"),
              field<&T::content_type>("content_type"),
              field<&T::body>("body"),
              field<&T::size_bytes>("size_bytes"),
              field<&T::redirect_chain>("redirect_chain"),
              field<&T::response_ms>("response_ms"),
              field<&T::error>("error"),
              field<&T::rendered_html>("rendered_html"),
              field<&T::screenshot_png>("screenshot_png"),
              field<&T::console_log>("console_log"),
              field<&T::perf>("perf").defaulted(),
              field<&T::axe_violations>("axe_violations").defaulted(),
              field<&T::script_results>("script_results").defaulted(),
          }};
}

}  // namespace quarnel::core::json
