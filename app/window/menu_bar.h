// The menu bar as a model: one small record of window state in, the ordered
// menus with their entries out. The root view draws the titles in its own
// title bar and builds a popup from the model whenever one opens, so every
// label, tick and disabled flag shows the state and language of that moment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/window/actions.h"

namespace quarnel::app {

enum class UpdaterAvailability : std::uint8_t { ready, busy, absent };

struct MenuBarState {
  std::vector<std::string> recent_urls;
  bool crawling = false;
  bool paused = false;
  // Paused with no job running: Resume goes on with it, nothing to stop.
  bool stopped = false;
  bool analysing = false;
  bool on_crawl_screen = false;
  bool list_mode = false;
  UpdaterAvailability updater = UpdaterAvailability::absent;
};

// The standard editing command an entry stands for; such entries act on the
// focused text field instead of dispatching a catalogue action.
enum class EditRole : std::uint8_t { none, cut, copy, paste, select_all, undo, redo };

struct MenuSeparator {
  friend bool operator==(const MenuSeparator&, const MenuSeparator&) = default;
};

struct MenuCommand {
  std::string label;
  std::optional<Action> action;  // none for an entry with an edit role
  EditRole role = EditRole::none;
  bool ticked = false;
  bool disabled = false;
  friend bool operator==(const MenuCommand&, const MenuCommand&) = default;
};

// The key text a menu shows beside the entry, in Qt's notation: the default
// binding of its action, or the standard stroke of its edit role (which the
// focused text field answers itself).
std::optional<std::string> menu_key_text(const MenuCommand& command);

struct Menu;
struct MenuSubmenu {
  // Boxed: a menu holds entries that hold menus.
  std::vector<Menu> menu;  // exactly one
  const Menu& get() const { return menu.front(); }
};

using MenuEntry = std::variant<MenuSeparator, MenuCommand, MenuSubmenu>;

struct Menu {
  std::string title;
  std::vector<MenuEntry> entries;
  bool disabled = false;
};

// The eight menus, File to Help. Pure: reads the state and the current locale.
std::vector<Menu> build_menu_bar(const MenuBarState& state);

// The translated label of a configuration section; every index above 10
// gives the label of section 11.
std::string config_section_menu_label(std::size_t index);

// Open-recent entries for the first `max_entries` addresses, the first
// counting as number `first_number`; the label is the address unchanged.
std::vector<MenuCommand> recent_address_menu_items(const std::vector<std::string>& urls, std::size_t max_entries,
                                                   std::size_t first_number);
// One entry per section position in [first, end).
std::vector<MenuCommand> config_section_menu_items(std::size_t first, std::size_t end);

// The Alt key of a menu title, and the title as its button shows it while
// Alt is held ("&File": the marked letter underlined). Each title takes its
// first Latin letter that no title before it took; a title without a free
// one (Japanese, Korean) takes its English title's letter in brackets after
// it: "ファイル(&F)". A "&" of the title itself is doubled.
struct TitleMnemonic {
  char letter = 0;  // 'A' to 'Z'; 0 when no letter is free
  std::string marked;
  std::string plain;  // the title as shown while Alt is up: only its "&" doubled
  friend bool operator==(const TitleMnemonic&, const TitleMnemonic&) = default;
};
std::vector<TitleMnemonic> title_mnemonics(const std::vector<std::string>& titles,
                                           const std::vector<std::string>& english_titles);
// The English titles of build_menu_bar's menus, in its order.
std::vector<std::string> english_menu_titles();

}  // namespace quarnel::app
