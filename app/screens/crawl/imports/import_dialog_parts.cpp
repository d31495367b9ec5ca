#include "app/screens/crawl/imports/import_dialog_parts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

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
  input->hide();
  QObject::connect(input, &QLineEdit::textChanged, input, [typed = std::move(typed)](const QString& text) {
    if (typed) typed(text.toStdString());
  });
  return input;
}

bool hold_input(QLineEdit* input, const std::string& text, QWidget* dialog) {
  if (input->text() != ui::qtext(text)) {
    const QSignalBlocker block(input);
    input->setText(ui::qtext(text));
  }
  const bool focused = input->hasFocus();
  input->setParent(dialog);
  input->hide();
  return focused;
}

ImportDialog::ImportDialog(CrawlScreen& screen, const QString& title, const QString& id, const ui::UiPalette& palette,
                           QWidget* parent)
    : KitDialog(title, 720, palette, parent), screen_(&screen) {
  setObjectName(id);
  set_body_spacing(0.75);
  connect(&screen, &CrawlScreen::changed, this, [this] { render(); });
}

bool ImportDialog::drawing_needed(std::size_t signature) {
  if (!screen_) return false;
  if (signature == signature_ && content_ != nullptr) return false;
  signature_ = signature;
  return true;
}

QVBoxLayout* ImportDialog::fresh_column(double gap_rem, const ui::UiPalette& palette) {
  if (content_ != nullptr) {
    body()->removeWidget(content_);
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::rem_px(palette, gap_rem));
  return column;
}

void add_needs_crawl_line(QVBoxLayout* column, const ui::UiPalette& palette, QWidget* parent) {
  auto* row = new QHBoxLayout();
  row->setSpacing(ui::rem_px(palette, 0.5));
  auto* icon = new QLabel(parent);
  icon->setPixmap(ui::icon_pixmap("icons/triangle-alert.svg", ui::rem_px(palette, 1), palette.warning));
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addWidget(text_of(ui::tr_key("crawl.import.needs_crawl"), 0.875, palette.foreground, palette, parent), 1);
  column->addLayout(row);
}

QLabel* text_of(const QString& text, double rem, const QColor& colour, const ui::UiPalette& palette, QWidget* parent,
                int weight) {
  QLabel* label = label_of(text, rem, colour, palette, parent, weight);
  label->setWordWrap(true);
  return label;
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

QWidget* file_choice_block(const FileChoice& choice, const std::vector<std::string>& paths,
                           std::function<void(std::vector<std::string>)> chosen, const ui::UiPalette& palette,
                           QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  QPushButton* button =
      ui::kit_button(choice.button_id, ui::tr_key(paths.empty() ? choice.choose_key : choice.change_key),
                     ui::ButtonStyle::Outline, palette, block, QStringLiteral("icons/folder-open.svg"));
  QObject::connect(button, &QPushButton::clicked, button, [button, choice, chosen] {
    const QString caption = ui::tr_key(choice.prompt_key);
    QFileDialog* prompt = choice.several ? new PathsPrompt(button->window(), caption)
                                         : new QFileDialog(button->window(), caption);
    prompt->setObjectName(choice.prompt_id);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    if (!choice.several) prompt->setFileMode(QFileDialog::ExistingFile);
    QObject::connect(prompt, &QFileDialog::filesSelected, prompt, [chosen](const QStringList& picked) {
      if (picked.isEmpty() || !chosen) return;
      std::vector<std::string> out;
      for (const QString& path : picked) out.push_back(path.toStdString());
      chosen(std::move(out));
    });
    prompt->open();
  });
  column->addWidget(button, 0, Qt::AlignLeft);
  if (paths.empty()) {
    column->addWidget(text_of(ui::tr_key(choice.none_key), 0.75, palette.muted_foreground, palette, block));
  }
  for (const std::string& path : paths) {
    QLabel* line = label_of(ui::qtext(path), 0.75, palette.foreground, palette, block);
    line->setObjectName(choice.path_id);
    line->setToolTip(ui::qtext(path));
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->setMinimumWidth(1);
    column->addWidget(line);
  }
  return block;
}

}  // namespace quarnel::app::screens
