/*
 * Turns a card and its page into a Markdown copy, and a card into a schema.org Product document.
 * The copy is put together in order: front matter from the card, the body from the best HTML at
 * hand, a mark if the page was cut, then the page's own JSON-LD blocks. Both outputs take card
 * values only when their status makes them usable, and both write image URLs as absolute. The
 * Markdown helpers can also be called on their own.
 */
#include "export/cards/card_markdown.h"

#include <cstdio>

#include "core/cards/feed_readiness.h"
#include "core/encoding/utf8.h"
#include "core/records/page_cut.h"
#include "core/text/unicode.h"
#include "core/url/url.h"
#include "export/cards/product_feeds.h"
#include "export/markdown.h"
#include "export/page_files.h"
#include "parse/charset.h"
#include "parse/css/selector.h"

namespace quarnel::exporting::cards {

namespace {

using core::json::Array;
using core::json::Object;
using core::json::Value;

constexpr std::string_view kSchemaOrg = "https://schema.org";

// Null when the card lacks the property or its status rules it out. The pointer leads into the
// card and is valid only as long as the card is.
const core::CardProperty* usable(const core::Card& card, std::string_view key) {
  const core::CardProperty* p = card.property(key);
  return p && core::has_usable_status(p->status) ? p : nullptr;
}

// Refuses an empty value as well, so that the JSON-LD leaves a member out instead of writing an
// empty string.
const std::string* usable_value(const core::Card& card, std::string_view key) {
  const core::CardProperty* p = usable(card, key);
  return p && !p->value.empty() ? &p->value : nullptr;
}

std::string schema_term(std::string_view term) { return std::string(kSchemaOrg) + "/" + std::string(term); }

// A text that does not parse as a selector is dropped without an error, and the others still
// apply. If none parses, the result is the same as for an empty list.
std::vector<parse::css::SelectorList> selectors(const std::vector<std::string>& texts) {
  std::vector<parse::css::SelectorList> out;
  for (const std::string& text : texts) {
    if (auto list = parse::css::parse_selector_list(text)) out.push_back(std::move(*list));
  }
  return out;
}

// Used when there is no HTML to convert: the first h1, or else the first title, becomes the
// heading above the extracted text.
std::string fallback_body(const core::PageData& data) {
  std::string out;
  if (!data.h1.empty()) {
    out += "# " + data.h1.front() + "\n\n";
  } else if (!data.titles.empty()) {
    out += "# " + data.titles.front() + "\n\n";
  }
  out += data.text;
  out += '\n';
  return out;
}

}  // namespace

// Writes a double-quoted YAML scalar that stays on one line whatever the text holds; a line feed,
// for example, becomes a backslash and an "n".
std::string yaml_quote(std::string_view text) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    // The call moves pos past the character, so the bytes from at to pos are the whole character
    // and can be copied unchanged below.
    const char32_t c = core::next_code_point(text, &pos);
    switch (c) {
      // Inside the switch, continue goes on with the while loop, which skips the general handling
      // below.
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    // Control characters, the two Unicode line separators and two noncharacters are written as
    // escapes. None is above FFFF, so four hex digits are enough, and six characters with the
    // terminating zero fit the buffer of eight.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFFFE || c == 0xFFFF) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out.append(text.substr(at, pos - at));
    }
  }
  out += '"';
  return out;
}

// The value is quoted even when it looks plain, so that a YAML reader takes "yes" or "9.90" as
// text, not as a boolean or a number. The key is written as it is.
void front_matter_line(std::string& out, std::string_view key, std::string_view value) {
  out.append(key);
  out += ": ";
  out += yaml_quote(value);
  out += '\n';
}

std::string page_markdown_body(std::string_view html, std::string_view url, core::Encoding document_encoding,
                               const std::vector<std::string>& content_include,
                               const std::vector<std::string>& content_exclude) {
  MarkdownOptions options;
  if (auto base = core::Url::parse(url)) options.base_url = std::move(*base);
  options.document_encoding = document_encoding;
  options.content_selectors = selectors(content_include);
  options.exclude_selectors = selectors(content_exclude);
  options.escape = true;
  options.main_content = true;
  return html_to_markdown(html, options);
}

std::string card_front_matter(const core::Card& card, std::optional<std::string_view> lang, std::string_view date) {
  std::string out = "---\n";
  front_matter_line(out, "url", card.url);
  front_matter_line(out, "type", card.kind == core::CardKind::product ? "Product" : "Page");
  if (lang && !lang->empty()) front_matter_line(out, "lang", *lang);
  front_matter_line(out, "updated", date);
  for (const char* key : {"title", "description"}) {
    if (const core::CardProperty* p = usable(card, key)) front_matter_line(out, key, p->value);
  }
  // Image URLs as the feeds write them: absolute, so that the copy names the
  // same image wherever it is read.
  if (const core::CardProperty* p = usable(card, "image")) {
    front_matter_line(out, "image", absolute_image_url(card.url, p->value));
  }
  // The "product:" line is held back until the first property that belongs under it, so a card
  // with nothing more to say gets no empty block. The kind of the card is not asked.
  bool product_block = false;
  for (const core::CardProperty& p : card.properties) {
    if (!core::is_usable(p) || p.key == "title" || p.key == "description" || p.key == "image") continue;
    if (!product_block) out += "product:\n";
    product_block = true;
    // The price as the feeds and the JSON-LD write it: one text per card; a
    // note below says when the page wrote it otherwise.
    std::string value = p.value;
    if (p.key == "price") {
      value = normalised_price(p.value);
    } else if (p.key == "additional_images") {
      value.clear();
      // Several URLs share one value, separated by line feeds; yaml_quote escapes these, so the
      // entry remains a single line.
      for (const std::string& url : absolute_image_urls(card.url, p.value)) {
        if (!value.empty()) value += '\n';
        value += url;
      }
    }
    front_matter_line(out, "  " + p.key, value);
  }
  // What the page's own data gets wrong travels with the copy: an assistant
  // reading "price" learns that the page's price is no schema.org number.
  if (!card.notes.empty()) {
    out += "notes:\n";
    for (const std::string& note : card.notes) out += "  - " + yaml_quote(core::note_text(note)) + "\n";
  }
  out += "---\n";
  return out;
}

