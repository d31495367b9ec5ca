/*
 * Shows the stored crawls as a table and carries out what a row's buttons ask for. Backend calls
 * that read or change stored crawls go through run_ui_task to the background executor, and their
 * results are handled by callbacks on the screen. reload() fills rows_ and folds them into
 * entries_; render() turns both into texts, widths and visibility without changing either list, so
 * it can follow any event. A timer that runs while the screen is shown copies the loaded crawl's
 * figures into its entry between two readings of the list. While loading_ is set, reload() returns
 * at once, so code that sets the flag has to clear it before it asks for the list again.
 */
#include "app/screens/history/history_screen.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/dialogs/confirmation_dialogs.h"
#include "app/i18n/apply_locale.h"
#include "app/i18n/translate.h"
#include "app/screens/screen_widgets.h"
#include "app/window/theme.h"
#include "app/ui/background_executor.h"
#include "app/ui/element_id.h"
#include "app/ui/empty_state.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/number_format.h"
#include "app/ui/screen_header.h"
#include "app/ui/section_card.h"
#include "app/ui/sized_label.h"
#include "app/ui/ui_task.h"
#include "app/ui/ui_text.h"
#include "core/text/unicode.h"
#include "core/url/iri_form.h"

namespace quarnel::app::screens {
namespace {

// How often the loaded crawl's row follows the crawl while it runs.
constexpr int kLiveRowInterval = 1000;

constexpr const char* kTrashIcon = "icons/trash.svg";
constexpr const char* kPlusIcon = "icons/plus.svg";
constexpr const char* kDatabaseIcon = "icons/database.svg";
constexpr const char* kCopyIcon = "icons/copy.svg";
constexpr const char* kPencilIcon = "icons/pencil.svg";

// The header and the rows take these pixel widths from the same constants, which keeps each
// heading over its cells. A width changed for one side alone would shift the columns after it.
constexpr int kIdWidth = 150;
constexpr int kSizeWidth = 70;
constexpr int kDurationWidth = 60;
constexpr int kStatusWidth = 110;
constexpr int kActionsWidth = 270;

// The switch has no default label, so a compiler can warn when a new colour is left out. Muted
// leaves the switch and takes the return below it, as would a value outside the enum.
QColor state_colour(StateColour colour, const ui::UiPalette& palette) {
  switch (colour) {
    case StateColour::info: return palette.info;
    case StateColour::warning: return palette.warning;
    case StateColour::success: return palette.success;
    case StateColour::danger: return palette.danger;
    case StateColour::muted: break;
  }
  return palette.muted_foreground;
}

// The header and the rows both start from this layout: equal side margins and equal gaps are what
// line their columns up. The vertical padding alone differs, 0.5 rem in the header and 0.625 rem
// in a row.
QHBoxLayout* table_row_layout(QWidget* row, const ui::UiPalette& palette, double vertical_rem) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(ui::rem_px(palette, 1.25), ui::rem_px(palette, vertical_rem),
                             ui::rem_px(palette, 1.25), ui::rem_px(palette, vertical_rem));
  layout->setSpacing(ui::rem_px(palette, 1));
  return layout;
}

// The text buttons share what the icon buttons leave of the actions cell;
// a label too long for its share is cut with "…" and kept whole as the
// tooltip. `texts` holds each shown button with its whole label.
void fit_text_buttons(const std::vector<std::pair<QPushButton*, QString>>& texts, int width) {
  // This also keeps the division below from dividing by zero.
  if (texts.empty()) return;
  const int share = width / static_cast<int>(texts.size());
  for (const auto& [button, full] : texts) {
    // The text, tooltip and width cap of an earlier call go first. The size hint must be measured
    // with the whole label, and a button that has gained room gets its full text back.
    button->setText(full);
    button->setToolTip(QString());
    button->setMaximumWidth(QWIDGETSIZE_MAX);
    // What the button needs besides its text, such as padding and border. With a size hint of 120
    // px and a text of 80 px it is 40 px; in a share of 100 px the text is then cut to 100 - 40 -
    // 2 = 58 px.
    const int chrome = button->sizeHint().width() - button->fontMetrics().horizontalAdvance(full);
    if (button->sizeHint().width() <= share) continue;
    button->setText(button->fontMetrics().elidedText(full, Qt::ElideRight, share - chrome - 2));
    button->setToolTip(full);
    button->setMaximumWidth(share);
  }
}

// Fills one fixed-width cell. The label is compared with the text after eliding: when they are
// equal nothing was cut, and the cell needs no tooltip.
void set_cell(QLabel* label, const QString& text, int width, const QColor& colour) {
  // Both widths are compared because a label that was not laid out yet can have the right width by
  // chance without being fixed to it. Skipping an equal width spares a new layout on each render.
  if (label->width() != width || label->minimumWidth() != width) label->setFixedWidth(width);
  set_elided_text(label, text, width);
  if (label->text() == text) label->setToolTip(QString());
  set_label_colour(label, colour);
}

}  // namespace

