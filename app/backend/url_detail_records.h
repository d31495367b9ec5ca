// What the URL detail panel shows of one URL, and its parts that screens
// also ask for one at a time: duplicates, phrases, plug-in columns as text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/records/link.h"
#include "core/records/page_record.h"
#include "service/crawls/crawl_records.h"
#include "store/bot_hits.h"

namespace quarnel::app {

struct DuplicateRef {
  std::string url;
  double similarity = 0;  // 1.0 for an exact duplicate
  friend bool operator==(const DuplicateRef&, const DuplicateRef&) = default;
};

struct NgramRow {
  std::string ngram;
  std::uint32_t count = 0;
  std::uint32_t pages = 0;
  friend bool operator==(const NgramRow&, const NgramRow&) = default;
};

// A plug-in column: a JSON string as its text, null as empty, any other value compact JSON.
struct ColumnText {
  std::string name;
  std::string text;
  friend bool operator==(const ColumnText&, const ColumnText&) = default;
};

struct UrlFindingRef {
  std::string id;
  std::optional<std::string> detail;
  friend bool operator==(const UrlFindingRef&, const UrlFindingRef&) = default;
};

struct UrlDetailPanel {
  core::PageRecord record;
  std::vector<core::Link> inlinks;   // the service's sample
  std::vector<core::Link> outlinks;  // the service's sample
  std::vector<UrlFindingRef> findings;
  std::vector<DuplicateRef> duplicates;
  std::vector<ColumnText> plugin_columns;
  std::vector<service::ImportedValueRow> imported;
  std::vector<store::BotHit> bot_hits;
  std::optional<std::string> html;           // the stored body, in the charset the crawl read it in
  std::optional<std::string> rendered_html;
  std::map<std::string, std::uint16_t> link_status;  // outlink targets stored as pages
  std::uint64_t inlinks_total = 0;
  std::uint64_t outlinks_total = 0;
  // Which of the record's link figures hold a value (the grid's rule).
  store::LinkFigures link_figures = store::LinkFigures::all;
};

}  // namespace quarnel::app
