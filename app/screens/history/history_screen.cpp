#include "app/screens/history/history_screen.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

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

namespace quarnel::app::screens {
namespace {

constexpr const char* kTrashIcon = "icons/trash.svg";
constexpr const char* kPlusIcon = "icons/plus.svg";
constexpr const char* kDatabaseIcon = "icons/database.svg";
constexpr const char* kCopyIcon = "icons/copy.svg";
constexpr const char* kPencilIcon = "icons/pencil.svg";

constexpr int kIdWidth = 150;
constexpr int kSizeWidth = 70;
constexpr int kDurationWidth = 60;
constexpr int kStatusWidth = 110;
constexpr int kActionsWidth = 270;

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

QLabel* cell(const QString& text, int width, Qt::Alignment align, const QColor& colour,
             const ui::UiPalette& palette, QWidget* parent) {
  QLabel* label = colour_label(QString(), 0.875, colour, palette, parent);
  set_elided_text(label, text, width);
  label->setFixedWidth(width);
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

QHBoxLayout* table_row_layout(QWidget* row, const ui::UiPalette& palette, double vertical_rem) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(ui::rem_px(palette, 1.25), ui::rem_px(palette, vertical_rem),
                             ui::rem_px(palette, 1.25), ui::rem_px(palette, vertical_rem));
  layout->setSpacing(ui::rem_px(palette, 1));
  return layout;
}

// The text buttons share what the icon buttons leave of the actions cell;
// a label too long for its share is cut with "…" and kept whole as the tooltip.
void fit_text_buttons(const std::vector<QPushButton*>& texts, int width) {
  if (texts.empty()) return;
  const int share = width / static_cast<int>(texts.size());
  for (QPushButton* button : texts) {
    const QString full = button->text();
    const int chrome = button->sizeHint().width() - button->fontMetrics().horizontalAdvance(full);
    if (button->sizeHint().width() <= share) continue;
    button->setText(button->fontMetrics().elidedText(full, Qt::ElideRight, share - chrome - 2));
    button->setToolTip(full);
    button->setMaximumWidth(share);
  }
}

}  // namespace

HistoryScreen::HistoryScreen(ScreenContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  const ui::UiPalette palette = ui_palette();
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
  delete_all_ = ui::kit_button(QStringLiteral("h-del-all"), QString(), ui::ButtonStyle::Outline,
                               palette, actions, kTrashIcon);
  new_crawl_ = ui::kit_button(QStringLiteral("h-new"), QString(), ui::ButtonStyle::Primary, palette,
                              actions, kPlusIcon);
  action_row->addWidget(delete_all_);
  action_row->addWidget(new_crawl_);

  table_ = scroll_area(QStringLiteral("history"), this);
  column->addWidget(table_, 1);
  empty_ = new ui::EmptyState(kDatabaseIcon, palette, this);
  column->addWidget(empty_, 1);

  connect(delete_all_, &QPushButton::clicked, this, [this] { open_delete_all_dialog(); });
  connect(new_crawl_, &QPushButton::clicked, this, [this] {
    if (context_.dispatch) context_.dispatch(Action::NewCrawl);
  });
  connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
    table_stale_ = true;
    render();
  });
  reload();
  render();
}

int HistoryScreen::viewport_width() const {
  return window() != nullptr ? window()->width() : width();
}

void HistoryScreen::reload() {
  if (loading_) return;
  loading_ = true;
  BackendHandle backend = context_.backend;
  ui::run_ui_task<std::vector<StoredCrawlRow>>(
      ui::background_executor(), [backend] { return backend->list_crawls(); }, this,
      [this](std::vector<StoredCrawlRow> rows) {
        rows_ = std::move(rows);
        loading_ = false;
        table_stale_ = true;
        render();
      });
  render();
}

void HistoryScreen::open_or_resume(const std::string& id, bool resume) {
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
        if (done) {
          if (context_.dispatch) context_.dispatch(Action::GoCrawl);
        } else if (context_.notify) {
          context_.notify(ui::ToastKind::Error, done.error());
        }
      });
}

void HistoryScreen::delete_crawl(const std::string& id) {
  BackendHandle backend = context_.backend;
  ui::run_ui_task<Failable<void>>(
      ui::background_executor(), [backend, id] { return backend->delete_crawl(id); }, this,
      [this](Failable<void> done) {
        if (context_.notify) {
          if (done)
            context_.notify(ui::ToastKind::Success, ui::tr_str("history.msg.deleted"));
          else
            context_.notify(ui::ToastKind::Error, done.error());
        }
        loading_ = false;
        reload();
      });
}

