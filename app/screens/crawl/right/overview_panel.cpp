/*
 * Shows the crawl's summary figures above a tree of tabs and their filters, in one scrolling
 * column. The constructor builds the header widgets once, mostly without text; update_from then
 * runs restyle, which acts when the look has changed, and update_header and update_tree, which
 * write the screen's current figures each time. Tree rows come from a pool and are made on first
 * use. Figures travel as optionals: one without a value is printed as a placeholder but treated as
 * 0 when colours and bars are chosen. Clicks in the tree change the screen's state and leave the
 * rows to the next update.
 */
#include "app/screens/crawl/right/overview_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "app/screens/crawl/activatable_row.h"
#include "app/screens/crawl/crawl_figures.h"
#include "app/screens/crawl/filter_menu.h"
#include "app/screens/crawl/right/right_panel.h"
#include "app/screens/crawl/right/share_bar.h"
#include "app/screens/crawl/table/pages_delegate.h"
#include "app/screens/crawl/tone.h"
#include "app/screens/screen_widgets.h"
#include "app/ui/count_cells.h"
#include "app/ui/flow_layout.h"
#include "app/ui/icons.h"
#include "app/ui/number_format.h"
#include "app/ui/tabular_figures.h"
#include "app/ui/ui_text.h"
#include "app/window/theme.h"

namespace quarnel::app::screens {
namespace {

// A lookup that leaves the map alone: an id without an entry counts as 0.
std::uint64_t count_of(const FilterCounts& counts, const std::string& id) {
  const auto it = counts.find(id);
  return it == counts.end() ? 0 : it->second;
}

// The overview tree's tabs, group by group.
constexpr TabKind kTreeTabs[] = {0, 1, 5, 6, 8, 9, 10, 11, 7, 13, 12, 20, 14, 16, 3, 2, 29, 15, 27, 22, 21, 18, 19, 23, 28, 24};

// Setting a style sheet makes Qt parse it and polish the widget again even when the text is the
// same, and the tiles pass through here on each update, so an equal sheet is skipped.
void set_sheet(QWidget* widget, const QString& sheet) {
  if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

// A radius of 4 on the 8 by 8 widget made in the constructor gives a full circle.
void set_dot(QWidget* dot, const QColor& colour) {
  set_sheet(dot, QStringLiteral("background: %1; border-radius: 4px;").arg(ui::css(colour)));
}

// The overview's tiles: the shared stat tile with a 1 rem semibold figure,
// its name giving way to the figure in a narrow panel.
QWidget* tile_of(const ui::UiPalette& palette, QWidget* parent) {
  // Made with empty texts; set_tile fills in the label, the figure and its colour on each update.
  QWidget* tile = ui::stat_tile(QString(), QString(), palette, parent, {1.0, QFont::DemiBold, palette.foreground, 0});
  shrink_with_ellipsis(tile->findChild<QLabel*>(QStringLiteral("stat-label")));
  return tile;
}

// Finds the two labels by the object names the shared stat tile gives them, so those names are
// part of what this code relies on. The caption keeps the muted colour, while the figure takes the
// colour the caller picks for its value.
void set_tile(QWidget* tile, const QString& label, const QString& value, const QColor& colour,
              const ui::UiPalette& palette) {
  auto* caption = tile->findChild<QLabel*>(QStringLiteral("stat-label"));
  elide_to_width(caption, label);
  set_sheet(caption, QStringLiteral("color: %1; background: transparent;").arg(ui::css(palette.muted_foreground)));
  auto* figure = tile->findChild<QLabel*>(QStringLiteral("stat-value"));
  figure->setText(value);
  set_sheet(figure, QStringLiteral("color: %1; background: transparent;").arg(ui::css(colour)));
}

// The crawl id: as wide as its text asks, drawn cut with "…" where the tile
// gives it less, so that it asks for its whole width again as soon as the
// tile widens.
class ElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect area = contentsRect();
    // The cut string stays local. Storing it with setText would make the size hint that of the
    // short text, and the label could not grow back.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    // Drawn by hand, the text would lose what QLabel does by itself, so the alignment is mirrored
    // for right-to-left layouts and the enabled state and the palette role are passed on.
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
  }
};

// Serves both as the path of the icon and as the first half of the key that tells whether the
// chevron must be drawn again.
QString chevron_key(bool open) {
  return QString::fromLatin1(open ? "icons/chevron-down.svg" : "icons/chevron-right.svg");
}

// A tab of the tree: its chevron, its name and its count; a click opens or
// closes its filters.
class TreeTabRow : public ActivatableRow {
 public:
  TreeTabRow(const ui::UiPalette& palette, QWidget* parent) : ActivatableRow(palette, parent) {
    // A tab row never takes the selected look; show_tab marks the current tab by a heavier font
    // instead.
    set_row_look(this, false);
    setFixedHeight(28);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(ui::rem_px(palette, 0.5), 0, ui::rem_px(palette, 0.5), 0);
    line->setSpacing(ui::rem_px(palette, 0.25));
    chevron_ = new QLabel(this);
    line->addWidget(chevron_);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    shrink_with_ellipsis(label_);
    // The name takes the spare width, which keeps the count at the right edge.
    line->addWidget(label_, 1);
    count_ = new QLabel(this);
    line->addWidget(count_);
  }

