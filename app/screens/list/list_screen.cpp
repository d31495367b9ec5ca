/*
 * Builds the list screen's widgets once, with empty texts, then derives what they show from three
 * things: the text in the input area, busy_ and error_. Edits, theme and language changes and
 * finished tasks end in render(), which works out the list again through current_list(). Importing
 * and starting hand the backend call to the background executor and change the screen's state only
 * in the answering callback. A start passes through two overloads: the public one checks and may
 * ask first, the private one marks the screen busy and starts.
 */
#include "app/screens/list/list_screen.h"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/i18n/translate.h"
#include "app/screens/list/list_screen_state.h"
#include "app/screens/screen_widgets.h"
#include "app/window/theme.h"
#include "app/ui/background_executor.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/screen_header.h"
#include "app/ui/ui_task.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

constexpr const char* kImportIcon = "icons/upload.svg";
constexpr const char* kStartIcon = "icons/play.svg";

// The dialog gives an empty path when it is cancelled; that becomes nullopt, which import_file()
// takes as "change nothing".
std::optional<std::string> platform_open_prompt(QWidget* parent, const QString& prompt) {
  const QString path = QFileDialog::getOpenFileName(parent, prompt);
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

}  // namespace

ListScreen::ListScreen(ScreenContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), chooser_(platform_open_prompt) {
  const ui::UiPalette palette = ui_palette();
  const ScreenFrame frame = screen_frame(this, QStringLiteral("screen-list"), palette, true);
  QVBoxLayout* column = frame.column;
  QWidget* actions = frame.actions;
  QHBoxLayout* action_row = frame.action_row;
  header_ = frame.header;
  import_ = ui::kit_button(QStringLiteral("l-import"), QString(), ui::ButtonStyle::Outline, palette,
                           actions, kImportIcon);
  clear_ = ui::kit_button(QStringLiteral("l-clear"), QString(), ui::ButtonStyle::Outline, palette,
                          actions);
  action_row->addWidget(import_);
  action_row->addWidget(clear_);

  auto* body = new QWidget(this);
  auto* body_column = new QVBoxLayout(body);
  const int inset = ui::rem_px(palette, 1.25);
  body_column->setContentsMargins(inset, inset, inset, inset);
  body_column->setSpacing(ui::rem_px(palette, 0.75));
  input_ = new QPlainTextEdit(body);
  input_->setObjectName(QStringLiteral("l-input"));
  QFont small = input_->font();
  small.setPixelSize(ui::rem_px(palette, 0.75));
  input_->setFont(small);
  body_column->addWidget(input_, 1);

  auto* footer = new QWidget(body);
  auto* footer_row = new QHBoxLayout(footer);
  footer_row->setContentsMargins(0, 0, 0, 0);
  footer_row->setSpacing(ui::rem_px(palette, 0.75));
  start_ = ui::kit_button(QStringLiteral("l-start"), QString(), ui::ButtonStyle::Primary, palette,
                          footer, kStartIcon);
  footer_row->addWidget(start_);
  valid_ = colour_label(QString(), 0.875, palette.muted_foreground, palette, footer);
  valid_->setObjectName(QStringLiteral("l-valid"));
  footer_row->addWidget(valid_);
  ignored_ = colour_label(QString(), 0.875, palette.warning, palette, footer);
  ignored_->setObjectName(QStringLiteral("l-ignored"));
  footer_row->addWidget(ignored_);
  error_line_ = colour_label(QString(), 0.875, palette.danger, palette, footer);
  error_line_->setObjectName(QStringLiteral("l-error"));
  error_line_->setWordWrap(true);
  // The only footer item with a stretch factor, so a long error wraps within the width left over
  // by the button and the counts.
  footer_row->addWidget(error_line_, 1);
  footer_row->addStretch(0);
  body_column->addWidget(footer);
  column->addWidget(body, 1);

  connect(import_, &QPushButton::clicked, this, [this] { import_file(); });
  connect(clear_, &QPushButton::clicked, this, [this] { clear(); });
  connect(start_, &QPushButton::clicked, this, [this] { start_list_crawl(); });
  // The signal also fires for setPlainText(), which is how clear() and an import get their counts
  // updated. It is connected after the widgets are made because render() touches nearly all of
  // them.
  connect(input_, &QPlainTextEdit::textChanged, this, [this] { render(); });
  // The notifier is shared and can outlive this screen; passing this as the context object ends
  // the connection when the screen is destroyed.
  connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
    restyle();
    render();
  });
  restyle();
  render();
}

ParsedUrlList ListScreen::current_list() const {
  const QString text = input_->toPlainText();
  // The texts are compared instead of keeping an "edited" flag, so an edit that is undone to the
  // same text brings the imported list back.
  if (imported_ && imported_->first == text) return imported_->second;
  return parse_url_list(text.toStdString());
}

