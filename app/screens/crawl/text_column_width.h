// Two small helpers other screens use: the width that fits a text column's
// cells and header (the history table, the download form), and the redraw
// of a form while one of its inputs is edited.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace quarnel::app::screens {

// The larger of `start` and each text's estimate at 14 px, times 1.08, plus 4.
float fit_text_width(float start, const std::optional<std::string>& header, const std::vector<std::string>& cells);
// Calls `render` on every change of the input's text (not on Enter, focus or
// blur); `input` is a single-line or a multi-line text input.
void rerender_on_input_event(QWidget* input, std::function<void()> render);

}  // namespace quarnel::app::screens
