/*
 * Builds the row of crawl controls once and afterwards only repaints it from the screen's fields.
 * Clicks and typing go to the screen, its backend or the dispatch function; none of the handlers
 * restyles the toolbar itself, so a change shows when refresh() next runs. What Start, Stop and
 * New crawl offer is worked out by free functions that take plain values and touch no widget. The
 * one thing that moves between refreshes is the spinner, driven by a timer that reads the
 * "spinning" property refresh() leaves on the Start button.
 */
#include "app/screens/crawl/crawl_toolbar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <cmath>

#include "app/ui/focus_ring.h"
#include "app/ui/icons.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

QPushButton* tool_button(const char* id, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(id));
  // Tab reaches the button but a click does not focus it, so clicking a tool leaves the keyboard
  // focus where it was, for instance in the URL field.
  button->setFocusPolicy(Qt::TabFocus);
  button->setIconSize(QSize(14, 14));
  return button;
}

QString hint(const char* key) { return ui::tr_key(key, {arg("cmd", "Ctrl")}); }

}  // namespace

// The order of the tests is the rule: the crawl's own state wins over the starting flag, so a
// running crawl offers Pause even while starting is still set. Analysing and starting share the
// loader icon and a disabled button.
StartButtonLook start_button_look(CrawlState state, bool starting) {
  if (state == CrawlState::analysing) return {"icons/loader.svg", "crawl.action.busy", "", false};
  if (state == CrawlState::running) return {"icons/pause.svg", "crawl.action.pause", "crawl.tip.pause", true};
  if (state == CrawlState::paused) return {"icons/play.svg", "crawl.action.resume", "crawl.tip.resume", true};
  if (starting) return {"icons/loader.svg", "crawl.action.starting", "crawl.tip.start", false};
  return {"icons/play.svg", "crawl.action.start", "crawl.tip.start", true};
}

CrawlActions crawl_actions(CrawlState state, bool stopped, bool starting, bool crawl_open) {
  CrawlActions actions{start_button_look(state, starting)};
  // The stopped flag counts only together with the paused state. Running with the flag still set
  // therefore gives stop = true and new_crawl = false, the same as running without it; paused with
  // the flag gives stop = false and, with a crawl open, new_crawl = true.
  stopped = stopped && state == CrawlState::paused;
  // A paused crawl can be ended too (it then reads as stopped, resumable).
  actions.stop = (state == CrawlState::running || state == CrawlState::paused) && !stopped;
  actions.new_crawl = crawl_open && (state == CrawlState::finished || stopped);
  return actions;
}

std::optional<std::string> analysis_phase_label(std::string_view phase) {
  // The phases the analysis and the plug-in hooks report, by their ids.
  static constexpr std::pair<std::string_view, std::string_view> kPhases[] = {
      {"pages", "crawl.analysis_phase.pages"},
      {"links", "crawl.analysis_phase.links"},
      {"duplicates", "crawl.analysis_phase.duplicates"},
      {"structure", "crawl.analysis_phase.structure"},
      {"opportunities", "crawl.analysis_phase.opportunities"},
      {"pages-write", "crawl.analysis_phase.pages_write"},
      {"issues", "crawl.analysis_phase.issues"},
      {"plugins", "crawl.analysis_phase.plugins"},
      {"done", "crawl.analysis_phase.done"},
  };
  // A plain scan is enough for a table this short. An id that is not in it yields no label, and
  // the caller decides what to say instead.
  for (const auto& [id, key] : kPhases) {
    if (id == phase) return ui::tr_str(key);
  }
  return std::nullopt;
}

// Missing progress and an unknown phase take the same way out, the general text without a
// percentage. The number is taken as a percentage already, not a fraction, and rounded to the
// nearest whole: 24.6 is shown as 25.
std::string analysis_text(const std::optional<std::pair<std::string, float>>& progress) {
  // A phase without a name of ours is told without its id.
  const std::optional<std::string> phase = progress ? analysis_phase_label(progress->first) : std::nullopt;
  if (!phase) return ui::tr_str("crawl.analysing");
  return ui::tr_str("crawl.analysing_phase",
                    {arg("phase", *phase), arg("percent", std::to_string(std::lround(progress->second)))});
}

