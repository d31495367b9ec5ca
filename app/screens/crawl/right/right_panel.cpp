/*
 * Builds the crawl screen's right panel as Qt widgets: a strip of section tabs and, under it, the
 * body of the one section shown. render_right_panel takes the tabs from right_sections and the
 * section from shown_section, then builds that body alone. Figures are read from CrawlScreen
 * during the call, so the widgets are a snapshot and a new figure needs a new build. Clicks travel
 * the other way: handlers hold a plain pointer to the screen and change its state or call it, so
 * the screen must outlive the widgets. Opened tabs and folders live in the screen's expanded_tabs,
 * which lets a rebuilt tree come back as it was.
 */
#include "app/screens/crawl/right/right_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/screens/crawl/activatable_row.h"
#include "app/screens/crawl/crawl_figures.h"
#include "app/screens/crawl/detail/finding_labels.h"
#include "app/screens/crawl/empty_state.h"
#include "app/screens/crawl/detail/fix_with_ai.h"
#include "app/screens/crawl/filter_menu.h"
#include "app/screens/crawl/right/findings_panel.h"
#include "app/screens/crawl/side/bot_renderers.h"
#include "app/screens/crawl/table/pages_delegate.h"
#include "app/screens/crawl/tone.h"
#include "app/screens/screen_widgets.h"
#include "app/ui/count_cells.h"
#include "app/ui/flow_layout.h"
#include "app/ui/icons.h"
#include "app/ui/number_format.h"
#include "app/ui/tabs/tab_strip.h"
#include "app/ui/text_width.h"
#include "app/ui/ui_text.h"
#include "app/ui/vertical_scroll_area.h"
#include "app/window/theme.h"
#include "core/text/unicode.h"

namespace quarnel::app::screens {
namespace {

// Ties a section to its translation key and icon path. The key is looked up when the tabs are
// measured or drawn, so the table itself holds no translated text.
struct SectionRow {
  RightSection section;
  const char* key;
  const char* icon;
};
// The order here does not set the order of the tabs, which right_sections decides. The first row
// matters, though: section_row falls back to it.
constexpr SectionRow kSections[] = {
    {RightSection::overview, "crawl.right_tab.overview", "icons/layout-dashboard.svg"},
    {RightSection::bots, "crawl.right_tab.bots", "icons/bot.svg"},
    {RightSection::issues, "crawl.right_tab.issues", "icons/triangle-alert.svg"},
    {RightSection::structure, "crawl.right_tab.structure", "icons/folder-tree.svg"},
    {RightSection::timings, "crawl.right_tab.timings", "icons/timer.svg"},
};

// A section without a row gets the first one, so the returned reference is valid for any value; it
// points into the constant table and never dangles.
const SectionRow& section_row(RightSection section) {
  for (const SectionRow& row : kSections) {
    if (row.section == section) return row;
  }
  return kSections[0];
}

// An id with no entry counts as 0. find() is used rather than operator[], since the map is const
// and a lookup must not add entries.
std::uint64_t count_of(const FilterCounts& counts, const std::string& id) {
  const auto it = counts.find(id);
  return it == counts.end() ? 0 : it->second;
}

// A 46 or 50 px track with its fill.
class ShareBar : public QWidget {
 public:
  // share is the filled part of the width, from 0 to 1. Painting does not clamp it, so callers
  // have to keep it in range.
  ShareBar(double share, QColor fill, QColor track, int width, QWidget* parent)
      : QWidget(parent), share_(share), fill_(std::move(fill)), track_(std::move(track)) {
    setFixedSize(width, 8);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The 4 px track starts at y = 2 in a widget 8 px high, which centres it. With width 46 and
    // share 0.5 the fill drawn over it is 23 px wide.
    const QRectF track(0, 2, width(), 4);
    painter.setBrush(track_);
    painter.drawRoundedRect(track, 2, 2);
    painter.setBrush(fill_);
    painter.drawRoundedRect(QRectF(0, 2, width() * share_, 4), 2, 2);
  }

