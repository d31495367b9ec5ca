/*
 * Builds the widgets the import dialogs share and updates them in place. A change of the crawl
 * screen calls render(), where a derived dialog picks a kept view with show_view() and asks
 * fresh_summary() whether its summary needs a new body. State reaches the widgets through
 * sync_input() and set_paths(); edits and chosen files leave through the callbacks given at
 * construction. The folder each prompt was last used in sits in one process-wide map, written on a
 * choice and read when the next prompt opens.
 */
#include "app/screens/crawl/imports/import_dialog_parts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "app/screens/crawl/tone.h"
#include "app/ui/icons.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {

QLineEdit* held_input(const QString& id, const QString& placeholder, std::function<void(std::string)> typed,
                      const ui::UiPalette& palette, QWidget* dialog) {
  auto* input = new QLineEdit(dialog);
  input->setObjectName(id);
  input->setFixedWidth(220);
  ui::style_dialog_input(input, palette);
  input->setPlaceholderText(placeholder);
  // textChanged fires for setText as well as for typing, so code that writes the state back has to
  // block the signal, as sync_input does.
  QObject::connect(input, &QLineEdit::textChanged, input, [typed = std::move(typed)](const QString& text) {
    if (typed) typed(text.toStdString());
  });
  return input;
}

void sync_input(QLineEdit* input, const std::string& text) {
  // setText would move the caret to the end and drop the selection and undo history, so text the
  // state already took from this field must stop here.
  if (input->text() == ui::qtext(text)) return;
  const QSignalBlocker block(input);
  input->setText(ui::qtext(text));
}

ImportDialog::ImportDialog(CrawlScreen& screen, const QString& title, const QString& id, const ui::UiPalette& palette,
                           QWidget* parent)
    : KitDialog(title, 720, palette, parent), screen_(&screen) {
  setObjectName(id);
  set_body_spacing(0.75);
  content_ = new QWidget(this);
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(0, 0, 0, 0);
  body()->addWidget(content_);
  // The dialog as context ends the connection with it. Nothing is drawn by this constructor, since
  // render() belongs to the derived class.
  connect(&screen, &CrawlScreen::changed, this, [this] { render(); });
}

// `view` has to be among `views`, because widgets outside the list keep their visibility. With
// `moving` set, the first switch to a view still fits the height; repeats for the same view skip
// it.
void ImportDialog::show_view(QWidget* view, std::initializer_list<QWidget*> views, bool moving) {
  for (QWidget* each : views) each->setVisible(each == view);
  if (view == shown_ && moving) return;
  shown_ = view;
  fit_height(this);
}

QVBoxLayout* ImportDialog::fresh_summary(QWidget* summary, SummaryRows rows, double gap_rem) {
  // The null check makes the first call build a body even for empty rows, which would equal the
  // initial summary_rows_.
  if (summary_body_ != nullptr && rows == summary_rows_) return nullptr;
  summary_rows_ = std::move(rows);
  if (summary_body_ != nullptr) summary_body_->deleteLater();
  summary_body_ = new QWidget(summary);
  // `summary` needs a layout before the first call.
  summary->layout()->addWidget(summary_body_);
  auto* column = new QVBoxLayout(summary_body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::rem_px(palette_in_use(), gap_rem));
  return column;
}

QWidget* needs_crawl_line(const ui::UiPalette& palette, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(ui::rem_px(palette, 0.5));
  auto* icon = new QLabel(box);
  icon->setPixmap(ui::icon_pixmap("icons/triangle-alert.svg", ui::rem_px(palette, 1), palette.warning));
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addWidget(text_of(ui::tr_key("crawl.import.needs_crawl"), 0.875, palette.foreground, palette, box), 1);
  return box;
}

QLabel* text_of(const QString& text, double rem, const QColor& colour, const ui::UiPalette& palette, QWidget* parent,
                int weight) {
  QLabel* label = label_of(text, rem, colour, palette, parent, weight);
  label->setWordWrap(true);
  return label;
}

// The upper bound is applied last and wins. With bounds 120 and 200, labels measuring 90 and 149
// px give 150, and one of 260 px gives 200, where labelled_row wraps it.
int label_column_width(const std::vector<QString>& labels, int at_least, int at_most, const ui::UiPalette& palette) {
  int widest = at_least;
  for (const QString& text : labels) {
    // Size and weight must match the name label in labelled_row, or the width is measured for
    // another font. The probe has no parent, hence the delete below.
    QLabel* probe = label_of(text, 0.8125, palette.foreground, palette, nullptr, QFont::Medium);
    // A pixel more than the advance: the label's own rounding never wraps it.
    widest = std::max(widest, QFontMetrics(probe->font()).horizontalAdvance(text) + 1);
    delete probe;
  }
  return std::min(widest, at_most);
}

