// The card detail dock of the cards tab: its tab strip (properties,
// proposals, Markdown copy) and the chosen tab's body. Built once and told
// the screen state at every redraw: a property keeps its row while the card
// keeps the property, so a list refresh during a card build leaves the
// button or text the user holds. The proposal buttons and the accept-all
// button only start screen actions.
#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/screens/ai_pages/ai_pages_state.h"
#include "app/screens/ai_pages/cards_columns.h"
#include "app/ui/ui_palette.h"

class QTextEdit;

namespace quarnel::app::ui {
class TabStrip;
}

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

class PropertyPanel;

class CardDock : public QWidget {
 public:
  CardDock(CardDockActions actions, std::shared_ptr<float> strip_width, const ui::UiPalette& palette,
           QWidget* parent = nullptr);
  // `today` is the UTC date of the Markdown copy's "updated" line.
  void update_dock(const AiPagesState& state, const std::string& today, const ui::UiPalette& palette);

 private:
  void update_properties(const core::Card& card, const ui::UiPalette& palette);
  void update_markdown(const core::Card& card, const std::string& today, const ui::UiPalette& palette);

  CardDockActions actions_;
  ui::TabStrip* strip_;
  QWidget* loading_;
  QWidget* none_;
  QWidget* properties_;
  QWidget* notes_;
  std::vector<QWidget*> note_lines_;
  QLabel* url_value_;
  QLabel* type_value_;
  QLabel* title_value_;
  PropertyPanel* property_rows_;
  QWidget* proposals_;
  QWidget* proposals_empty_;
  QWidget* proposals_body_;
  PropertyPanel* proposal_rows_;
  QWidget* markdown_;
  QTextEdit* front_matter_;
};

}  // namespace quarnel::app::ai_pages