 private:
  double share_;
  QColor fill_;
  QColor track_;
};

// The overview's tiles: the shared stat tile with a 1 rem semibold figure.
QWidget* stat_tile_of(const QString& label, const QString& value, const QColor& colour, const ui::UiPalette& palette,
                      QWidget* parent) {
  QWidget* tile = ui::stat_tile(label, value, palette, parent, {1.0, QFont::DemiBold, colour, 0});
  // The name gives way to the figure in a narrow panel, never the figure.
  if (auto* name = tile->findChild<QLabel*>(QStringLiteral("stat-label"))) shrink_with_ellipsis(name);
  return tile;
}

QWidget* empty_block(const char* icon, const char* title, const char* body, const ui::UiPalette& palette,
                     QWidget* parent) {
  return empty_state_box(QString::fromLatin1(icon), ui::tr_key(title), ui::tr_key(body), palette, parent);
}

QScrollArea* scrolling(QWidget* content, QWidget* parent) {
  auto* scroll = new ui::VerticalScrollArea(parent);
  scroll->set_content(content);
  return scroll;
}

// The overview tree's tabs, group by group.
constexpr TabKind kTreeTabs[] = {0, 1, 5, 6, 8, 9, 10, 11, 7, 13, 12, 20, 14, 16, 3, 2, 29, 15, 27, 22, 21, 18, 19, 23, 28, 24};

// Adds one row for each entry of kTreeTabs, and filter rows under the tabs that are open. Opening
// a tab does not add rows to this tree: the click edits expanded_tabs and emits changed(), and the
// filters appear when the tree is built again from that set.
QWidget* tab_tree(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent) {
  auto* tree = new QWidget(parent);
  tree->setObjectName(QStringLiteral("overview-tree"));
  auto* column = new QVBoxLayout(tree);
  column->setContentsMargins(ui::rem_px(palette, 0.25), ui::rem_px(palette, 0.25), ui::rem_px(palette, 0.25),
                             ui::rem_px(palette, 0.25));
  column->setSpacing(0);
  const QColor dimmed = dimmed_text_colour(palette.dark);
  // The whole that the filter bars are measured against. It is at least 1, so a crawl with no
  // internal URLs does not divide by zero below.
  const std::uint64_t total = std::max<std::uint64_t>(count_of(screen.filter_counts, "internal.all"), 1);
  CrawlScreen* target = &screen;
  for (TabKind tab : kTreeTabs) {
    // This string is the key in expanded_tabs as well as part of the row's object name.
    // folder_rows stores its paths in the same set; those begin with a slash, which keeps the two
    // kinds of key apart.
    const std::string name(tab_english_name(tab));
    const bool open = screen.expanded_tabs.contains(name);
    const std::uint64_t count = count_of(screen.filter_counts, tab_all_filter(tab));
    // The broken, opportunities and imported views each take the place of a tab, so no tab is
    // marked while one of them is on. The logs tab is also marked while bot hits are shown,
    // whatever current_tab says.
    const bool current = !screen.show_broken && !screen.show_opportunities && !screen.show_imported &&
                         (screen.current_tab == tab || (tab == kLogsTab && screen.show_bot_hits));
    auto* row = new ActivatableRow(palette, tree);
    row->setObjectName(ui::qtext("ov-" + name));
    set_row_look(row, false);
    row->setCursor(Qt::PointingHandCursor);
    row->setFixedHeight(28);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(ui::rem_px(palette, 0.5), 0, ui::rem_px(palette, 0.5), 0);
    line->setSpacing(ui::rem_px(palette, 0.25));
    auto* chevron = new QLabel(row);
    chevron->setPixmap(ui::icon_pixmap(open ? "icons/chevron-down.svg" : "icons/chevron-right.svg",
                                       ui::rem_px(palette, 0.75), palette.muted_foreground));
    line->addWidget(chevron);
    // The current tab keeps full text colour even at a count of 0; other empty tabs are dimmed.
    // Its number is still dimmed at 0.
    const QColor text = count > 0 || current ? palette.foreground : dimmed;
    auto* label = label_of(ui::qtext(english_text_transform(tab_group_header(tab))), 0.875, text, palette, row,
                           current ? QFont::DemiBold : QFont::Normal);
    shrink_with_ellipsis(label);
    line->addWidget(label, 1);
    line->addWidget(label_of(ui::qtext(ui::format_count(count)), 0.75, count > 0 ? palette.muted_foreground : dimmed,
                             palette, row));
    // name is captured by value because the loop's string is gone by the time of a click. The set
    // is changed before changed() is emitted, so listeners already see the new state.
    row->on_activate = [target, name] {
      if (target->expanded_tabs.contains(name)) target->expanded_tabs.erase(name);
      else target->expanded_tabs.insert(name);
      Q_EMIT target->changed();
    };
    column->addWidget(row);
    // A closed tab ends here, so its filters are neither listed nor counted.
    if (!open) continue;
    for (const FilterEntry& entry : tab_filter_list(tab)) {
      const std::uint64_t n = count_of(screen.filter_counts, entry.id);
      // current_filter may still hold an id while another view covers the table, so the four view
      // flags have to be off before a filter row is marked as selected.
      const bool selected = entry.id == screen.current_filter && !screen.show_bot_hits && !screen.show_broken &&
                            !screen.show_opportunities && !screen.show_imported;
      auto* filter_row = new ActivatableRow(palette, tree);
      filter_row->setObjectName(ui::qtext("ovf-" + entry.id));
      set_row_look(filter_row, selected);
      filter_row->setCursor(Qt::PointingHandCursor);
      filter_row->setFixedHeight(24);
      auto* filter_line = new QHBoxLayout(filter_row);
      filter_line->setContentsMargins(ui::rem_px(palette, 1.75), 0, ui::rem_px(palette, 0.5), 0);
      filter_line->setSpacing(ui::rem_px(palette, 0.5));
      auto* filter_label = label_of(ui::qtext(english_text_transform(filter_entry_label(entry))), 0.75,
                                    n > 0 ? palette.foreground : dimmed, palette, filter_row,
                                    selected ? QFont::Medium : QFont::Normal);
      shrink_with_ellipsis(filter_label);
      filter_line->addWidget(filter_label, 1);
      // The floor keeps a small count visible, and the ceiling holds a filter that counts more
      // than the internal URLs. With total 200, n = 50 gives 0.25, or 11.5 px of 46; n = 1 gives
      // 0.005, raised to 0.04, or about 1.8 px.
      const double share = std::clamp(static_cast<double>(n) / static_cast<double>(total), 0.04, 1.0);
      // Zero is handled apart because the floor above would draw a sliver for it. The blank widget
      // is as wide as the bar, so labels and numbers stay in their columns.
      if (n > 0) {
        filter_line->addWidget(new ShareBar(share, entry.is_finding ? palette.warning : ui::with_alpha_times(palette.primary, 0.8),
                                            palette.muted, 46, filter_row));
      } else {
        auto* gap = new QWidget(filter_row);
        gap->setFixedWidth(46);
        filter_line->addWidget(gap);
      }
      auto* number = label_of(ui::qtext(ui::format_count(n)), 0.75, n > 0 ? palette.muted_foreground : dimmed, palette,
                              filter_row);
      // One fixed width with right alignment lines the digits up from row to row.
      number->setFixedWidth(52);
      number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      filter_line->addWidget(number);
      // Copies for the handler, which runs long after the loop's entry reference has ended. The
      // tab is the entry's own, which is what select_filter receives, rather than the tab this row
      // is listed under.
      const TabKind entry_tab = entry.tab;
      const std::string id = entry.id;
      filter_row->on_activate = [target, entry_tab, id] { target->select_filter(entry_tab, id); };
      column->addWidget(filter_row);
    }
  }
  // Takes the spare height, so a short tree stays at the top instead of spreading its rows out.
  column->addStretch(1);
  return tree;
}

// Adds the row of one folder and then, if it is open, those of its children, depth first, all into
// the same column. Nesting is shown by indent alone. path identifies the folder in expanded_tabs
// and grows by the child's name at each level; max is passed down unchanged, so bars at every
// depth share one scale.
void folder_rows(CrawlScreen& screen, const DirectoryNode& node, int depth, const std::string& path,
                 std::uint64_t max, const ui::UiPalette& palette, QWidget* parent, QVBoxLayout* column) {
  // Top-level nodes are open whatever the set holds; deeper ones start closed until their path is
  // added.
  const bool open = depth == 0 || screen.expanded_tabs.contains(path);
  auto* row = new ActivatableRow(palette, parent);
  row->setObjectName(ui::qtext("ss-" + path));
  set_row_look(row, false);
  row->setCursor(Qt::PointingHandCursor);
  row->setFixedHeight(24);
  auto* line = new QHBoxLayout(row);
  // The indent is in plain pixels, 16 for each level: depth 0 starts at 8, depth 2 at 40.
  line->setContentsMargins(8 + 16 * depth, 0, ui::rem_px(palette, 0.5), 0);
  line->setSpacing(ui::rem_px(palette, 0.25));
  auto* image = new QLabel(row);
  // Having no children is tested first, so a leaf shows the dot even when its path is in
  // expanded_tabs.
  const char* icon = node.children.empty() ? "icons/dot.svg" : open ? "icons/folder-open.svg" : "icons/folder.svg";
  image->setPixmap(ui::icon_pixmap(icon, ui::rem_px(palette, 0.875), palette.muted_foreground));
  line->addWidget(image);
  auto* name = label_of(ui::qtext(node.name), 0.875, palette.foreground, palette, row);
  name->setProperty("data", true);
  shrink_with_ellipsis(name);
  line->addWidget(name, 1);
  // With 30 pages and a max of 120 the share is 0.25, so 12.5 px of the 50 are filled. There is no
  // minimum here, unlike in the tab tree, so a tiny folder may show next to nothing.
  line->addWidget(new ShareBar(static_cast<double>(node.pages) / static_cast<double>(max),
                               ui::with_alpha_times(palette.primary, 0.7), palette.muted, 50, row));
  auto* count = label_of(ui::qtext(ui::format_count(node.pages)), 0.75, palette.muted_foreground, palette, row);
  count->setFixedWidth(44);
  count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  line->addWidget(count);
  CrawlScreen* target = &screen;
  // Toggles the path and leaves redrawing to the listeners of changed(), as the tab rows do.
  row->on_activate = [target, path] {
    if (target->expanded_tabs.contains(path)) target->expanded_tabs.erase(path);
    else target->expanded_tabs.insert(path);
    Q_EMIT target->changed();
  };
  column->addWidget(row);
  if (!open) return;
  for (const DirectoryNode& child : node.children) {
    folder_rows(screen, child, depth + 1, path + child.name, max, palette, parent, column);
  }
}

// Returns the empty state when there are no folders, otherwise a column with each top-level node
// and its open descendants.
QWidget* folders_view(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent) {
  if (screen.directory_tree.empty()) {
    return empty_block("icons/folder-tree.svg", "crawl.structure.none.title", "crawl.structure.none.body", palette,
                       parent);
  }
  // Only top-level nodes are compared: the largest of them fills its bar, and all deeper folders
  // are measured against it.
  std::uint64_t max = 0;
  for (const DirectoryNode& node : screen.directory_tree) max = std::max(max, node.pages);
  // When every top-level count is 0, dividing by max would give NaN as a bar's share.
  if (max == 0) max = 1;
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("structure"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, ui::rem_px(palette, 0.25), 0, ui::rem_px(palette, 0.25));
  column->setSpacing(0);
  for (const DirectoryNode& node : screen.directory_tree) {
    folder_rows(screen, node, 0, "/" + node.name, max, palette, box, column);
  }
  column->addStretch(1);
  return box;
}

// Draws one bar with its label below for each histogram entry. The bars and palette are held by
// value, so later repaints do not depend on the screen's histogram staying unchanged.
class BarChart : public QWidget {
 public:
  BarChart(std::vector<HistogramBar> bars, QColor fill, ui::UiPalette palette, QWidget* parent)
      : QWidget(parent), bars_(std::move(bars)), fill_(fill), palette_(std::move(palette)) {
    setObjectName(QStringLiteral("timings-chart"));
    setFixedHeight(220);
  }
  const QColor& fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Starting at 1 lets a chart whose bars are all 0 draw flat instead of dividing by zero.
    std::uint64_t max = 1;
    for (const HistogramBar& bar : bars_) max = std::max(max, bar.count);
    const int n = static_cast<int>(bars_.size());
    // Has to come before the slot width is worked out, which divides by n.
    if (n == 0) return;
    // Each bar gets an equal slot and fills the middle 70 percent of it. At width 400 with 8 bars
    // a slot is 50 px, the bar 35 px, with 7.5 px free on either side.
    const double slot = static_cast<double>(width()) / n;
    // The lowest 22 px are kept for labels, leaving 198 of the 220 for bars. The tallest bar uses
    // all 198; one with half its count is 99 px high and starts at y = 99, since y grows
    // downwards.
    const double chart_height = height() - 22;
    QFont small = font();
    small.setPixelSize(10);
    painter.setFont(small);
    for (int i = 0; i < n; ++i) {
      const double h = chart_height * static_cast<double>(bars_[static_cast<std::size_t>(i)].count) / static_cast<double>(max);
      const QRectF bar(i * slot + slot * 0.15, chart_height - h, slot * 0.7, h);
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill_);
      painter.drawRoundedRect(bar, 2, 2);
      painter.setPen(palette_.muted_foreground);
      // The label box starts 4 px under the bars and is 16 px high, so it ends at 218, inside the
      // widget. The pen is set again for each label because the bar is drawn with none.
      painter.drawText(QRectF(i * slot, chart_height + 4, slot, 16), Qt::AlignCenter,
                       ui::qtext(bars_[static_cast<std::size_t>(i)].label));
    }
  }