// The widgets are all built before the list is asked for, because reload() renders at once and
// render() uses the header, buttons, table and empty state without checking that they exist.
HistoryScreen::HistoryScreen(ScreenContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  const ui::UiPalette palette = ui_palette();
  // One input serves every rename: open_rename_dialog() moves it into its dialog, and it comes
  // back to the screen when that dialog ends. Until then it stays hidden, or it would float over
  // the table.
  rename_input_ = new QLineEdit(this);
  rename_input_->setObjectName(QStringLiteral("rn-input"));
  rename_input_->setPlaceholderText(ui::tr_key("history.rename.placeholder"));
  rename_input_->hide();
  language_revision_ = locale_generation();

  const ScreenFrame frame = screen_frame(this, QStringLiteral("screen-history"), palette, true);
  QVBoxLayout* column = frame.column;
  QWidget* actions = frame.actions;
  QHBoxLayout* action_row = frame.action_row;
  header_ = frame.header;
  // The buttons are made without a label. render() sets their texts, so a change of language needs
  // no more than another render.
  delete_all_ = ui::kit_button(QStringLiteral("h-del-all"), QString(), ui::ButtonStyle::Outline,
                               palette, actions, kTrashIcon);
  new_crawl_ = ui::kit_button(QStringLiteral("h-new"), QString(), ui::ButtonStyle::Primary, palette,
                              actions, kPlusIcon);
  action_row->addWidget(delete_all_);
  action_row->addWidget(new_crawl_);

  // The table and the empty state share the column with the same stretch. render() shows one of
  // the two, depending on whether rows_ is empty.
  table_ = scroll_area(QStringLiteral("history"), this);
  column->addWidget(table_, 1);
  build_table(palette);
  empty_ = new ui::EmptyState(kDatabaseIcon, palette, this);
  column->addWidget(empty_, 1);

  connect(delete_all_, &QPushButton::clicked, this, [this] { open_delete_all_dialog(); });
  connect(new_crawl_, &QPushButton::clicked, this, [this] {
    if (context_.dispatch) context_.dispatch(Action::NewCrawl);
  });
  // The notifier is shared by the whole application; with the screen as the context object, Qt
  // drops the connection when the screen is destroyed.
  connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] { render(); });
  // The timer is set up here but not started: showEvent() and hideEvent() run it, so a hidden
  // screen causes no ticks.
  live_timer_ = new QTimer(this);
  live_timer_->setInterval(kLiveRowInterval);
  connect(live_timer_, &QTimer::timeout, this, [this] { follow_live_crawl(); });
  reload();
  render();
}

// One tick of the live timer. It does nothing while a list is being read, since that result
// replaces entries_ anyway, and nothing when no entry is live, which spares a render each second.
void HistoryScreen::follow_live_crawl() {
  if (loading_ || !isVisible()) return;
  if (std::none_of(entries_.begin(), entries_.end(), [](const HistoryEntry& e) { return row_is_live(e.row); })) return;
  // The backend's mirror of its crawl, as the status bar reads it: no wait.
  const Backend& backend = *context_.backend;
  const CrawlProgress progress = backend.crawl_progress();
  const LiveRow now{backend.crawl_state(), backend.crawl_stopped(), progress.crawled, progress.elapsed_secs};
  // A false answer means that the row's state is out of date, which new figures cannot mend.
  // reload() renders by itself, so the tick ends there.
  if (!follow_live_row(entries_, now)) {
    reload();
    return;
  }
  render();
}

// Starting the timer begins a full interval, so the first tick comes one second after the screen
// is shown, not at once.
void HistoryScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  live_timer_->start();
}

void HistoryScreen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  live_timer_->stop();
}

// Measures the whole window and not the table, and kHistoryNarrowWidth is compared with this
// figure: at 1099 px Size and Duration are left out, at 1100 px they are shown.
int HistoryScreen::viewport_width() const {
  return window() != nullptr ? window()->width() : width();
}

// Reads the list in the background, one reading at a time: a call made while loading_ is set is
// dropped, not queued.
void HistoryScreen::reload() {
  if (loading_) return;
  loading_ = true;
  // The worker's lambda captures this handle and not the screen, so it reads no member of a widget
  // outside the UI thread.
  BackendHandle backend = context_.backend;
  ui::run_ui_task<std::vector<StoredCrawlRow>>(
      ui::background_executor(), [backend] { return backend->list_crawls(); }, this,
      [this](std::vector<StoredCrawlRow> rows) {
        // rows_ and entries_ are replaced together, because render() takes the empty test from the
        // first and the table from the second.
        rows_ = std::move(rows);
        entries_ = history_entries(rows_);
        // The flag has to fall before render(), which reads it to choose between the loading text
        // and the text for an empty list.
        loading_ = false;
        render();
      });
  // Shows the loading text when there are no rows yet. With rows at hand the old list stays on
  // show until the new one arrives.
  render();
}

// Decides whether the user has to be asked first. Whether the crawl is the loaded one is judged by
// the last list read, and an id that is not in it counts as another crawl. Without a
// before_replacing_crawl hook the crawl is opened directly.
void HistoryScreen::open_or_resume(const std::string& id, bool resume) {
  // The loaded crawl's own row shows it again or resumes it; any other row
  // takes the place of a crawl in progress only once the user agreed.
  const bool loaded = std::any_of(rows_.begin(), rows_.end(),
                                  [&id](const StoredCrawlRow& row) { return row.path_text == id && row.is_loaded; });
  if (!loaded && context_.before_replacing_crawl) {
    // The answer can come after the screen is gone; the guarded pointer is then null and the
    // callback does nothing.
    QPointer<HistoryScreen> self(this);
    context_.before_replacing_crawl(
        ReplaceCrawl::open, [self, id, resume](bool) { if (self) self->open_or_resume_now(id, resume); }, {});
    return;
  }
  open_or_resume_now(id, resume);
}

