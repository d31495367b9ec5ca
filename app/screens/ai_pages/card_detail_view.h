// The card detail dock of the cards tab: its tab strip (properties,
// proposals, Markdown copy) and the chosen tab's body, drawn from the screen
// state on every redraw. The proposal buttons and the accept-all button
// only start screen actions.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/screens/ai_pages/ai_pages_state.h"
#include "app/screens/ai_pages/cards_columns.h"
#include "app/ui/ui_palette.h"

namespace quarnel::app::ai_pages {

struct CardDockActions {
  std::function<void(std::size_t)> choose_tab;
  // url, key, accept
  std::function<void(const std::string&, const std::string&, bool)> decide;
  std::function<void()> accept_all;
  std::function<void()> request_render;
};

// The width of the summary's labels: each label's estimated width at 14 px
// times 1.06 plus 4, the largest, in [130, 240].
float summary_label_width(const std::vector<std::string>& labels);

// The status badge's icon and tone.
std::string_view property_status_icon(core::PropertyStatus status);
CellTone property_status_tone(core::PropertyStatus status);

// `today` is the UTC date of the Markdown copy's "updated" line.
QWidget* render_card_detail(const AiPagesState& state, const CardDockActions& actions,
                            std::shared_ptr<float> strip_width, const std::string& today,
                            const ui::UiPalette& palette, QWidget* parent = nullptr);

}  // namespace quarnel::app::ai_pages