  void show_tab(bool open, const QString& name, std::optional<std::uint64_t> shown, bool current,
                const ui::UiPalette& palette) {
    // The 0 is for choosing colours alone; the text is made from the optional itself, so a count
    // not yet known does not read as a real 0.
    const std::uint64_t count = shown.value_or(0);
    set_palette(palette);
    // The look is part of the key because the pixmap has the muted colour and the rem size drawn
    // into it.
    const QString icon = chevron_key(open) + look_key(palette);
    if (icon != chevron_icon_) {
      chevron_icon_ = icon;
      chevron_->setPixmap(ui::icon_pixmap(chevron_key(open).toStdString(), ui::rem_px(palette, 0.75),
                                          palette.muted_foreground));
    }
    const QColor dimmed = dimmed_text_colour(palette.dark);
    elide_to_width(label_, name);
    set_label_font(label_, 0.875, current ? QFont::DemiBold : QFont::Normal, palette);
    // The current tab keeps its full colour even with a count of 0, so that it stays readable as
    // the place the user is in; its count is still dimmed.
    set_tone(label_, count > 0 || current ? palette.foreground : dimmed, palette);
    count_->setText(ui::qtext(shown_count_text(shown)));
    set_label_font(count_, 0.75, QFont::Normal, palette);
    set_tone(count_, count > 0 ? palette.muted_foreground : dimmed, palette);
  }

 private:
  QLabel* chevron_;
  QLabel* label_;
  QLabel* count_;
  QString chevron_icon_;
};

// A filter under an open tab: its name, its share of the internal URLs and
// its count; a click selects it.
class TreeFilterRow : public ActivatableRow {
 public:
  TreeFilterRow(const ui::UiPalette& palette, QWidget* parent) : ActivatableRow(palette, parent) {
    setFixedHeight(24);
    auto* line = new QHBoxLayout(this);
    // A tab's name starts at about 1.5 rem, after its margin, chevron and spacing, so 1.75 rem
    // sets the filters slightly inside it.
    line->setContentsMargins(ui::rem_px(palette, 1.75), 0, ui::rem_px(palette, 0.5), 0);
    line->setSpacing(ui::rem_px(palette, 0.5));
    // A filter may name an element ("Canonical in <body>"): plain text.
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    shrink_with_ellipsis(label_);
    line->addWidget(label_, 1);
    bar_ = new ShareBar(46, this);
    line->addWidget(bar_);
    // Holds the bar's place without rows, so the counts stay aligned.
    gap_ = new QWidget(this);
    gap_->setFixedWidth(46);
    line->addWidget(gap_);
    number_ = new QLabel(this);
    number_->setFixedWidth(52);
    number_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(number_);
  }

  void show_filter(const QString& name, std::optional<std::uint64_t> shown, double share, bool finding, bool selected,
                   const ui::UiPalette& palette) {
    const std::uint64_t count = shown.value_or(0);
    set_palette(palette);
    // Set on each update and not in the constructor, since the same row gains and loses the
    // selection over its life.
    set_row_look(this, selected);
    const QColor dimmed = dimmed_text_colour(palette.dark);
    elide_to_width(label_, name);
    set_label_font(label_, 0.75, selected ? QFont::Medium : QFont::Normal, palette);
    set_tone(label_, count > 0 ? palette.foreground : dimmed, palette);
    // Exactly one of the bar and the gap is visible. Both are 46 pixels wide, so a count going
    // from 0 to 5 swaps them without moving the name or the number.
    bar_->setVisible(count > 0);
    gap_->setVisible(count == 0);
    // With a count of 0 the bar is hidden and keeps its last share and colours, which are set
    // again before it matters.
    if (count > 0) {
      // Findings get the warning colour, which sets them apart from plain filters in the primary
      // colour.
      bar_->set(share, finding ? palette.warning : ui::with_alpha_times(palette.primary, 0.8), palette.muted);
    }
    number_->setText(ui::qtext(shown_count_text(shown)));
    set_label_font(number_, 0.75, QFont::Normal, palette);
    set_tone(number_, count > 0 ? palette.muted_foreground : dimmed, palette);
  }

