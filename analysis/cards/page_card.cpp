/*
 * Builds a card by merging values in a fixed order of precedence: what the product extraction
 * finds, then the page head for keys still absent, then stored properties whose key the page
 * itself does not supply. The page's own values get their status from the visible text before the
 * stored ones are appended, so that check never overwrites an earlier decision. The overload
 * without a time and the PageCards method both end in the build that takes one.
 */
#include "analysis/cards/page_card.h"

#include <string_view>

#include "analysis/cards/card_text.h"
#include "analysis/cards/product_extraction.h"
#include "core/records/page_cut.h"
#include "core/text/unicode.h"

namespace quarnel::analysis::cards {

namespace {

using core::CardProperty;
using core::PropertySource;
using core::PropertyStatus;

bool has_key(const std::vector<CardProperty>& list, std::string_view key) {
  for (const CardProperty& p : list) {
    if (p.key == key) return true;
  }
  return false;
}

// Only the first entry is looked at, even when it is blank.
void push_head_fallback(std::vector<CardProperty>& list, const std::string& url, std::string_view key,
                        const std::string* first, std::string_view evidence) {
  // A key already in the list wins, so the extracted values must be in place before the first
  // call.
  if (has_key(list, key) || !first) return;
  const std::string_view value = core::text::trim_white_space(*first);
  if (value.empty()) return;
  list.push_back(core::new_property(url, std::string(key), std::string(value), std::string(evidence),
                                    PropertySource::meta));
}

}  // namespace

bool is_card_page(const core::PageRecord& page) {
  return page.is_internal && page.data.has_value() && page.fetch.status == 200 &&
         page.indexability == core::Indexability::indexable;
}

bool html_available(const std::optional<std::string>& rendered, const core::Bytes& body) {
  // Rendered HTML that is present but empty does not decide the answer; the body is looked at
  // next.
  if (rendered && !rendered->empty()) return true;
  // A stored body is HTML whatever its encoding: its readers decode it.
  return !body.empty();
}

bool page_has_html(const core::PageRecord& page) { return html_available(page.fetch.rendered_html, page.fetch.body); }

core::Card build_page_card(const core::PageRecord& page, const std::vector<CardProperty>& stored,
                           core::CardTime now) {
  core::Card card;
  card.url = page.url;
  if (!page.data) return card;
  const core::PageData& data = *page.data;

  ExtractionResult extracted = extract_product_properties(page);
  std::vector<CardProperty> list = std::move(extracted.properties);
  card.kind = extracted.kind;
  card.notes = std::move(extracted.notes);
  // What lay past a cut is not on the card: a product whose JSON-LD came
  // after it reads as a plain page, and says why.
  if (core::cut_short(data)) {
    // The fixed text stands in when page_cut_reason has none to give, so the note has words after
    // its prefix either way.
    card.notes.push_back("page_cut:" + core::page_cut_reason(page).value_or("HTML cut at its nesting limit"));
  }

  push_head_fallback(list, page.url, "title", data.titles.empty() ? nullptr : &data.titles.front(), "page title");
  push_head_fallback(list, page.url, "description",
                     data.meta_descriptions.empty() ? nullptr : &data.meta_descriptions.front(), "meta description");
  // The parser keys Open Graph values with their "og:" prefix.
  push_head_fallback(list, page.url, "image", data.og.find("og:image"), "og:image");

  // The h1 texts and the first page title are joined with blanks, so a name spread over two
  // headings, "Trail" and "Shoe", is still found as "trail shoe".
  std::string headings;
  for (const std::string& h : data.h1) {
    if (!headings.empty()) headings += ' ';
    headings += h;
  }
  headings += ' ';
  if (!data.titles.empty()) headings += data.titles.front();
  const std::string shown_headings = normalize_text(headings);
  const std::string shown_text = normalize_text(data.text);
  // The page text is normalised once for every check of the card.
  auto shown = [](const std::string& normalised, const std::string& value) {
    const std::string v = normalize_text(value);
    return !v.empty() && normalised.find(v) != std::string::npos;
  };
  for (CardProperty& p : list) {
    if (p.source == PropertySource::agent) continue;
    if (p.key == "price") {
      // The price is searched in the raw text: its spellings hold only digits, '.' and ',', which
      // case and typography do not touch.
      p.status = price_in_text(p.value, data.text) ? PropertyStatus::verified : PropertyStatus::not_found;
    } else if (p.key == "title") {
      p.status = shown(shown_headings, p.value) ? PropertyStatus::verified : PropertyStatus::not_found;
    } else if (p.key == "brand") {
      p.status = shown(shown_text, p.value) ? PropertyStatus::verified : PropertyStatus::not_found;
    } else if (p.key == "availability" && (p.value == "in_stock" || p.value == "out_of_stock")) {
      // A stock state the page's own text contradicts is not shown to agents
      // and feeds; one it states is verified; silence leaves it unchecked.
      const auto stated = stated_availability(shown_text);
      p.status = !stated ? PropertyStatus::not_checked
                 : *stated == p.value ? PropertyStatus::verified
                                      : PropertyStatus::not_found;
    } else {
      p.status = PropertyStatus::not_checked;
    }
  }

  // Taken before the loop appends, so stored properties are compared with the page's own only, and
  // two stored ones with the same key both stay.
  const std::size_t own = list.size();
  for (const CardProperty& s : stored) {
    bool shadowed = false;
    for (std::size_t i = 0; i < own && !shadowed; ++i) shadowed = list[i].key == s.key;
    if (shadowed) continue;
    CardProperty copy = s;
    // A key that has a class of its own takes it over the stored one; for other keys the stored
    // class stays.
    if (auto c = core::card_field_class(copy.key)) copy.property_class = *c;
    // Only proposed and accepted values depend on their quote; a rejected one stays rejected after
    // its quote has gone. Evidence that is empty or blank makes the value stale too.
    if ((copy.status == PropertyStatus::proposed || copy.status == PropertyStatus::accepted) &&
        !shown(shown_text, copy.evidence)) {
      copy.status = PropertyStatus::stale;
    }
    list.push_back(std::move(copy));
  }

  card.properties = std::move(list);
  // Read after the merge, so a stored title can name the card when the page gives none.
  if (const CardProperty* title = card.property("title")) card.title = title->value;
  card.lang = data.lang;
  card.built_at = now;
  return card;
}

core::Card build_page_card(const core::PageRecord& page, const std::vector<CardProperty>& stored) {
  return build_page_card(page, stored,
                         std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()));
}

core::Card PageCards::build_page_card(const core::PageRecord& record, const std::vector<CardProperty>& stored) const {
  // The cards:: prefix is needed: inside the class the bare name finds this member first, which
  // hides the free functions.
  return now_ ? cards::build_page_card(record, stored, *now_) : cards::build_page_card(record, stored);
}

}  // namespace quarnel::analysis::cards