void HistoryScreen::delete_all(std::vector<std::string> ids) {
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
          context_.notify(outcome.error ? ui::ToastKind::Error : ui::ToastKind::Success,
                          delete_all_message(outcome));
        }
        loading_ = false;
        reload();
      });
  render();
}

void HistoryScreen::rename_crawl(const std::string& id, const std::string& name) {
  BackendHandle backend = context_.backend;
  ui::run_ui_task<Failable<void>>(
      ui::background_executor(), [backend, id, name] { return backend->rename_crawl(id, name); },
      this,
      [this](Failable<void> done) {
        if (context_.notify) {
          if (done)
            context_.notify(ui::ToastKind::Success, ui::tr_str("history.msg.renamed"));
          else
            context_.notify(ui::ToastKind::Error, done.error());
        }
        // A list load still running answers for this one too.
        reload();
      });
}

void HistoryScreen::copy_crawl_id(const std::string& id) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(id));
  if (context_.notify) context_.notify(ui::ToastKind::Success, ui::tr_str("history.id_copied"));
}

void HistoryScreen::show_dialog(QDialog* dialog) {
  if (dialog_) dialog_->close();
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog_ = dialog;
  dialog->open();
}

void HistoryScreen::open_delete_dialog(const std::string& id, const std::string& start_url) {
  QPointer<HistoryScreen> self(this);
  const QString description = ui::tr_key("history.delete.description", {arg("url", start_url)});
  show_dialog(new ConfirmationDialog(
      ui::tr_key("history.delete.title"), description, ui::tr_key("history.delete.ok"),
      [self, id] {
        if (self) self->delete_crawl(id);
      },
      ui_palette(), window()));
}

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

void HistoryScreen::open_rename_dialog(const std::string& id, const std::string& name) {
  rename_input_->setText(QString::fromStdString(name));
  const ui::UiPalette palette = ui_palette();
  auto* dialog = new ui::KitDialog(ui::tr_key("history.rename.title"), 460, palette, window());
  dialog->set_body_spacing(0.5);
  auto* help = ui::text_block(ui::tr_key("history.rename.help"), 0.875, palette, dialog);
  help->setObjectName(QStringLiteral("rn-help"));
  dialog->body()->addWidget(help);
  rename_input_->setParent(dialog);
  rename_input_->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(input_style(palette)));
  dialog->body()->addWidget(rename_input_);
  rename_input_->show();
  auto* cancel = dialog->add_footer_button(
      QStringLiteral("rn-cancel"), ui::tr_key("history.rename.cancel"), ui::ButtonStyle::Outline);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* ok = dialog->add_footer_button(QStringLiteral("rn-ok"), ui::tr_key("history.rename.ok"),
                                       ui::ButtonStyle::Primary);
  QPointer<HistoryScreen> self(this);
  connect(ok, &QPushButton::clicked, dialog, [self, id] {
    if (self) self->confirm_rename(id);
  });
  // The input outlives every dialog it is shown in.
  connect(dialog, &QDialog::finished, this, [this] {
    rename_input_->hide();
    rename_input_->setParent(this);
  });
  show_dialog(dialog);
  rename_input_->setFocus();
}

void HistoryScreen::confirm_rename(const std::string& id) {
  const std::string name(core::text::trim_white_space(rename_input_->text().toStdString()));
  if (name.empty()) return;
  rename_crawl(id, name);
  if (dialog_) dialog_->accept();
}

void HistoryScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    table_stale_ = true;
    render();
  }
}

void HistoryScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  render();
}

void HistoryScreen::render() {
  const ui::UiPalette palette = ui_palette();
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

  const HistoryRowLayout layout = history_layout(rows_, viewport_width());
  if (layout != layout_) table_stale_ = true;
  layout_ = layout;
  table_->setVisible(!rows_.empty());
  empty_->setVisible(rows_.empty());
  if (rows_.empty()) {
    empty_->restyle(palette);
    empty_->set_texts(ui::tr_key(loading_ ? "history.loading" : "history.empty.title"),
                      ui::tr_key("history.empty.body"));
  } else if (table_stale_) {
    rebuild_table(palette);
  }
  table_stale_ = rows_.empty();
}

