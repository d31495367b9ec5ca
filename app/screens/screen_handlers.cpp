/*
 * Builds the draft switch row; the starting state goes in through the constructor, before the
 * callback is attached, so setting it up cannot be reported as a change.
 */
#include "app/screens/screen_handlers.h"

#include "app/screens/settings/settings_blocks.h"
#include "app/ui/toggle_switch.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {

QWidget* draft_switch_row(bool draft, std::function<void(bool)> on_change, const ui::UiPalette& palette,
                          QWidget* parent) {
  auto* control = new ui::ToggleSwitch(QStringLiteral("sf-draft"), draft, palette);
  control->on_change = std::move(on_change);
  return switch_row(ui::tr_key("ai_pages.tests.draft"), ui::tr_key("ai_pages.tests.draft.hint"), control, palette,
                    parent);
}

}  // namespace quarnel::app::screens
