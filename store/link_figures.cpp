/*
 * Reduces what is known of a crawl to one LinkFigures value and answers from it whether a given
 * figure may be shown. link_figures_of forms that value from three facts, one of which, whether
 * the analysis ran, analysis_done_of judges from the stored marker and state. has_figure then
 * decides for a figure, and has_figure_named and null_pending_figures carry its answer over to
 * column names and JSON objects.
 */
#include "store/link_figures.h"

#include <array>

#include "store/crawl_file.h"
#include "store/crawl_reader.h"

namespace quarnel::store {

namespace {

// The order must be that of the LinkFigure enumerators: link_figure_name indexes by the enum
// value, and link_figure_named casts the index back.
constexpr std::array<std::string_view, 5> kNames = {"inlinks", "unique_inlinks", "outlinks", "external_outlinks",
                                                     "link_score"};

}  // namespace

LinkFigures link_figures_of(bool analysed, bool outlinks_counted_when_stored, bool external_counted_when_stored) {
  if (analysed) return LinkFigures::all;
  // Tested before the external count, so a file without counted outlinks gives none whatever the
  // third argument says.
  if (!outlinks_counted_when_stored) return LinkFigures::none;
  return external_counted_when_stored ? LinkFigures::stored : LinkFigures::outlinks;
}

bool counted_when_stored(LinkFigure figure) {
  switch (figure) {
    // The page's own links that count, whatever they lead to.
    case LinkFigure::outlinks: return true;
    // Links from other pages: only the whole crawl has them all.
    case LinkFigure::inlinks:
    case LinkFigure::unique_inlinks:
    case LinkFigure::link_score: return false;
    // Links whose target the crawl's scope does not hold; the analysis may
    // tell a few again (a host of the scope the crawl never reached).
    case LinkFigure::external_outlinks: return true;
  }
  return false;
}

bool has_figure(LinkFigures figures, LinkFigure figure) {
  switch (figures) {
    case LinkFigures::all: return true;
    case LinkFigures::stored: return counted_when_stored(figure);
    case LinkFigures::outlinks: return figure == LinkFigure::outlinks;
    case LinkFigures::none: return false;
  }
  return false;
}

std::string_view link_figure_name(LinkFigure figure) { return kNames[static_cast<std::size_t>(figure)]; }

std::optional<LinkFigure> link_figure_named(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<LinkFigure>(i);
  }
  return std::nullopt;
}

bool has_figure_named(LinkFigures figures, std::string_view name) {
  const std::optional<LinkFigure> figure = link_figure_named(name);
  return !figure || has_figure(figures, *figure);
}

// With LinkFigures::outlinks, {"outlinks":3,"inlinks":0} becomes {"outlinks":3,"inlinks":null}; a
// figure the object does not have is not added.
void null_pending_figures(core::json::Value& written, LinkFigures figures) {
  if (figures == LinkFigures::all || !written.is_object()) return;
  for (LinkFigure figure : kLinkFigures) {
    if (has_figure(figures, figure)) continue;
    if (core::json::Value* value = written.as_object().find(link_figure_name(figure))) *value = core::json::Value();
  }
}

bool analysis_done_of(const std::optional<std::string>& marker, CrawlState state) {
  // An exact match: "Done" or an empty marker is not done, and any marker at all keeps the state
  // from being asked.
  if (marker == "done") return true;
  if (marker) return false;
  return state != CrawlState::running && state != CrawlState::paused && state != CrawlState::analysing &&
         state != CrawlState::failed;
}

StoreResult<LinkFigures> link_figures(CrawlReader& reader) {
  CrawlFile* file = reader.stored_file();
  if (!file) return LinkFigures::all;
  return file->link_figures();
}

}  // namespace quarnel::store
