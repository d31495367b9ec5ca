#include "store/link_figures.h"

#include <array>

#include "store/crawl_file.h"
#include "store/crawl_reader.h"

namespace quarnel::store {

namespace {

constexpr std::array<std::string_view, 5> kNames = {"inlinks", "unique_inlinks", "outlinks", "external_outlinks",
                                                     "link_score"};

}  // namespace

LinkFigures link_figures_of(bool analysed, bool outlinks_counted_when_stored) {
  if (analysed) return LinkFigures::all;
  return outlinks_counted_when_stored ? LinkFigures::outlinks : LinkFigures::none;
}

bool has_figure(LinkFigures figures, LinkFigure figure) {
  switch (figures) {
    case LinkFigures::all: return true;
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

bool analysis_done_of(const std::optional<std::string>& marker, CrawlState state) {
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
