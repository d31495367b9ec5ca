#include "app/screens/compare/compare_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/exports/compare_crawl_list.h"
#include "app/screens/compare/change_list.h"
#include "app/screens/compare/stat_tiles.h"
#include "app/screens/screen_widgets.h"
#include "app/window/theme.h"
#include "app/ui/background_executor.h"
#include "app/ui/element_id.h"
#include "app/ui/empty_state.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/number_format.h"
#include "app/ui/screen_header.h"
#include "app/ui/shared_rows.h"
#include "app/ui/sized_label.h"
#include "app/ui/ui_task.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

constexpr const char* kCompareIcon = "icons/git-compare.svg";
constexpr int kChangeWidth = 280;

QColor change_colour(ChangeColour colour, const ui::UiPalette& palette) {
  switch (colour) {
    case ChangeColour::info: return palette.info;
    case ChangeColour::warning: return palette.warning;
    case ChangeColour::success: return palette.success;
    case ChangeColour::danger: return palette.danger;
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
    tile.value = ui::qtext(ui::format_count(stat.value));
    if (stat.colour != ChangeColour::plain && stat.value > 0) tile.colour = change_colour(stat.colour, palette);
    tiles.push_back(std::move(tile));
  }
  return tiles;
}

QWidget* render_change_row(std::size_t index, const ComparisonRow& change,
                           const ui::UiPalette& palette, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(ui::element_id(QStringLiteral("cmp-row"), index));
  if (index % 2 == 1) {
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(
        QStringLiteral("#%1 { background: %2; }")
            .arg(row->objectName(), ui::css(ui::with_alpha_times(palette.muted, 0.55))));
  }
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(ui::rem_px(palette, 0.75), 4, ui::rem_px(palette, 0.75), 4);
  layout->setSpacing(ui::rem_px(palette, 0.75));
  QLabel* url = ui::sized_label(QString::fromStdString(change.url), 0.75, palette, row);
  url->setObjectName(ui::element_id(QStringLiteral("cmp-url"), index));
  url->setToolTip(QString::fromStdString(change.url));
  url->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(url, 1);
  const ChangeLook look = change_look(change.change);
  QLabel* what =
      colour_label(ui::qtext(look.text), 0.75, change_colour(look.colour, palette), palette, row);
  what->setObjectName(ui::element_id(QStringLiteral("cmp-what"), index));
  what->setFixedWidth(kChangeWidth);
  layout->addWidget(what);
  return row;
}

}  // namespace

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
  bar_row_->addWidget(baseline_label_);
  bar_row_->addWidget(vs_label_);
  bar_row_->addWidget(go_);
  bar_row_->addStretch(1);
  column->addWidget(bar_);

  result_area_ = scroll_area(QStringLiteral("cmp-result"), this);
  column->addWidget(result_area_, 1);

  connect(go_, &QPushButton::clicked, this, [this] { start_compare(); });
  connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
    ++result_revision_;
    render();
  });
  render();
  reload();
}

void CompareScreen::reload() {
  BackendHandle backend = context_.backend;
  ui::run_ui_task<std::vector<StoredCrawlRow>>(
      ui::background_executor(), [backend] { return backend->list_crawls(); }, this,
      [this](std::vector<StoredCrawlRow> crawls) {
        crawls_ = std::move(crawls);
        const AppliedCrawlList applied =
            apply_crawl_list(crawls_, {baseline_, current_}, context_.backend->take_pending_open());
        baseline_ = applied.choices.baseline;
        current_ = applied.choices.current;
        if (applied.start_compare) {
          start_compare();
          return;
        }
        render();
      });
}

void CompareScreen::set_baseline(std::size_t index) {
  baseline_ = index;
  render();
}

void CompareScreen::set_current(std::size_t index) {
  current_ = index;
  render();
}

void CompareScreen::start_compare() {
  if (!baseline_ || !current_ || comparing_) return;
  if (*baseline_ >= crawls_.size() || *current_ >= crawls_.size()) return;
  comparing_ = true;
  result_.reset();
  ++result_revision_;
  const std::string first = crawls_[*baseline_].path_text;
  const std::string second = crawls_[*current_].path_text;
  BackendHandle backend = context_.backend;
  ui::run_ui_task<Failable<CrawlComparison>>(
      ui::background_executor(),
      [backend, first, second] { return backend->compare_crawls(first, second); }, this,
      [this](Failable<CrawlComparison> answer) {
        comparing_ = false;
        ++result_revision_;
        if (answer) {
          result_ = std::move(*answer);
        } else if (context_.notify) {
          context_.notify(ui::ToastKind::Error, answer.error());
        }
        render();
      });
  render();
}

void CompareScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    ++result_revision_;
    render();
  }
}

void CompareScreen::render() {
  const ui::UiPalette palette = ui_palette();
  header_->restyle(palette);
  header_->set_texts(ui::tr_key("compare.title"), ui::tr_key("compare.subtitle"));
  bar_->setStyleSheet(QStringLiteral("#cmp-bar { background: %1; border-bottom: 1px solid %2; }")
                          .arg(ui::css(palette.secondary), ui::css(palette.border)));
  render_pickers(palette);
  if (shown_revision_ != result_revision_) {
    shown_revision_ = result_revision_;
    render_result(palette);
  }
}