void HistoryScreen::rebuild_table(const ui::UiPalette& palette) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("history-rows"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* head = new QWidget(content);
  head->setObjectName(QStringLiteral("history-head"));
  head->setAttribute(Qt::WA_StyledBackground);
  head->setStyleSheet(QStringLiteral("#history-head { border-bottom: 1px solid %1; }")
                          .arg(ui::css(palette.border)));
  QHBoxLayout* head_row = table_row_layout(head, palette, 0.5);
  auto label = [&](std::string_view key, int width, Qt::Alignment align) {
    QLabel* l = colour_label(ui::tr_key(key), 0.75, palette.muted_foreground, palette, head);
    set_weight(l, QFont::Medium);
    l->setAlignment(align | Qt::AlignVCenter);
    if (width > 0) {
      set_elided_text(l, ui::tr_key(key), width);
      l->setFixedWidth(width);
    }
    return l;
  };
  head_row->addWidget(label("history.col.id", kIdWidth, Qt::AlignLeft));
  QLabel* crawl = label("history.col.crawl", 0, Qt::AlignLeft);
  crawl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  head_row->addWidget(crawl, 1);
  head_row->addWidget(
      label("history.col.urls", static_cast<int>(layout_.urls_width), Qt::AlignRight));
  head_row->addWidget(
      label("history.col.health", static_cast<int>(layout_.health_width), Qt::AlignRight));
  if (!layout_.compact) {
    head_row->addWidget(label("history.col.size", kSizeWidth, Qt::AlignRight));
    head_row->addWidget(label("history.col.duration", kDurationWidth, Qt::AlignRight));
  }
  head_row->addWidget(label("history.col.status", kStatusWidth, Qt::AlignHCenter));
  auto* actions = new QWidget(head);
  actions->setFixedWidth(kActionsWidth);
  head_row->addWidget(actions);
  column->addWidget(head);

  for (std::size_t i = 0; i < rows_.size(); ++i)
    column->addWidget(render_row(i, rows_[i], palette, content));
  column->addStretch(1);
  table_->setWidget(content);  // deletes the previous rows
}