 private:
  QLabel* label_;
  ShareBar* bar_;
  QWidget* gap_;
  QLabel* number_;
};

}  // namespace

// The context is moved into the member here, so the body and its handlers must use context_; the
// parameter is spent by then.
OverviewPanel::OverviewPanel(CrawlScreen* screen, RightPanelContext context, QWidget* parent)
    : ui::VerticalScrollArea(parent), screen_(screen), context_(std::move(context)) {
  const ui::UiPalette palette = ui_palette();
  auto* root = new QWidget(this);
  root->setObjectName(QStringLiteral("overview"));
  auto* column = new QVBoxLayout(root);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new QWidget(root);
  header_->setObjectName(QStringLiteral("overview-header"));
  header_->setAttribute(Qt::WA_StyledBackground);
  auto* blocks = new QVBoxLayout(header_);
  blocks->setContentsMargins(ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.625), ui::rem_px(palette, 0.75),
                             ui::rem_px(palette, 0.625));
  blocks->setSpacing(ui::rem_px(palette, 0.5));

  auto* top = new QHBoxLayout();
  top->setSpacing(ui::rem_px(palette, 0.75));
  health_ = tile_of(palette, header_);
  health_->setObjectName(QStringLiteral("health-score"));
  // Both tiles start at the row's top, whichever is the taller.
  top->addWidget(health_, 1, Qt::AlignTop);
  id_tile_ = new QWidget(header_);
  auto* tile_column = new QVBoxLayout(id_tile_);
  tile_column->setContentsMargins(0, 0, 0, 0);
  tile_column->setSpacing(ui::rem_px(palette, 0.125));
  id_caption_ = label_of(QString(), 0.75, palette.muted_foreground, palette, id_tile_);
  tile_column->addWidget(id_caption_);
  auto* value_row = new QHBoxLayout();
  value_row->setSpacing(ui::rem_px(palette, 0.25));
  id_value_ = new ElidedLabel(id_tile_);
  set_label_font(id_value_, 0.875, QFont::Normal, palette);
  id_value_->setObjectName(QStringLiteral("crawl-id-value"));
  id_value_->setProperty("data", true);
  // Cut further when the tile is narrow: the copy button stays in view.
  id_value_->setMinimumWidth(1);
  value_row->addWidget(id_value_);
  copy_ = new QPushButton(id_tile_);
  copy_->setObjectName(QStringLiteral("copy-crawl-id"));
  copy_->setFlat(true);
  copy_->setFixedSize(24, 24);
  connect(copy_, &QPushButton::clicked, this, [this] {
    // The id the tile shows, whatever has changed since.
    QApplication::clipboard()->setText(ui::qtext(shown_id_));
    // The callbacks of the context may be left empty: the copy then happens without a message. The
    // rendering button below tests its callback in the same way.
    if (context_.toast_success) context_.toast_success(ui::tr_str("crawl.summary.id_copied"));
  });
  value_row->addWidget(copy_);
  // The spare width goes after the button, which keeps it next to the end of the id and not at the
  // far edge of the tile.
  value_row->addStretch(1);
  tile_column->addLayout(value_row);
  top->addWidget(id_tile_, 1, Qt::AlignTop);
  blocks->addLayout(top);

  note_ = label_of(QString(), 0.75, palette.muted_foreground, palette, header_);
  note_->setWordWrap(true);
  blocks->addWidget(note_);
  text_only_ = label_of(QString(), 0.75, palette.muted_foreground, palette, header_);
  text_only_->setWordWrap(true);
  blocks->addWidget(text_only_);
  render_failed_ = label_of(QString(), 0.75, palette.warning, palette, header_);
  render_failed_->setObjectName(QStringLiteral("health-render-failed"));
  render_failed_->setWordWrap(true);
  render_failed_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  blocks->addWidget(render_failed_);
  open_rendering_ = new QPushButton(header_);
  open_rendering_->setObjectName(QStringLiteral("health-open-rendering"));
  connect(open_rendering_, &QPushButton::clicked, this, [this] {
    if (context_.dispatch) context_.dispatch(Action::ConfigSection2);
  });
  blocks->addWidget(open_rendering_, 0, Qt::AlignLeft);

  for (int row = 0; row < 2; ++row) {
    auto* line = new QHBoxLayout();
    line->setSpacing(ui::rem_px(palette, 0.75));
    for (int i = 0; i < 2; ++i) {
      // A reference to the slot, so that the next line stores the tile in tiles_. The index runs
      // row by row: row 1, column 0 is 1 * 2 + 0 = 2. update_header relies on that order: internal
      // URLs and HTML pages above, redirects and errors below.
      QWidget*& tile = tiles_[static_cast<std::size_t>(row * 2 + i)];
      tile = tile_of(palette, header_);
      line->addWidget(tile, 1);
    }
    blocks->addLayout(line);
  }

  // The three figures wrap onto a second line rather than be cut.
  auto* findings_box = new QWidget(header_);
  auto* flow = new ui::FlowLayout(findings_box, ui::rem_px(palette, 0.75));
  flow->setContentsMargins(0, 0, 0, 0);
  // The index ties three lists together: the dots and labels made here, the colours in restyle and
  // the keys in update_header. 0 is issues in the danger colour, 1 warnings, 2 opportunities in
  // the info colour. Changing the order in one place means changing it in the others.
  for (std::size_t k = 0; k < 3; ++k) {
    auto* figure = new QWidget(findings_box);
    auto* pair = new QHBoxLayout(figure);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(ui::rem_px(palette, 0.375));
    dots_[k] = new QWidget(figure);
    dots_[k]->setFixedSize(8, 8);
    pair->addWidget(dots_[k], 0, Qt::AlignVCenter);
    findings_[k] = label_of(QString(), 0.75, palette.foreground, palette, figure);
    findings_[k]->setObjectName(QStringLiteral("summary-findings-%1").arg(k));
    pair->addWidget(findings_[k]);
    flow->addWidget(figure);
  }
  blocks->addWidget(findings_box);
  column->addWidget(header_);

  tree_ = new QWidget(root);
  tree_->setObjectName(QStringLiteral("overview-tree"));
  auto* tree_column = new QVBoxLayout(tree_);
  tree_column->setContentsMargins(ui::rem_px(palette, 0.25), ui::rem_px(palette, 0.25), ui::rem_px(palette, 0.25),
                                  ui::rem_px(palette, 0.25));
  tree_column->setSpacing(0);
  tree_column->addStretch(1);
  tree_rows_.attach(tree_column);
  column->addWidget(tree_, 1);
  set_content(root);
}

