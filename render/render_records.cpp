/*
 * Turns what a browser reported into text and crawl records: a console message into one line, the
 * in-page performance and accessibility results into PerfMetrics and AxeViolation. The two JSON
 * readers check the kind of each value before reading it, so odd input leaves defaults behind
 * instead of an error. No state is kept between calls. The describe functions at the end tie
 * struct fields to JSON keys.
 */
#include "render/render_records.h"

namespace quarnel::render {

namespace json = core::json;

// The location is nested: the line number needs a non-empty url, and the column needs a line
// number. A message with url "u" and column 4 but no line therefore ends in "(u)". Numbers are
// printed as stored, without adding one.
std::string format_console_line(const ConsoleMessage& message) {
  std::string out = "[";
  // The exception source replaces the level. Otherwise the level's numeric value is the index into
  // names, so that array must keep the enum's order: warning is 3 and names[3] is "warning".
  out += message.source == ConsoleSource::exception
             ? "exception"
             : json::JsonEnum<ConsoleLevel>::names[static_cast<std::size_t>(message.level)];
  out += "] ";
  out += message.text;
  if (message.url && !message.url->empty()) {
    out += " (";
    out += *message.url;
    if (message.line) {
      out += ':';
      out += std::to_string(*message.line);
      if (message.column) {
        out += ':';
        out += std::to_string(*message.column);
      }
    }
    out += ')';
  }
  return out;
}

namespace {

// Nothing is rounded or converted: 12 is read as 12, while 1234.5, -1, "5", null and a missing key
// all give nullopt.
std::optional<std::uint64_t> whole_milliseconds(const json::Object& object, std::string_view key) {
  const json::Value* v = object.find(key);
  if (!v || v->kind() != json::Value::Kind::unsigned_integer) return std::nullopt;
  return v->as_unsigned();
}

}  // namespace

std::optional<core::PerfMetrics> perf_metrics_from_json(const std::optional<json::Value>& result,
                                                        const std::vector<RequestRecord>& requests,
                                                        bool throttled) {
  if (!result) return std::nullopt;
  // The key's presence decides, so even a null error discards everything, the request totals
  // included.
  if (result->is_object() && result->as_object().contains("error")) return std::nullopt;
  core::PerfMetrics metrics;
  // A result that is not an object still yields a record, with the timings unset and the request
  // totals filled in.
  if (result->is_object()) {
    const json::Object& o = result->as_object();
    metrics.lcp_ms = whole_milliseconds(o, "lcp_ms");
    metrics.tbt_ms = whole_milliseconds(o, "tbt_ms");
    metrics.fcp_ms = whole_milliseconds(o, "fcp_ms");
    metrics.ttfb_ms = whole_milliseconds(o, "ttfb_ms");
    metrics.dcl_ms = whole_milliseconds(o, "dcl_ms");
    metrics.load_ms = whole_milliseconds(o, "load_ms");
    // A layout shift score is a fraction, so any number is accepted here, and an integer 0 becomes
    // 0.0.
    if (const json::Value* cls = o.find("cls"); cls && cls->is_number()) metrics.cls = cls->to_float();
    if (const json::Value* e = o.find("lcp_element"); e && e->is_string()) metrics.lcp_element = e->as_string();
  }
  for (const RequestRecord& r : requests) {
    if (r.blocked || r.failed) continue;
    ++metrics.request_count;
    // A request of unknown size is still counted but adds 0 bytes. Types outside the three below,
    // such as Document or Font, go into transfer_bytes alone.
    const std::uint64_t bytes = r.encoded_bytes.value_or(0);
    metrics.transfer_bytes += bytes;
    if (r.resource_type == "Script") metrics.js_bytes += bytes;
    if (r.resource_type == "Stylesheet") metrics.css_bytes += bytes;
    if (r.resource_type == "Image") metrics.img_bytes += bytes;
  }
  metrics.throttled = throttled;
  return metrics;
}

std::vector<core::AxeViolation> axe_violations_from_json(const json::Value& result) {
  std::vector<core::AxeViolation> out;
  if (!result.is_object()) return out;
  const json::Value* violations = result.as_object().find("violations");
  if (!violations || !violations->is_array()) return out;
  auto text = [](const json::Object* o, std::string_view key, std::string fallback) {
    if (!o) return fallback;
    const json::Value* v = o->find(key);
    return v && v->is_string() ? v->as_string() : fallback;
  };
  for (const json::Value& element : violations->as_array()) {
    // An element that is not an object is kept as a null pointer and passes through the same code,
    // so the output has one record per element.
    const json::Object* o = element.is_object() ? &element.as_object() : nullptr;
    core::AxeViolation v;
    v.id = text(o, "id", "");
    v.impact = text(o, "impact", "minor");
    v.help = text(o, "help", "");
    v.help_url = text(o, "helpUrl", "");
    if (o) {
      if (const json::Value* tags = o->find("tags"); tags && tags->is_array()) {
        for (const json::Value& tag : tags->as_array()) {
          if (tag.is_string()) v.tags.push_back(tag.as_string());
        }
      }
      if (const json::Value* nodes = o->find("nodes"); nodes && nodes->is_array()) {
        v.nodes = static_cast<std::uint32_t>(nodes->as_array().size());
      }
    }
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace quarnel::render

namespace quarnel::core::json {

// The key strings are independent of the member names, so renaming a member leaves the JSON
// unchanged. The list order is the order of the written keys.
RecordDesc<render::ConsoleMessage> JsonRecord<render::ConsoleMessage>::describe() {
  using T = render::ConsoleMessage;
  return {"ConsoleMessage",
          {field<&T::level>("level"), field<&T::source>("source"), field<&T::text>("text"),
           field<&T::url>("url"), field<&T::line>("line"), field<&T::column>("column")}};
}

RecordDesc<render::PageError> JsonRecord<render::PageError>::describe() {
  using T = render::PageError;
  return {"PageError",
          {field<&T::message>("message"), field<&T::stack>("stack"), field<&T::url>("url"),
           field<&T::line>("line"), field<&T::column>("column")}};
}

RecordDesc<render::RequestRecord> JsonRecord<render::RequestRecord>::describe() {
  using T = render::RequestRecord;
  return {"RequestRecord",
          {field<&T::url>("url"), field<&T::method>("method"), field<&T::resource_type>("resource_type"),
           field<&T::status>("status"), field<&T::mime_type>("mime_type"), field<&T::blocked>("blocked"),
           field<&T::failed>("failed"), field<&T::from_cache>("from_cache"),
           field<&T::encoded_bytes>("encoded_bytes"), field<&T::document_url>("document_url")}};
}

RecordDesc<render::RenderTimings> JsonRecord<render::RenderTimings>::describe() {
  using T = render::RenderTimings;
  return {"RenderTimings",
          {field<&T::navigation_ms>("navigation_ms"), field<&T::load_ms>("load_ms"),
           field<&T::wait_ms>("wait_ms"), field<&T::total_ms>("total_ms")}};
}

}  // namespace quarnel::core::json