void CompareScreen::render_pickers(const ui::UiPalette& palette) {
  baseline_label_->setText(ui::tr_key("compare.baseline"));
  vs_label_->setText(ui::tr_key("compare.vs"));
  std::vector<QString> labels;
  for (const std::string& label : crawl_picker_labels(crawls_)) labels.push_back(ui::qtext(label));
  const QString placeholder = ui::tr_key("compare.choose");
  QPointer<CompareScreen> self(this);
  auto make = [&](const char* id, std::optional<std::size_t> selected, QPushButton* old,
                  void (CompareScreen::*set)(std::size_t)) {
    QPushButton* picker = ui::choice_button(
        QString::fromLatin1(id), selected, placeholder, labels,
        [self, set](std::size_t i) {
          if (self) (self.data()->*set)(i);
        },
        bar_);
    style_picker(picker, palette);
    picker->setMinimumWidth(220);
    if (old != nullptr) {
      delete bar_row_->replaceWidget(old, picker);  // the old widget's layout item is ours to free
      old->hide();
      old->deleteLater();  // its menu may be the one that called us
    }
    return picker;
  };
  if (pick_a_ == nullptr) {
    pick_a_ = make("cmp-a", baseline_, nullptr, &CompareScreen::set_baseline);
    bar_row_->insertWidget(1, pick_a_);
    pick_b_ = make("cmp-b", current_, nullptr, &CompareScreen::set_current);
    bar_row_->insertWidget(3, pick_b_);
  } else {
    pick_a_ = make("cmp-a", baseline_, pick_a_, &CompareScreen::set_baseline);
    pick_b_ = make("cmp-b", current_, pick_b_, &CompareScreen::set_current);
  }
  go_->setText(ui::tr_key(comparing_ ? "compare.comparing" : "compare.go"));
  ui::style_kit_button(go_, ui::ButtonStyle::Primary, palette, kCompareIcon);
  go_->setEnabled(baseline_.has_value() && current_.has_value() && !comparing_);
}

void CompareScreen::render_result(const ui::UiPalette& palette) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("cmp-content"));
  auto* column = new QVBoxLayout(content);
  const int inset = ui::rem_px(palette, 1.25);
  column->setContentsMargins(inset, inset, inset, inset);
  column->setSpacing(ui::rem_px(palette, 0.75));
  if (!result_) {
    column->addWidget(
        ui::empty_state("icons/git-compare.svg", ui::tr_key("compare.empty.title"),
                        ui::tr_key(comparing_ ? "compare.comparing" : "compare.empty.body"),
                        palette, content),
        1);
    result_area_->setWidget(content);
    return;
  }
  const CrawlComparison& c = *result_;
  column->addWidget(
      compare::build_stat_tile_strip(stat_tiles(compare_strip(c, 0), palette), palette, content));
  column->addWidget(
      compare::build_stat_tile_strip(stat_tiles(compare_strip(c, 1), palette), palette, content));
  if (!c.rows.empty()) {
    QLabel* heading = ui::sized_label(ui::qtext(changes_heading(c)), 0.875, palette, content);
    heading->setObjectName(QStringLiteral("cmp-heading"));
    set_weight(heading, QFont::DemiBold);
    column->addWidget(heading);
    const std::string note = truncation_note(c);
    if (!note.empty()) {
      QLabel* truncated =
          colour_label(ui::qtext(note), 0.75, palette.muted_foreground, palette, content);
      truncated->setObjectName(QStringLiteral("cmp-truncated"));
      column->addWidget(truncated);
    }
    auto* table = new QWidget(content);
    table->setObjectName(QStringLiteral("cmp-table"));
    table->setAttribute(Qt::WA_StyledBackground);
    table->setStyleSheet(QStringLiteral("#cmp-table { border: 1px solid %1; border-radius: %2px; }")
                             .arg(ui::css(palette.border))
                             .arg(ui::rem_px(palette, 0.375)));
    auto* rows = new QVBoxLayout(table);
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    auto* head = new QWidget(table);
    head->setObjectName(QStringLiteral("cmp-head"));
    head->setAttribute(Qt::WA_StyledBackground);
    head->setStyleSheet(
        QStringLiteral("#cmp-head { background: %1; }").arg(ui::css(palette.muted)));
    auto* head_row = new QHBoxLayout(head);
    head_row->setContentsMargins(ui::rem_px(palette, 0.75), 6, ui::rem_px(palette, 0.75), 6);
    head_row->setSpacing(ui::rem_px(palette, 0.75));
    QLabel* address = colour_label(ui::tr_key("compare.changes.address"), 0.75,
                                   palette.muted_foreground, palette, head);
    set_weight(address, QFont::Medium);
    address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head_row->addWidget(address, 1);
    QLabel* change = colour_label(ui::tr_key("compare.changes.change"), 0.75,
                                  palette.muted_foreground, palette, head);
    set_weight(change, QFont::Medium);
    change->setFixedWidth(kChangeWidth);
    head_row->addWidget(change);
    rows->addWidget(head);
    for (std::size_t i = 0; i < c.rows.size(); ++i)
      rows->addWidget(render_change_row(i, c.rows[i], palette, table));
    column->addWidget(table);
  }
  column->addStretch(1);
  result_area_->setWidget(content);
}

}  // namespace quarnel::app::screens
