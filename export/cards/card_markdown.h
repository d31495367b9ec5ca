// The two per-page outputs of a card export that are not feeds: the
// Markdown copy an assistant reads instead of the page (a YAML front matter
// of the card's key facts, the page's main content as Markdown, then the
// page's own JSON-LD blocks fenced), and the schema.org Product document
// written for a product whose own data lacks a feed field.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding/encoding.h"
#include "core/export_options/cards_export_options.h"
#include "core/json/value.h"
#include "export/cards/card_source.h"

namespace quarnel::exporting::cards {

// `date` is the day the copy is made, "%Y-%m-%d" in UTC.
std::string card_markdown(const CardSource& source, const core::CardsExportOptions& options, std::string_view date);

// The front matter of a card's Markdown copy, from "---" to "---" with a
// line feed after each line: url, type, lang (when given and not empty),
// updated, the usable title, description and image, and the "product:"
// block of the other usable facts, then the card's notes as a "notes:" list.
// The card detail shows the same text.
std::string card_front_matter(const core::Card& card, std::optional<std::string_view> lang, std::string_view date);

// key, ": ", yaml_quote(value), line feed.
void front_matter_line(std::string& out, std::string_view key, std::string_view value);

// A YAML double-quoted scalar: \t \n \r \" \\ escaped, other C0 and C1
// controls (and the characters YAML readers take as line breaks or refuse:
// U+2028, U+2029, U+FFFE, U+FFFF) as \uXXXX; everything else as it is.
std::string yaml_quote(std::string_view text);

// The page's main content as Markdown, links resolved against the page URL
// as the crawl followed them (their queries in `document_encoding`);
// selectors that do not parse are dropped.
std::string page_markdown_body(std::string_view html, std::string_view url, core::Encoding document_encoding,
                               const std::vector<std::string>& content_include,
                               const std::vector<std::string>& content_exclude);

// A product card with a feed field that is not a usable fact.
bool needs_jsonld(const core::Card& card);
core::json::Value card_jsonld(const core::Card& card);

}  // namespace quarnel::exporting::cards