// Refreshes what depends on the look and not on the crawl. The fixed captions are fetched here
// too, so they change only when look_key gives a new value; a text that depends on the crawl
// belongs in update_header.
void OverviewPanel::restyle(const ui::UiPalette& palette) {
  const QString look = look_key(palette);
  if (look == look_) return;
  look_ = look;
  id_caption_->setText(ui::tr_key("crawl.summary.crawl_id"));
  set_tone(id_caption_, palette.muted_foreground, palette);
  // Changes the family on a copy of the current font, which keeps the size and weight the
  // constructor gave the label.
  QFont mono = id_value_->font();
  mono.setFamily(palette.mono_family);
  id_value_->setFont(mono);
  set_tone(id_value_, palette.foreground, palette);
  copy_->setIcon(ui::icon("icons/copy.svg", palette.muted_foreground));
  copy_->setToolTip(ui::tr_key("crawl.summary.copy_id"));
  note_->setText(ui::tr_key("crawl.health.indicative"));
  set_tone(note_, palette.muted_foreground, palette);
  text_only_->setText(ui::tr_key("crawl.health.text_only"));
  set_tone(text_only_, palette.muted_foreground, palette);
  set_tone(render_failed_, palette.warning, palette);
  open_rendering_->setText(ui::tr_key("crawl.open_rendering"));
  const QColor dots[] = {palette.danger, palette.warning, palette.info};
  for (std::size_t k = 0; k < 3; ++k) set_dot(dots_[k], dots[k]);
}

