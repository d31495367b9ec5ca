// Rows of the bot-hit exports: one row per URL and bot (the bulk export), and
// one row per URL that bots hit (the Bot hits tab), with the crawl's status
// and indexability of the URL where the crawl has it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/records/page_record.h"
#include "export/table.h"
#include "store/bot_hits.h"
#include "store/crawl_reader.h"

namespace quarnel::exporting {

// The crawl's view of a URL: its shown status code and indexability.
struct CrawledUrl {
  std::uint16_t status = 0;
  core::Indexability indexability = core::Indexability::indexable;
};
using CrawledUrls = std::unordered_map<std::string, CrawledUrl>;

// "URL", "Matched", "Status", "Indexability", "Bot", "Family", "Hits",
// "First", "Last", "2xx", "3xx", "4xx", "5xx", "Bytes", "Robots blocked".
const std::vector<std::string>& bot_hit_row_header();
WriteStatus bot_hit_row(const store::BotHit& hit, const CrawledUrls& crawled, const RowSink& sink);

// "URL", "In crawl", "Status", "Indexability", "Hits", "Googlebot",
// "Other search bots", "AI bots", "Last hit", "Errors".
const std::vector<std::string>& logs_tab_header();
WriteStatus logs_tab_rows(store::CrawlReader& reader, const RowSink& sink);

}  // namespace quarnel::exporting
