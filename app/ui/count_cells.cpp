#include "app/ui/count_cells.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/number_format.h"
#include "app/ui/sized_label.h"

namespace quarnel::app::ui {

namespace {

QColor run_colour(std::uint8_t kind, const UiPalette& palette) {
  switch (kind) {
    case 0: return palette.info;
    case 1: return palette.warning;
    case 2: return palette.success;
    default: return palette.muted_foreground;
  }
}

QString escaped(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toHtmlEscaped();
}

}  // namespace

std::array<QLabel*, 4> count_cells(const std::array<std::uint64_t, 4>& counts, const UiPalette& palette,
                                   QWidget* parent) {
  std::array<QLabel*, 4> cells{};
  for (std::size_t i = 0; i < 4; ++i) {
    auto* cell = new QLabel(QString::fromStdString(format_count(counts[i])), parent);
    cell->setObjectName(QStringLiteral("count-cell"));
    cell->setFixedWidth(44);
    cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QColor colour = counts[i] == 0 ? palette.muted_foreground : palette.foreground;
    cell->setStyleSheet(QStringLiteral("color: %1;").arg(css(colour)));
    cells[i] = cell;
  }
  return cells;
}

QWidget* stat_tile(const QString& label, const QString& value, const UiPalette& palette, QWidget* parent) {
  auto* tile = new QWidget(parent);
  tile->setObjectName(QStringLiteral("stat-tile"));
  tile->setMinimumWidth(92);
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(rem_px(palette, 0.125));
  auto* caption = sized_label(label, 0.75, palette, tile);
  caption->setObjectName(QStringLiteral("stat-label"));
  caption->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted_foreground)));
  column->addWidget(caption);
  auto* figure = sized_label(value, 0.875, palette, tile);
  figure->setObjectName(QStringLiteral("stat-value"));
  column->addWidget(figure);
  return tile;
}

QString source_line_html(const SourceLine& line, const UiPalette& palette) {
  const std::string_view text = line.text;
  QString html;
  std::size_t at = 0;
  for (const SourceSpan& span : line.spans) {
    const std::size_t start = std::clamp(span.start, at, text.size());
    const std::size_t end = std::clamp(span.end, start, text.size());
    html += escaped(text.substr(at, start - at));
    if (end > start) {
      html += QStringLiteral("<span style=\"color:%1\">").arg(run_colour(span.kind, palette).name()) +
              escaped(text.substr(start, end - start)) + QStringLiteral("</span>");
    }
    at = end;
  }
  html += escaped(text.substr(at));
  // Source keeps its spaces.
  return QStringLiteral("<span style=\"white-space:pre-wrap\">") + html + QStringLiteral("</span>");
}

std::vector<QWidget*> source_line_rows(const std::vector<SourceLine>& lines, const std::vector<bool>& changed,
                                       const UiPalette& palette, QWidget* parent) {
  std::vector<QWidget*> rows;
  const std::size_t n = std::min(lines.size(), changed.size());
  rows.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("source-row"));
    if (changed[i]) {
      row->setAttribute(Qt::WA_StyledBackground);
      row->setStyleSheet(QStringLiteral("#source-row { background: %1; }").arg(css(with_alpha_times(palette.success, 0.16))));
    }
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop);
    auto* number = new QLabel(QString::fromStdString(format_plain_integer(i + 1)), row);
    number->setObjectName(QStringLiteral("source-number"));
    number->setFixedWidth(44);
    number->setAlignment(Qt::AlignRight | Qt::AlignTop);
    number->setContentsMargins(0, 0, rem_px(palette, 0.5), 0);
    number->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted_foreground)));
    layout->addWidget(number, 0, Qt::AlignTop);
    auto* text = new QLabel(source_line_html(lines[i], palette), row);
    text->setObjectName(QStringLiteral("source-text"));
    text->setTextFormat(Qt::RichText);
    text->setMinimumWidth(0);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->setContentsMargins(qRound(palette.rem * 0.45 * lines[i].indent), 0, 0, 0);
    layout->addWidget(text, 1, Qt::AlignTop);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace quarnel::app::ui
