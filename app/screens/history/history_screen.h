// HistoryScreen: the crawls stored in the data directory, one row each (a
// run of failed tries of one address as one row), with open, resume, copy,
// rename and delete, and a delete-all. Each row is built once for its crawl
// and told the crawl's new state at every list load, so a reload never
// takes away the button or tooltip the user holds. Every operation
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
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/stored_crawl_row.h"
#include "app/screens/history/history_rows.h"
#include "app/screens/screen_context.h"
#include "app/screens/screen_frame.h"
#include "app/ui/retained_rows.h"

class QLabel;
class QTimer;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class QHBoxLayout;
class QVBoxLayout;

namespace quarnel::app::ui {
class EmptyState;
class ScreenHeader;
}  // namespace quarnel::app::ui

namespace quarnel::app::screens {

class HistoryScreen;

// One row of the table, built once for its crawl and told the crawl's new
// state and the columns' widths.
class HistoryRowView : public QWidget {
 public:
  HistoryRowView(HistoryScreen* screen, const ui::UiPalette& palette);
  void update_row(std::size_t index, const HistoryEntry& entry, const HistoryRowLayout& layout,
                  const ui::UiPalette& palette);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The badges stand beside the address while it keeps half the cell, under
  // it in a narrower one, so a badge never leaves the address only "…".
  void place_badges();

  QPointer<HistoryScreen> screen_;
  HistoryEntry entry_;
  PaletteWatch palette_watch_;
  QLabel* id_;
  QPushButton* copy_;
  QWidget* crawl_;
  QVBoxLayout* crawl_column_;
  QHBoxLayout* address_row_;
  QLabel* url_;
  QWidget* badges_;
  QWidget* mode_;
  QWidget* open_badge_;
  QLabel* path_;
  QLabel* problem_;
  QLabel* urls_;
  QLabel* health_;
  QLabel* size_;
  QLabel* duration_;
  QWidget* status_;
  QPushButton* open_;
  QPushButton* resume_;
  QPushButton* rename_;
  QPushButton* remove_;
};

class HistoryScreen : public QWidget {
 public:
  explicit HistoryScreen(ScreenContext context, QWidget* parent = nullptr);

  // The on-show operation; also after every delete and rename.
  void reload();
  // Asks first when another crawl is in progress (ScreenContext::before_replacing_crawl).
  void open_or_resume(const std::string& id, bool resume);
  void delete_crawl(const std::string& id);
  void delete_all(std::vector<std::string> ids);
  // `name` is already trimmed and not empty.
  void rename_crawl(const std::string& id, const std::string& name);
  void copy_crawl_id(const std::string& id);

  // The three dialogs; each works on what it captured when it opened. The
  // delete of a row that stands for several tries removes every one of them.
  void open_delete_dialog(const HistoryEntry& entry);
  void open_delete_all_dialog();
  void open_rename_dialog(const std::string& id, const std::string& name);
  // The rename dialog's confirm: a blank name keeps the dialog open.
  void confirm_rename(const std::string& id);
  QDialog* open_dialog() const { return dialog_; }

  void render();

  const std::vector<StoredCrawlRow>& rows() const { return rows_; }
  // The rows as the table shows them.
  const std::vector<HistoryEntry>& entries() const { return entries_; }
  bool loading() const { return loading_; }
  QLineEdit* rename_input() const { return rename_input_; }
  HistoryRowLayout row_layout() const { return layout_; }

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // While the screen is on show, the row of a crawl in progress follows its
  // URL count and duration each second, and a change of its state reads the
  // list again.
  void follow_live_crawl();
  void open_or_resume_now(const std::string& id, bool resume);
  void build_table(const ui::UiPalette& palette);
  void update_table(const ui::UiPalette& palette);
  void delete_crawls(std::vector<std::string> ids);
  void show_dialog(QDialog* dialog);
  int viewport_width() const;

  ScreenContext context_;
  std::vector<StoredCrawlRow> rows_;
  std::vector<HistoryEntry> entries_;
  QLineEdit* rename_input_ = nullptr;
  std::optional<std::uint64_t> language_revision_;
  bool loading_ = false;
  HistoryRowLayout layout_;

  ui::ScreenHeader* header_ = nullptr;
  QPushButton* delete_all_ = nullptr;
  QPushButton* new_crawl_ = nullptr;
  QScrollArea* table_ = nullptr;
  ui::EmptyState* empty_ = nullptr;
  QWidget* head_ = nullptr;
  std::vector<std::pair<QLabel*, std::string_view>> head_labels_;
  std::unique_ptr<ui::RetainedRows<HistoryRowView>> table_rows_;
  QPointer<QDialog> dialog_;
  QTimer* live_timer_ = nullptr;
};

}  // namespace quarnel::app::screens
