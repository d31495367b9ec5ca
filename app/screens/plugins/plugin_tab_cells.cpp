#include "app/screens/plugins/plugin_tab_cells.h"

#include <QLabel>

#include "app/ui/ui_text.h"

namespace quarnel::app::plugins {
namespace {

QLabel* cell(const std::string& text, bool header, const ui::UiPalette& palette, QWidget* parent) {
  auto* label = new QLabel(ui::qtext(text), parent);
  label->setObjectName(header ? QStringLiteral("pl-head") : QStringLiteral("pl-cell"));
  label->setTextFormat(Qt::PlainText);
  label->setMinimumWidth(80);
  QFont font = label->font();
  font.setPixelSize(ui::rem_px(palette, 0.75));
  if (header) font.setWeight(QFont::Medium);
  label->setFont(font);
  return label;
}

}  // namespace

std::vector<std::string> plugin_row_cell_texts(const std::vector<std::string>& row, std::size_t columns) {
  std::vector<std::string> texts(columns);
  for (std::size_t i = 0; i < columns && i < row.size(); ++i) texts[i] = row[i];
  return texts;
}

std::vector<QWidget*> build_plugin_tab_header_cells(const std::vector<std::string>& headers,
                                                    const ui::UiPalette& palette, QWidget* parent) {
  std::vector<QWidget*> cells;
  for (const std::string& header : headers) cells.push_back(cell(header, true, palette, parent));
  return cells;
}

std::vector<QWidget*> build_plugin_tab_row_cells(const std::vector<std::string>& row, std::size_t columns,
                                                 const ui::UiPalette& palette, QWidget* parent) {
  std::vector<QWidget*> cells;
  for (const std::string& text : plugin_row_cell_texts(row, columns)) cells.push_back(cell(text, false, palette, parent));
  return cells;
}

}  // namespace quarnel::app::plugins
