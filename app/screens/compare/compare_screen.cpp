/*
 * Lets the user pick two stored crawls, compares them in a background task and shows the answer as
 * count tiles and a list of changed addresses. The widgets are built once; later changes of picks,
 * result, theme or language go through render, which writes the present state into them. The picks
 * are indexes into crawls_, so reload has to carry them over to each new list. A result is kept
 * together with the pair of paths it was made from and dropped once the picks name another pair.
 * While the screen is visible, a timer watches the crawl state and reloads when it changes.
 */
#include "app/screens/compare/compare_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/exports/compare_crawl_list.h"
#include "app/screens/compare/change_list.h"
#include "app/screens/crawl/activatable_row.h"
#include "app/screens/compare/stat_tiles.h"
#include "app/screens/screen_widgets.h"
#include "app/window/theme.h"
#include "app/ui/background_executor.h"
#include "app/ui/choice_button.h"
#include "app/ui/element_id.h"
#include "app/ui/empty_state.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/number_format.h"
#include "app/ui/screen_header.h"
#include "app/ui/shared_rows.h"
#include "app/ui/sized_label.h"
#include "app/ui/ui_task.h"
#include "app/ui/ui_text.h"
#include "core/url/iri_form.h"
#include "core/url_utils/url_utils.h"

namespace quarnel::app::screens {
namespace {

constexpr const char* kCompareIcon = "icons/git-compare.svg";
// Shared by the head cell, the rows' change column and the eliding of their text; the columns line
// up and the cut fits only while all use the same width.
constexpr int kChangeWidth = 280;

QColor change_colour(ChangeColour colour, const ui::UiPalette& palette) {
  switch (colour) {
    case ChangeColour::info: return palette.info;
    case ChangeColour::warning: return palette.warning;
    case ChangeColour::success: return palette.success;
    case ChangeColour::danger: return palette.danger;
    // Plain leaves the switch and takes the foreground below.
    case ChangeColour::plain: break;
  }
  return palette.foreground;
}

// A count in its change colour only while it is above zero.
std::vector<compare::StatTile> stat_tiles(const std::vector<CompareStat>& stats, const ui::UiPalette& palette) {
  std::vector<compare::StatTile> tiles;
  for (const CompareStat& stat : stats) {
    compare::StatTile tile;
    tile.label = ui::tr_key(stat.label_key);
    // A count that was not computed shows a dash, which keeps it apart from a real 0.
    tile.value = stat.value ? ui::qtext(ui::format_count(*stat.value)) : QStringLiteral("\u2013");
    // A missing count is taken as 0 here, so its dash stays uncoloured as well.
    if (stat.colour != ChangeColour::plain && stat.value.value_or(0) > 0) {
      tile.colour = change_colour(stat.colour, palette);
    }
    tiles.push_back(std::move(tile));
  }
  return tiles;
}

// One change of the list: the address, and what changed in its colour, cut
// to one line until the row is opened (a click, or Enter while it has the
// focus), which shows every change whole, one a line.
class ChangeRow : public ActivatableRow {
 public:
  // Lays out two empty labels; set_change fills them. The address takes the space left over and
  // ignores its own text width, so a long one cannot push the change column out of line.
  ChangeRow(const ui::UiPalette& palette, QWidget* parent) : ActivatableRow(palette, parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(ui::rem_px(palette, 0.75), 4, ui::rem_px(palette, 0.75), 4);
    layout->setSpacing(ui::rem_px(palette, 0.75));
    url_ = ui::sized_label(QString(), 0.75, palette, this);
    url_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(url_, 1);
    what_ = colour_label(QString(), 0.75, palette.foreground, palette, this);
    what_->setFixedWidth(kChangeWidth);
    layout->addWidget(what_);
  }