void ListScreen::render() {
  const ParsedUrlList parsed = current_list();
  const ListFooter footer = list_footer(parsed, busy_);
  header_->set_texts(ui::tr_key("compare.list.title"), ui::tr_key("compare.list.subtitle"));
  import_->setText(ui::tr_key("compare.list.import"));
  clear_->setText(ui::tr_key("compare.list.clear"));
  // The placeholder is the one stored translation; setting an equal text is cheap.
  if (input_->placeholderText() != ui::tr_key("compare.list.placeholder")) {
    input_->setPlaceholderText(ui::tr_key("compare.list.placeholder"));
  }
  start_->setText(ui::qtext(footer.crawl_label));
  start_->setEnabled(footer.crawl_enabled);
  valid_->setText(ui::qtext(footer.valid_text));
  ignored_->setVisible(footer.ignored_text.has_value());
  if (footer.ignored_text) ignored_->setText(ui::qtext(*footer.ignored_text));
  error_line_->setVisible(error_.has_value());
  // The text is emptied along with hiding the label, so no old error stays in it.
  error_line_->setText(error_ ? ui::qtext(*error_) : QString());
}

void ListScreen::restyle() {
  const ui::UiPalette palette = ui_palette();
  header_->restyle(palette);
  ui::style_kit_button(import_, ui::ButtonStyle::Outline, palette, kImportIcon);
  ui::style_kit_button(clear_, ui::ButtonStyle::Outline, palette);
  ui::style_kit_button(start_, ui::ButtonStyle::Primary, palette, kStartIcon);
  input_->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(input_style(palette)));
  set_label_colour(valid_, palette.muted_foreground);
  set_label_colour(ignored_, palette.warning);
  set_label_colour(error_line_, palette.danger);
}

void ListScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Texts are translated anew, but error_ holds a finished string, so an error on show stays in
  // the language it was made in.
  if (event->type() == QEvent::LanguageChange) render();
}

void ListScreen::import_file() {
  const std::optional<std::string> path =
      chooser_ ? chooser_(this, ui::tr_key("compare.list.import_prompt")) : std::nullopt;
  if (!path) return;
  // The worker gets its own copies of the handle and the path and reads nothing from the screen,
  // which belongs to the UI thread.
  BackendHandle backend = context_.backend;
  ui::run_ui_task<Failable<std::vector<std::string>>>(
      ui::background_executor(), [backend, path = *path] { return backend->load_url_list(path); },
      this,
      [this](Failable<std::vector<std::string>> loaded) {
        // A failed import leaves both the text and imported_ as they were; only the error line
        // changes.
        if (!loaded) {
          error_ = ui::tr_str("compare.list.import_error", {arg("err", loaded.error())});
          render();
          return;
        }
        error_.reset();
        std::string text;
        for (std::size_t i = 0; i < loaded->size(); ++i) {
          if (i > 0) text += '\n';
          text += (*loaded)[i];
        }
        // The file's URLs as its reader read them, for as long as the text
        // is left as it was put there.
        ParsedUrlList urls;
        // Moved only after the loop above has joined the text, since loaded no longer holds the
        // URLs afterwards. The ignored count keeps its default.
        urls.urls = std::move(*loaded);
        // setPlainText() calls render() before the new list is stored; without this reset, that
        // call could still match the list of an earlier import.
        imported_.reset();
        input_->setPlainText(QString::fromStdString(text));
        // The text is read back from the widget, not taken from the joined string, because
        // current_list() compares against toPlainText(), which may differ from what was put in,
        // for instance in its spaces.
        imported_.emplace(input_->toPlainText(), std::move(urls));
        // The render() set off by setPlainText() ran without imported_ and counted by the
        // typed-text rule; this one shows the counts of the list as loaded.
        render();
      });
}

void ListScreen::clear() {
  // error_ and imported_ are left alone: the error line stays, and the stored list simply no
  // longer matches unless it was empty too.
  input_->setPlainText(QString());
}

void ListScreen::start_list_crawl() {
  const ParsedUrlList parsed = current_list();
  if (parsed.urls.empty() || busy_) return;
  if (context_.before_replacing_crawl) {
    // The answer may come after the screen is gone, so the callback checks a QPointer. It carries
    // the list as it was at the click; edits made while the question is open do not change what is
    // crawled.
    QPointer<ListScreen> self(this);
    context_.before_replacing_crawl(
        ReplaceCrawl::start, [self, parsed](bool) { if (self) self->start_list_crawl(parsed); }, {});
    return;
  }
  start_list_crawl(parsed);
}

void ListScreen::start_list_crawl(const ParsedUrlList& parsed) {
  // Checked again because busy_ is not yet set while a question is open, so another start may have
  // got here first.
  if (busy_) return;
  core::CrawlConfig config = list_crawl_config(context_.backend->settings().default_config, parsed);
  // Set before render() so that the button is disabled before the task is handed over, and cleared
  // in the callback on success and failure alike.
  busy_ = true;
  render();
  BackendHandle backend = context_.backend;
  ui::run_ui_task<Failable<std::string>>(
      ui::background_executor(),
      [backend, config = std::move(config)] { return backend->start_crawl(config); }, this,
      [this](Failable<std::string> started) {
        busy_ = false;
        if (!started) {
          error_ = started.error();
          render();
          return;
        }
        error_.reset();
        render();
        // Only a successful start moves on to the crawl screen; a refused one stays here with the
        // backend's own text in the error line.
        if (context_.dispatch) context_.dispatch(Action::GoCrawl);
      });
}

}  // namespace quarnel::app::screens
