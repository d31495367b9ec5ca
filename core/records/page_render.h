// Whether a crawled page was rendered in the browser, as every report reads
// it from the stored record: the Rendered columns and the crawl's tally of
// rendered and failed pages. A failed render leaves the page its fetched
// fields and one console line that begins with kRenderFailedLine; a record
// read back holds no rendered HTML (the crawl file keeps it apart), so a
// page parsed in a crawl that renders its pages was rendered unless that
// line says otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.h"
#include "core/records/fetch_result.h"
#include "core/records/page_record.h"

namespace quarnel::core {

// The console line a failed render leaves on the page, before the error's text.
inline constexpr std::string_view kRenderFailedLine = "[quarnel] rendering failed: ";

// The error text of the page's first failed render; none when none failed.
std::optional<std::string_view> render_failure(const FetchResult& fetch);

enum class PageRender : std::uint8_t { none, rendered, failed };

// `pages_rendered`: the crawl renders its pages (RenderMode java_script).
PageRender page_render(const PageRecord& record, bool pages_rendered);

// What a crawl that renders its pages made of them, counted as each page
// is stored: pages rendered, pages whose render failed, and the error of
// the first failure stored.
struct RenderTally {
  std::uint64_t rendered = 0;
  std::uint64_t failed = 0;
  std::optional<std::string> first_failure;

  friend bool operator==(const RenderTally&, const RenderTally&) = default;
};

inline constexpr std::string_view kMetaRenderTally = "render_tally";

// Adds one stored page; `failure` is its render_failure.
void count_render(RenderTally& tally, PageRender render, std::optional<std::string_view> failure);

// Adds the pages of a later tally: its counts, and its first failure when
// `tally` has none.
void merge_render_tally(RenderTally& tally, const RenderTally& later);

// The browser tried and loaded no page: every render failed.
inline bool no_page_rendered(const RenderTally& tally) { return tally.rendered == 0 && tally.failed > 0; }

// "12 pages rendered, 3 failed (first: {error})"; the parenthesis only when
// a render failed.
std::string render_tally_text(const RenderTally& tally);

std::string write_render_tally_json(const RenderTally& tally);
// None when the text does not read as the record.
std::optional<RenderTally> read_stored_render_tally(std::string_view text);

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonRecord<RenderTally> {
  static RecordDesc<RenderTally> describe();
};

}  // namespace quarnel::core::json
