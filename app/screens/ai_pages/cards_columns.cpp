/*
 * Turns a card row and a column into what the table shows. A fixed table holds each column's key,
 * label, widths and sort key, and the functions here read it or a row without keeping any state.
 * The first page decides which columns appear, card_cell then gives the text and tone for each,
 * and next_card_sort and fitted_width serve the header's clicks and the column widths. Labels go
 * through translate, so they depend on the current locale.
 */
#include "app/screens/ai_pages/cards_columns.h"

#include <algorithm>
#include <cmath>

#include "app/i18n/translate.h"
#include "app/ui/number_format.h"
#include "core/url/iri_form.h"

namespace quarnel::app::ai_pages {
namespace {

using S = store::CardSort;

// Indexed by the value of CardColumn, so the entries must stay in the enum's order. The
// placeholder width is 0.45 of the default width (90 gives 40.5), except for url, which has 120
// instead of 144. A column with nullopt cannot be sorted.
constexpr std::array<CardColumnInfo, 10> kColumns = {{
    {"url", "ai_pages.cards.col.url", 320, 120, S::url},
    {"type", "ai_pages.cards.col.type", 90, 40.5f, S::kind},
    {"title", "ai_pages.cards.col.title", 200, 90, S::title},
    {"missing_openai", "ai_pages.cards.col.missing_openai", 130, 58.5f, S::missing_openai},
    {"missing_merchant", "ai_pages.cards.col.missing_merchant", 130, 58.5f, S::missing_merchant},
    {"not_found", "ai_pages.cards.col.not_found", 100, 45, S::not_found},
    {"proposals", "ai_pages.cards.col.proposals", 100, 45, std::nullopt},
    {"feeds", "ai_pages.cards.col.feeds", 200, 90, std::nullopt},
    {"priority", "ai_pages.cards.col.priority", 100, 45, S::priority},
    {"bots", "ai_pages.cards.col.bots", 120, 54, S::bot_hits},
}};

std::string text_of(std::string_view key) { return translate(key).str(); }

// A zero is muted whatever tone the caller passes, so only counts above zero stand out.
CellText count_cell(std::uint64_t n, CellTone nonzero) {
  return CellText{std::to_string(n), n == 0 ? CellTone::muted : nonzero, true};
}

}  // namespace

// The index is not range checked: column must be one of the enumerators.
const CardColumnInfo& card_column_info(CardColumn column) { return kColumns[static_cast<std::size_t>(column)]; }

std::string card_column_label(CardColumn column) { return text_of(card_column_info(column).label_key); }

// The result's order is the order on screen, and its positions become the model's section numbers.
// Proposals go in before feeds, so feeds sits at 6 or 7 depending on the data.
std::vector<CardColumn> shown_card_columns(const std::vector<core::CardRow>& first_page) {
  using C = CardColumn;
  std::vector<CardColumn> columns = {C::url, C::type, C::title, C::missing_openai, C::missing_merchant, C::not_found};
  auto any = [&](auto has) { return std::any_of(first_page.begin(), first_page.end(), has); };
  if (any([](const core::CardRow& r) { return r.proposals > 0; })) columns.push_back(C::proposals);
  columns.push_back(C::feeds);
  if (any([](const core::CardRow& r) { return r.priority.has_value(); })) columns.push_back(C::priority);
  if (any([](const core::CardRow& r) { return r.bot_hits > 0; })) columns.push_back(C::bots);
  return columns;
}

// The decimal mark follows the current locale: 2.5 reads "2,5" in German.
std::string priority_text(double priority) { return ui::format_decimal(priority); }

// Rows that are not products get a dash for the feed figures, which keeps "does not apply" apart
// from a count of 0.
CellText card_cell(const core::CardRow& row, CardColumn column) {
  const bool product = row.kind == core::CardKind::product;
  switch (column) {
    case CardColumn::url: return CellText{core::iri_form(row.url)};
    case CardColumn::type:
      return CellText{text_of(product ? "ai_pages.cards.type.product" : "ai_pages.cards.type.page"), CellTone::muted};
    // Only an absent title gets the substitute text; one that is present but empty stays empty.
    case CardColumn::title: return CellText{row.title ? *row.title : text_of("ai_pages.cards.no_title")};
    case CardColumn::missing_openai:
      return product ? count_cell(row.missing_openai, CellTone::warning) : CellText{"\u2014", CellTone::muted};
    case CardColumn::missing_merchant:
      return product ? count_cell(row.missing_merchant, CellTone::warning) : CellText{"\u2014", CellTone::muted};
    case CardColumn::not_found: return count_cell(row.not_found, CellTone::danger);
    case CardColumn::proposals: return count_cell(row.proposals, CellTone::info);
    case CardColumn::feeds:
      if (!product) return CellText{"\u2014", CellTone::muted};
      // Both feeds are tested first, since a row ready for both would otherwise stop at the OpenAI
      // line.
      if (row.ready_openai && row.ready_merchant) return CellText{text_of("ai_pages.cards.feeds.both"), CellTone::success};
      if (row.ready_openai) return CellText{text_of("ai_pages.cards.feeds.openai"), CellTone::success};
      if (row.ready_merchant) return CellText{text_of("ai_pages.cards.feeds.merchant"), CellTone::success};
      return CellText{text_of("ai_pages.cards.feeds.none"), CellTone::muted};
    case CardColumn::priority:
      return CellText{row.priority ? priority_text(*row.priority) : std::string(), CellTone::muted, true};
    case CardColumn::bots: return count_cell(row.bot_hits, CellTone::info);
  }
  return {};
}

std::pair<store::CardSort, bool> next_card_sort(store::CardSort current, bool descending, store::CardSort activated) {
  if (activated != current) return {activated, false};
  if (!descending) return {activated, true};
  return {store::CardSort::kind, false};
}

// The direction counts only for the current sort column; for another one descending is ignored.
std::string card_sort_tooltip(const std::string& label, bool current, bool descending) {
  const TextArg args[] = {arg("name", label)};
  const std::string_view key =
      !current ? "ai_pages.cards.sort.none" : descending ? "ai_pages.cards.sort.desc" : "ai_pages.cards.sort.asc";
  return translate(key, std::nullopt, args).str();
}

// The padding of 19 and the extra go to the cell texts, not to the header, which arrives as a full
// width. A header of 58 and a text of 100.5 give 119.5, rounded up to 120. Rounding comes before
// the clamp, so the result never leaves the bounds.
float fitted_width(float header, const std::vector<float>& cell_text_widths, float extra) {
  float width = header;
  for (const float text : cell_text_widths) {
    if (std::isnan(text)) continue;
    width = std::max(width, text + 19 + extra);
  }
  return std::clamp(std::ceil(width), screens::kMinColumnWidth, screens::kMaxColumnWidth);
}

}  // namespace quarnel::app::ai_pages