void OverviewPanel::update_from(const ui::UiPalette& palette) {
  restyle(palette);
  update_header(palette);
  update_tree(palette);
}

void OverviewPanel::update_header(const ui::UiPalette& palette) {
  const CrawlScreen& s = *screen_;
  // Decides whether the health block shows at all. The score is read separately below and may have
  // no value yet while the block is already visible.
  const bool health = s.overview && s.overview->pages > 0;
  health_->setVisible(health);
  note_->setVisible(health);
  text_only_->setVisible(health && s.text_only);
  open_rendering_->setVisible(health && s.text_only);
  if (health) {
    // "–" while the analysis or a read since the counts moved is on its way.
    const std::optional<CrawlHealth> shown = s.shown_health();
    if (shown) {
      const HealthLevel level = health_level(shown->score, palette);
      set_tile(health_, ui::tr_key("crawl.health.label"), ui::qtext(health_value_text(shown->score)), level.colour,
               palette);
    } else {
      set_tile(health_, ui::tr_key("crawl.health.label"), ui::qtext(shown_count_text(std::nullopt)),
               palette.foreground, palette);
    }
    // The plural form follows the number of pages. Without a score the tooltip is cleared, or the
    // figures of the previous score would stay on a tile that shows none.
    health_->setToolTip(shown ? ui::qtext(translate_plural("crawl.health.tooltip", shown->pages,
                                                           std::initializer_list<TextArg>{
                                                               arg("errors", ui::format_count(shown->pages_with_errors)),
                                                               arg("n", ui::format_count(shown->pages))})
                                              .str())
                              : QString());
  }
  // Two optionals become one: no overview and an overview without a tally both end with the
  // message hidden. This does not depend on the health block, so failed renders are reported even
  // when that block is hidden.
  const std::optional<core::RenderTally> render = s.overview ? s.overview->render : std::nullopt;
  const bool render_failed = render && render->failed > 0;
  render_failed_->setVisible(render_failed);
  if (render_failed) {
    // The failures are set against the attempts, not against the crawled pages: 18 rendered and 2
    // failed read as 2 of 20, and the 20 also picks the plural form.
    const std::uint64_t tried = render->rendered + render->failed;
    render_failed_->setText(ui::qtext(
        translate_plural("crawl.health.render_failed", tried,
                         std::initializer_list<TextArg>{arg("failed", ui::format_count(render->failed)),
                                                        arg("n", ui::format_count(tried)),
                                                        arg("reason", render->first_failure.value_or(""))})
            .str()));
  }
  const std::optional<std::string> id = s.backend->current_crawl_id();
  id_tile_->setVisible(id.has_value());
  // Without an id the whole tile is hidden, the copy button with it, so shown_id_ may keep its old
  // value until the next id arrives.
  if (id) {
    shown_id_ = *id;
    id_value_->setText(ui::qtext(shorten_id(*id)));
    id_value_->setToolTip(ui::qtext(*id));
  }
  auto count_text = [&](std::optional<std::uint64_t> n) { return ui::qtext(shown_count_text(n)); };
  // The status bar's figure too.
  const std::optional<std::uint64_t> errors = s.shown_error_count();
  set_tile(tiles_[0], ui::tr_key("crawl.overview.internal_urls"), count_text(s.shown_count("internal.all")),
           palette.foreground, palette);
  set_tile(tiles_[1], ui::tr_key("crawl.overview.html_pages"), count_text(s.shown_count("internal.html")),
           palette.foreground, palette);
  set_tile(tiles_[2], ui::tr_key("crawl.overview.redirects"),
           count_text(s.shown_count("response_codes.redirection_3xx")), palette.foreground, palette);
  // The danger colour needs a known count above 0. Both a count of 0 and one still on its way use
  // the normal text colour.
  set_tile(tiles_[3], ui::tr_key("crawl.overview.errors"), count_text(errors),
           errors.value_or(0) > 0 ? palette.danger : palette.foreground, palette);
  // "–" for each while they are counted, in the plural of no figure.
  const std::optional<std::array<std::uint64_t, 3>> kinds = s.shown_finding_kinds();
  const char* keys[] = {"crawl.findings.issue", "crawl.findings.warning", "crawl.findings.opportunity"};
  for (std::size_t k = 0; k < 3; ++k) {
    // With kinds of 3, 0 and 7 the middle figure reads 0 and is dimmed. Without kinds all three
    // are dimmed too, but show the placeholder in place of a number.
    const std::optional<std::uint64_t> n = kinds ? std::optional((*kinds)[k]) : std::nullopt;
    findings_[k]->setText(ui::qtext(
        translate_plural(keys[k], n.value_or(0), std::initializer_list<TextArg>{arg("n", shown_count_text(n))}).str()));
    set_tone(findings_[k], n.value_or(0) > 0 ? palette.foreground : dimmed_text_colour(palette.dark), palette);
  }
}