// Does the work without asking, so callers go through open_or_resume(). The resuming notice
// appears before the backend has answered, and a failure adds an error notice after it.
void HistoryScreen::open_or_resume_now(const std::string& id, bool resume) {
  if (resume && context_.notify)
    context_.notify(ui::ToastKind::Success, ui::tr_str("history.msg.resuming"));
  BackendHandle backend = context_.backend;
  ui::run_ui_task<Failable<void>>(
      ui::background_executor(),
      [backend, id, resume]() -> Failable<void> {
        return resume ? backend->resume_crawl(id) : backend->open_crawl(id);
      },
      this,
      [this](Failable<void> done) {
        // Success leads to the crawl screen and leaves this list as it was read; a failure keeps
        // the user here with the backend's text.
        if (done) {
          if (context_.dispatch) context_.dispatch(Action::GoCrawl);
        } else if (context_.notify) {
          context_.notify(ui::ToastKind::Error, done.error());
        }
      });
}

void HistoryScreen::delete_crawl(const std::string& id) { delete_crawls({id}); }

// Deletes the ids one after the other and goes on after a failure, so an error notice does not
// mean that nothing was deleted. The list is read again in both cases and shows what is left.
void HistoryScreen::delete_crawls(std::vector<std::string> ids) {
  BackendHandle backend = context_.backend;
  ui::run_ui_task<Failable<void>>(
      ui::background_executor(),
      [backend, ids = std::move(ids)]() -> Failable<void> {
        // A row's tries go together; the first failure is the one told.
        Failable<void> outcome;
        for (const std::string& id : ids) {
          Failable<void> done = backend->delete_crawl(id);
          // The outcome starts as a success and takes a failure only while it still is one. When
          // the second and third of three ids fail, the second one's error is reported.
          if (!done && outcome) outcome = std::move(done);
        }
        return outcome;
      },
      this,
      [this](Failable<void> done) {
        if (context_.notify) {
          if (done)
            context_.notify(ui::ToastKind::Success, ui::tr_str("history.msg.deleted"));
          else
            context_.notify(ui::ToastKind::Error, done.error());
        }
        // Clearing the flag lets reload() through even when a reading that began before the
        // deletion is still running; that one could still list the deleted crawls.
        loading_ = false;
        reload();
      });
}

// Unlike delete_crawls(), this counts successes and failures for one summary. If the second and
// fourth of five ids fail, done is 3, failed is 2 and the text is the second one's.
void HistoryScreen::delete_all(std::vector<std::string> ids) {
  // With the flag set, reload() and the live tick hold still, so neither works on a list that is
  // being emptied.
  loading_ = true;
  BackendHandle backend = context_.backend;
  ui::run_ui_task<DeleteAllOutcome>(
      ui::background_executor(),
      [backend, ids = std::move(ids)] {
        DeleteAllOutcome outcome;
        for (const std::string& id : ids) {
          Failable<void> done = backend->delete_crawl(id);
          if (done) {
            ++outcome.done;
          } else {
            ++outcome.failed;
            if (!outcome.error) outcome.error = done.error();
          }
        }
        return outcome;
      },
      this,
      [this](DeleteAllOutcome outcome) {
        if (context_.notify) {
          // A single failure makes the whole notice an error, even when other crawls were deleted;
          // the message gives both counts.
          context_.notify(outcome.error ? ui::ToastKind::Error : ui::ToastKind::Success,
                          delete_all_message(outcome));
        }
        // The flag set at the start must be cleared here, or reload() would return without reading
        // anything.
        loading_ = false;
        reload();
      });
  render();
}

// Renames in the background and does not check the name itself: confirm_rename() has trimmed it
// and turned away an empty one.
void HistoryScreen::rename_crawl(const std::string& id, const std::string& name) {
  BackendHandle backend = context_.backend;
  ui::run_ui_task<Failable<void>>(
      ui::background_executor(), [backend, id, name] { return backend->rename_crawl(id, name); },
      this,
      [this, name](Failable<void> done) {
        if (context_.notify) {
          // When the file name differs from the text as typed, the notice gives the name that was
          // really used. Otherwise the short notice will do.
          if (done && rename_saved_as(name)) {
            const TextArg args[] = {arg("name", *rename_saved_as(name))};
            context_.notify(ui::ToastKind::Success, translate("history.msg.renamed_as", std::nullopt, args).str());
          } else if (done)
            context_.notify(ui::ToastKind::Success, ui::tr_str("history.msg.renamed"));
          else
            context_.notify(ui::ToastKind::Error, done.error());
        }
        // A list load still running answers for this one too.
        reload();
      });
}

// The row passes its name here, not the path that open, resume, rename and delete take as their
// id.
void HistoryScreen::copy_crawl_id(const std::string& id) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(id));
  if (context_.notify) context_.notify(ui::ToastKind::Success, ui::tr_str("history.id_copied"));
}

