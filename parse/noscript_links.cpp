/*
 * Parses the element's text into a temporary tree of its own and hands the hyperlinks found there
 * to the shared collector, whose `enclosing` is borrowed for the walk.
 */
#include "parse/noscript_links.h"

#include <string>

#include "parse/dom.h"
#include "parse/html_document.h"

namespace quarnel::parse {

void extract_noscript_links(const GumboNode* noscript, core::PageData& page, LinkCollector& collector) {
  const std::string markup = collect_text(noscript);
  // Most noscript elements hold a tracking pixel or a line of text.
  if (markup.find("<a") == std::string::npos && markup.find("<A") == std::string::npos) return;
  const HtmlDocument contents = HtmlDocument::parse(markup);
  // Restored after the walk, so a value the caller had set still holds for its later links.
  const GumboNode* const enclosing = collector.enclosing;
  collector.enclosing = noscript;
  walk_pre_order(contents.document(), [&](const GumboNode* n) {
    if (is_html_tag(n, GUMBO_TAG_A) || is_html_tag(n, GUMBO_TAG_AREA)) extract_hyperlink(n, page, collector);
  });
  collector.enclosing = enclosing;
}

}  // namespace quarnel::parse
