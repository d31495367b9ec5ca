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
#include <utility>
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

// The frame of both import dialogs: 720 px wide, brought up to the crawl
// screen's state whenever that state changes. Each of its views (the form,
// the progress, the summary...) is a kept widget of its content shown in
// turn, and its footer buttons are made once and shown with their view, so
// an update never takes away the button, field or menu the user holds.
class ImportDialog : public ui::KitDialog {
 public:
  ImportDialog(CrawlScreen& screen, const QString& title, const QString& id, const ui::UiPalette& palette,
               QWidget* parent);
  virtual void render() = 0;

 protected:
  // The column the views stand in, in the body under the dialog's title.
  QVBoxLayout* content() const { return column_; }
  QWidget* content_widget() const { return content_; }
  // Shows `view` and hides the other views; the dialog takes the height its
  // texts need again (they may have changed), unless only a running view's
  // figures moved (`moving`).
  void show_view(QWidget* view, std::initializer_list<QWidget*> views, bool moving = false);
  // The summary's body in `summary`, built again only for other rows (an
  // import's result is its own): a column to fill, or null while the rows
  // are the ones shown.
  using SummaryRows = std::vector<std::pair<std::string, std::string>>;
  QVBoxLayout* fresh_summary(QWidget* summary, SummaryRows rows, double gap_rem);
  QWidget* summary_body() const { return summary_body_; }

  QPointer<CrawlScreen> screen_;

 private:
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* shown_ = nullptr;
  QWidget* summary_body_ = nullptr;
  SummaryRows summary_rows_;
};

// The warning that an import needs an open crawl.
QWidget* needs_crawl_line(const ui::UiPalette& palette, QWidget* parent);

// The dialog's one text input, 220 px wide; `typed` hears each edit.
QLineEdit* held_input(const QString& id, const QString& placeholder, std::function<void(std::string)> typed,
                      const ui::UiPalette& palette, QWidget* dialog);
// The input takes `text` from the screen's state, without a change signal,
// only when it differs: the caret and selection stay.
void sync_input(QLineEdit* input, const std::string& text);
QLabel* text_of(const QString& text, double rem, const QColor& colour, const ui::UiPalette& palette, QWidget* parent,
                int weight = QFont::Normal);

// The label `label_width` px wide at the top, the control taking the rest.
QWidget* labelled_row(const QString& label, int label_width, QWidget* control, const ui::UiPalette& palette,
                      QWidget* parent);
// The width of a form's label column: `at_least`, or the widest of `labels`
// on one line at the labels' font, up to `at_most`, so that a label breaks
// across lines only when it is long (a Japanese word has no blank to break
// at and would be cut in two).
int label_column_width(const std::vector<QString>& labels, int at_least, int at_most, const ui::UiPalette& palette);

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

// Where a choice's prompt opens: the folder of what was last chosen there
// in this run of the program (the folder the user was in), else the home
// folder; never the program's working folder. Keyed by the prompt's id.
QString prompt_start_folder(const QString& prompt_id);
void remember_prompt_folder(const QString& prompt_id, const QString& chosen_path);

// The file choice: its button, the prompt it opens and the chosen paths
// under it. A path line is cut at the block's width and gives itself whole
// as its tooltip, so a long path never widens the dialog. `chosen` hears
// the paths the prompt gave, never an empty list. Told the chosen paths in
// place: lines are added as they grow and hidden when they shrink.
class FileChoiceBlock : public QWidget {
 public:
  FileChoiceBlock(FileChoice choice, std::function<void(std::vector<std::string>)> chosen,
                  const ui::UiPalette& palette, QWidget* parent);
  void set_paths(const std::vector<std::string>& paths);

 private:
  FileChoice choice_;
  ui::UiPalette palette_;
  QPushButton* button_;
  QLabel* none_;
  std::vector<QLabel*> lines_;
};

}  // namespace quarnel::app::screens