void HistoryScreen::show_dialog(QDialog* dialog) {
  if (dialog_) dialog_->close();
  // The dialog deletes itself once closed, so callers create it with new and do not free it.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog_ = dialog;
  // open() makes the dialog modal to its window and returns at once. What the user decides arrives
  // later through the callbacks, so no caller may expect an answer after this line.
  dialog->open();
}

void HistoryScreen::open_delete_dialog(const HistoryEntry& entry) {
  QPointer<HistoryScreen> self(this);
  // Every row of a site has its address: the crawl itself is named under it.
  const std::string subject = entry.row.start_url + "\n" + delete_subject_line(entry);
  QString description;
  if (entry.older_tries.empty()) {
    description = ui::tr_key("history.delete.description", {arg("url", subject)});
  } else {
    // older_tries leaves out the entry's own crawl, hence the one added: two older tries make 3,
    // the number the row shows too.
    const std::uint64_t n = entry.older_tries.size() + 1;
    const TextArg args[] = {arg("url", subject), arg("n", ui::format_count(n))};
    description = ui::qtext(translate_plural("history.delete.tries_description", n, args).view());
  }
  // The ids are collected now and travel with the dialog. A list read again while the question is
  // open does not change what a yes deletes.
  show_dialog(new ConfirmationDialog(
      ui::tr_key("history.delete.title"), description, ui::tr_key("history.delete.ok"),
      [self, ids = entry_ids(entry)] {
        if (self) self->delete_crawls(ids);
      },
      ui_palette(), window()));
}

// The ids come from rows_ and not from entries_, so the tries folded into one entry are counted
// and deleted as well: eight stored crawls shown as five entries ask about 8.
void HistoryScreen::open_delete_all_dialog() {
  std::vector<std::string> ids;
  for (const StoredCrawlRow& row : rows_) ids.push_back(row.path_text);
  const std::uint64_t n = ids.size();
  const TextArg args[] = {arg("n", ui::format_count(n))};
  const QString description =
      ui::qtext(translate_plural("history.delete_all.description", n, args).view());
  QPointer<HistoryScreen> self(this);
  show_dialog(new ConfirmationDialog(
      ui::tr_key("history.delete_all.title"), description, ui::tr_key("history.delete_all.ok"),
      [self, ids = std::move(ids)] {
        if (self) self->delete_all(ids);
      },
      ui_palette(), window()));
}

// Builds the rename dialog around the shared input. A note below the input follows the typing and
// tells the file name whenever it differs from the text.
void HistoryScreen::open_rename_dialog(const std::string& id, const std::string& name) {
  // The text is set before textChanged is connected further down, so the note gets its first state
  // from a direct call instead.
  rename_input_->setText(QString::fromStdString(name));
  const ui::UiPalette palette = ui_palette();
  auto* dialog = new ui::KitDialog(ui::tr_key("history.rename.title"), 460, palette, window());
  dialog->set_body_spacing(0.5);
  auto* help = ui::text_block(ui::tr_key("history.rename.help"), 0.875, palette, dialog);
  help->setObjectName(QStringLiteral("rn-help"));
  dialog->body()->addWidget(help);
  // Changing its parent hides a widget in Qt, which is why show() is called on the input once it
  // is in the layout.
  rename_input_->setParent(dialog);
  // Set at each opening, because the theme may have changed since the input was last shown.
  rename_input_->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(input_style(palette)));
  dialog->body()->addWidget(rename_input_);
  rename_input_->show();
  // What the file will be called, while the typed text is not that name.
  auto* saved_as = ui::text_block(QString(), 0.8125, palette, dialog);
  saved_as->setObjectName(QStringLiteral("rn-saved-as"));
  saved_as->setWordWrap(true);
  set_label_colour(saved_as, palette.muted_foreground);
  dialog->body()->addWidget(saved_as);
  const auto show_saved_as = [saved_as, dialog](const QString& typed) {
    const std::optional<std::string> slug = rename_saved_as(typed.toStdString());
    if (slug) {
      const TextArg args[] = {arg("name", *slug)};
      saved_as->setText(ui::qtext(translate("history.rename.saved_as", std::nullopt, args).str()));
    }
    // Leaves early when there is no name to show and the note is already hidden. With a name it
    // goes on even if the note is visible, as the new text may wrap to another number of lines.
    if (saved_as->isVisibleTo(dialog) == slug.has_value() && !slug) return;
    saved_as->setVisible(slug.has_value());
    // The wrapped note takes its lines: the dialog grows and shrinks with it.
    dialog->adjustSize();
  };
  show_saved_as(rename_input_->text());
  // The note is the context object of this connection. The input lives on after the dialog, so
  // without it later typing would reach a label that has been deleted.
  connect(rename_input_, &QLineEdit::textChanged, saved_as, show_saved_as);
  auto* cancel = dialog->add_footer_button(
      QStringLiteral("rn-cancel"), ui::tr_key("history.rename.cancel"), ui::ButtonStyle::Outline);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* ok = dialog->add_footer_button(QStringLiteral("rn-ok"), ui::tr_key("history.rename.ok"),
                                       ui::ButtonStyle::Primary);
  QPointer<HistoryScreen> self(this);
  // OK does not close the dialog by itself: confirm_rename() accepts it once there is a name to
  // use.
  connect(ok, &QPushButton::clicked, dialog, [self, id] {
    if (self) self->confirm_rename(id);
  });
  // The input outlives every dialog it is shown in.
  connect(dialog, &QDialog::finished, this, [this] {
    // finished comes for OK, Cancel and a plain close alike. The input has to leave the dialog
    // here, since a Qt parent deletes its children and the next rename needs the same input.
    rename_input_->hide();
    rename_input_->setParent(this);
  });
  show_dialog(dialog);
  rename_input_->setFocus();
}