 private:
  std::vector<HistogramBar> bars_;
  QColor fill_;
  ui::UiPalette palette_;
};

}  // namespace

// A caption and its figure on one line, both set to the bottom so that the small and the large
// text share a lower edge. It stands outside the unnamed namespaces, so other source files can
// link to it.
QWidget* stat_row(const QString& label, const QString& value, const ui::UiPalette& palette, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("stat-row"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(ui::rem_px(palette, 0.5));
  QLabel* name = label_of(label, 0.75, palette.muted_foreground, palette, row);
  // Lets the layout squeeze the caption almost to nothing, so that in a narrow panel it gives up
  // room before the figure does.
  name->setMinimumWidth(1);
  name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  elide_to_width(name, label);
  line->addWidget(name, 1, Qt::AlignBottom);
  line->addWidget(label_of(value, 1.125, palette.foreground, palette, row, QFont::DemiBold), 0, Qt::AlignBottom);
  return row;
}

namespace {

// Shows the response time chart with two totals below it: all timed URLs, and those in the bar
// labelled 3s or a later one.
QWidget* speed_view(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent) {
  std::uint64_t sum = 0;
  std::uint64_t slow = 0;
  bool from_three = false;
  for (const HistogramBar& bar : screen.response_times) {
    sum += bar.count;
    // Relies on the bars being in ascending order and on this exact label. The flag stays set once
    // found, so counts of 10, 4 and 1 with 3s on the second bar give slow = 5. Without such a
    // label slow stays 0.
    if (bar.label == "3s") from_three = true;
    if (from_three) slow += bar.count;
  }
  // Tests the sum rather than the list, so a histogram whose bars are all 0 gets the empty state
  // too.
  if (sum == 0) return empty_block("icons/chart-column.svg", "crawl.timings.none.title", "crawl.timings.none.body", palette, parent);
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("timings"));
  auto* column = new QVBoxLayout(box);
  const int pad = ui::rem_px(palette, 0.75);
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(pad);
  column->addWidget(label_of(ui::tr_key("crawl.timings.heading"), 0.75, palette.muted_foreground, palette, box));
  column->addWidget(new BarChart(screen.response_times, chart_colour(1), palette, box));
  auto* stats = new QHBoxLayout();
  stats->setSpacing(ui::rem_px(palette, 1.5));
  stats->addWidget(stat_row(ui::tr_key("crawl.timings.urls"), ui::qtext(ui::format_count(sum)), palette, box));
  stats->addWidget(stat_row(ui::tr_key("crawl.timings.slow"), ui::qtext(ui::format_count(slow)), palette, box));
  stats->addStretch(1);
  column->addLayout(stats);
  column->addStretch(1);
  return box;
}

}  // namespace

