#include "core/config/thresholds.h"

namespace quarnel::core {

Thresholds default_thresholds() {
  return Thresholds{};
}

Result<Thresholds, json::ReadError> read_thresholds(std::string_view text) {
  return json::read_json<Thresholds>(text);
}

Result<Thresholds, json::ReadError> read_thresholds_value(const json::Value& value) {
  return json::read_json_value<Thresholds>(value);
}

void write_thresholds(json::Writer& out, const Thresholds& thresholds) {
  json::write_json(out, thresholds);
}

}  // namespace quarnel::core

namespace quarnel::core::json {

RecordDesc<Thresholds> JsonRecord<Thresholds>::describe() {
  using T = Thresholds;
  return RecordDesc<T>("Thresholds",
                       {
                           field<&T::title_max_chars, UsizeCodec>("title_max_chars"),
                           field<&T::title_min_chars, UsizeCodec>("title_min_chars"),
                           field<&T::title_max_px>("title_max_px"),
                           field<&T::title_min_px>("title_min_px"),
                           field<&T::desc_max_chars, UsizeCodec>("desc_max_chars"),
                           field<&T::desc_min_chars, UsizeCodec>("desc_min_chars"),
                           field<&T::desc_max_px>("desc_max_px"),
                           field<&T::desc_min_px>("desc_min_px"),
                           field<&T::h1_max_chars, UsizeCodec>("h1_max_chars"),
                           field<&T::h2_max_chars, UsizeCodec>("h2_max_chars"),
                           field<&T::url_max_chars, UsizeCodec>("url_max_chars"),
                           field<&T::alt_max_chars, UsizeCodec>("alt_max_chars"),
                           field<&T::image_max_bytes>("image_max_bytes"),
                           field<&T::low_content_words, UsizeCodec>("low_content_words"),
                           field<&T::high_outlinks, UsizeCodec>("high_outlinks"),
                           field<&T::high_crawl_depth>("high_crawl_depth"),
                           field<&T::slow_response_ms>("slow_response_ms"),
                           field<&T::near_duplicate_similarity>("near_duplicate_similarity"),
                           field<&T::page_weight_kb>("page_weight_kb"),
                           field<&T::max_requests>("max_requests"),
                           field<&T::geo_min_h2, UsizeCodec>("geo_min_h2"),
                           field<&T::geo_toc_min_words, UsizeCodec>("geo_toc_min_words"),
                           field<&T::geo_stale_days>("geo_stale_days"),
                       })
      .with_default_record(default_thresholds);
}

}  // namespace quarnel::core::json
