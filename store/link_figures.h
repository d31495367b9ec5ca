// Which link figures of a crawl's pages hold a value. The post-crawl analysis
// counts inlinks, linking pages and external outlinks and computes the
// internal rank; a page's outlinks are counted as it is stored, except in a
// file written before that was done. Until the analysis has run over what the
// file holds, a figure it has not computed is no value, never 0: the grid and
// its view export, the detail, the exports, the reports, the console's and
// the MCP answers and the comparison of two crawls all ask this one rule.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.h"
#include "store/meta.h"
#include "store/store_error.h"

namespace quarnel::store {

class CrawlReader;

// all: the analysis has run. stored: the figures counted as each page is
// stored (outlinks and external outlinks). outlinks: those alone, in a file
// written before external outlinks were counted so. none: a file written
// before either was.
enum class LinkFigures : std::uint8_t { all, outlinks, none, stored };
// Named as the record field, the export column and the grid column are.
enum class LinkFigure : std::uint8_t { inlinks, unique_inlinks, outlinks, external_outlinks, link_score };
inline constexpr std::array<LinkFigure, 5> kLinkFigures = {LinkFigure::inlinks, LinkFigure::unique_inlinks,
                                                           LinkFigure::outlinks, LinkFigure::external_outlinks,
                                                           LinkFigure::link_score};

// Of a crawl whose analysis has run or not, written with or without its
// outlinks, and its external outlinks, counted as its pages were stored.
LinkFigures link_figures_of(bool analysed, bool outlinks_counted_when_stored,
                            bool external_counted_when_stored = false);
// Whether a figure is known as each page is stored (a live figure while the
// crawl runs) or only once the analysis has run over the whole crawl.
bool counted_when_stored(LinkFigure figure);
bool has_figure(LinkFigures figures, LinkFigure figure);
std::string_view link_figure_name(LinkFigure figure);
// "inlinks", "unique_inlinks", "outlinks", "external_outlinks" or
// "link_score"; none for any other name.
std::optional<LinkFigure> link_figure_named(std::string_view name);
// False only for the name of a link figure that `figures` lacks.
bool has_figure_named(LinkFigures figures, std::string_view name);
// An answer's object (a page row or record written as JSON) with null for
// each figure `figures` lacks, under the figure's own name; other values are
// left alone.
void null_pending_figures(core::json::Value& written, LinkFigures figures);

// The meta value that says whether the analysis has run over the file's
// pages: "pending" from the moment a run or an analysis starts, "done" once
// an analysis has ended well.
inline constexpr std::string_view kMetaAnalysis = "analysis";
// By that value and the stored state. A file written before the value was
// kept has none: its figures count as computed unless its state says a run
// or an analysis was under way or failed (such a file stopped by hand cannot
// be told from one that ran to its end).
bool analysis_done_of(const std::optional<std::string>& marker, CrawlState state);

// Of the crawl file behind `reader`; all for a reader without one (its
// records are taken as they come).
StoreResult<LinkFigures> link_figures(CrawlReader& reader);

}  // namespace quarnel::store
