/*
 * Turns page records into JSON text and back, in a complete form and in a stored form that blanks
 * three large parts of the fetch result. Both forms follow the field table built by describe() at
 * the end, so that table decides keys, order and what may be absent. The stored writer walks the
 * table itself and swaps values at positions looked up by key, which lets one reader take either
 * form. The number conversions give a fallback for values outside their enum.
 */
#include "core/records/page_record.h"

namespace quarnel::core {

// The range is checked before the cast because the enum is one byte wide: 256 would wrap to 0 and
// come out as html. The limit is the size of the JSON name list, so names and enumerators must
// stay equal in number and order.
ResourceType resource_type_from_number(std::int64_t number) {
  if (number < 0 ||
      number >= static_cast<std::int64_t>(json::JsonEnum<ResourceType>::names.size())) {
    return ResourceType::unknown;
  }
  return static_cast<ResourceType>(number);
}

// Any number but 0, negative ones included, counts as non_indexable.
Indexability indexability_from_number(std::int64_t number) {
  return number == 0 ? Indexability::indexable : Indexability::non_indexable;
}

void write_page_record_json(json::Writer& out, const PageRecord& record) {
  json::write_json(out, record);
}

// Keeps what `out` already holds. Form and float style must match those in
// append_stored_page_record_json, since both forms must agree byte for byte once the three parts
// are empty.
void append_page_record_json(std::string& out, const PageRecord& record) {
  json::Writer writer(out, json::Form::compact, json::FloatStyle::record);
  json::write_json(writer, record);
}

std::string write_page_record_json(const PageRecord& record) {
  std::string out;
  out.reserve(128);
  append_page_record_json(out, record);
  return out;
}

namespace {

// Positions of the fields the stored form replaces, found once by key.
struct StoredFields {
  // The first is a position in PageRecord's table, the other three in FetchResult's, so they must
  // not be compared with the same index.
  std::size_t fetch, body, rendered, screenshot;
};

const StoredFields& stored_fields() {
  // A local static is set up once, on first use, even with several threads. The keys are plain
  // texts here and must follow any renaming in the field tables.
  static const StoredFields f = [] {
    const auto& record = json::record_desc<PageRecord>();
    const auto& fetch = json::record_desc<FetchResult>();
    return StoredFields{static_cast<std::size_t>(record.find("fetch")),
                        static_cast<std::size_t>(fetch.find("body")),
                        static_cast<std::size_t>(fetch.find("rendered_html")),
                        static_cast<std::size_t>(fetch.find("screenshot_png"))};
  }();
  return f;
}

// The fetch result with body [] and rendered HTML and screenshot null,
// written straight from the caller's record: no copy, nothing touched.
void write_stored_fetch(json::Writer& out, const FetchResult& fetch) {
  const auto& desc = json::record_desc<FetchResult>();
  const auto& fields = desc.fields();
  const StoredFields& stored = stored_fields();
  out.begin_object();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The key is written even where the value is replaced, so the stored form keeps the same keys
    // in the same order.
    out.key(fields[i].key, desc.rendered_key(i));
    if (i == stored.body) {
      out.begin_array();
      out.end_array();
    } else if (i == stored.rendered || i == stored.screenshot) {
      out.null();
    } else {
      // Fields not named in StoredFields go through their own writers, so a newly added fetch
      // field is stored in full unless it is handled above.
      fields[i].write(out, fetch);
    }
  }
  out.end_object();
}

}  // namespace

void append_stored_page_record_json(std::string& out, const PageRecord& record) {
  json::Writer writer(out, json::Form::compact, json::FloatStyle::record);
  const auto& desc = json::record_desc<PageRecord>();
  const auto& fields = desc.fields();
  writer.begin_object();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    writer.key(fields[i].key, desc.rendered_key(i));
    // Just the record's own fetch field is swapped; the rest is written as in the complete form.
    if (i == stored_fields().fetch) {
      write_stored_fetch(writer, record.fetch);
    } else {
      fields[i].write(writer, record);
    }
  }
  writer.end_object();
}

std::string write_stored_page_record_json(const PageRecord& record) {
  std::string out;
  out.reserve(128);
  append_stored_page_record_json(out, record);
  return out;
}

// Text in the stored form gives a record with an empty body and no rendered HTML or screenshot.
Result<PageRecord, json::ReadError> read_page_record_json(std::string_view text) {
  return json::read_json<PageRecord>(text);
}

}  // namespace quarnel::core

namespace quarnel::core::json {

// The order here is both the key order and the order of the array form, so moving an entry changes
// how arrays are read. Optional fields may be missing by key but must keep their place in an
// array; those marked defaulted() may be missing from both, which is why they stand last. An array
// therefore needs at least the 22 values up to desc_px.
RecordDesc<PageRecord> JsonRecord<PageRecord>::describe() {
  using T = PageRecord;
  return {"PageRecord",
          {
              field<&T::url>("url"),
              // Null for no depth, but never left out: every record says.
              [] {
                // An optional field may otherwise be missing by key, as title_px may. With this
                // change null still reads as no depth, but an object without the key fails with a
                // missing field error.
                auto depth = field<&T::depth>("depth");
                depth.presence = json::Presence::required;
                return depth;
              }(),
              field<&T::is_internal>("is_internal"),
              field<&T::resource_type>("resource_type"),
              field<&T::fetch>("fetch"),
              field<&T::data>("data"),
              field<&T::indexability>("indexability"),
              field<&T::indexability_reason>("indexability_reason"),
              field<&T::blocked_by_robots>("blocked_by_robots"),
              field<&T::inlinks>("inlinks"),
              field<&T::unique_inlinks>("unique_inlinks"),
              field<&T::outlinks>("outlinks"),
              field<&T::external_outlinks>("external_outlinks"),
              field<&T::link_score>("link_score"),
              field<&T::in_sitemap>("in_sitemap"),
              field<&T::duplicate_of>("duplicate_of"),
              field<&T::near_duplicate_of>("near_duplicate_of"),
              field<&T::near_duplicate_similarity>("near_duplicate_similarity"),
              field<&T::readability>("readability"),
              field<&T::spelling_errors>("spelling_errors"),
              field<&T::title_px>("title_px"),
              field<&T::desc_px>("desc_px"),
              field<&T::axe_violations>("axe_violations").defaulted(),
              field<&T::main_keyword>("main_keyword").defaulted(),
              field<&T::perf>("perf").defaulted(),
          }};
}

}  // namespace quarnel::core::json
