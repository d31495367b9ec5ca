// PluginsScreen: the plug-ins of the data directory as cards, each switched
// on and off in place, with a reload of the plug-in folder, the folder
// opened in the file manager, and a plug-in's result tab for the loaded
// crawl. A card is built once per plug-in and told its new state at each
// list load, so the switch the user pressed keeps its focus. The list, the switches and the reload are quick backend calls made
// on the UI thread; a tab is computed in a UI task, one at a time.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/plugin_records.h"
#include "app/screens/screen_context.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quarnel::app::ui {
class ScreenHeader;
}

namespace quarnel::app::screens {

class PluginCard;
class TextTable;

class PluginsScreen : public QWidget {
 public:
  explicit PluginsScreen(ScreenContext context, QWidget* parent = nullptr);

  // The on-show operation, and after every switch and reload.
  void refresh();
  void reload_plugins_action();
  void set_plugin_enabled(const std::string& id, bool enabled);
  void open_plugin_tab(const std::string& id);
  void open_folder();
  void render();

  // The system's file manager by default; tests see the path instead.
  void set_folder_opener(std::function<void(const std::string&)> opener) {
    folder_opener_ = std::move(opener);
  }

  const std::vector<PluginRow>& plugins() const { return plugins_; }
  const std::optional<std::pair<std::string, PluginTab>>& active_tab() const { return active_tab_; }
  bool tab_loading() const { return tab_loading_; }
  TextTable* tab_table() const { return tab_table_; }

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render_cards(const ui::UiPalette& palette);
  void render_tab(const ui::UiPalette& palette);
  int columns_for_width() const;

  ScreenContext context_;
  std::vector<PluginRow> plugins_;
  std::optional<std::pair<std::string, PluginTab>> active_tab_;
  bool tab_loading_ = false;
  std::function<void(const std::string&)> folder_opener_;
  int shown_columns_ = 0;

  // One card per plug-in id, in the list's order.
  std::vector<std::pair<std::string, QPointer<PluginCard>>> cards_by_id_;
  ui::ScreenHeader* header_ = nullptr;
  QPushButton* reload_ = nullptr;
  QPushButton* folder_ = nullptr;
  QScrollArea* body_ = nullptr;
  QWidget* cards_ = nullptr;
  QGridLayout* grid_ = nullptr;
  QWidget* tab_panel_ = nullptr;
  QLabel* tab_heading_ = nullptr;
  QLabel* tab_note_ = nullptr;
  TextTable* tab_table_ = nullptr;
};

}  // namespace quarnel::app::screens
