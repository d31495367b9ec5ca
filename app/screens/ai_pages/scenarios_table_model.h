// ScenariosTableModel: the scenarios table of the tests tab. The screen
// hands it the rows whole (the scenario search and the shown run's answers
// are applied when the rows are built); it defines the five columns, draws
// their cells, measures the width that fits a column and keeps the widths
// the user gives them; the last column fills the table. No column sorts:
// the rows keep the scenario order.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/ai_pages/cards_columns.h"
#include "app/screens/ai_pages/tests_view.h"
#include "app/screens/crawl/side/side_widths.h"
#include "app/ui/ui_palette.h"

namespace quarnel::app::ai_pages {

enum class ScenarioColumn : std::uint8_t { name, state, outcome, grounded, product };
inline constexpr std::size_t kScenarioColumns = 5;

std::string scenario_column_label(ScenarioColumn column);
float scenario_column_default_width(ScenarioColumn column);

// The text, tone and icon of one cell.
struct ScenarioCell {
  std::string text;
  CellTone tone = CellTone::normal;
  std::string_view icon{};  // the outcome's icon, or empty
  friend bool operator==(const ScenarioCell&, const ScenarioCell&) = default;
};
ScenarioCell scenario_cell(const ScenarioRow& row, ScenarioColumn column);

// The label, icon and tone of an outcome.
std::string outcome_label(std::optional<store::Outcome> outcome);
std::string_view outcome_icon(store::Outcome outcome);
CellTone outcome_tone(store::Outcome outcome);

class ScenariosTableModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  void set_palette(const ui::UiPalette& palette) { palette_ = palette; }
  void set_rows(std::vector<ScenarioRow> rows);
  const std::vector<ScenarioRow>& rows() const { return rows_; }

  // The five columns' definitions for a table `visible_width` wide, their
  // headers measured in `font`: the last column fills what the others leave.
  std::vector<screens::ColumnDef> column_definitions(const QFont& font, float visible_width);
  // The width that fits a section to its header and every row.
  float content_width(int section, const QFont& font) const;
  // Widths reported for every section (after a fit, say).
  void store_widths(const std::vector<float>& reported);
  // The user dragged `section`; `sizes` are every section's width on screen.
  void store_drag(std::vector<float> sizes, int section);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  float header_width(ScenarioColumn column, const QFont& font) const;

  ui::UiPalette palette_;
  std::vector<ScenarioRow> rows_;
  screens::SideWidths widths_;
};

}  // namespace quarnel::app::ai_pages
