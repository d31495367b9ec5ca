// Small page records for the card tests: an internal, indexable HTML page
// that answered 200, with the head, text and JSON-LD blocks a test gives.
#pragma once

#include <string>
#include <vector>

#include "core/cards/card.h"
#include "core/records/page_record.h"

namespace quarnel::analysis::cards::testing {

// Each field but `url` starts empty, so a test fills in what its case reads and nothing else. The
// fields are independent: `body` is copied as bytes and never parsed here, so a title written into
// it does not reach `titles` unless the test sets both.
struct PageSpec {
  std::string url = "https://shop.example/p/x";
  std::vector<std::string> json_ld{};
  std::string text{};
  std::vector<std::string> titles{};
  std::vector<std::string> h1{};
  std::vector<std::string> descriptions{};
  std::string og_image{};
  std::string lang{};
  std::string body{};  // stored HTML
};

inline core::PageRecord card_page(const PageSpec& spec) {
  core::PageRecord r;
  r.url = spec.url;
  r.is_internal = true;
  r.resource_type = core::ResourceType::html;
  r.fetch.final_url = spec.url;
  r.fetch.status = 200;
  r.fetch.content_type = "text/html";
  r.fetch.body.assign(spec.body.begin(), spec.body.end());
  core::PageData d;
  d.structured.json_ld = spec.json_ld;
  d.text = spec.text;
  d.titles = spec.titles;
  d.h1 = spec.h1;
  d.meta_descriptions = spec.descriptions;
  // An empty string means "not given": the og map then holds no "og:image" key at all, instead of
  // a key with empty text.
  if (!spec.og_image.empty()) d.og.insert_or_assign("og:image", spec.og_image);
  if (!spec.lang.empty()) d.lang = spec.lang;
  r.data = std::move(d);
  return r;
}

inline core::CardProperty stored_property(const std::string& url, const std::string& key, const std::string& value,
                                          const std::string& quote, core::PropertyStatus status) {
  core::CardProperty p;
  p.url = url;
  p.key = key;
  p.value = value;
  p.evidence = quote;
  // A key without a known class falls back to fact, so a test may pass an invented key.
  p.property_class = core::card_field_class(key).value_or(core::PropertyClass::fact);
  p.status = status;
  p.source = core::PropertySource::agent;
  p.proposed_by = "agent";
  // A constant stamp instead of the clock keeps runs repeatable, and two properties built here tie
  // on time.
  p.created_at = core::CardTime(std::chrono::milliseconds(1000));
  p.updated_at = p.created_at;
  return p;
}

}  // namespace quarnel::analysis::cards::testing