// The one source of which tabs exist and in what order. The width estimate, the choice of section
// and the strip all use it, so they agree as long as they are given the same flag.
std::vector<RightSection> right_sections(bool has_log_data) {
  if (has_log_data) {
    return {RightSection::overview, RightSection::bots, RightSection::issues, RightSection::structure,
            RightSection::timings};
  }
  return {RightSection::overview, RightSection::issues, RightSection::structure, RightSection::timings};
}

// Falls back to the overview when the chosen section is not on offer, such as bots without log
// data. The choice itself is left alone, so that section shows again once it is offered.
RightSection shown_section(RightSection chosen, bool has_log_data) {
  const std::vector<RightSection> offered = right_sections(has_log_data);
  return std::find(offered.begin(), offered.end(), chosen) != offered.end() ? chosen : RightSection::overview;
}

// Adds up the measured tabs on a base of 17 and keeps the result between 340 and 680. Five tabs of
// 80 give 417; four of 60 give 257, raised to 340. Labels are translated first, so the width
// changes with the language.
float right_panel_natural_width(bool with_bots, const QFont& font) {
  float sum = 17.0f;
  for (RightSection section : right_sections(with_bots)) {
    ui::TabItem item;
    item.label = ui::tr_str(section_row(section).key);
    item.icon = QIcon();
    sum += ui::measure_tab_width(item, 12.0f, font);
  }
  return std::clamp(sum, 340.0f, 680.0f);
}

