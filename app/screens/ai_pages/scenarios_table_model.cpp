/*
 * Turns scenario rows into table cells and manages the widths of their columns. One function,
 * scenario_cell, decides a cell's text, tone and icon; data draws from it and content_width
 * measures it, so a fitted column matches what is shown. Widths live in widths_ under one key per
 * column: header widths and the available width go in first, then the definitions for the view
 * come out, and fits and drags are stored back for the next request.
 */
#include "app/screens/ai_pages/scenarios_table_model.h"

#include <QFontMetricsF>

#include "app/i18n/translate.h"
#include "app/screens/ai_pages/cards_table_model.h"
#include "app/ui/icons.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::ai_pages {
namespace {

struct ColumnInfo {
  std::string_view label_key;
  float default_width;
};
// Indexed by the value of ScenarioColumn, so the order here must follow the enum.
constexpr std::array<ColumnInfo, kScenarioColumns> kColumns = {{
    {"ai_pages.tests.col.scenario", 340},
    {"ai_pages.tests.col.state", 110},
    {"ai_pages.tests.col.outcome", 150},
    {"ai_pages.tests.col.grounded", 110},
    {"ai_pages.tests.col.product", 340},
}};

// Storing and looking up must build the same key for a column, or its remembered width is not
// found.
screens::SideColumn width_key(std::size_t column) { return {static_cast<std::uint8_t>(column), 0}; }

std::vector<std::pair<screens::SideColumn, float>> displayed() {
  std::vector<std::pair<screens::SideColumn, float>> out;
  for (std::size_t i = 0; i < kScenarioColumns; ++i) out.emplace_back(width_key(i), kColumns[i].default_width);
  return out;
}

// Qt passes plain ints and uses -1 for an invalid index: -1 and 5 give none, 4 gives the product
// column.
std::optional<ScenarioColumn> column_of(int section) {
  if (section < 0 || section >= static_cast<int>(kScenarioColumns)) return std::nullopt;
  return static_cast<ScenarioColumn>(section);
}

}  // namespace

std::string scenario_column_label(ScenarioColumn column) {
  return translate(kColumns[static_cast<std::size_t>(column)].label_key).str();
}

float scenario_column_default_width(ScenarioColumn column) {
  return kColumns[static_cast<std::size_t>(column)].default_width;
}

std::string outcome_label(std::optional<store::Outcome> outcome) {
  if (!outcome) return translate("ai_pages.tests.outcome.none").str();
  switch (*outcome) {
    case store::Outcome::failed: return translate("ai_pages.tests.outcome.failed").str();
    case store::Outcome::passed: return translate("ai_pages.tests.outcome.passed").str();
    case store::Outcome::partial: return translate("ai_pages.tests.outcome.partial").str();
  }
  // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
  // when an outcome is added.
  return {};
}

std::string_view outcome_icon(store::Outcome outcome) {
  switch (outcome) {
    case store::Outcome::failed: return "icons/circle-x.svg";
    case store::Outcome::passed: return "icons/circle-check.svg";
    case store::Outcome::partial: return "icons/circle-alert.svg";
  }
  return {};
}

CellTone outcome_tone(store::Outcome outcome) {
  switch (outcome) {
    case store::Outcome::failed: return CellTone::danger;
    case store::Outcome::passed: return CellTone::success;
    case store::Outcome::partial: return CellTone::warning;
  }
  return CellTone::normal;
}

ScenarioCell scenario_cell(const ScenarioRow& row, ScenarioColumn column) {
  switch (column) {
    case ScenarioColumn::name: return ScenarioCell{row.scenario.name};
    case ScenarioColumn::state:
      return row.scenario.draft ? ScenarioCell{translate("ai_pages.tests.state.draft").str(), CellTone::muted}
                                : ScenarioCell{translate("ai_pages.tests.state.active").str(), CellTone::info};
    case ScenarioColumn::outcome:
      // Without an answer there is no outcome to ask for an icon, so the cell is muted text alone.
      if (!row.answer) return ScenarioCell{outcome_label(std::nullopt), CellTone::muted};
      return ScenarioCell{outcome_label(row.answer->scored.outcome), outcome_tone(row.answer->scored.outcome),
                          outcome_icon(row.answer->scored.outcome)};
    case ScenarioColumn::grounded:
      // Left blank, since 0% would read as an answer with nothing grounded.
      if (!row.answer) return {};
      return ScenarioCell{std::to_string(grounded_percent(row.answer->scored.grounded)) + "%"};
    case ScenarioColumn::product:
      // front() needs a ranking with entries. A scenario without an answer and an answer that
      // ranks nothing share the text below.
      if (row.answer && !row.answer->answer.ranking.empty()) {
        return ScenarioCell{row.answer->answer.ranking.front().url, CellTone::muted};
      }
      return ScenarioCell{translate("ai_pages.tests.no_product").str(), CellTone::muted};
  }
  return {};
}