// Places the rows of one pass between begin and end: each tab, followed at once by its filters
// when it is open. Tab and filter rows share one pool, and the prefixes "ov-" and "ovf-" keep
// their keys apart.
void OverviewPanel::update_tree(const ui::UiPalette& palette) {
  CrawlScreen* target = screen_;
  const CrawlScreen& s = *screen_;
  // The divisor of the bars, held at 1 or more so that a crawl without internal URLs does not
  // divide by 0. It is read from the raw counts, since a divisor needs a number even where the
  // shown count has no value.
  const std::uint64_t total = std::max<std::uint64_t>(count_of(s.filter_counts, "internal.all"), 1);
  // One of these views takes the place of the URL grid's filter, so while it is on no tab is
  // marked as current and no filter as selected.
  const bool side = s.show_broken || s.show_opportunities || s.show_imported;
  tree_rows_.begin();
  for (TabKind tab : kTreeTabs) {
    const std::string name(tab_english_name(tab));
    // The English name is the key in expanded_tabs whatever text the row displays. The Folders
    // section keeps its paths in the same set; those begin with a slash.
    const bool open = s.expanded_tabs.contains(name);
    const std::optional<std::uint64_t> count = s.shown_count(tab_all_filter(tab));
    // The logs tab also counts as current while the bot hits show, whichever tab current_tab
    // holds.
    const bool current = !side && (s.current_tab == tab || (tab == kLogsTab && s.show_bot_hits));
    auto* row = tree_rows_.place<TreeTabRow>(ui::qtext("ov-" + name), [&] {
      auto* made = new TreeTabRow(palette, tree_);
      made->setObjectName(ui::qtext("ov-" + name));
      // The row is kept after this pass, so the handler copies the name; a reference to the loop's
      // local would dangle at the first click.
      made->on_activate = [target, name] {
        if (target->expanded_tabs.contains(name)) target->expanded_tabs.erase(name);
        else target->expanded_tabs.insert(name);
        Q_EMIT target->changed();
      };
      return made;
    });
    row->show_tab(open, ui::qtext(english_text_transform(tab_group_header(tab))), count, current, palette);
    // The filters of a closed tab are not placed in this pass.
    if (!open) continue;
    for (const FilterEntry& entry : tab_filter_list(tab)) {
      const std::optional<std::uint64_t> n = s.shown_count(entry.id);
      // While bot hits show, current_filter may still hold an id, but it is not what the user
      // sees, so its row is not marked.
      const bool selected = entry.id == s.current_filter && !s.show_bot_hits && !side;
      auto* filter_row = tree_rows_.place<TreeFilterRow>(ui::qtext("ovf-" + entry.id), [&] {
        auto* made = new TreeFilterRow(palette, tree_);
        made->setObjectName(ui::qtext("ovf-" + entry.id));
        // Copies for the handler, because entry is a reference that ends with this turn of the
        // loop while the row lives on.
        const TabKind entry_tab = entry.tab;
        const std::string id = entry.id;
        made->on_activate = [target, entry_tab, id] { target->select_filter(entry_tab, id); };
        return made;
      });
      // The lower bound keeps a small share visible: 10 of 2,000 is 0.005 and is drawn as 0.04,
      // about 2 of the bar's 46 pixels, while 500 of 2,000 stays 0.25. The upper bound holds for a
      // filter that counts more than the internal URLs. A count of 0 also gives 0.04, but
      // show_filter hides the bar then.
      const double share = std::clamp(static_cast<double>(n.value_or(0)) / static_cast<double>(total), 0.04, 1.0);
      filter_row->show_filter(ui::qtext(english_text_transform(filter_entry_label(entry))), n, share, entry.is_finding,
                              selected, palette);
    }
  }
  tree_rows_.end();
}

}  // namespace quarnel::app::screens