// The limits belong to the higher level: 49 is poor, 50 and 79 are fair, 80 is good. The first
// member returned is a translation key, which callers still have to translate.
HealthLevel health_level(std::uint8_t score, const ui::UiPalette& palette) {
  if (score < 50) return {"crawl.health.poor", palette.danger};
  if (score < 80) return {"crawl.health.fair", palette.warning};
  return {"crawl.health.good", palette.success};
}

std::string health_value_text(std::uint8_t score) {
  // Only the level's key is used here and its colour is dropped, so a default palette will do and
  // callers need not pass one.
  const ui::UiPalette palette;
  return ui::tr_str("crawl.health.value", {arg("score", std::to_string(score)),
                                            arg("level", ui::tr_str(health_level(score, palette).key))});
}

// Ids of up to 10 characters come back whole. A longer one keeps its first 10 and gains an
// ellipsis, so abcdefghijkl becomes abcdefghij…
std::string shorten_id(const std::string& id) {
  // Characters, not UTF-16 units: a cut never splits a surrogate pair.
  if (core::text::scalar_count(id) <= 10) return id;
  return std::string(core::text::scalar_prefix(id, 10)) + "\u2026";
}

// Builds the overview afresh: the header with its tiles, then the tab tree, both inside one scroll
// area so that they move together. Parts with nothing to show, such as the score or the crawl id,
// are left out rather than shown empty.
QWidget* render_overview_panel(CrawlScreen& screen, const ui::UiPalette& palette, const RightPanelContext& context,
                               QWidget* parent) {
  auto* root = new QWidget(parent);
  root->setObjectName(QStringLiteral("overview"));
  auto* column = new QVBoxLayout(root);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(root);
  header->setObjectName(QStringLiteral("overview-header"));
  header->setAttribute(Qt::WA_StyledBackground);
  auto* blocks = new QVBoxLayout(header);
  blocks->setContentsMargins(ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.625), ui::rem_px(palette, 0.75),
                             ui::rem_px(palette, 0.625));
  blocks->setSpacing(ui::rem_px(palette, 0.5));
  auto* top = new QHBoxLayout();
  top->setSpacing(ui::rem_px(palette, 0.75));
  // A score needs an overview with at least one page. The same flag governs the note and the
  // text-only hint further down, which make sense only beside a score.
  const bool health = screen.overview && screen.overview->pages > 0;
  if (health) {
    const HealthLevel level = health_level(screen.overview->score, palette);
    QWidget* tile = stat_tile_of(ui::tr_key("crawl.health.label"), ui::qtext(health_value_text(screen.overview->score)),
                                 level.colour, palette, header);
    tile->setObjectName(QStringLiteral("health-score"));
    // The plural form follows the number of pages; the count of pages with errors is only filled
    // in as text.
    tile->setToolTip(ui::qtext(translate_plural("crawl.health.tooltip", screen.overview->pages,
                                                std::initializer_list<TextArg>{
                                                    arg("errors", ui::format_count(screen.overview->pages_with_errors)),
                                                    arg("n", ui::format_count(screen.overview->pages))})
                                   .str()));
    top->addWidget(tile, 1);
  }
  // Reads through screen.backend, which must be set by now. With no current crawl id the whole
  // tile is left out, and the score, if present, has the row to itself.
  if (const std::optional<std::string> id = screen.backend->current_crawl_id()) {
    auto* tile = new QWidget(header);
    auto* tile_column = new QVBoxLayout(tile);
    tile_column->setContentsMargins(0, 0, 0, 0);
    tile_column->setSpacing(ui::rem_px(palette, 0.125));
    tile_column->addWidget(label_of(ui::tr_key("crawl.summary.crawl_id"), 0.75, palette.muted_foreground, palette, tile));
    auto* value_row = new QHBoxLayout();
    value_row->setSpacing(ui::rem_px(palette, 0.25));
    auto* value = label_of(ui::qtext(shorten_id(*id)), 0.875, palette.foreground, palette, tile);
    value->setObjectName(QStringLiteral("crawl-id-value"));
    value->setProperty("data", true);
    // Changes the family on a copy of the label's font, so the size and weight set by label_of are
    // kept.
    QFont mono = value->font();
    mono.setFamily(palette.mono_family);
    value->setFont(mono);
    value->setToolTip(ui::qtext(*id));
    // Cut further when the tile is narrow: the copy button stays in view.
    value->setMinimumWidth(1);
    elide_to_width(value, value->text());
    value_row->addWidget(value);
    auto* copy = new QPushButton(tile);
    copy->setObjectName(QStringLiteral("copy-crawl-id"));
    copy->setFlat(true);
    copy->setIcon(ui::icon("icons/copy.svg", palette.muted_foreground));
    copy->setToolTip(ui::tr_key("crawl.summary.copy_id"));
    copy->setFixedSize(24, 24);
    // The button copies the full id, not the shortened text on show. The string and the toast
    // callback are copied because both id and context may be gone when the click comes.
    const std::string whole = *id;
    auto toast = context.toast_success;
    // The button is also the context object, so the connection ends when the button is destroyed.
    QObject::connect(copy, &QPushButton::clicked, copy, [whole, toast] {
      QApplication::clipboard()->setText(ui::qtext(whole));
      if (toast) toast(ui::tr_str("crawl.summary.id_copied"));
    });
    value_row->addWidget(copy);
    value_row->addStretch(1);
    tile_column->addLayout(value_row);
    top->addWidget(tile, 1);
  }
  blocks->addLayout(top);
  if (health) {
    auto* note = label_of(ui::tr_key("crawl.health.indicative"), 0.75, palette.muted_foreground, palette, header);
    note->setWordWrap(true);
    blocks->addWidget(note);
    // Reached only when there is a score. The button sends an action through the context's
    // dispatch, and does nothing if none was given.
    if (screen.text_only) {
      auto* text_only = label_of(ui::tr_key("crawl.health.text_only"), 0.75, palette.muted_foreground, palette, header);
      text_only->setWordWrap(true);
      blocks->addWidget(text_only);
      auto* open = new QPushButton(ui::tr_key("crawl.open_rendering"), header);
      open->setObjectName(QStringLiteral("health-open-rendering"));
      auto dispatch = context.dispatch;
      QObject::connect(open, &QPushButton::clicked, open, [dispatch] {
        if (dispatch) dispatch(Action::ConfigSection2);
      });
      blocks->addWidget(open, 0, Qt::AlignLeft);
    }
  }
  const FilterCounts& counts = screen.filter_counts;
  auto count_text = [&](std::uint64_t n) { return ui::qtext(ui::format_count(n)); };
  auto* first = new QHBoxLayout();
  first->setSpacing(ui::rem_px(palette, 0.75));
  first->addWidget(stat_tile_of(ui::tr_key("crawl.overview.internal_urls"), count_text(count_of(counts, "internal.all")),
                                palette.foreground, palette, header), 1);
  first->addWidget(stat_tile_of(ui::tr_key("crawl.overview.html_pages"), count_text(count_of(counts, "internal.html")),
                                palette.foreground, palette, header), 1);
  blocks->addLayout(first);
  // The status bar's figure too.
  const std::uint64_t errors = error_url_count(counts);
  auto* second = new QHBoxLayout();
  second->setSpacing(ui::rem_px(palette, 0.75));
  second->addWidget(stat_tile_of(ui::tr_key("crawl.overview.redirects"),
                                 count_text(count_of(counts, "response_codes.redirection_3xx")), palette.foreground,
                                 palette, header), 1);
  // Red is kept for a count above 0, so a crawl without errors shows a plain figure.
  second->addWidget(stat_tile_of(ui::tr_key("crawl.overview.errors"), count_text(errors),
                                 errors > 0 ? palette.danger : palette.foreground, palette, header), 1);
  blocks->addLayout(second);
  // The counts, keys and dots are read with the same index k, so all three must keep one order:
  // issue, warning, opportunity.
  const std::array<std::uint64_t, 3> kinds = finding_kind_counts(screen.issues);
  // The three figures wrap onto a second line rather than be cut.
  auto* findings_box = new QWidget(header);
  auto* findings = new ui::FlowLayout(findings_box, ui::rem_px(palette, 0.75));
  findings->setContentsMargins(0, 0, 0, 0);
  const char* keys[] = {"crawl.findings.issue", "crawl.findings.warning", "crawl.findings.opportunity"};
  const QColor dots[] = {palette.danger, palette.warning, palette.info};
  for (int k = 0; k < 3; ++k) {
    auto* figure = new QWidget(findings_box);
    auto* pair = new QHBoxLayout(figure);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(ui::rem_px(palette, 0.375));
    auto* dot = new QWidget(figure);
    dot->setFixedSize(8, 8);
    // A radius of half the 8 px side turns the square into a round dot.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(ui::css(dots[k])));
    pair->addWidget(dot, 0, Qt::AlignVCenter);
    const std::uint64_t n = kinds[static_cast<std::size_t>(k)];
    // n goes in twice: as a number to choose the plural form, and formatted as the text to show.
    QLabel* count = label_of(ui::qtext(translate_plural(keys[k], n, std::initializer_list<TextArg>{
                                                                     arg("n", ui::format_count(n))})
                                        .str()),
                             0.75, n > 0 ? palette.foreground : dimmed_text_colour(palette.dark), palette, figure);
    count->setObjectName(QStringLiteral("summary-findings-%1").arg(k));
    pair->addWidget(count);
    findings->addWidget(figure);
  }
  blocks->addWidget(findings_box);
  column->addWidget(header);
  // The tree takes the stretch, so the header keeps its natural height when there is room to
  // spare.
  column->addWidget(tab_tree(screen, palette, root), 1);
  return scrolling(root, parent);
}