CrawlToolbar::CrawlToolbar(CrawlScreen* screen, std::function<void(Action)> dispatch, QWidget* parent)
    : QWidget(parent), screen_(screen), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("crawl-toolbar"));
  setAttribute(Qt::WA_StyledBackground);
  setFixedHeight(52);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(8);

  mode_ = tool_button("mode", this);
  connect(mode_, &QPushButton::clicked, this, [this] {
    QMenu menu(this);
    QAction* spider = menu.addAction(ui::tr_key("crawl.mode.spider_item"));
    spider->setCheckable(true);
    spider->setChecked(!screen_->list_mode);
    QAction* list = menu.addAction(ui::tr_key("crawl.mode.list_item"));
    list->setCheckable(true);
    list->setChecked(screen_->list_mode);
    // exec() blocks until the menu closes and returns null when it is dismissed, which matches
    // neither action, so the mode stays as it is. The actions belong to the menu on the stack, so
    // they can be compared only inside this handler.
    QAction* chosen = menu.exec(mode_->mapToGlobal(QPoint(0, mode_->height())));
    if (chosen == spider) screen_->choose_mode(false);
    if (chosen == list) screen_->choose_mode(true);
  });
  row->addWidget(mode_);

  url_ = new QLineEdit(this);
  url_->setObjectName(QStringLiteral("url-input"));
  url_->setMinimumWidth(200);
  url_->setMaximumWidth(640);
  url_->setClearButtonEnabled(false);
  // textEdited fires for the user's typing but not for setText(), so the text refresh() writes
  // into the field does not come back here as an edit.
  connect(url_, &QLineEdit::textEdited, this, [this](const QString& text) { screen_->url_input_edited(text.toStdString()); });
  connect(url_, &QLineEdit::returnPressed, this, [this] {
    // The field's text is copied over first, so the crawl starts from what the user sees in the
    // field. The Start button does the same.
    screen_->url_input = url_->text().toStdString();
    screen_->start_from_input();
  });
  row->addWidget(url_, 1);

  url_error_ = new QLabel(this);
  url_error_->setObjectName(QStringLiteral("url-input-error"));
  url_error_->setMaximumWidth(360);
  url_error_->setVisible(false);
  row->addWidget(url_error_);

  start_ = tool_button("start", this);
  start_->setProperty("kind", "primary");
  start_ring_ = new ui::FocusRing(start_);
  connect(start_, &QPushButton::clicked, this, [this] {
    screen_->url_input = url_->text().toStdString();
    screen_->start_button();
  });
  row->addWidget(start_);

  stop_ = tool_button("stop", this);
  stop_->setProperty("kind", "danger");
  connect(stop_, &QPushButton::clicked, this, [this] {
    screen_->backend->stop_crawl();
    Q_EMIT screen_->changed();
  });
  row->addWidget(stop_);

  analysis_ = new QLabel(this);
  analysis_->setObjectName(QStringLiteral("analysis-text"));
  row->addWidget(analysis_);

  auto* drag = new QWidget(this);
  drag->setObjectName(QStringLiteral("toolbar-drag"));
  row->addWidget(drag, 1);

  new_crawl_ = tool_button("new-crawl", this);
  connect(new_crawl_, &QPushButton::clicked, this, [this] { dispatch_(Action::NewCrawl); });
  row->addWidget(new_crawl_);

  import_wrap_ = new QWidget(this);
  import_wrap_->setObjectName(QStringLiteral("import-data-wrap"));
  auto* wrap_layout = new QHBoxLayout(import_wrap_);
  wrap_layout->setContentsMargins(0, 0, 0, 0);
  import_ = tool_button("import", import_wrap_);
  wrap_layout->addWidget(import_);
  connect(import_, &QPushButton::clicked, this, [this] {
    QMenu menu(this);
    QAction* data = menu.addAction(ui::tr_key("crawl.import.menu.data"));
    QAction* logs = menu.addAction(ui::tr_key("crawl.import.menu.logs"));
    QAction* chosen = menu.exec(import_->mapToGlobal(QPoint(0, import_->height())));
    if (chosen == data) dispatch_(Action::ImportData);
    if (chosen == logs) dispatch_(Action::ImportLogs);
  });
  row->addWidget(import_wrap_);

  filters_ = tool_button("toggle-filters", this);
  filters_->setProperty("kind", "toggle");
  filters_->setCheckable(true);
  // A child of the button that stands in no layout; refresh() has to place it by hand.
  filters_dot_ = new QWidget(filters_);
  filters_dot_->setObjectName(QStringLiteral("toggle-filters-dot"));
  filters_dot_->setFixedSize(8, 8);
  // A click flips the checkable button by itself; refresh() then sets it from the screen's field,
  // which has the last word. setChecked() does not emit clicked, so that causes no second toggle.
  // The two panel toggles work the same way.
  connect(filters_, &QPushButton::clicked, this, [this] { screen_->toggle_filter_bar(); });
  row->addWidget(filters_);

  detail_toggle_ = tool_button("panel-bottom", this);
  detail_toggle_->setProperty("kind", "toggle");
  detail_toggle_->setCheckable(true);
  connect(detail_toggle_, &QPushButton::clicked, this, [this] { screen_->toggle_detail_panel(); });
  row->addWidget(detail_toggle_);

  right_toggle_ = tool_button("panel-right", this);
  right_toggle_->setProperty("kind", "toggle");
  right_toggle_->setCheckable(true);
  connect(right_toggle_, &QPushButton::clicked, this, [this] { screen_->toggle_right_panel(); });
  row->addWidget(right_toggle_);

  // The spinner turns a full turn every 1.8 s while the Start button shows it.
  auto* spin = new QTimer(this);
  spin->setInterval(100);
  // The timer runs all the time and each tick returns early unless the button is spinning.
  // Eighteen ticks of 20 degrees make a full turn, and the remainder keeps the angle below 360.
  connect(spin, &QTimer::timeout, this, [this] {
    if (!start_->property("spinning").toBool()) return;
    spin_angle_ = (spin_angle_ + 20) % 360;
    // Each tick turns the upright picture by the whole angle rather than turning the last result a
    // little further, so the blur of smoothing does not build up.
    QPixmap base = ui::icon_pixmap("icons/loader.svg", 14, start_->palette().buttonText().color());
    QTransform turn;
    turn.rotate(spin_angle_);
    start_->setIcon(QIcon(base.transformed(turn, Qt::SmoothTransformation)));
  });
  spin->start();
}

