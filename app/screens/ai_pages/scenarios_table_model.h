// ScenariosTableModel: the scenarios table of the tests tab. The screen
// hands it the rows whole (the scenario search and the shown run's answers
// are applied when the rows are built); it defines the five columns, draws
// their cells, measures the width that fits a column and keeps the widths
// the user gives them. No column sorts: the rows keep the scenario order.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/ai_pages/cards_columns.h"
#include "app/screens/ai_pages/tests_view.h"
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

  float natural_width(int section, const QFont& font) const;
  float content_width(int section, const QFont& font) const;
  void remember_width(int section, float width);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  float header_width(ScenarioColumn column, const QFont& font) const;

  ui::UiPalette palette_;
  std::vector<ScenarioRow> rows_;
  std::map<ScenarioColumn, float> fitted_;
};

}  // namespace quarnel::app::ai_pages