// Builds the tab strip and the body of the section shown. A new RightSection needs a row in
// kSections, a place in right_sections and a case in the switch below.
QWidget* render_right_panel(CrawlScreen& screen, const ui::UiPalette& palette, const RightPanelContext& context,
                            QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QStringLiteral("right-panel"));
  panel->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const std::vector<RightSection> offered = right_sections(screen.has_log_data);
  // Worked out from the same flag as offered, so it is always one of the offered tabs and the loop
  // below is sure to find its index.
  const RightSection shown = shown_section(screen.right_panel_section, screen.has_log_data);
  auto* strip = new ui::TabStrip(QStringLiteral("right-tabs"), 12, 34, panel);
  strip->set_width_cell(context.strip_width);
  std::vector<ui::TabItem> tabs;
  std::size_t active = 0;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    const SectionRow& row = section_row(offered[i]);
    ui::TabItem item;
    item.label = ui::tr_str(row.key);
    QColor colour = palette.muted_foreground;
    // Bots have a colour of their own, used for both icon and label; the other tabs change only
    // the icon's colour here.
    if (offered[i] == RightSection::bots) {
      colour = bots_colour(palette);
      item.text_color = colour;
    }
    item.icon = ui::icon(row.icon, colour);
    tabs.push_back(std::move(item));
    if (offered[i] == shown) active = i;
  }
  CrawlScreen* target = &screen;
  // The index is a position in the strip, not an enum value: 1 means bots with log data and issues
  // without. The list is captured by value so that clicks are read against the tabs this strip was
  // built with, and an index past its end is ignored.
  strip->on_select = [target, offered](std::size_t index) {
    if (index < offered.size()) target->pick_right_section(offered[index]);
  };
  strip->set_tabs(tabs, active, palette);
  column->addWidget(strip);
  QWidget* body = nullptr;
  // There is no default, so a section without a case would leave body null. The overview brings
  // its own scroll area and the issues panel is added as it comes; the other three are wrapped
  // here.
  switch (shown) {
    case RightSection::overview: body = render_overview_panel(screen, palette, context, panel); break;
    case RightSection::issues: body = render_issues_panel(screen, palette, panel); break;
    case RightSection::structure: body = scrolling(folders_view(screen, palette, panel), panel); break;
    case RightSection::timings: body = scrolling(speed_view(screen, palette, panel), panel); break;
    case RightSection::bots: body = scrolling(render_bots_view(screen, palette, panel), panel); break;
  }
  column->addWidget(body, 1);
  return panel;
}

}  // namespace quarnel::app::screens