QWidget* HistoryScreen::render_row(std::size_t index, const StoredCrawlRow& row,
                                   const ui::UiPalette& palette, QWidget* parent) {
  auto* widget = new QWidget(parent);
  widget->setObjectName(ui::element_id(QStringLiteral("h-row"), index));
  widget->setAttribute(Qt::WA_StyledBackground);
  widget->setStyleSheet(QStringLiteral("#%1 { border-bottom: 1px solid %2; }")
                            .arg(widget->objectName(), ui::css(palette.border)));
  QHBoxLayout* layout = table_row_layout(widget, palette, 0.625);

  // ID: the shortened name and its copy button.
  auto* id_cell = new QWidget(widget);
  id_cell->setFixedWidth(kIdWidth);
  auto* id_row = new QHBoxLayout(id_cell);
  id_row->setContentsMargins(0, 0, 0, 0);
  id_row->setSpacing(4);
  QLabel* id = ui::sized_label(ui::qtext(short_id_text(row.name)), 0.75, palette, id_cell);
  id->setObjectName(ui::element_id(QStringLiteral("h-id"), index));
  QFont mono = id->font();
  mono.setFamily(palette.mono_family);
  id->setFont(mono);
  id->setToolTip(QString::fromStdString(row.name));
  id_row->addWidget(id);
  QPushButton* copy =
      icon_button(ui::element_id(QStringLiteral("h-copy"), index), kCopyIcon, QStringLiteral("⧉"),
                  ui::tr_key("history.copy_id"), palette, id_cell);
  copy->setFixedSize(22, 22);
  connect(copy, &QPushButton::clicked, this, [this, name = row.name] { copy_crawl_id(name); });
  id_row->addWidget(copy);
  id_row->addStretch(1);
  layout->addWidget(id_cell);

  // Crawl: address, badges, start time and file.
  auto* crawl = new QWidget(widget);
  crawl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* crawl_column = new QVBoxLayout(crawl);
  crawl_column->setContentsMargins(0, 0, 0, 0);
  crawl_column->setSpacing(2);
  auto* address_line = new QWidget(crawl);
  auto* address_row = new QHBoxLayout(address_line);
  address_row->setContentsMargins(0, 0, 0, 0);
  address_row->setSpacing(ui::rem_px(palette, 0.5));
  QLabel* url =
      ui::sized_label(QString::fromStdString(row.start_url), 0.875, palette, address_line);
  url->setObjectName(ui::element_id(QStringLiteral("h-url"), index));
  url->setToolTip(QString::fromStdString(row.start_url));
  url->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  set_weight(url, QFont::Medium);
  elide_to_width(url, QString::fromStdString(row.start_url));
  address_row->addWidget(url, 1);
  if (const auto mode = mode_badge_key(row)) {
    address_row->addWidget(
        ui::tinted_badge(ui::tr_key(*mode), palette.muted_foreground, palette, address_line), 0,
        Qt::AlignVCenter);
  }
  if (row.is_loaded) {
    address_row->addWidget(
        ui::tinted_badge(ui::tr_key("history.badge.open"), palette.primary, palette, address_line),
        0, Qt::AlignVCenter);
  }
  crawl_column->addWidget(address_line);
  QLabel* path =
      colour_label(ui::qtext(path_line(row)), 0.75, palette.muted_foreground, palette, crawl);
  path->setObjectName(ui::element_id(QStringLiteral("h-path"), index));
  path->setToolTip(QString::fromStdString(row.file_text));
  path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  elide_to_width(path, ui::qtext(path_line(row)));
  crawl_column->addWidget(path);
  if (const std::optional<std::string> problem = start_problem_line(row)) {
    QLabel* reason = colour_label(ui::qtext(*problem), 0.75, palette.warning, palette, crawl);
    reason->setObjectName(ui::element_id(QStringLiteral("h-problem"), index));
    reason->setToolTip(ui::qtext(*problem));
    reason->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    elide_to_width(reason, ui::qtext(*problem));
    crawl_column->addWidget(reason);
  }
  layout->addWidget(crawl, 1);

  const std::vector<StoredCrawlRow> one{row};
  layout->addWidget(cell(ui::qtext(url_count_labels(one).front()),
                         static_cast<int>(layout_.urls_width), Qt::AlignRight, palette.foreground,
                         palette, widget));
  layout->addWidget(cell(ui::qtext(health_text(row.health_score)),
                         static_cast<int>(layout_.health_width), Qt::AlignRight,
                         palette.muted_foreground, palette, widget));
  if (!layout_.compact) {
    layout->addWidget(cell(ui::qtext(ui::format_byte_size(row.size_bytes)), kSizeWidth,
                           Qt::AlignRight, palette.muted_foreground, palette, widget));
    layout->addWidget(cell(ui::qtext(duration_text(row.elapsed_secs)), kDurationWidth,
                           Qt::AlignRight, palette.muted_foreground, palette, widget));
  }
  auto* status = new QWidget(widget);
  status->setFixedWidth(kStatusWidth);
  auto* status_row = new QHBoxLayout(status);
  status_row->setContentsMargins(0, 0, 0, 0);
  const StateLook look = state_look(row.state, row.stopped);
  auto* badge = static_cast<QLabel*>(
      ui::tinted_badge(ui::tr_key(look.key), state_colour(look.colour, palette), palette, status));
  set_elided_text(badge, ui::tr_key(look.key), kStatusWidth - 2 * ui::rem_px(palette, 0.5) - 4);
  if (const std::optional<std::string> problem = start_problem_line(row)) badge->setToolTip(ui::qtext(*problem));
  status_row->addWidget(badge, 0, Qt::AlignCenter);
  layout->addWidget(status);

  auto* actions = new QWidget(widget);
  actions->setFixedWidth(kActionsWidth);
  auto* action_row = new QHBoxLayout(actions);
  action_row->setContentsMargins(0, 0, 0, 0);
  action_row->setSpacing(ui::rem_px(palette, 0.375));
  action_row->addStretch(1);
  QPushButton* open =
      ui::kit_button(ui::element_id(QStringLiteral("h-open"), index), ui::tr_key("history.open"),
                     ui::ButtonStyle::Outline, palette, actions);
  connect(open, &QPushButton::clicked, this,
          [this, id = row.path_text] { open_or_resume(id, false); });
  action_row->addWidget(open);
  std::vector<QPushButton*> texts{open};
  if (row.resumable) {
    QPushButton* resume =
        ui::kit_button(ui::element_id(QStringLiteral("h-res"), index), ui::tr_key("history.resume"),
                       ui::ButtonStyle::Outline, palette, actions);
    connect(resume, &QPushButton::clicked, this,
            [this, id = row.path_text] { open_or_resume(id, true); });
    action_row->addWidget(resume);
    texts.push_back(resume);
  }
  QPushButton* rename =
      icon_button(ui::element_id(QStringLiteral("h-ren"), index), kPencilIcon, QStringLiteral("✎"),
                  ui::tr_key("history.rename.tooltip"), palette, actions);
  connect(rename, &QPushButton::clicked, this,
          [this, id = row.path_text, name = row.name] { open_rename_dialog(id, name); });
  action_row->addWidget(rename);
  QPushButton* remove =
      icon_button(ui::element_id(QStringLiteral("h-del"), index), kTrashIcon, QStringLiteral("✕"),
                  ui::tr_key("history.delete.tooltip"), palette, actions);
  connect(remove, &QPushButton::clicked, this,
          [this, id = row.path_text, url = row.start_url] { open_delete_dialog(id, url); });
  action_row->addWidget(remove);
  const int spacing = action_row->spacing();
  fit_text_buttons(
      texts,
      kActionsWidth - rename->sizeHint().width() - remove->sizeHint().width() -
          spacing * static_cast<int>(texts.size() + 2));  // the leading stretch has its gap too
  layout->addWidget(actions);
  return widget;
}

}  // namespace quarnel::app::screens