// A name of nothing but white space leaves the dialog open and renames nothing. Otherwise the
// dialog closes without waiting for the backend, and a failure shows up as a notice.
void HistoryScreen::confirm_rename(const std::string& id) {
  const std::string name(core::text::trim_white_space(rename_input_->text().toStdString()));
  if (name.empty()) return;
  rename_crawl(id, name);
  if (dialog_) dialog_->accept();
}

// Qt sends LanguageChange when translators change; render() then fetches all the texts anew.
void HistoryScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) render();
}

// The width decides whether the narrow layout applies and how much room the elided texts have, so
// a new size needs a render.
void HistoryScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  render();
}

// Brings the widgets in line with rows_, entries_, loading_, the theme and the language. It runs
// after list readings, resizes and live ticks, so it has to stay cheap and must not start a
// reading itself.
void HistoryScreen::render() {
  const ui::UiPalette palette = ui_palette();
  // The other texts are set on each render; the input's placeholder is renewed only when the
  // locale has moved on.
  if (locale_generation() != language_revision_) {
    language_revision_ = locale_generation();
    rename_input_->setPlaceholderText(ui::tr_key("history.rename.placeholder"));
  }
  header_->restyle(palette);
  header_->set_texts(ui::tr_key("history.title"), ui::tr_key("history.subtitle"));
  delete_all_->setText(ui::tr_key("history.delete_all.button"));
  ui::style_kit_button(delete_all_, ui::ButtonStyle::Outline, palette, kTrashIcon);
  delete_all_->setVisible(!rows_.empty());
  new_crawl_->setText(ui::tr_key("history.new_crawl"));
  ui::style_kit_button(new_crawl_, ui::ButtonStyle::Primary, palette, kPlusIcon);

  std::vector<StoredCrawlRow> shown;
  // The widths are worked out from the entries on show, so a try folded into another row cannot
  // widen a column.
  for (const HistoryEntry& entry : entries_) shown.push_back(entry.row);
  layout_ = history_layout(shown, viewport_width());
  table_->setVisible(!rows_.empty());
  empty_->setVisible(rows_.empty());
  if (rows_.empty()) {
    empty_->restyle(palette);
    empty_->set_texts(ui::tr_key(loading_ ? "history.loading" : "history.empty.title"),
                      ui::tr_key("history.empty.body"));
  }
  update_table(palette);
}

// Builds the header and the container for the rows once; the texts and widths follow in
// update_table(). The scroll area takes ownership of the content widget, which is why that has no
// parent here.
void HistoryScreen::build_table(const ui::UiPalette& palette) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("history-rows"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  head_ = new QWidget(content);
  head_->setObjectName(QStringLiteral("history-head"));
  head_->setAttribute(Qt::WA_StyledBackground);
  QHBoxLayout* head_row = table_row_layout(head_, palette, 0.5);
  // Each call appends to head_labels_, so the order of the calls gives the columns their index: 0
  // is the ID, 1 the crawl, 4 the size, 5 the duration and 6 the status. update_table() relies on
  // these positions.
  auto label = [&](std::string_view key, Qt::Alignment align) {
    QLabel* l = colour_label(QString(), 0.75, palette.muted_foreground, palette, head_);
    set_weight(l, QFont::Medium);
    l->setAlignment(align | Qt::AlignVCenter);
    head_labels_.emplace_back(l, key);
    return l;
  };
  head_row->addWidget(label("history.col.id", Qt::AlignLeft));
  QLabel* crawl = label("history.col.crawl", Qt::AlignLeft);
  // Ignoring the size hint lets this column shrink below its text; together with the stretch it
  // takes whatever width the fixed columns leave.
  crawl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  head_row->addWidget(crawl, 1);
  head_row->addWidget(label("history.col.urls", Qt::AlignRight));
  head_row->addWidget(label("history.col.health", Qt::AlignRight));
  head_row->addWidget(label("history.col.size", Qt::AlignRight));
  head_row->addWidget(label("history.col.duration", Qt::AlignRight));
  head_row->addWidget(label("history.col.status", Qt::AlignHCenter));
  // An empty cell as wide as the rows' actions. Without it the headings would spread into that
  // space and no longer stand over their columns.
  auto* actions = new QWidget(head_);
  actions->setFixedWidth(kActionsWidth);
  head_row->addWidget(actions);
  column->addWidget(head_);
  // The stretch takes up the spare height, so a short list stays at the top.
  column->addStretch(1);
  table_rows_ = std::make_unique<ui::RetainedRows<HistoryRowView>>(column, 1);
  table_->setWidget(content);
}

