// The pieces both import dialogs of the crawl screen draw: a text that
// wraps at the dialog's width, a row with its label in a fixed column, and
// the file-choice block (its button, the file prompt it opens and the
// chosen paths under it).
#pragma once

#include <QColor>
#include <QFileDialog>
#include <QFont>
#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>

#include "app/screens/crawl/crawl_screen.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/ui_palette.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace quarnel::app::screens {

// The frame of both import dialogs: 720 px wide, drawn again from the
// crawl screen's state whenever that state changes; a drawing whose
// signature is the last one's is skipped.
class ImportDialog : public ui::KitDialog {
 public:
  ImportDialog(CrawlScreen& screen, const QString& title, const QString& id, const ui::UiPalette& palette,
               QWidget* parent);
  virtual void render() = 0;

 protected:
  // False, changing nothing, when the screen is gone or nothing it draws changed.
  bool drawing_needed(std::size_t signature);
  // The content drawn anew; the old one goes.
  QVBoxLayout* fresh_column(double gap_rem, const ui::UiPalette& palette);

  QPointer<CrawlScreen> screen_;
  QWidget* content_ = nullptr;

 private:
  std::size_t signature_ = 0;
};

// The warning that an import needs an open crawl.
void add_needs_crawl_line(QVBoxLayout* column, const ui::UiPalette& palette, QWidget* parent);

// The dialog's one text input, 220 px wide, hidden until a drawing places
// it; `typed` hears each edit.
QLineEdit* held_input(const QString& id, const QString& placeholder, std::function<void(std::string)> typed,
                      const ui::UiPalette& palette, QWidget* dialog);
// A dialog's text input outlives each drawing so it keeps its text and
// focus: it takes `text` (without a change signal) and leaves the old
// content for `dialog`. Whether it had the focus.
bool hold_input(QLineEdit* input, const std::string& text, QWidget* dialog);
QLabel* text_of(const QString& text, double rem, const QColor& colour, const ui::UiPalette& palette, QWidget* parent,
                int weight = QFont::Normal);

// The label `label_width` px wide at the top, the control taking the rest.
QWidget* labelled_row(const QString& label, int label_width, QWidget* control, const ui::UiPalette& palette,
                      QWidget* parent);

// The prompt of a choice of several paths: files, or a folder, reported
// through filesSelected. Opening a folder's entry still walks into it; the
// Open button takes a chosen folder as it is.
class PathsPrompt : public QFileDialog {
 public:
  PathsPrompt(QWidget* parent, const QString& caption);
  void accept() override;
};

struct FileChoice {
  QString button_id;
  std::string_view choose_key;  // the button while nothing is chosen
  std::string_view change_key;  // once something is
  QString prompt_id;
  std::string_view prompt_key;
  // Several files and folders (the import reads the files inside a folder), else one file.
  bool several = false;
  std::string_view none_key;  // the line shown while nothing is chosen
  QString path_id;            // each chosen path's line
};

// A path line is cut at the block's width and gives itself whole as its
// tooltip, so a long path never widens the dialog. `chosen` hears the
// paths the prompt gave, never an empty list.
QWidget* file_choice_block(const FileChoice& choice, const std::vector<std::string>& paths,
                           std::function<void(std::vector<std::string>)> chosen, const ui::UiPalette& palette,
                           QWidget* parent);

}  // namespace quarnel::app::screens
