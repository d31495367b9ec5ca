/*
 * Measures text to widen a column and hooks a redraw callback to a text input, keeping no state
 * between calls.
 */
#include "app/screens/crawl/text_column_width.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <cmath>

#include "app/ui/text_width.h"

namespace quarnel::app::screens {

float fit_text_width(float start, const std::optional<std::string>& header, const std::vector<std::string>& cells) {
  float width = start;
  auto take = [&](const std::string& text) {
    const float need = ui::estimate_text_width(text, 14.0f) * 1.08f + 4.0f;
    // The width only grows from `start`; a NaN estimate is skipped and leaves it as it was.
    if (!std::isnan(need)) width = std::max(width, need);
  };
  for (const std::string& cell : cells) take(cell);
  if (header) take(*header);
  return width;
}

void rerender_on_input_event(QWidget* input, std::function<void()> render) {
  auto changed = [render = std::move(render)] {
    if (render) render();
  };
  // The input is also the connection's context, so the callback goes when the widget does; any
  // other widget type connects nothing.
  if (auto* line = qobject_cast<QLineEdit*>(input)) QObject::connect(line, &QLineEdit::textChanged, line, changed);
  else if (auto* area = qobject_cast<QPlainTextEdit*>(input))
    QObject::connect(area, &QPlainTextEdit::textChanged, area, changed);
}

}  // namespace quarnel::app::screens
