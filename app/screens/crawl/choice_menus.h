// The choice menus of the crawl screen's dropdown buttons as plain lists of
// entries (tested without a window), and the one popup that shows them: a
// coded choice (a byte per entry, 255 for all or any), a keyed choice (an
// optional key with a precomputed check) and the grouped tab-filter list,
// whose group headers are separated by exactly one separator and never
// opened by one.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QPushButton;
class QWidget;

namespace quarnel::app::screens {

struct CodedChoice {
  std::uint8_t code = 0;
  std::string label;
};

struct KeyedChoice {
  std::optional<std::string> key;
  std::string label;
  bool checked = false;
};

struct GroupedChoice {
  std::string key;
  std::string label;
  std::optional<std::string> header;
  bool checked = false;
  std::uint8_t tab = 0;
};

struct MenuEntry {
  enum class Kind : std::uint8_t { item, header, separator };
  Kind kind = Kind::item;
  std::string label;
  bool checked = false;
  // The index of the entry's choice in the list it was built from.
  std::size_t choice = 0;
  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

std::vector<MenuEntry> coded_menu(const std::vector<CodedChoice>& choices, std::uint8_t current);
std::vector<MenuEntry> keyed_menu(const std::vector<KeyedChoice>& choices);
std::vector<MenuEntry> grouped_menu(const std::vector<GroupedChoice>& choices);

// Fills `menu` with the entries; a click calls `on_choose` with the entry's choice index.
void fill_menu(QMenu* menu, const std::vector<MenuEntry>& entries, int min_width,
               const std::function<void(std::size_t)>& on_choose);
// Makes `button` a dropdown: a click opens the entries that `build` gives, and
// their texts and checks follow `build` while the menu is open.
QPushButton* as_dropdown(QPushButton* button, int min_width, std::function<std::vector<MenuEntry>()> build,
                         std::function<void(std::size_t)> on_choose);
// A plain button made a dropdown.
QPushButton* dropdown_button(const QString& id, const QString& label, const QString& tooltip, int min_width,
                             std::function<std::vector<MenuEntry>()> build, std::function<void(std::size_t)> on_choose,
                             QWidget* parent);

}  // namespace quarnel::app::screens
