// The cards table's columns: their keys, labels, widths and sort keys, which
// of them a list shows, the text and tone of every cell, the cycle a header
// activation steps through, and the width rules both tables of the screen
// share. Pure functions; the table model draws from them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/screens/crawl/side/side_widths.h"
#include "core/cards/card.h"
#include "store/cards.h"

namespace quarnel::app::ai_pages {

enum class CardColumn : std::uint8_t {
  url, type, title, missing_openai, missing_merchant, not_found, proposals, feeds, priority, bots,
};

struct CardColumnInfo {
  std::string_view key;
  std::string_view label_key;
  float default_width;
  float placeholder_width;
  std::optional<store::CardSort> sort;  // none: not sortable
};
const CardColumnInfo& card_column_info(CardColumn column);
std::string card_column_label(CardColumn column);

// URL, type, title, the two missing counts and not found always; proposals,
// priority and AI bot hits only when the first page has data for them.
std::vector<CardColumn> shown_card_columns(const std::vector<core::CardRow>& first_page);

// The theme role a cell's text takes.
enum class CellTone : std::uint8_t { normal, muted, success, warning, danger, info };

struct CellText {
  std::string text;
  CellTone tone = CellTone::normal;
  bool number = false;  // right-aligned, tabular digits
  friend bool operator==(const CellText&, const CellText&) = default;
};
CellText card_cell(const core::CardRow& row, CardColumn column);

// The shortest decimal that reads back as the same value, never with an exponent.
std::string priority_text(double priority);

// Activating the header of `activated`: a new key sorts ascending, the
// current ascending one descending, the current descending one back to the
// default (kind, ascending).
std::pair<store::CardSort, bool> next_card_sort(store::CardSort current, bool descending, store::CardSort activated);

// The sort tooltip of a sortable header.
std::string card_sort_tooltip(const std::string& label, bool current, bool descending);

// --- Widths, shared with the scenarios table ----------------------------------
// The widths themselves follow the width model of screens/crawl/side/side_widths.h.

// The largest of the header width and every cell text's width plus 19, rounded up, in [48, 900].
float fitted_width(float header, const std::vector<float>& cell_text_widths, float extra = 0);

}  // namespace quarnel::app::ai_pages
