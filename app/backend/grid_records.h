// The crawl screen's questions about the loaded crawl's URLs and findings,
// and their answers: the grid's query and page, the counts of every tab and
// filter, the issues panel's findings with the accepted ones, and the
// health figures.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/export_options/export_ids.h"
#include "core/records/page_record.h"
#include "core/records/page_render.h"
#include "store/accepted.h"
#include "store/link_figures.h"

namespace quarnel::app {

struct GridQuery {
  std::string filter;  // a filter id: "internal.html", "page_titles.missing", "plugin.<id>"
  std::string search;  // trimmed; empty: no search
  // The grid column (its ordinal) and whether ascending; none: unsorted.
  std::optional<std::pair<std::uint8_t, bool>> sort;
  friend bool operator==(const GridQuery&, const GridQuery&) = default;
};

// Which link figures the rows hold: the store's rule, which the exports and
// the MCP answers follow too. A figure not known yet is no value, not 0.
using store::LinkFigures;
using store::link_figures_of;
// The grid columns whose figures `figures` lacks (inlinks 23, linking pages
// 24, outlinks 25, external outlinks 26, internal rank 27).
bool link_figure_missing(LinkFigures figures, std::uint8_t column);

struct GridPage {
  std::vector<core::PageRecord> rows;
  std::uint64_t total = 0;  // URLs the query matches over all pages
  std::uint64_t offset = 0;
  // The query failed (its text went to the error list): no rows and no total
  // to take, so a grid keeps what it shows.
  std::optional<std::string> error;
  LinkFigures link_figures = LinkFigures::all;
};

// "<tab key>.all" for each tab and every filter id the crawl lists, with its count.
using FilterCounts = std::map<std::string, std::uint64_t>;

struct IssueRow {
  std::optional<double> score;
  std::string id;
  std::string label;
  std::string description;
  std::string fix;
  std::uint64_t count = 0;
  bool is_plugin = false;
  std::uint8_t kind = 0;      // 0 error, 1 notice, 2 improvement
  std::uint8_t priority = 0;  // 0 low, 1 medium, 2 high
  core::Tab tab = core::Tab::internal;
  friend bool operator==(const IssueRow&, const IssueRow&) = default;
};

struct IssueList {
  std::vector<IssueRow> issues;
  std::vector<store::AcceptedFinding> accepted;
  // The two texts the service gives with its list, when it gives both.
  std::optional<std::pair<std::string, std::string>> context;
};

struct CrawlHealth {
  std::uint64_t pages = 0;
  std::uint64_t pages_with_errors = 0;
  std::uint8_t score = 0;  // 0 to 100
  // A crawl that renders its pages: what the browser made of them (the
  // crawl status's figure).
  std::optional<core::RenderTally> render{};
  friend bool operator==(const CrawlHealth&, const CrawlHealth&) = default;
};

}  // namespace quarnel::app