  // Rows are kept between renders and may get another change at the same index, so everything that
  // depends on the change, the index, the open state or the palette is written again. The object
  // name has to be set before the style is built, since the style selects by it.
  void set_change(std::size_t index, const ComparisonRow& change, bool open, const ui::UiPalette& palette) {
    set_palette(palette);
    setObjectName(ui::element_id(QStringLiteral("cmp-row"), index));
    // Every second row is striped: index 1, 3 and so on. Selecting by id keeps the background from
    // spreading to the labels inside.
    const QString style = index % 2 == 1 ? QStringLiteral("#%1 { background: %2; }")
                                               .arg(objectName(), ui::css(ui::with_alpha_times(palette.muted, 0.55)))
                                         : QString();
    setAttribute(Qt::WA_StyledBackground, index % 2 == 1);
    // Skipped when equal, because setting a style sheet makes Qt style the row and its children
    // again, and this runs for each row on each render.
    if (styleSheet() != style) setStyleSheet(style);
    url_->setObjectName(ui::element_id(QStringLiteral("cmp-url"), index));
    url_->setText(ui::qtext(core::iri_form(change.url)));
    url_->setToolTip(url_->text());
    what_->setObjectName(ui::element_id(QStringLiteral("cmp-what"), index));
    const ChangeLook look = change_look(change);
    const QString full = ui::qtext(look.text);
    set_label_colour(what_, change_colour(look.colour, palette));
    const QString details = ui::qtext(change_details(change));
    // Opened: every change whole, wrapped. Else one line cut with "…", and
    // the tooltip, wrapped as rich text, holds every change in full.
    const QString shown = open ? details : what_->fontMetrics().elidedText(full, Qt::ElideRight, kChangeWidth);
    if (what_->wordWrap() != open) what_->setWordWrap(open);
    what_->setText(shown);
    // A row with values gets the tooltip even when its line fits, since the tooltip puts each
    // change on its own line.
    const bool cut = !open && (shown != full || !change.values.empty());
    // Escaping comes before the line breaks are put in: a title holding "<b>" shows as text, while
    // the "<br>" added afterwards still works as markup.
    what_->setToolTip(cut ? QStringLiteral("<p>") + details.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                                QStringLiteral("</p>")
                          : QString());
    url_->setWordWrap(open);
  }

 private:
  QLabel* url_;
  QLabel* what_;
};

}  // namespace

// The widgets must all exist before the first render, which writes to them. That render shows the
// texts and empty pickers at once; reload then asks for the crawls.
CompareScreen::CompareScreen(ScreenContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  const ui::UiPalette palette = ui_palette();
  const ScreenFrame frame = screen_frame(this, QStringLiteral("screen-compare"), palette, false);
  QVBoxLayout* column = frame.column;
  header_ = frame.header;

  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("cmp-bar"));
  bar_->setAttribute(Qt::WA_StyledBackground);
  bar_row_ = new QHBoxLayout(bar_);
  bar_row_->setContentsMargins(ui::rem_px(palette, 1.25), ui::rem_px(palette, 0.75),
                               ui::rem_px(palette, 1.25), ui::rem_px(palette, 0.75));
  bar_row_->setSpacing(ui::rem_px(palette, 0.75));
  baseline_label_ = ui::sized_label(QString(), 0.875, palette, bar_);
  vs_label_ = ui::sized_label(QString(), 0.875, palette, bar_);
  go_ = ui::kit_button(QStringLiteral("cmp-go"), QString(), ui::ButtonStyle::Primary, palette, bar_,
                       kCompareIcon);
  // The pick callbacks hold a guarded pointer, so a choice that arrives after the screen is gone
  // does nothing.
  QPointer<CompareScreen> self(this);
  pick_a_ = new ui::ChoiceButton(QStringLiteral("cmp-a"), [self](std::size_t i) {
    if (self) self->set_baseline(i);
  }, bar_);
  pick_b_ = new ui::ChoiceButton(QStringLiteral("cmp-b"), [self](std::size_t i) {
    if (self) self->set_current(i);
  }, bar_);
  for (QPushButton* picker : {pick_a_, pick_b_}) picker->setMinimumWidth(220);
  bar_row_->addWidget(baseline_label_);
  bar_row_->addWidget(pick_a_);
  bar_row_->addWidget(vs_label_);
  bar_row_->addWidget(pick_b_);
  bar_row_->addWidget(go_);
  bar_row_->addStretch(1);
  column->addWidget(bar_);

  result_area_ = scroll_area(QStringLiteral("cmp-result"), this);
  column->addWidget(result_area_, 1);
  build_result(palette);

  connect(go_, &QPushButton::clicked, this, [this] { start_compare(); });
  connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] { render(); });
  // Only set up here; showEvent starts it and hideEvent stops it, so a hidden screen does not
  // poll.
  follow_timer_ = new QTimer(this);
  follow_timer_->setInterval(500);
  connect(follow_timer_, &QTimer::timeout, this, [this] { follow_crawl_state(); });
  render();
  reload();
}

void CompareScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  follow_timer_->start();
  // Another crawl may be on screen since the last look (a new one, or one
  // opened from History) while the crawl state reads the same.
  if (shown_before_) reload();
  // The first show needs no reload, as the constructor has already asked for the list.
  shown_before_ = true;
}

void CompareScreen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Changes missed while hidden are picked up by the reload on the next show.
  follow_timer_->stop();
}

void CompareScreen::follow_crawl_state() {
  // The backend's mirror of its crawl, as the status bar reads it: no wait.
  const Backend& backend = *context_.backend;
  // The stopped flag is compared along with the state, because a paused crawl and a stopped one
  // can share the same state and still be labelled differently.
  const std::pair<CrawlState, bool> now{backend.crawl_state(), backend.crawl_stopped()};
  if (seen_state_ == now) return;
  // With nothing to compare against, the first look only records the state. Later ones reload once
  // per change, as the new state is stored before the reload.
  const bool first_look = !seen_state_.has_value();
  seen_state_ = now;
  if (!first_look) reload();
}

void CompareScreen::reload() {
  // One list on its way at a time; a reload asked for meanwhile follows it.
  if (loading_) {
    // However many requests come in during a load, they end in a single further one.
    reload_again_ = true;
    return;
  }
  loading_ = true;
  // Recorded before the list is fetched: if the state changes during the fetch, the next tick sees
  // a difference and asks for a newer list.
  seen_state_ = std::pair{context_.backend->crawl_state(), context_.backend->crawl_stopped()};
  // The background part works on this copy of the handle and touches none of the screen's members;
  // those are read and written in the callback that takes the answer.
  BackendHandle backend = context_.backend;
  using Listed = std::pair<std::vector<StoredCrawlRow>, std::optional<std::string>>;
  ui::run_ui_task<Listed>(
      ui::background_executor(), [backend] { return Listed{backend->list_crawls(), backend->current_crawl_id()}; },
      this, [this](Listed listed) {
        std::vector<StoredCrawlRow> crawls = std::move(listed.first);
        loading_ = false;
        // The picks follow their crawls, not their places in the list.
        const std::optional<std::pair<std::string, std::string>> before = picked_pair();
        // The old pair of paths was read above while crawls_ still held the old list. If a newer
        // crawl is listed first, a chosen crawl at index 0 is looked up by its path and found at
        // index 1.
        std::optional<std::size_t> baseline = baseline_, current = current_;
        if (!baseline_chosen_ && !current_chosen_) {
          // Picks nobody chose are the list's defaults: chosen afresh, so a
          // newer crawl on screen is the one compared, not the pair of the
          // last look.
          baseline.reset();
          current.reset();
        } else if (before) {
          baseline = find_crawl_index(crawls, before->first);
          current = find_crawl_index(crawls, before->second);
        }
        // Replaced only now, after the old indexes have been turned into paths.
        crawls_ = std::move(crawls);
        const AppliedCrawlList applied =
            apply_crawl_list(crawls_, {baseline, current}, context_.backend->take_pending_open(), listed.second);
        // A baseline that was not the list's default is a choice that stays.
        baseline_chosen_ = applied.start_compare || (baseline_chosen_ && applied.choices.baseline == baseline);
        // A pick that apply_crawl_list replaced loses its chosen mark and counts as a default from
        // then on. A comparison requested from elsewhere marks both picks as chosen, so later
        // reloads keep its pair.
        current_chosen_ = applied.start_compare || (current_chosen_ && applied.choices.current == current);
        baseline_ = applied.choices.baseline;
        current_ = applied.choices.current;
        // Has to come after the new picks are stored. It compares paths, so a result survives a
        // list that merely changed its order.
        drop_result_of_other_picks();
        if (reload_again_) {
          // Cleared before the call, or the next answer would find it still set and load again
          // without end.
          reload_again_ = false;
          reload();
        }
        if (applied.start_compare) {
          start_compare();
          return;
        }
        render();
      });
}

// Gives the picks as file paths, which keep naming the same crawls when the list changes. A
// missing pick, or an index beyond the present list, gives no pair.
std::optional<std::pair<std::string, std::string>> CompareScreen::picked_pair() const {
  if (!baseline_ || !current_ || *baseline_ >= crawls_.size() || *current_ >= crawls_.size()) return std::nullopt;
  return std::pair{crawls_[*baseline_].path_text, crawls_[*current_].path_text};
}

