// HTML to Markdown: the whole body of a page, or only its main content with
// links made absolute, page chrome left out and Markdown-special characters
// escaped. The tree is walked with an explicit stack, so page depth never
// grows the call stack. Never fails: a document without content gives a
// single line feed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding/encoding.h"
#include "core/url/url.h"
#include "parse/css/selector.h"

namespace quarnel::exporting {

struct MarkdownOptions {
  // Elements matching any of these are left out with everything inside.
  std::vector<parse::css::SelectorList> exclude_selectors;
  // Tried in order for the main content, before main, article and [role=main].
  std::vector<parse::css::SelectorList> content_selectors;
  // The page's address: links and image sources resolve against it, or
  // against the page's <base href> read against it as the crawl reads it.
  std::optional<core::Url> base_url;
  // A link stays as the page wrote it, for a copy read against the page
  // itself, unless the page names a <base href>: then it resolves against
  // that base, as the crawl followed it.
  bool links_as_written = false;
  // The page's encoding: a link's query is written in it, as the crawl
  // followed the link (with or without a base URL).
  core::Encoding document_encoding = core::Encoding::kUtf8;
  bool escape = false;                // backslash before * < > [ ] _ ` and backslash
  bool main_content = false;
};

// Always ends with one line feed.
std::string html_to_markdown(std::string_view html, const MarkdownOptions& options = {});

}  // namespace quarnel::exporting