void ScenariosTableModel::set_rows(std::vector<ScenarioRow> rows) {
  // The rows must change between the two reset calls, which make attached views drop their old
  // indexes.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

float ScenariosTableModel::header_width(ScenarioColumn column, const QFont& font) const {
  const QFontMetricsF metrics(cell_font(font, palette_, false, false));
  return screens::header_width_of(static_cast<float>(metrics.horizontalAdvance(ui::qtext(scenario_column_label(column)))));
}

std::vector<screens::ColumnDef> ScenariosTableModel::column_definitions(const QFont& font, float visible_width) {
  // The measured headers act as minimum widths and the available width decides whether the last
  // column stretches, so both are stored before the definitions are asked for.
  for (std::size_t i = 0; i < kScenarioColumns; ++i) {
    widths_.store_header_width(width_key(i), header_width(static_cast<ScenarioColumn>(i), font));
  }
  *widths_.available_width = visible_width;
  return widths_.column_definitions(displayed());
}

float ScenariosTableModel::content_width(int section, const QFont& font) const {
  const auto column = column_of(section);
  if (!column) return screens::kMinColumnWidth;
  // The same font choice as in data for Qt::FontRole; if the two differed, the fit would be wrong
  // for the product column.
  const QFontMetricsF metrics(cell_font(font, palette_, *column == ScenarioColumn::product, false));
  std::vector<float> widths;
  for (const ScenarioRow& row : rows_) {
    widths.push_back(static_cast<float>(metrics.horizontalAdvance(ui::qtext(scenario_cell(row, *column).text))));
  }
  // The outcome column leaves room for its icon, also beside "Not run".
  return fitted_width(header_width(*column, font), widths, *column == ScenarioColumn::outcome ? 20.0f : 0.0f);
}

// The reported widths are taken in column order, matching the keys built here.
void ScenariosTableModel::store_widths(const std::vector<float>& reported) {
  std::vector<screens::SideColumn> keys;
  for (std::size_t i = 0; i < kScenarioColumns; ++i) keys.push_back(width_key(i));
  widths_.store_column_widths(keys, reported);
}

void ScenariosTableModel::store_drag(std::vector<float> sizes, int section) {
  // A negative section would turn into a huge index in the cast below.
  if (section < 0) return;
  widths_.store_drag(displayed(), std::move(sizes), static_cast<std::size_t>(section));
}

// A table has no child rows, so a valid parent gets 0.
int ScenariosTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ScenariosTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kScenarioColumns);
}

QVariant ScenariosTableModel::data(const QModelIndex& index, int role) const {
  const auto column = column_of(index.column());
  // An index made before the rows shrank may point past them, so the row is checked as well as the
  // column.
  if (!index.isValid() || !column || index.row() >= static_cast<int>(rows_.size())) return {};
  const ScenarioCell cell = scenario_cell(rows_[static_cast<std::size_t>(index.row())], *column);
  switch (role) {
    case Qt::DisplayRole: return ui::qtext(cell.text);
    case Qt::ToolTipRole:
      if (*column == ScenarioColumn::name || *column == ScenarioColumn::product) return ui::qtext(cell.text);
      return {};
    case Qt::ForegroundRole: return tone_colour(cell.tone, palette_);
    case Qt::DecorationRole:
      if (cell.icon.empty()) return {};
      // The icon takes the colour of the cell's text.
      return ui::icon(cell.icon, tone_colour(cell.tone, palette_));
    case Qt::FontRole: return cell_font(QFont(), palette_, *column == ScenarioColumn::product, false);
    default: return {};
  }
}

QVariant ScenariosTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  const auto column = column_of(section);
  if (orientation != Qt::Horizontal || !column) return {};
  if (role == Qt::DisplayRole) return ui::qtext(scenario_column_label(*column));
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

}  // namespace quarnel::app::ai_pages