void CompareScreen::drop_result_of_other_picks() {
  // A pick set again to the crawl it already named leaves the pair equal, and the result stays on
  // screen.
  if (!result_ || picked_pair() == result_pair_) return;
  result_.reset();
  result_pair_.reset();
  // The open addresses belong to the dropped result's list; kept, they could open rows of the next
  // one.
  open_changes_.clear();
}

// The index comes from the picker, whose entries stand in the order of crawls_. From here on the
// baseline counts as chosen, so set_current no longer replaces it.
void CompareScreen::set_baseline(std::size_t index) {
  baseline_ = index;
  baseline_chosen_ = true;
  drop_result_of_other_picks();
  render();
}

void CompareScreen::set_current(std::size_t index) {
  current_ = index;
  current_chosen_ = true;
  // A preselected baseline of another site says nothing of this crawl: the
  // latest earlier crawl of its site is offered instead, when there is one.
  const bool baseline_fits = baseline_ && *baseline_ < crawls_.size() && index < crawls_.size() &&
                             core::url_utils::same_site_urls(crawls_[*baseline_].start_url, crawls_[index].start_url);
  // A baseline the user chose is left alone even if it is of another site. Without a preferred one
  // the old baseline stays as well.
  if (!baseline_chosen_ && !baseline_fits) {
    if (const auto preferred = preferred_baseline(crawls_, index)) baseline_ = preferred;
  }
  drop_result_of_other_picks();
  render();
}

void CompareScreen::toggle_change(std::size_t index) {
  // A row may still be activated when its result is gone or shorter; such an index is ignored.
  if (!result_ || index >= result_->rows.size()) return;
  const std::string& url = result_->rows[index].url;
  // erase returns how many it removed: 0 means the row was closed, so it is opened now. The set
  // holds addresses rather than indexes, and set_change gets the state by address.
  if (!open_changes_.erase(url)) open_changes_.insert(url);
  render();
}

// Runs one comparison at a time and does nothing until both crawls are picked. The pair is copied
// into the task and its answer, so the answer can be checked against the picks of the moment it
// arrives.
void CompareScreen::start_compare() {
  if (comparing_) return;
  const std::optional<std::pair<std::string, std::string>> pair = picked_pair();
  if (!pair) return;
  comparing_ = true;
  // The old result goes before the task starts, so the area shows the comparing text instead of
  // figures that are being replaced.
  result_.reset();
  result_pair_.reset();
  open_changes_.clear();
  BackendHandle backend = context_.backend;
  ui::run_ui_task<Failable<CrawlComparison>>(
      ui::background_executor(),
      [backend, pair = *pair] { return backend->compare_crawls(pair.first, pair.second); }, this,
      [this, pair = *pair](Failable<CrawlComparison> answer) {
        comparing_ = false;
        if (!answer) {
          // After a failure there is no result, so the empty state returns and the message is the
          // only trace; it is sent only if the context has a notifier.
          if (context_.notify) context_.notify(ui::ToastKind::Error, answer.error());
        } else if (picked_pair() == pair) {
          result_ = std::move(*answer);
          // Stored together with the result, because drop_result_of_other_picks decides by this
          // pair whether the figures still belong to the picks.
          result_pair_ = pair;
        }
        // Else the picks changed meanwhile: these figures are of other crawls.
        render();
      });
  // Shows the waiting state at once: the button is disabled and reads as comparing until the
  // answer renders again.
  render();
}

void CompareScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The screen's texts are set in render and not where the widgets are built, so rendering again
  // is enough to change their language.
  if (event->type() == QEvent::LanguageChange) render();
}

void CompareScreen::render() {
  // Fetched afresh on each render, so a theme change needs nothing beyond another call.
  const ui::UiPalette palette = ui_palette();
  header_->restyle(palette);
  header_->set_texts(ui::tr_key("compare.title"), ui::tr_key("compare.subtitle"));
  bar_->setStyleSheet(QStringLiteral("#cmp-bar { background: %1; border-bottom: 1px solid %2; }")
                          .arg(ui::css(palette.secondary), ui::css(palette.border)));
  render_pickers(palette);
  render_result(palette);
}

