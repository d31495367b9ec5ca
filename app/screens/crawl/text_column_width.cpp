#include "app/screens/crawl/text_column_width.h"

#include <QLineEdit>
#include <cmath>

#include "app/ui/text_width.h"

namespace quarnel::app::screens {

float fit_text_width(float start, const std::optional<std::string>& header, const std::vector<std::string>& cells) {
  float width = start;
  auto take = [&](const std::string& text) {
    const float need = ui::estimate_text_width(text, 14.0f) * 1.08f + 4.0f;
    if (!std::isnan(need)) width = std::max(width, need);
  };
  for (const std::string& cell : cells) take(cell);
  if (header) take(*header);
  return width;
}

void rerender_on_input_event(QLineEdit* input, std::function<void()> render) {
  QObject::connect(input, &QLineEdit::textChanged, input, [render = std::move(render)](const QString&) {
    if (render) render();
  });
}

}  // namespace quarnel::app::screens