std::string card_markdown(const CardSource& source, const core::CardsExportOptions& options, std::string_view date) {
  const core::Card& card = source.card;
  const core::PageRecord& page = source.page;
  std::optional<std::string_view> lang;
  // A view into the page's data, which the caller's source keeps alive for the whole call.
  if (page.data && page.data->lang) lang = *page.data->lang;
  std::string out = card_front_matter(card, lang, date);
  out += "\n";

  const auto& fetch = page.fetch;
  // A cut page is converted as far as the crawl read it, and says so, as
  // its bulk Markdown copy does; the links' queries in the encoding the
  // crawl followed them in, the rendered page's too.
  bool cut = false;
  // Rendered HTML wins over the fetched body, and the extracted text is the last resort. Without
  // rendered HTML, a page that has no data gets front matter only, even if a body was fetched.
  if (fetch.rendered_html && !fetch.rendered_html->empty()) {
    out += page_markdown_body(html_as_read(page, *fetch.rendered_html, &cut), card.url,
                              parse::fetched_body_encoding(fetch), options.content_include,
                              options.content_exclude);
  } else if (page.data && !fetch.body.empty()) {
    // The fetched HTML read in the charset the crawl read it in.
    const parse::DecodedHtml decoded = parse::decode_fetched_body(fetch);
    out += page_markdown_body(html_as_read(page, decoded.text, &cut), card.url, decoded.encoding,
                              options.content_include,
                              options.content_exclude);
  } else if (page.data) {
    out += fallback_body(*page.data);
    // No HTML was read on this path to set the flag, so the page's data is asked instead.
    cut = core::cut_short(*page.data);
  }
  // Comes before the JSON-LD blocks, so that the mark ends the converted text and not the file.
  if (cut) end_with_cut_mark(out);
  if (page.data) {
    for (const std::string& block : page.data->structured.json_ld) {
      out += "\n```json\n";
      out += core::text::trim_white_space(block);
      out += "\n```\n";
    }
  }
  return out;
}

bool needs_jsonld(const core::Card& card) {
  return card.kind == core::CardKind::product && !core::missing_feed_fields(card).empty();
}

Value card_jsonld(const core::Card& card) {
  Object doc;
  doc.insert_or_assign("@context", std::string(kSchemaOrg));
  doc.insert_or_assign("@type", "Product");
  // Pairs of schema.org name and card key. They differ for "name", which is the card's title, and
  // for "category", which is its product_category.
  const std::pair<const char*, const char*> plain[] = {{"name", "title"},   {"description", "description"},
                                                       {"sku", "sku"},      {"mpn", "mpn"},
                                                       {"gtin", "gtin"},    {"material", "material"},
                                                       {"color", "color"},  {"size", "size"},
                                                       {"category", "product_category"}};
  for (const auto& [name, key] : plain) {
    if (const std::string* v = usable_value(card, key)) doc.insert_or_assign(name, *v);
  }
  if (const std::string* image = usable_value(card, "image")) {
    // An array even for one image, with the main image first. Additional images count only when
    // there is a main one.
    Array images{Value(absolute_image_url(card.url, *image))};
    if (const core::CardProperty* more = usable(card, "additional_images")) {
      for (std::string& url : absolute_image_urls(card.url, more->value)) images.emplace_back(std::move(url));
    }
    doc.insert_or_assign("image", std::move(images));
  }
  if (const std::string* brand = usable_value(card, "brand")) {
    doc.insert_or_assign("brand", Object{{"@type", "Brand"}, {"name", *brand}});
  }
  // Only a price the page confirms goes into the document, whatever the
  // feeds were allowed.
  auto [amount, currency] = price_parts(card.properties, false);
  if (!amount.empty()) {
    Object offer{{"@type", "Offer"}, {"price", amount}, {"priceCurrency", currency}};
    if (const std::string* a = usable_value(card, "availability")) {
      const std::string_view term = *a == "preorder"       ? "PreOrder"
                                    : *a == "backorder"    ? "BackOrder"
                                    : *a == "out_of_stock" ? "OutOfStock"
                                                           : "InStock";
      offer.insert_or_assign("availability", schema_term(term));
    }
    if (const std::string* c = usable_value(card, "condition")) {
      const std::string_view term = *c == "refurbished" ? "RefurbishedCondition"
                                    : *c == "used"      ? "UsedCondition"
                                                        : "NewCondition";
      offer.insert_or_assign("itemCondition", schema_term(term));
    }
    doc.insert_or_assign("offers", std::move(offer));
  }
  if (const std::string* rating = usable_value(card, "star_rating")) {
    Object aggregate{{"@type", "AggregateRating"}, {"ratingValue", *rating}};
    // The count is written only inside a rating; a review count alone adds nothing to the
    // document.
    if (const std::string* count = usable_value(card, "review_count")) aggregate.insert_or_assign("reviewCount", *count);
    doc.insert_or_assign("aggregateRating", std::move(aggregate));
  }
  return Value(std::move(doc));
}

}  // namespace quarnel::exporting::cards