void CompareScreen::render_pickers(const ui::UiPalette& palette) {
  baseline_label_->setText(ui::tr_key("compare.baseline"));
  vs_label_->setText(ui::tr_key("compare.vs"));
  // Kept in the order of crawls_, since the pickers hand back a position that is used as an index
  // into that list.
  std::vector<QString> labels;
  for (const std::string& label : crawl_picker_labels(crawls_)) labels.push_back(ui::qtext(label));
  const QString placeholder = ui::tr_key("compare.choose");
  // In place: an open menu keeps its entries until it closes.
  ui::set_choice_by_index(pick_a_, baseline_, placeholder, labels);
  ui::set_choice_by_index(pick_b_, current_, placeholder, labels);
  style_picker(pick_a_, palette);
  style_picker(pick_b_, palette);
  go_->setText(ui::tr_key(comparing_ ? "compare.comparing" : "compare.go"));
  ui::style_kit_button(go_, ui::ButtonStyle::Primary, palette, kCompareIcon);
  // Mirrors the conditions under which start_compare does anything: two picks and no comparison on
  // its way.
  go_->setEnabled(baseline_.has_value() && current_.has_value() && !comparing_);
}

// Builds the result area once, with empty texts, in the order it reads from top to bottom. The
// stretch at the end must stay the last item, because render_result finds it by counting.
void CompareScreen::build_result(const ui::UiPalette& palette) {
  // Made without a parent; the scroll area takes ownership when it is set as its widget below.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("cmp-content"));
  auto* column = new QVBoxLayout(content);
  const int inset = ui::rem_px(palette, 1.25);
  column->setContentsMargins(inset, inset, inset, inset);
  column->setSpacing(ui::rem_px(palette, 0.75));
  empty_ = new ui::EmptyState("icons/git-compare.svg", palette, content);
  column->addWidget(empty_, 1);
  partial_note_ = colour_label(QString(), 0.8125, palette.warning, palette, content);
  partial_note_->setObjectName(QStringLiteral("cmp-partial-note"));
  partial_note_->setWordWrap(true);
  column->addWidget(partial_note_);
  for (QWidget*& strip : strips_) {
    // Starts without tiles; render_result fills the strips once there is a result.
    strip = compare::build_stat_tile_strip({}, palette, content);
    column->addWidget(strip);
  }
  imports_note_ = colour_label(QString(), 0.75, palette.muted_foreground, palette, content);
  imports_note_->setObjectName(QStringLiteral("cmp-imports-note"));
  imports_note_->setWordWrap(true);
  column->addWidget(imports_note_);
  heading_ = ui::sized_label(QString(), 0.875, palette, content);
  heading_->setObjectName(QStringLiteral("cmp-heading"));
  set_weight(heading_, QFont::DemiBold);
  column->addWidget(heading_);
  truncated_ = colour_label(QString(), 0.75, palette.muted_foreground, palette, content);
  truncated_->setObjectName(QStringLiteral("cmp-truncated"));
  column->addWidget(truncated_);
  table_ = new QWidget(content);
  table_->setObjectName(QStringLiteral("cmp-table"));
  table_->setAttribute(Qt::WA_StyledBackground);
  auto* rows = new QVBoxLayout(table_);
  // One pixel on each side leaves room for the table's border, which the head and the rows would
  // otherwise cover.
  rows->setContentsMargins(1, 1, 1, 1);
  rows->setSpacing(0);
  table_head_ = new QWidget(table_);
  table_head_->setObjectName(QStringLiteral("cmp-head"));
  table_head_->setAttribute(Qt::WA_StyledBackground);
  auto* head_row = new QHBoxLayout(table_head_);
  head_row->setContentsMargins(ui::rem_px(palette, 0.75), 6, ui::rem_px(palette, 0.75), 6);
  head_row->setSpacing(ui::rem_px(palette, 0.75));
  head_address_ = colour_label(QString(), 0.75, palette.muted_foreground, palette, table_head_);
  set_weight(head_address_, QFont::Medium);
  head_address_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  head_row->addWidget(head_address_, 1);
  head_change_ = colour_label(QString(), 0.75, palette.muted_foreground, palette, table_head_);
  set_weight(head_change_, QFont::Medium);
  // The same width, side margins and spacing as in ChangeRow, so that the head stands over its
  // column.
  head_change_->setFixedWidth(kChangeWidth);
  head_row->addWidget(head_change_);
  rows->addWidget(table_head_);
  change_rows_ = std::make_unique<ui::RetainedRows<QWidget>>(rows, 1);
  column->addWidget(table_);
  column->addStretch(1);
  result_area_->setWidget(content);
}