// Updates the header, then brings the row widgets in line with entries_. It needs layout_ to be
// worked out for the same entries, which render() does just before.
void HistoryScreen::update_table(const ui::UiPalette& palette) {
  const QString head_style =
      QStringLiteral("#history-head { border-bottom: 1px solid %1; }").arg(ui::css(palette.border));
  // Setting a style sheet makes Qt restyle the widget and its children, so an unchanged one is
  // skipped.
  if (head_->styleSheet() != head_style) head_->setStyleSheet(head_style);
  // One width for each entry of head_labels_, in the same order. The 0 marks the crawl column,
  // which has no fixed width; a new column needs its place in both lists.
  const int widths[] = {kIdWidth,       0, static_cast<int>(layout_.urls_width), static_cast<int>(layout_.health_width),
                        kSizeWidth,     kDurationWidth, kStatusWidth};
  for (std::size_t i = 0; i < head_labels_.size(); ++i) {
    QLabel* l = head_labels_[i].first;
    const QString text = ui::tr_key(head_labels_[i].second);
    if (widths[i] > 0) set_cell(l, text, widths[i], palette.muted_foreground);
    else {
      l->setText(text);
      set_label_colour(l, palette.muted_foreground);
    }
    // Size and Duration are left out of a narrow window.
    if (i == 4 || i == 5) l->setVisible(!layout_.compact);
  }
  // The path is the key, so a crawl keeps its row widget when the list is read again, even at
  // another position.
  std::vector<std::string> keys;
  for (const HistoryEntry& entry : entries_) keys.push_back(entry.row.path_text);
  const std::vector<HistoryRowView*> views =
      table_rows_->sync(keys, [this, &palette](const std::string&) { return new HistoryRowView(this, palette); });
  // Pairs by position: the views have to come back in the order of the keys, which is the order of
  // entries_.
  for (std::size_t i = 0; i < views.size(); ++i) views[i]->update_row(i, entries_[i], layout_, palette);
}

// Creates the cells empty; update_row() gives them texts, names and visibility. The cells are
// added in the order of the headings in build_table(). The button handlers read entry_ when
// clicked, so they act on the entry last shown and need no new connection when it changes.
HistoryRowView::HistoryRowView(HistoryScreen* screen, const ui::UiPalette& palette) : screen_(screen) {
  // A subclass of QWidget draws a style sheet's border only with this attribute; the line under
  // the row depends on it.
  setAttribute(Qt::WA_StyledBackground);
  QHBoxLayout* layout = table_row_layout(this, palette, 0.625);

  // ID: the shortened name and its copy button.
  auto* id_cell = new QWidget(this);
  id_cell->setFixedWidth(kIdWidth);
  auto* id_row = new QHBoxLayout(id_cell);
  id_row->setContentsMargins(0, 0, 0, 0);
  id_row->setSpacing(4);
  id_ = ui::sized_label(QString(), 0.75, palette, id_cell);
  QFont mono = id_->font();
  mono.setFamily(palette.mono_family);
  id_->setFont(mono);
  id_row->addWidget(id_);
  copy_ = icon_button(QString(), kCopyIcon, QStringLiteral("⧉"), QString(), palette, id_cell);
  copy_->setFixedSize(22, 22);
  connect(copy_, &QPushButton::clicked, this, [this] {
    if (screen_) screen_->copy_crawl_id(entry_.row.name);
  });
  id_row->addWidget(copy_);
  id_row->addStretch(1);
  layout->addWidget(id_cell);

  // Crawl: address, badges, start time and file.
  auto* crawl = new QWidget(this);
  crawl_ = crawl;
  crawl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* crawl_column = new QVBoxLayout(crawl);
  crawl_column_ = crawl_column;
  crawl_column->setContentsMargins(0, 0, 0, 0);
  crawl_column->setSpacing(2);
  auto* address_line = new QWidget(crawl);
  address_row_ = new QHBoxLayout(address_line);
  address_row_->setContentsMargins(0, 0, 0, 0);
  address_row_->setSpacing(ui::rem_px(palette, 0.5));
  url_ = ui::sized_label(QString(), 0.875, palette, address_line);
  url_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  set_weight(url_, QFont::Medium);
  address_row_->addWidget(url_, 1);
  // Both badges sit in one container, so place_badges() can move them together between the address
  // line and a line of their own.
  badges_ = new QWidget(address_line);
  auto* badge_row = new QHBoxLayout(badges_);
  badge_row->setContentsMargins(0, 0, 0, 0);
  badge_row->setSpacing(ui::rem_px(palette, 0.5));
  mode_ = ui::tinted_badge(QString(), palette.muted_foreground, palette, badges_);
  badge_row->addWidget(mode_, 0, Qt::AlignVCenter);
  open_badge_ = ui::tinted_badge(QString(), palette.primary, palette, badges_);
  badge_row->addWidget(open_badge_, 0, Qt::AlignVCenter);
  address_row_->addWidget(badges_, 0, Qt::AlignVCenter);
  crawl_column->addWidget(address_line);
  // The layout settles this cell's width after update_row() has run. Watching its resizes lets the
  // badges be placed by the width it really gets.
  crawl->installEventFilter(this);
  path_ = colour_label(QString(), 0.75, palette.muted_foreground, palette, crawl);
  path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  crawl_column->addWidget(path_);
  problem_ = colour_label(QString(), 0.75, palette.warning, palette, crawl);
  problem_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  crawl_column->addWidget(problem_);
  layout->addWidget(crawl, 1);

  urls_ = colour_label(QString(), 0.875, palette.foreground, palette, this);
  urls_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(urls_);
  health_ = colour_label(QString(), 0.875, palette.muted_foreground, palette, this);
  health_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(health_);
  size_ = colour_label(QString(), 0.875, palette.muted_foreground, palette, this);
  size_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(size_);
  duration_ = colour_label(QString(), 0.875, palette.muted_foreground, palette, this);
  duration_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(duration_);
  auto* status = new QWidget(this);
  // The wrapper holds the column's width, while the badge inside stays as wide as its text and is
  // centred.
  status->setFixedWidth(kStatusWidth);
  auto* status_row = new QHBoxLayout(status);
  status_row->setContentsMargins(0, 0, 0, 0);
  status_ = ui::tinted_badge(QString(), palette.muted_foreground, palette, status);
  status_row->addWidget(status_, 0, Qt::AlignCenter);
  layout->addWidget(status);

  auto* actions = new QWidget(this);
  actions->setFixedWidth(kActionsWidth);
  auto* action_row = new QHBoxLayout(actions);
  action_row->setContentsMargins(0, 0, 0, 0);
  action_row->setSpacing(ui::rem_px(palette, 0.375));
  // The leading stretch pushes the buttons to the right edge. It counts as an item of the row,
  // which matters for the gaps subtracted at the end of update_row().
  action_row->addStretch(1);
  open_ = ui::kit_button(QString(), QString(), ui::ButtonStyle::Outline, palette, actions);
  connect(open_, &QPushButton::clicked, this, [this] {
    if (screen_) screen_->open_or_resume(entry_.row.path_text, false);
  });
  action_row->addWidget(open_);
  resume_ = ui::kit_button(QString(), QString(), ui::ButtonStyle::Outline, palette, actions);
  connect(resume_, &QPushButton::clicked, this, [this] {
    if (screen_) screen_->open_or_resume(entry_.row.path_text, true);
  });
  action_row->addWidget(resume_);
  rename_ = icon_button(QString(), kPencilIcon, QStringLiteral("✎"), QString(), palette, actions);
  connect(rename_, &QPushButton::clicked, this, [this] {
    if (screen_) screen_->open_rename_dialog(entry_.row.path_text, entry_.row.name);
  });
  action_row->addWidget(rename_);
  remove_ = icon_button(QString(), kTrashIcon, QStringLiteral("✕"), QString(), palette, actions);
  connect(remove_, &QPushButton::clicked, this, [this] {
    // The whole entry is passed, not just its path, because the question and the deletion cover
    // its older tries too.
    if (screen_) screen_->open_delete_dialog(entry_);
  });
  action_row->addWidget(remove_);
  layout->addWidget(actions);
}

