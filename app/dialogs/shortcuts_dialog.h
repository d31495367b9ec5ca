// The keyboard-shortcuts dialog: sixteen bindings in three groups. The key
// texts are fixed text built from the modifier's name, the same in every
// language; only the labels and group titles are translated.
#pragma once

#include <string>
#include <vector>

#include "app/ui/kit_dialog.h"

namespace quarnel::app {

struct ShortcutEntry {
  std::string label_key;
  std::string keys;
};
struct ShortcutGroup {
  std::string title_key;
  std::vector<ShortcutEntry> entries;
};

std::vector<ShortcutGroup> shortcut_groups(const std::string& modifier);

ui::KitDialog* render_shortcuts_dialog(const std::string& modifier, const ui::UiPalette& palette,
                                       QWidget* parent = nullptr);

}  // namespace quarnel::app
