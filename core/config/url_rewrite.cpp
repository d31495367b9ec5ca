#include "core/config/url_rewrite.h"

namespace quarnel::core {

Result<UrlRewrite, json::ReadError> read_url_rewrite(std::string_view text) {
  return json::read_json<UrlRewrite>(text);
}

Result<UrlRewrite, json::ReadError> read_url_rewrite_value(const json::Value& value) {
  return json::read_json_value<UrlRewrite>(value);
}

void write_url_rewrite(json::Writer& out, const UrlRewrite& rewrite) {
  json::write_json(out, rewrite);
}

}  // namespace quarnel::core

namespace quarnel::core::json {

RecordDesc<UrlRewrite> JsonRecord<UrlRewrite>::describe() {
  using T = UrlRewrite;
  return RecordDesc<T>("UrlRewrite",
                       {
                           field<&T::remove_all_parameters>("remove_all_parameters"),
                           field<&T::remove_parameters>("remove_parameters"),
                           field<&T::regex_replace>("regex_replace"),
                           field<&T::lowercase>("lowercase"),
                       })
      .with_default_record([] { return UrlRewrite{}; });
}

}  // namespace quarnel::core::json
