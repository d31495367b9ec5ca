// What the write buffer holds: pages prepared for their insert (all encoding
// done on the caller's thread), and the buffer's own copies of links and
// findings.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/page_render.h"
#include "store/finding.h"
#include "store/schema.h"
#include "store/sqlite/sqlite.h"

namespace quarnel::store {

struct PendingHtml {
  std::optional<sqlite::Blob> body;      // encode_blob of a non-empty body
  std::optional<sqlite::Blob> rendered;  // encode_blob of the rendered HTML
};

struct PendingPage {
  std::string url;
  std::array<sqlite::Value, kPageColumnCount> row;  // PAGE_COLUMNS order
  sqlite::Blob record_blob;
  std::optional<PendingHtml> html;        // only with HTML storage on
  std::optional<sqlite::Blob> screenshot;  // PNG bytes, never empty
  // What the per-page step keeps for the post-crawl analysis; none drops a
  // summary stored for an earlier record of the page.
  std::optional<sqlite::Blob> summary;
  // The page as a crawl that renders its pages counts it (page_render), with
  // the error of its failed render; the file's render tally adds new pages.
  core::PageRender render = core::PageRender::none;
  std::optional<std::string> render_failure;
};

// One `links` row before URL interning; numbers are the stored codes.
struct PendingLink {
  std::string from;
  std::string to;
  std::int64_t kind = 0;
  std::string anchor;
  std::optional<std::string> alt;
  bool nofollow = false;
  std::int64_t position = 0;
  std::int64_t path_type = 0;
  std::optional<std::string> target;
  std::optional<std::string> rel;
  bool rendered_only = false;
};

struct WriteBuffer {
  std::vector<PendingPage> pages;
  std::vector<PendingLink> links;
  std::vector<Finding> findings;
  std::optional<std::chrono::steady_clock::time_point> first_buffered_at;

  bool empty() const { return pages.empty() && links.empty() && findings.empty(); }
  // One page weighs as much as ten links or ten findings.
  std::uint64_t weight() const { return pages.size() + links.size() / 10 + findings.size() / 10; }
};

}  // namespace quarnel::store