// Only looks on: the base class's answer is returned, so the cell still gets its own resize event.
bool HistoryRowView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == crawl_ && event->type() == QEvent::Resize) place_badges();
  return QWidget::eventFilter(watched, event);
}

// Keeps the badges beside the address while that leaves the address at least half of the cell, and
// otherwise puts them on a line below it.
void HistoryRowView::place_badges() {
  const int room = crawl_->contentsRect().width();
  const int badges = badges_->sizeHint().width() + address_row_->spacing();
  // In a cell of 400 px, badges that need 188 px with their gap leave 212, at least the half of
  // 200, and stay beside. If they need 208 px, 192 are left and they go below. Hidden badges take
  // no room and count as beside.
  const bool beside = badges_->isHidden() || room - badges >= room / 2;
  const bool is_beside = address_row_->indexOf(badges_) >= 0;
  // Stopping when nothing changes matters because moving the badges causes a new layout, which can
  // resize the cell and call this again.
  if (beside == is_beside) return;
  if (beside) {
    crawl_column_->removeWidget(badges_);
    address_row_->addWidget(badges_, 0, Qt::AlignVCenter);
  } else {
    address_row_->removeWidget(badges_);
    // Position 1 is between the address line and the path line.
    crawl_column_->insertWidget(1, badges_, 0, Qt::AlignLeft);
  }
}

