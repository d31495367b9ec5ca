// SerpScreen: the snippet preview. A title, a description and an address are
// shown as a desktop or mobile search result, cut where the result layout
// would cut them, with two pixel meters under the snippet; below, the pixel
// widths of the loaded crawl's HTML pages. The snippet and the meters are
// recomputed from the inputs at every keystroke (the preview is cheap and
// asked on the UI thread); the crawled pages are loaded in a UI task each
// time the screen is shown.
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/screens/screen_context.h"
#include "app/screens/serp/serp_meter.h"

class QLabel;
class QPushButton;

namespace quarnel::app::ui {
class ScreenHeader;
}

namespace quarnel::app::screens {

class TextTable;
class SerpMeterView;

class SerpScreen : public QWidget {
 public:
  explicit SerpScreen(ScreenContext context, QWidget* parent = nullptr);

  // The on-show operation: a detached load; the last to finish wins.
  void reload_crawled_pages();
  void set_device(SerpDevice device);
  // Previews a crawled page: its address, title and description go into the
  // inputs (the preview follows them).
  void preview_row(std::size_t row);
  void render();

  SerpDevice device() const { return device_; }
  const std::vector<SerpRow>& rows() const { return rows_; }
  QLineEdit* title_input() const { return title_input_; }
  QLineEdit* description_input() const { return description_input_; }
  QLineEdit* url_input() const { return url_input_; }
  TextTable* table() const { return table_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render_preview(const ui::UiPalette& palette);
  void render_table(const ui::UiPalette& palette);
  void restyle(const ui::UiPalette& palette);

  ScreenContext context_;
  std::vector<SerpRow> rows_;
  SerpDevice device_ = SerpDevice::Desktop;
  std::optional<SerpDevice> styled_device_;  // the device the toggles show
  std::optional<std::uint64_t> language_revision_;

  ui::ScreenHeader* header_ = nullptr;
  QPushButton* desktop_ = nullptr;
  QPushButton* mobile_ = nullptr;
  QWidget* card_ = nullptr;
  QLabel* globe_ = nullptr;
  QLabel* site_ = nullptr;
  QLabel* crumbs_ = nullptr;
  QLabel* snippet_title_ = nullptr;
  QLabel* snippet_description_ = nullptr;
  SerpMeterView* title_meter_ = nullptr;
  SerpMeterView* description_meter_ = nullptr;
  std::vector<QLabel*> field_labels_;
  QLineEdit* title_input_ = nullptr;
  QLineEdit* description_input_ = nullptr;
  QLineEdit* url_input_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* help_ = nullptr;
  TextTable* table_ = nullptr;
};

}  // namespace quarnel::app::screens