QWidget* labelled_row(const QString& label, int label_width, QWidget* control, const ui::UiPalette& palette,
                      QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(ui::rem_px(palette, 0.75));
  QLabel* name = text_of(label, 0.8125, palette.foreground, palette, row, QFont::Medium);
  name->setFixedWidth(label_width);
  line->addWidget(name, 0, Qt::AlignTop);
  control->setParent(row);
  line->addWidget(control, 1);
  return row;
}

PathsPrompt::PathsPrompt(QWidget* parent, const QString& caption) : QFileDialog(parent, caption) {
  setFileMode(QFileDialog::ExistingFiles);
  // The platform's own prompt offers files or folders, never both.
  setOption(QFileDialog::DontUseNativeDialog, true);
}

// In ExistingFiles mode QFileDialog::accept walks into a chosen folder instead of closing. One
// folder among the paths is enough to bypass it, and then filesSelected has to be emitted here.
void PathsPrompt::accept() {
  const QStringList chosen = selectedFiles();
  const bool folder = std::any_of(chosen.begin(), chosen.end(), [](const QString& path) { return QFileInfo(path).isDir(); });
  if (!folder) {
    QFileDialog::accept();
    return;
  }
  // A folder is an answer: the import reads the files inside it.
  QDialog::accept();
  Q_EMIT filesSelected(chosen);
}

namespace {

std::map<QString, QString>& prompt_folders() {
  static std::map<QString, QString> folders;  // the UI thread's alone
  return folders;
}

}  // namespace

QString prompt_start_folder(const QString& prompt_id) {
  const auto found = prompt_folders().find(prompt_id);
  // The remembered folder may have been removed since, in which case the home folder is used.
  if (found != prompt_folders().end() && QFileInfo(found->second).isDir()) return found->second;
  return QDir::homePath();
}

void remember_prompt_folder(const QString& prompt_id, const QString& chosen_path) {
  // This is the parent of the path: choosing /logs/nginx/access.log remembers /logs/nginx, and
  // choosing the folder /logs/nginx remembers /logs.
  const QString folder = QFileInfo(chosen_path).absolutePath();
  if (!folder.isEmpty()) prompt_folders()[prompt_id] = folder;
}

FileChoiceBlock::FileChoiceBlock(FileChoice choice, std::function<void(std::vector<std::string>)> chosen,
                                 const ui::UiPalette& palette, QWidget* parent)
    : QWidget(parent), choice_(std::move(choice)), palette_(palette) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  button_ = ui::kit_button(choice_.button_id, QString(), ui::ButtonStyle::Outline, palette, this,
                           QStringLiteral("icons/folder-open.svg"));
  QObject::connect(button_, &QPushButton::clicked, button_, [this, chosen] {
    const QString caption = ui::tr_key(choice_.prompt_key);
    QFileDialog* prompt = choice_.several ? new PathsPrompt(button_->window(), caption)
                                          : new QFileDialog(button_->window(), caption);
    prompt->setObjectName(choice_.prompt_id);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    if (!choice_.several) prompt->setFileMode(QFileDialog::ExistingFile);
    prompt->setDirectory(prompt_start_folder(choice_.prompt_id));
    // Captures copies and not the block, since open() returns at once and the choice arrives
    // later. The folder is remembered even when there is no callback.
    QObject::connect(prompt, &QFileDialog::filesSelected, prompt, [chosen, id = choice_.prompt_id](const QStringList& picked) {
      if (!picked.isEmpty()) remember_prompt_folder(id, picked.front());
      if (picked.isEmpty() || !chosen) return;
      std::vector<std::string> out;
      for (const QString& path : picked) out.push_back(path.toStdString());
      chosen(std::move(out));
    });
    prompt->open();
  });
  column->addWidget(button_, 0, Qt::AlignLeft);
  none_ = text_of(ui::tr_key(choice_.none_key), 0.75, palette.muted_foreground, palette, this);
  column->addWidget(none_);
  // The button was made without a text and gets it here, once none_ exists too.
  set_paths({});
}

void FileChoiceBlock::set_paths(const std::vector<std::string>& paths) {
  button_->setText(ui::tr_key(paths.empty() ? choice_.choose_key : choice_.change_key));
  none_->setVisible(paths.empty());
  auto* column = static_cast<QVBoxLayout*>(layout());
  // Lines are never removed: going from three paths to one hides two labels, which are reused when
  // the list grows again.
  while (lines_.size() < paths.size()) {
    QLabel* line = label_of(QString(), 0.75, palette_.foreground, palette_, this);
    line->setObjectName(choice_.path_id);
    // Ignored keeps the layout from asking for the width of the whole path.
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->setMinimumWidth(1);
    column->addWidget(line);
    lines_.push_back(line);
  }
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    lines_[i]->setVisible(i < paths.size());
    if (i >= paths.size()) continue;
    lines_[i]->setText(ui::qtext(paths[i]));
    lines_[i]->setToolTip(ui::qtext(paths[i]));
  }
}

}  // namespace quarnel::app::screens
