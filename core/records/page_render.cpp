/*
 * Works out how a page's render ended from its stored record and adds that up over a crawl.
 * page_render consults render_failure before anything else; count_render then takes the outcome
 * together with the failure text, and merge_render_tally joins the tallies of successive
 * stretches. The finished tally becomes a line of report text, or JSON that can be read back.
 */
#include "core/records/page_render.h"

namespace quarnel::core {

std::optional<std::string_view> render_failure(const FetchResult& fetch) {
  for (const std::string& line : fetch.console_log) {
    // The returned view points into the console line itself, so it is valid only while `fetch`
    // lives and its log is unchanged.
    if (line.starts_with(kRenderFailedLine)) return std::string_view(line).substr(kRenderFailedLine.size());
  }
  return std::nullopt;
}

PageRender page_render(const PageRecord& record, bool pages_rendered) {
  // Has to come first: a failed page may still hold parsed data, which the last line would count
  // as rendered.
  if (render_failure(record.fetch)) return PageRender::failed;
  if (record.fetch.rendered_html) return PageRender::rendered;
  return pages_rendered && record.data ? PageRender::rendered : PageRender::none;
}

void count_render(RenderTally& tally, PageRender render, std::optional<std::string_view> failure) {
  switch (render) {
    case PageRender::none: return;
    case PageRender::rendered: ++tally.rendered; return;
    case PageRender::failed:
      ++tally.failed;
      // A missing text is kept as an empty string, which still holds the first place against later
      // failures.
      if (!tally.first_failure) tally.first_failure = std::string(failure.value_or(""));
      return;
  }
}

void merge_render_tally(RenderTally& tally, const RenderTally& later) {
  tally.rendered += later.rendered;
  tally.failed += later.failed;
  // Argument order matters: with the two swapped, a later error would be reported as the first.
  if (!tally.first_failure) tally.first_failure = later.first_failure;
}

std::string render_tally_text(const RenderTally& tally) {
  std::string text = std::to_string(tally.rendered) + (tally.rendered == 1 ? " page" : " pages") + " rendered, " +
                     std::to_string(tally.failed) + " failed";
  if (tally.failed > 0 && tally.first_failure) text += " (first: " + *tally.first_failure + ")";
  return text;
}

std::string write_render_tally_json(const RenderTally& tally) { return json::write_json(tally); }

std::optional<RenderTally> read_stored_render_tally(std::string_view text) {
  auto read = json::read_json<RenderTally>(text);
  if (!read) return std::nullopt;
  return std::move(*read);
}

}  // namespace quarnel::core

namespace quarnel::core::json {

RecordDesc<RenderTally> JsonRecord<RenderTally>::describe() {
  using T = RenderTally;
  return {"RenderTally",
          {
              field<&T::rendered>("rendered"),
              field<&T::failed>("failed"),
              field<&T::first_failure>("first_failure"),
          }};
}

}  // namespace quarnel::core::json