void CrawlToolbar::refresh(const ui::UiPalette& palette) {
  const CrawlScreen& s = *screen_;
  const QColor text = palette.foreground;
  mode_->setIcon(ui::icon("icons/network.svg", text));
  mode_->setText(ui::tr_key(s.list_mode ? "crawl.mode.list" : "crawl.mode.spider"));

  url_->setPlaceholderText(ui::tr_key("crawl.url_input.placeholder"));
  const QString wanted = ui::qtext(s.url_input);
  // Written only when it differs: setText() moves the cursor to the end and clears the undo
  // history, which would disturb someone typing in the middle of an address.
  if (url_->text() != wanted) url_->setText(wanted);
  // A refused address: the field's border and the reason beside it, in the danger colour.
  const bool refused = s.url_input_error.has_value();
  // Qt does not re-evaluate style sheet rules when a property they select on changes, so the field
  // is unpolished and polished again. That is costly, hence only when the flag flips.
  if (url_->property("invalid").toBool() != refused) {
    url_->setProperty("invalid", refused);
    url_->style()->unpolish(url_);
    url_->style()->polish(url_);
  }
  url_->setToolTip(refused ? ui::qtext(*s.url_input_error) : QString());
  url_error_->setVisible(refused);
  if (refused) {
    const QString reason = ui::qtext(*s.url_input_error);
    url_error_->setToolTip(reason);
    // The label shows as much of the reason as fits its maximum width of 360 pixels; the tooltips
    // carry the whole text.
    url_error_->setText(url_error_->fontMetrics().elidedText(reason, Qt::ElideRight, url_error_->maximumWidth()));
    url_error_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(ui::css(palette.danger)));
  }
  // The globe action is added on the first refresh and afterwards only given a new icon; adding it
  // each time would line up one globe after another.
  if (url_->actions().isEmpty()) url_->addAction(ui::icon("icons/globe.svg", palette.muted_foreground), QLineEdit::LeadingPosition);
  else url_->actions().front()->setIcon(ui::icon("icons/globe.svg", palette.muted_foreground));

  const bool open = s.backend->current_crawl_id().has_value();
  const CrawlActions actions = crawl_actions(s.crawl_state, s.crawl_stopped, s.starting, open);
  const StartButtonLook& look = actions.start;
  // Wrapping one side in a string_view compares the characters; comparing two const char pointers
  // would compare addresses, which need not match for equal literals.
  start_->setProperty("spinning", std::string_view(look.icon) == "icons/loader.svg");
  start_->setIcon(ui::icon(look.icon, palette.primary_foreground));
  start_ring_->set_colour(palette.primary_foreground);
  start_->setText(ui::tr_key(look.label));
  // Tests the first character of the key: an empty key, as the analysing state has, clears the
  // tooltip instead of looking up a text.
  start_->setToolTip(*look.tooltip ? hint(look.tooltip) : QString());
  start_->setEnabled(look.enabled);

  stop_->setIcon(ui::icon("icons/square.svg", QColor(Qt::white)));
  stop_->setText(ui::tr_key("crawl.action.stop"));
  stop_->setToolTip(hint("crawl.tip.stop"));
  stop_->setEnabled(actions.stop);

  analysis_->setVisible(s.crawl_state == CrawlState::analysing);
  analysis_->setText(ui::qtext(analysis_text(s.analysis_progress)));

  new_crawl_->setVisible(actions.new_crawl);
  new_crawl_->setIcon(ui::icon("icons/plus.svg", text));
  new_crawl_->setText(ui::tr_key("history.new_crawl"));
  import_->setIcon(ui::icon("icons/upload.svg", text));
  import_->setText(ui::tr_key("crawl.import.menu.label"));
  import_->setEnabled(open);
  // The reason sits on the wrapper because it explains the disabled button inside it. The button
  // has no tooltip of its own, so Qt passes the request on to the parent.
  import_wrap_->setToolTip(open ? QString() : ui::tr_key("crawl.import.needs_crawl_tip"));

  const bool hidden_active = s.hidden_filter_active();
  filters_->setIcon(ui::icon("icons/list-filter.svg", text));
  filters_->setEnabled(s.has_results());
  filters_->setChecked(s.show_filter_bar);
  filters_->setToolTip(ui::tr_key(hidden_active ? "crawl.tip.filters_hidden_active" : "crawl.tip.toggle_filters"));
  filters_dot_->setVisible(hidden_active);
  filters_dot_->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 4px;")
                                  .arg(ui::css(palette.warning), ui::css(palette.background)));
  // Repeated on each refresh because the button's width follows its content and style. The dot is
  // 8 wide, so width - 13 leaves 5 pixels to the right edge, equal to the 5 above: in a button 40
  // wide it covers 27 to 35.
  filters_dot_->move(filters_->width() - 13, 5);
  detail_toggle_->setIcon(ui::icon("icons/panel-bottom.svg", text));
  detail_toggle_->setChecked(s.show_detail_panel);
  detail_toggle_->setToolTip(hint("crawl.tip.toggle_details"));
  right_toggle_->setIcon(ui::icon("icons/panel-right.svg", text));
  right_toggle_->setChecked(s.show_right_panel);
  right_toggle_->setToolTip(hint("crawl.tip.toggle_right"));
}

}  // namespace quarnel::app::screens
