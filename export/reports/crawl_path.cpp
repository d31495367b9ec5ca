/*
 * Finds a shortest link path from a start page, an internal one at depth 0, to the target by
 * searching backwards over incoming links, then writes it forwards. The search fills `parents`,
 * where each URL points one step closer to the target, and the second loop follows those entries.
 * A target that no start page reaches gives a table without rows.
 */
#include "export/reports/crawl_path.h"

#include <deque>
#include <unordered_map>

#include "export/export_helpers.h"
#include "export/link_rows.h"

namespace quarnel::exporting {

namespace {

struct Parent {
  std::optional<std::string> next;  // towards the target; none for the target
  core::Link link;                  // from this URL to `next`
};

}  // namespace

core::Result<RowTable, core::CoreError> crawl_path_table(store::CrawlReader& reader, const std::string& target) {
  auto found = reader.page_record(target);
  if (!found) return core::fail(std::move(found).error());
  if (!*found) return core::fail(core::CoreError::config(std::string(kUrlNotInCrawl) + target));
  std::unordered_map<std::string, Parent> parents;
  // The entry without `next` ends the second loop, and its presence keeps link cycles from
  // queueing the target again.
  parents.emplace(target, Parent{});
  std::deque<std::string> queue{target};
  std::optional<std::string> start;
  while (!queue.empty()) {
    std::string url = std::move(queue.front());
    queue.pop_front();
    auto record = reader.page_record(url);
    if (!record) return core::fail(std::move(record).error());
    // The queue is first in, first out, so the first start page taken from it is the nearest. If
    // the target is one itself, the path is a single row.
    if (*record && (*record)->depth == 0 && (*record)->is_internal) {
      start = std::move(url);
      break;
    }
    auto links = reader.links_to(url);
    if (!links) return core::fail(std::move(links).error());
    for (core::Link& link : *links) {
      // Skipping URLs already in `parents` keeps their shorter way and lets the search end on
      // cycles.
      if (link.kind == core::LinkKind::sitemap || link.from == url || parents.contains(link.from)) continue;
      // Copied first, because the link is moved into the map before the URL is queued.
      std::string from = link.from;
      parents.emplace(from, Parent{url, std::move(link)});
      queue.push_back(std::move(from));
    }
  }
  RowTable table({"Step", "URL", "Link Type", "Anchor Text", "Status Code", "Crawl Depth"});
  if (!start) return table;
  std::string current = *start;
  // The link that led to `current`; null on the first row, whose link type and anchor stay blank.
  const core::Link* link = nullptr;
  for (std::int64_t step = 1;; ++step) {
    auto record = reader.page_record(current);
    if (!record) return core::fail(std::move(record).error());
    Cell anchor;
    if (link) {
      if (!link->anchor.empty()) anchor = Cell::Text(link->anchor);
      else anchor = optional_text_cell(link->alt);
    }
    table.push(Row{Cell::Int(step), Cell::TextOrEmpty(current),
                   link ? Cell::Text(std::string(link_kind_label(link->kind))) : Cell(), std::move(anchor),
                   *record ? Cell::Int(shown_status(**record)) : Cell(),
                   *record ? depth_cell((*record)->depth) : Cell()});
    const Parent& parent = parents.at(current);
    if (!parent.next) break;
    // Stays valid because `parents` no longer changes.
    link = &parent.link;
    current = *parent.next;
  }
  return table;
}

}  // namespace quarnel::exporting
