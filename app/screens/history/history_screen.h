// HistoryScreen: the crawls stored in the data directory, one row each, with
// open, resume, copy, rename and delete, and a delete-all. Every operation
// that needs the backend runs as a UI task bound to the screen; its answer
// is written back here or shown as a notification, and dropped when the
// screen is gone. `loading` is the one guard against overlapping work: it
// is set while a list load or a delete-all runs, and a reload asked for
// meanwhile does nothing.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/stored_crawl_row.h"
#include "app/screens/history/history_rows.h"
#include "app/screens/screen_context.h"

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quarnel::app::ui {
class EmptyState;
class ScreenHeader;
}  // namespace quarnel::app::ui

namespace quarnel::app::screens {

class HistoryScreen : public QWidget {
 public:
  explicit HistoryScreen(ScreenContext context, QWidget* parent = nullptr);

  // The on-show operation; also after every delete and rename.
  void reload();
  void open_or_resume(const std::string& id, bool resume);
  void delete_crawl(const std::string& id);
  void delete_all(std::vector<std::string> ids);
  // `name` is already trimmed and not empty.
  void rename_crawl(const std::string& id, const std::string& name);
  void copy_crawl_id(const std::string& id);

  // The three dialogs; each works on what it captured when it opened.
  void open_delete_dialog(const std::string& id, const std::string& start_url);
  void open_delete_all_dialog();
  void open_rename_dialog(const std::string& id, const std::string& name);
  // The rename dialog's confirm: a blank name keeps the dialog open.
  void confirm_rename(const std::string& id);
  QDialog* open_dialog() const { return dialog_; }

  void render();

  const std::vector<StoredCrawlRow>& rows() const { return rows_; }
  bool loading() const { return loading_; }
  QLineEdit* rename_input() const { return rename_input_; }
  HistoryRowLayout row_layout() const { return layout_; }

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild_table(const ui::UiPalette& palette);
  QWidget* render_row(std::size_t index, const StoredCrawlRow& row, const ui::UiPalette& palette,
                      QWidget* parent);
  void show_dialog(QDialog* dialog);
  int viewport_width() const;

  ScreenContext context_;
  std::vector<StoredCrawlRow> rows_;
  QLineEdit* rename_input_ = nullptr;
  std::optional<std::uint64_t> language_revision_;
  bool loading_ = false;
  HistoryRowLayout layout_;
  bool table_stale_ = true;

  ui::ScreenHeader* header_ = nullptr;
  QPushButton* delete_all_ = nullptr;
  QPushButton* new_crawl_ = nullptr;
  QScrollArea* table_ = nullptr;
  ui::EmptyState* empty_ = nullptr;
  QPointer<QDialog> dialog_;
};

}  // namespace quarnel::app::screens