// Shows an entry in this row and can be called again and again: a live crawl brings it here each
// second. Names and style sheets are therefore compared before they are set.
void HistoryRowView::update_row(std::size_t index, const HistoryEntry& entry, const HistoryRowLayout& layout,
                                const ui::UiPalette& palette) {
  entry_ = entry;
  const StoredCrawlRow& row = entry.row;
  // The names carry the row's index, so they have to be renewed when a kept widget moves to
  // another position in the list.
  auto named = [index](QWidget* w, const char* id) {
    const QString name = ui::element_id(QString::fromLatin1(id), index);
    if (w->objectName() != name) w->setObjectName(name);
  };
  named(this, "h-row");
  // The selector uses the row's own object name, so the name must be set before this line;
  // otherwise the border would be written for the old one.
  const QString style =
      QStringLiteral("#%1 { border-bottom: 1px solid %2; }").arg(objectName(), ui::css(palette.border));
  if (styleSheet() != style) setStyleSheet(style);
  named(id_, "h-id");
  named(copy_, "h-copy");
  named(url_, "h-url");
  named(path_, "h-path");
  named(problem_, "h-problem");
  named(open_, "h-open");
  named(resume_, "h-res");
  named(rename_, "h-ren");
  named(remove_, "h-del");
  named(urls_, "h-urls");
  named(duration_, "h-duration");
  // The badge keeps its own name, which its style sheet is written for.
  named(status_->parentWidget(), "h-status");

  // A name such as "20261227-223015-peak-shop" reads "20261227-223015…" here, and the tooltip
  // gives it whole.
  id_->setText(ui::qtext(short_id_text(row.name)));
  id_->setToolTip(QString::fromStdString(row.name));
  copy_->setToolTip(ui::tr_key("history.copy_id"));
  // The tooltip gets the full address first, and the label is then cut from that same text to the
  // width at hand.
  url_->setToolTip(ui::qtext(core::iri_form(row.start_url)));
  elide_to_width(url_, url_->toolTip());
  const auto mode = mode_badge_key(row);
  mode_->setVisible(mode.has_value());
  if (mode) ui::tint_badge(mode_, ui::tr_key(*mode), palette.muted_foreground, palette);
  open_badge_->setVisible(row.is_loaded);
  ui::tint_badge(open_badge_, ui::tr_key("history.badge.open"), palette.primary, palette);
  badges_->setVisible(mode.has_value() || row.is_loaded);
  // Called after the badges' texts and visibility are set, since their size hint depends on both.
  // New badges alone need not resize the cell, so the event filter would not catch this.
  place_badges();
  path_->setToolTip(QString::fromStdString(row.file_text));
  set_label_colour(path_, palette.muted_foreground);
  elide_to_width(path_, ui::qtext(path_line(row)));
  std::optional<std::string> problem = start_problem_line(row);
  if (problem) {
    // The count first: a narrow column cuts the end of the line.
    if (const auto tries = tries_text(entry)) problem = *tries + "  \u00b7  " + *problem;
  }
  problem_->setVisible(problem.has_value());
  if (problem) {
    problem_->setToolTip(ui::qtext(*problem));
    set_label_colour(problem_, palette.warning);
    elide_to_width(problem_, ui::qtext(*problem));
  }

  const std::vector<StoredCrawlRow> one{row};
  set_cell(urls_, ui::qtext(url_count_labels(one).front()), static_cast<int>(layout.urls_width), palette.foreground);
  set_cell(health_, ui::qtext(health_text(row.health_score)), static_cast<int>(layout.health_width),
           palette.muted_foreground);
  // The header hides the same two columns by the same flag; if one side differed, the cells would
  // no longer stand under their headings.
  size_->setVisible(!layout.compact);
  duration_->setVisible(!layout.compact);
  set_cell(size_, ui::qtext(ui::format_byte_size(row.size_bytes)), kSizeWidth, palette.muted_foreground);
  set_cell(duration_, ui::qtext(duration_text(row.elapsed_secs)), kDurationWidth, palette.muted_foreground);
  const StateLook look = row_state_look(row);
  ui::tint_badge(status_, ui::tr_key(look.key), state_colour(look.colour, palette), palette);
  // The text gets the column less 0.5 rem on either side and 4 px: with a rem of 16 px that is 110
  // - 16 - 4 = 90 px. A longer state name is cut instead of running out of the cell.
  set_elided_text(static_cast<QLabel*>(status_), ui::tr_key(look.key),
                  kStatusWidth - 2 * ui::rem_px(palette, 0.5) - 4);
  // The status repeats the reason on hover. For a crawl without a problem the tooltip is cleared,
  // as the widget may have shown another state before.
  status_->setToolTip(problem ? ui::qtext(*problem) : QString());

  resume_->setVisible(row.resumable);
  rename_->setToolTip(ui::tr_key("history.rename.tooltip"));
  remove_->setToolTip(ui::tr_key("history.delete.tooltip"));
  // Styling the buttons is kept to changes of the palette, because this method also runs for mere
  // changes of figures.
  if (palette_watch_.changed(palette)) {
    ui::style_kit_button(open_, ui::ButtonStyle::Outline, palette);
    ui::style_kit_button(resume_, ui::ButtonStyle::Outline, palette);
    style_icon_button(copy_, QString::fromLatin1(kCopyIcon), palette);
    style_icon_button(rename_, QString::fromLatin1(kPencilIcon), palette);
    style_icon_button(remove_, QString::fromLatin1(kTrashIcon), palette);
  }
  // Lists just the text buttons on show: without Resume, Open has the whole remaining width to
  // itself.
  std::vector<std::pair<QPushButton*, QString>> texts{{open_, ui::tr_key("history.open")}};
  if (row.resumable) texts.emplace_back(resume_, ui::tr_key("history.resume"));
  const int spacing = static_cast<QHBoxLayout*>(open_->parentWidget()->layout())->spacing();
  // With n text buttons the row holds n + 3 items, counting the stretch and the two icon buttons,
  // and so n + 2 gaps. For two text buttons, gaps of 6 px and icon buttons of 32 px, 270 - 64 - 24
  // = 182 px remain, 91 for each.
  fit_text_buttons(texts, kActionsWidth - rename_->sizeHint().width() - remove_->sizeHint().width() -
                              spacing * static_cast<int>(texts.size() + 2));  // the leading stretch has its gap too
}

}  // namespace quarnel::app::screens