void CompareScreen::render_result(const ui::UiPalette& palette) {
  // The cast relies on build_result having given the content a QVBoxLayout. Its last item is the
  // stretch, which gets no share while the empty state is to fill the area.
  auto* column = static_cast<QVBoxLayout*>(result_area_->widget()->layout());
  const bool shown = result_.has_value();
  empty_->setVisible(!shown);
  // The empty state fills the area; with a result the list's end takes the rest.
  column->setStretch(column->count() - 1, shown ? 1 : 0);
  if (!shown) {
    empty_->restyle(palette);
    empty_->set_texts(ui::tr_key("compare.empty.title"),
                      ui::tr_key(comparing_ ? "compare.comparing" : "compare.empty.body"));
  }
  // The index doubles as the strip number for compare_strip: 0 gives the address counts, 1 the
  // changes and findings.
  for (std::size_t i = 0; i < 2; ++i) {
    strips_[i]->setVisible(shown);
    if (shown) compare::set_stat_tiles(strips_[i], stat_tiles(compare_strip(*result_, i), palette), palette);
  }
  // Above the figures it qualifies.
  const std::string partial = shown ? partial_note(*result_) : std::string();
  // Hidden when there is nothing to say, so that it leaves no gap in the column; the other notes
  // work the same way.
  partial_note_->setVisible(!partial.empty());
  partial_note_->setText(ui::qtext(partial));
  set_label_colour(partial_note_, palette.warning);
  const std::string imports = shown ? imported_findings_note(*result_) : std::string();
  imports_note_->setVisible(!imports.empty());
  imports_note_->setText(ui::qtext(imports));
  // A result without changes still shows its tiles, but no heading, table or note on truncation.
  const bool rows = shown && !result_->rows.empty();
  heading_->setVisible(rows);
  table_->setVisible(rows);
  const std::string note = rows ? truncation_note(*result_) : std::string();
  truncated_->setVisible(!note.empty());
  truncated_->setText(ui::qtext(note));
  const QString table_style = QStringLiteral("#cmp-table { border: 1px solid %1; border-radius: %2px; }")
                                  .arg(ui::css(palette.border))
                                  .arg(ui::rem_px(palette, 0.375));
  if (table_->styleSheet() != table_style) table_->setStyleSheet(table_style);
  const QString head_style = QStringLiteral("#cmp-head { background: %1; }").arg(ui::css(palette.muted));
  if (table_head_->styleSheet() != head_style) table_head_->setStyleSheet(head_style);
  head_address_->setText(ui::tr_key("compare.changes.address"));
  head_change_->setText(ui::tr_key("compare.changes.change"));
  // Without a result the table is hidden and keeps its rows for the next one.
  if (!rows) return;
  heading_->setText(ui::qtext(changes_heading(*result_)));
  std::vector<std::string> keys;
  // The keys are plain positions "0", "1" and so on, so a row stands for its place in the list and
  // not for an address.
  for (std::size_t i = 0; i < result_->rows.size(); ++i) keys.push_back(std::to_string(i));
  QPointer<CompareScreen> self(this);
  const std::vector<QWidget*> views = change_rows_->sync(keys, [&palette, self](const std::string& key) -> QWidget* {
    auto* row = new ChangeRow(palette, nullptr);
    const std::size_t index = std::stoul(key);
    // Set once, when the row is made, and still right later because a row's key does not change.
    // It looks up the result at the time of the click, so it holds no reference to an old one.
    row->on_activate = [self, index] {
      if (self) self->toggle_change(index);
    };
    return row;
  });
  for (std::size_t i = 0; i < views.size(); ++i) {
    const ComparisonRow& change = result_->rows[i];
    // The cast holds because the factory above makes nothing but ChangeRow. Kept rows and new ones
    // are both filled here, which is why the factory sets no texts.
    static_cast<ChangeRow*>(views[i])->set_change(i, change, open_changes_.contains(change.url), palette);
  }
}

}  // namespace quarnel::app::screens
