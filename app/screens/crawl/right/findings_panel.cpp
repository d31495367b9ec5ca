/*
 * Draws the list of findings with its toolbar, the accepted findings and the card of the finding
 * on show. The constructor builds the fixed widgets without texts, and update_from fills them from
 * the CrawlScreen, which holds the filters, the selection and the open state of the accepted list.
 * Clicks change that state and emit changed(), or go to select_filter, the AI export and the
 * accept calls, so the panel keeps little of its own. The free functions turn issue rows into
 * texts, menu choices and lines. Rows are placed by key between begin() and end() of their lists.
 */
#include "app/screens/crawl/right/findings_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "analysis/finding_catalogue.h"
#include "app/screens/crawl/activatable_row.h"
#include "app/screens/crawl/crawl_figures.h"
#include "app/screens/crawl/detail/fix_with_ai.h"
#include "app/screens/crawl/empty_state.h"
#include "app/screens/crawl/filter_menu.h"
#include "app/screens/crawl/right/accept_dialog.h"
#include "app/screens/crawl/detail/finding_labels.h"
#include "app/screens/crawl/side/bot_hits_delegate.h"
#include "app/screens/crawl/tone.h"
#include "app/screens/screen_widgets.h"
#include "app/ui/cell_text.h"
#include "app/ui/icons.h"
#include "core/url/iri_form.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/number_format.h"
#include "app/ui/ui_text.h"
#include "app/ui/vertical_scroll_area.h"
#include "app/window/theme.h"
#include "core/text/unicode.h"

namespace quarnel::app::screens {
namespace {

// Stands for "no filter" in both menus. It lies outside the codes 0 to 2 that kinds and priorities
// use, so it cannot be mistaken for one.
constexpr std::uint8_t kAll = 255;
// Indexed by the kind's code: 0 issue, 1 warning, 2 opportunity. The section keys below share that
// order and the two must change together.
constexpr const char* kKindKeys[] = {"crawl.kind.issue", "crawl.kind.warning", "crawl.kind.opportunity"};
constexpr const char* kSectionKeys[] = {"crawl.issues.section.issue", "crawl.issues.section.warning",
                                        "crawl.issues.section.opportunity"};
// Indexed by priority, where 0 is the lowest; the impact menu lists them the other way round.
constexpr const char* kImpactKeys[] = {"crawl.priority.low", "crawl.priority.medium", "crawl.priority.high"};

// A tab code at or past kTabCount reads as tab 0, so a row with an unknown code still gets a
// heading and a tab to open.
TabKind tab_index(const IssueRow& row) {
  const auto tab = static_cast<TabKind>(row.tab);
  return tab < kTabCount ? tab : 0;
}

std::string tab_text(const IssueRow& row) { return english_text_transform(tab_group_header(tab_index(row))); }

// Tries three names in turn: the translated label known for the id, the description without
// surrounding blanks, then the bare id. A plug-in row with a description of spaces therefore still
// has a name.
std::string plugin_label(const IssueRow& row) {
  if (std::optional<std::string> key = ui::plugin_key_label(row.id)) return *key;
  const std::string trimmed(core::text::trim_white_space(row.description));
  return trimmed.empty() ? row.id : trimmed;
}

// The catalogue's text of a field in the interface language; empty where English has none.
std::string catalogue_text(std::string_view id, std::string_view field, std::string_view english) {
  if (english.empty()) return {};
  // The key is built from the parts, for example "issues.page_titles.missing.fix", and the English
  // text goes along with it.
  return translate("issues." + std::string(id) + "." + std::string(field), std::string(english)).str();
}

QColor kind_colour(std::uint8_t kind, const ui::UiPalette& palette) {
  return kind == 0 ? palette.danger : kind == 1 ? palette.warning : palette.info;
}

// The range is checked before kind_label is asked, because that clamps: a stray 7 would otherwise
// read as the label of kind 2. The impact button below does the same.
QString type_button_label(std::uint8_t filter) {
  return filter == kAll || filter > 2 ? ui::tr_key("crawl.issues.filter.type_all") : ui::qtext(kind_label(filter));
}

QString impact_button_label(std::uint8_t filter) {
  return filter == kAll || filter > 2 ? ui::tr_key("crawl.issues.filter.impact_any") : ui::qtext(impact_label(filter));
}

// Setting a style sheet makes Qt restyle the widget and its children even when the text is the
// same, and the panel updates often, so equal sheets are skipped.
void set_sheet(QWidget* widget, const QString& sheet) {
  if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

void set_dot(QWidget* dot, const QColor& colour) {
  set_sheet(dot, QStringLiteral("background: %1; border-radius: 4px;").arg(ui::css(colour)));
}

// A second line in the muted colour that wraps to the width its row gives it.
QLabel* wrapping_meta(const ui::UiPalette& palette, QWidget* parent) {
  // The Ignored policy and the minimum width of 1 keep a long text from widening the row: the
  // layout decides the width, and the label wraps into it.
  QLabel* meta = label_of(QString(), 0.75, palette.muted_foreground, palette, parent);
  meta->setWordWrap(true);
  meta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  meta->setMinimumWidth(1);
  return meta;
}

QLabel* number_cell(int width, const ui::UiPalette& palette, QWidget* parent) {
  return fixed_cell_of(QString(), width, true, 0.75, palette.foreground, palette, parent);
}

// One finding of the list: its kind's dot, its name, its impact and share,
// the priority column's sum when there is one, and its URL count.
class FindingRow : public ActivatableRow {
 public:
  // Builds the layout alone. Whatever depends on the finding is set in show_finding, so that one
  // row can be filled again and again.
  FindingRow(const ui::UiPalette& palette, QWidget* parent) : ActivatableRow(palette, parent) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(ui::rem_px(palette, 0.5), ui::rem_px(palette, 0.25), ui::rem_px(palette, 0.5),
                             ui::rem_px(palette, 0.25));
    line->setSpacing(ui::rem_px(palette, 0.5));
    dot_ = new QWidget(this);
    dot_->setFixedSize(8, 8);
    line->addWidget(dot_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(ui::rem_px(palette, 0.0625));
    name_ = label_of(QString(), 0.8125, palette.foreground, palette, this);
    // The name does not ask for its own width either; show_finding shortens it to what the layout
    // leaves.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name_->setMinimumWidth(1);
    texts->addWidget(name_);
    // The impact and the share wrap onto a second line rather than be cut.
    meta_ = wrapping_meta(palette, this);
    texts->addWidget(meta_);
    line->addLayout(texts, 1);
    // 90 and 52 are also the widths of the two cells in the list's heading line. Change them
    // together, or the numbers no longer stand under their titles.
    score_ = number_cell(90, palette, this);
    line->addWidget(score_);
    count_ = number_cell(52, palette, this);
    line->addWidget(count_);
  }

  void show_finding(const IssueRow& issue, bool selected, bool with_score, double divisor,
                    const ui::UiPalette& palette) {
    set_palette(palette);
    set_row_look(this, selected);
    set_dot(dot_, kind_colour(issue.kind, palette));
    const FindingTexts names = finding_list_texts(issue);
    const QString name = ui::tr_key("crawl.issues.name", {arg("tab", names.tab), arg("filter", names.filter)});
    // The tooltip takes the whole name, since the label itself may be shortened right after.
    name_->setToolTip(name);
    // A long finding name ends in "…" at the panel's edge, whatever its width.
    elide_to_width(name_, name);
    set_tone(name_, palette.foreground, palette);
    // A plug-in counts over the pages it chose to check (E-E-A-T: the
    // indexable pages with enough words), not over the crawl: a share of
    // every crawled URL would set its count against the wrong total.
    meta_->setText(issue.is_plugin ? ui::tr_key("crawl.issues.meta_plugin", {arg("priority", impact_label(issue.priority))})
                                   : ui::tr_key("crawl.issues.meta", {arg("priority", impact_label(issue.priority)),
                                                                      arg("share", share_text(issue.count, divisor))}));
    set_tone(meta_, palette.muted_foreground, palette);
    // with_score is the same for the whole list, so the column appears or goes for it as one. A
    // finding without a score then shows "–" and keeps its place in the column.
    score_->setVisible(with_score);
    if (with_score) {
      score_->setText(issue.score ? ui::qtext(ui::format_decimal(*issue.score)) : QStringLiteral("\u2013"));
      set_tone(score_, palette.muted_foreground, palette);
    }
    count_->setText(ui::qtext(ui::format_count(issue.count)));
    set_tone(count_, palette.foreground, palette);
  }

 private:
  QWidget* dot_;
  QLabel* name_;
  QLabel* meta_;
  QLabel* score_;
  QLabel* count_;
};

// One accepted finding: its name, its scope, the URLs it set aside and its
// note, and the button that restores it.
class AcceptedRow : public QWidget {
 public:
  // The index serves for the element names alone; which finding the button restores comes from
  // rule_ and url_. The wide left margin sets the row in under the toggle.
  AcceptedRow(std::size_t index, CrawlScreen* screen, const ui::UiPalette& palette, QWidget* parent)
      : QWidget(parent), screen_(screen) {
    setObjectName(QStringLiteral("accepted-%1").arg(index));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(ui::rem_px(palette, 1.75), ui::rem_px(palette, 0.25), ui::rem_px(palette, 0.5),
                             ui::rem_px(palette, 0.25));
    line->setSpacing(ui::rem_px(palette, 0.5));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(ui::rem_px(palette, 0.125));
    name_ = label_of(QString(), 0.8125, palette.foreground, palette, this);
    name_->setWordWrap(true);
    texts->addWidget(name_);
    meta_ = wrapping_meta(palette, this);
    texts->addWidget(meta_);
    line->addLayout(texts, 1);
    restore_ = ui::kit_button(QStringLiteral("restore-%1").arg(index), QString(), ui::ButtonStyle::Outline, palette,
                              this);
    // Reads rule_ and url_ at the click, so a row that has since been filled with another finding
    // restores the one it shows now.
    connect(restore_, &QPushButton::clicked, this, [this] {
      if (screen_) restore_accepted(*screen_, rule_, url_);
    });
    line->addWidget(restore_, 0, Qt::AlignVCenter);
  }

  void show_accepted(const store::AcceptedFinding& accepted, const ui::UiPalette& palette) {
    rule_ = accepted.rule;
    url_ = accepted.url;
    name_->setText(ui::qtext(finding_display_name(accepted.rule)));
    set_tone(name_, palette.foreground, palette);
    meta_->setText(ui::qtext(accepted_meta_text(accepted)));
    set_tone(meta_, palette.muted_foreground, palette);
    restore_->setText(ui::tr_key("crawl.accepted.restore"));
    // The button is styled again just when the look changes; its text is set on every update
    // because the language may have changed.
    const QString look = look_key(palette);
    if (look != look_) {
      look_ = look;
      ui::style_kit_button(restore_, ui::ButtonStyle::Outline, palette);
    }
  }

 private:
  QPointer<CrawlScreen> screen_;
  std::string rule_;
  std::optional<std::string> url_;
  QLabel* name_;
  QLabel* meta_;
  QPushButton* restore_;
  QString look_;
};

}  // namespace

// The list needs two texts, so description and fix stay empty here. A known filter takes its
// catalogue label even if the row also claims to be a plug-in's, as that test comes first.
FindingTexts finding_list_texts(const IssueRow& row) {
  if (const FilterEntry* entry = find_filter_entry(row.id)) {
    return {tab_text(row), english_text_transform(filter_entry_label(*entry)), {}, {}};
  }
  if (row.is_plugin) return {ui::tr_str("plugins.title"), plugin_label(row), {}, {}};
  return {tab_text(row), sentence_case(row.label), {}, {}};
}

// Picks the names in the same order as the list, but adds the texts that explain the finding. A
// known filter takes them from the catalogue in the interface language, and both stay empty if the
// catalogue has no definition; other rows show the description and fix they carry.
FindingTexts finding_card_texts(const IssueRow& row) {
  if (const FilterEntry* entry = find_filter_entry(row.id)) {
    FindingTexts texts{tab_text(row), english_text_transform(filter_entry_label(*entry)), {}, {}};
    if (const analysis::FilterDef* def = analysis::find_filter(row.id)) {
      texts.description = catalogue_text(row.id, "description", def->description);
      texts.fix = catalogue_text(row.id, "fix", def->fix);
    }
    return texts;
  }
  if (row.is_plugin) return {ui::tr_str("plugins.title"), plugin_label(row), row.description, row.fix};
  return {sentence_case(tab_english_name(tab_index(row))), sentence_case(row.label), row.description, row.fix};
}

// The total is the count of "internal.all". When it is missing or 0, as before the first counts
// arrive, 1.0 keeps the division in share_text defined.
double share_divisor(const FilterCounts& counts) {
  const auto it = counts.find("internal.all");
  if (it == counts.end() || it->second == 0) return 1.0;
  return static_cast<double>(it->second);
}

// 49 of 1000 URLs gives 4.9. 1 of 5000 is 0.02, which would round to zero, so it reads "<0.1%"
// instead; a true 0 stays zero. The cap at 100 covers counts above the divisor, such as 5 over the
// stand-by divisor of 1.0. The divisor must not be 0.
std::string share_text(std::uint64_t url_count, double divisor) {
  const double share = std::min(static_cast<double>(url_count) * 100.0 / divisor, 100.0);
  if (share > 0 && share < 0.1) return "<" + ui::format_decimal_places(0.1, 1) + "%";
  return ui::format_decimal_places(share, 1) + "%";
}

std::string accepted_meta_text(const store::AcceptedFinding& accepted) {
  std::vector<std::string> parts;
  // The address as a person reads it, as every other list shows one.
  parts.push_back(accepted.url ? core::iri_form(*accepted.url) : ui::tr_str("crawl.accepted.scope_all"));
  // The stored count is signed. A negative one is raised to 0 first, because the cast alone would
  // turn -1 into an enormous number.
  const auto shelved = static_cast<std::uint64_t>(std::max<std::int64_t>(accepted.shelved_urls, 0));
  parts.push_back(ui::tr_plural("crawl.urls", shelved, {arg("n", std::to_string(shelved))}));
  if (!accepted.note.empty()) parts.push_back(accepted.note);
  std::string out;
  // Joins the scope, the count and the note with a middle dot; a finding without a note ends after
  // the count.
  for (const std::string& part : parts) {
    if (!out.empty()) out += " \u00b7 ";
    out += part;
  }
  return out;
}

// Filters first, then walks the rows that are left in their given order and puts a heading
// wherever the kind changes. Kinds 0, 0, 1 without filters give: heading 0 with count 2, rows 0
// and 1, heading 1 with count 1, row 2. The rows are not sorted here, so kinds 0, 1, 0 give three
// headings.
std::vector<FindingsLine> findings_lines(const std::vector<IssueRow>& issues, std::uint8_t type_filter,
                                         std::uint8_t impact_filter) {
  // Holds indexes into `issues`, not copies. A line's row is such an index too, so the lines are
  // valid only as long as that vector is unchanged.
  std::vector<std::size_t> passing;
  for (std::size_t i = 0; i < issues.size(); ++i) {
    if (type_filter != kAll && issues[i].kind != type_filter) continue;
    if (impact_filter != kAll && issues[i].priority != impact_filter) continue;
    passing.push_back(i);
  }
  std::vector<FindingsLine> lines;
  for (std::size_t k = 0; k < passing.size(); ++k) {
    const std::uint8_t kind = issues[passing[k]].kind;
    // k == 0 is tested first and so protects the look at passing[k - 1].
    if (k == 0 || issues[passing[k - 1]].kind != kind) {
      // Counts the kind over the whole filtered list, not over the run below this heading: with
      // kinds 0, 1, 0 both headings of kind 0 say 2.
      const auto count = static_cast<std::uint64_t>(
          std::count_if(passing.begin(), passing.end(), [&](std::size_t i) { return issues[i].kind == kind; }));
      lines.push_back(FindingsLine{true, kind, count, 0});
    }
    lines.push_back(FindingsLine{false, kind, 0, passing[k]});
  }
  return lines;
}

// A code above 2 reads as the last label instead of running past the array; impact_label does the
// same for priorities.
std::string kind_label(std::uint8_t kind) { return ui::tr_str(kKindKeys[std::min<std::uint8_t>(kind, 2)]); }
std::string impact_label(std::uint8_t priority) { return ui::tr_str(kImpactKeys[std::min<std::uint8_t>(priority, 2)]); }

// The "all" choice takes place 0, so kind 0 stands at place 1. A place in the menu is therefore
// not a code and has to be looked up in this list.
std::vector<CodedChoice> type_filter_choices(const CrawlScreen& screen) {
  std::vector<CodedChoice> choices{{kAll, ui::tr_str("crawl.issues.filter.type_all")}};
  // The Summary's figures, "–" while they are counted.
  const std::optional<std::array<std::uint64_t, 3>> counts = screen.shown_finding_kinds();
  for (std::uint8_t kind = 0; kind < 3; ++kind) {
    const std::string count = counts ? std::to_string((*counts)[kind]) : shown_count_text(std::nullopt);
    choices.push_back({kind, ui::tr_str("crawl.filter.item", {arg("name", kind_label(kind)), arg("count", count)})});
  }
  return choices;
}

// From high to low after the "any" choice, so place 1 carries code 2 and place 3 carries code 0.
std::vector<CodedChoice> impact_filter_choices() {
  return {{kAll, ui::tr_str("crawl.issues.filter.impact_any")},
          {2, impact_label(2)},
          {1, impact_label(1)},
          {0, impact_label(0)}};
}

// Answers whether the table beside the panel shows this finding's URLs. The side tables are asked
// first, because current_filter describes the URL grid and says nothing about them. The broken and
// imported views belong to no finding; the bot hits match when the code taken from a "logs." id
// equals that table's filter.
bool finding_on_show(const CrawlScreen& screen, const std::string& id) {
  if (screen.show_opportunities) return id == "links.internal_link_opportunities";
  if (screen.show_broken || screen.show_imported) return false;
  if (screen.show_bot_hits) return id.starts_with("logs.") && bot_hit_code(id) == screen.bot_hits_table()->filter;
  return screen.current_filter == id;
}

// Two children share the panel: the notice for an empty result and the full content, of which
// update_from shows one. The content is a column of toolbar, scrolling list and card.
FindingsPanel::FindingsPanel(CrawlScreen* screen, QWidget* parent) : QWidget(parent), screen_(screen) {
  const ui::UiPalette palette = ui_palette();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  none_ = new EmptyPanel(this);
  none_->setObjectName(QStringLiteral("findings-none"));
  outer->addWidget(none_);
  main_ = new QWidget(this);
  main_->setObjectName(QStringLiteral("findings"));
  outer->addWidget(main_);
  auto* column = new QVBoxLayout(main_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget(main_);
  bar->setObjectName(QStringLiteral("findings-toolbar"));
  // Two rows: the AI-fix label and the two filters do not share the
  // panel's narrowest width.
  auto* rows = new QVBoxLayout(bar);
  rows->setContentsMargins(ui::rem_px(palette, 0.5), ui::rem_px(palette, 0.5), ui::rem_px(palette, 0.5),
                           ui::rem_px(palette, 0.25));
  rows->setSpacing(ui::rem_px(palette, 0.375));
  auto* first = new QHBoxLayout();
  first->setSpacing(ui::rem_px(palette, 0.375));
  auto* second = new QHBoxLayout();
  second->setSpacing(ui::rem_px(palette, 0.375));
  rows->addLayout(first);
  rows->addLayout(second);
  // The callbacks below hold copies of this guarded pointer and check it, since a button or menu
  // may still fire when the screen is gone.
  QPointer<CrawlScreen> self(screen);
  ai_ = ui::kit_button(QStringLiteral("ai-export-findings"), QString(), ui::ButtonStyle::Outline, palette, bar);
  // window() is asked at the click, not while the panel is being built and may not yet be inside
  // its final window.
  connect(ai_, &QPushButton::clicked, this, [self, this] {
    if (self) resolve_with_ai_clicked(*self, window());
  });
  first->addWidget(ai_);
  first->addStretch(1);
  type_ = dropdown_button(
      QStringLiteral("findings-type"), QString(), QString(), 240,
      [self] { return self ? coded_menu(type_filter_choices(*self), self->issue_kind_filter) : std::vector<MenuEntry>{}; },
      [self](std::size_t choice) {
        if (!self) return;
        // Builds the list again to turn the chosen place into a code: place 2 becomes kind 1. The
        // size check comes before the lookup.
        const std::vector<CodedChoice> types = type_filter_choices(*self);
        if (choice >= types.size()) return;
        self->issue_kind_filter = types[choice].code;
        Q_EMIT self->changed();
      },
      bar);
  second->addWidget(type_);
  impact_ = dropdown_button(
      QStringLiteral("findings-impact"), QString(), QString(), 240,
      [self] { return self ? coded_menu(impact_filter_choices(), self->issue_priority_filter) : std::vector<MenuEntry>{}; },
      [self](std::size_t choice) {
        if (!self) return;
        // The same translation from place to code matters more here, since place 1 means code 2.
        const std::vector<CodedChoice> impacts = impact_filter_choices();
        if (choice >= impacts.size()) return;
        self->issue_priority_filter = impacts[choice].code;
        Q_EMIT self->changed();
      },
      bar);
  second->addWidget(impact_);
  second->addStretch(1);
  column->addWidget(bar);

  auto* scroll = new ui::VerticalScrollArea(main_);
  auto* list = new QWidget(scroll);
  list->setObjectName(QStringLiteral("issues"));
  auto* lines = new QVBoxLayout(list);
  lines->setContentsMargins(ui::rem_px(palette, 0.25), 0, ui::rem_px(palette, 0.25), ui::rem_px(palette, 0.25));
  lines->setSpacing(0);

  // This line belongs to the priority column and stays hidden unless the findings carry scores
  // from an import. Its spacing, right margin and cell widths repeat those of FindingRow so that
  // titles and numbers line up.
  priority_heading_ = new QWidget(list);
  auto* heading_line = new QHBoxLayout(priority_heading_);
  heading_line->setContentsMargins(ui::rem_px(palette, 0.5), ui::rem_px(palette, 0.25), ui::rem_px(palette, 0.5), 0);
  heading_line->setSpacing(ui::rem_px(palette, 0.5));
  heading_line->addStretch(1);
  priority_label_ = number_cell(90, palette, priority_heading_);
  priority_label_->setObjectName(QStringLiteral("issues-priority-label"));
  heading_line->addWidget(priority_label_);
  urls_label_ = number_cell(52, palette, priority_heading_);
  heading_line->addWidget(urls_label_);
  lines->addWidget(priority_heading_);

  accepted_ = new QWidget(list);
  auto* accepted_column = new QVBoxLayout(accepted_);
  accepted_column->setContentsMargins(0, 0, 0, 0);
  accepted_column->setSpacing(0);
  auto* toggle = new ActivatableRow(palette, accepted_);
  accepted_toggle_ = toggle;
  toggle->setObjectName(QStringLiteral("accepted-toggle"));
  set_row_look(toggle, false);
  toggle->setFixedHeight(32);
  auto* toggle_line = new QHBoxLayout(toggle);
  toggle_line->setContentsMargins(ui::rem_px(palette, 0.5), 0, ui::rem_px(palette, 0.5), 0);
  toggle_line->setSpacing(ui::rem_px(palette, 0.375));
  accepted_chevron_ = new QLabel(toggle);
  toggle_line->addWidget(accepted_chevron_);
  accepted_text_ = label_of(QString(), 0.8125, palette.foreground, palette, toggle, QFont::Medium);
  toggle_line->addWidget(accepted_text_, 1);
  // The open state lives on the screen and not in the panel, so that the next update draws the
  // list from it.
  toggle->on_activate = [self] {
    if (!self) return;
    self->show_accepted_findings = !self->show_accepted_findings;
    Q_EMIT self->changed();
  };
  accepted_column->addWidget(toggle);
  // The toggle is already at index 0 of this column, which is what the 1 accounts for. The column
  // of finding lines below has no such fixed first item.
  accepted_rows_.attach(accepted_column, 1);
  lines->addWidget(accepted_);

  filtered_ = new EmptyPanel(list);
  filtered_->setObjectName(QStringLiteral("findings-filtered"));
  lines->addWidget(filtered_);
  lines_ = new QWidget(list);
  auto* line_column = new QVBoxLayout(lines_);
  line_column->setContentsMargins(0, 0, 0, 0);
  line_column->setSpacing(0);
  line_rows_.attach(line_column);
  lines->addWidget(lines_);
  // Takes up the spare height, so a short list stays at the top instead of spreading out.
  lines->addStretch(1);
  scroll->set_content(list);
  column->addWidget(scroll, 1);

  // The card is a sibling of the scroll area, not part of it, so it stays in view under the list.
  // Its object name is also the selector of the sheet set in update_toolbar.
  card_ = new QWidget(main_);
  card_->setObjectName(QStringLiteral("finding-card"));
  card_->setAttribute(Qt::WA_StyledBackground);
  auto* card_column = new QVBoxLayout(card_);
  const int pad = ui::rem_px(palette, 0.75);
  card_column->setContentsMargins(pad, pad, pad, pad);
  card_column->setSpacing(ui::rem_px(palette, 0.375));
  card_name_ = label_of(QString(), 0.875, palette.foreground, palette, card_, QFont::DemiBold);
  card_name_->setWordWrap(true);
  card_column->addWidget(card_name_);
  card_description_ = label_of(QString(), 0.8125, palette.foreground, palette, card_);
  card_description_->setWordWrap(true);
  card_column->addWidget(card_description_);
  card_fix_ = label_of(QString(), 0.8125, palette.muted_foreground, palette, card_);
  card_fix_->setWordWrap(true);
  card_column->addWidget(card_fix_);
  accept_ = ui::kit_button(QStringLiteral("accept-finding"), QString(), ui::ButtonStyle::Outline, palette, card_);
  // card_id_ is read at the click and names the finding the card shows then. Passing no URL
  // accepts it for the whole crawl.
  connect(accept_, &QPushButton::clicked, this, [self, this] {
    if (self) open_accept_dialog(*self, card_id_, std::nullopt, window());
  });
  card_column->addWidget(accept_, 0, Qt::AlignLeft);
  column->addWidget(card_);
}

// The toolbar has to come first: it renews look_, which update_accepted uses to decide whether the
// chevron must be drawn again. With nothing to show the function returns early and leaves the
// hidden widgets as they were.
void FindingsPanel::update_from(const ui::UiPalette& palette) {
  const CrawlScreen& s = *screen_;
  // Accepted findings alone keep the panel open; otherwise accepting the last finding would hide
  // the one place here where it can be restored.
  const bool empty = s.issues.empty() && s.accepted_findings.empty();
  none_->setVisible(empty);
  main_->setVisible(!empty);
  if (empty) {
    none_->set(QStringLiteral("icons/circle-check.svg"), ui::tr_key("crawl.issues.none.title"),
               ui::tr_key("crawl.issues.none.body"), palette);
    return;
  }
  update_toolbar(palette);
  update_accepted(palette);
  update_rows(palette);
  update_card(palette);
}

void FindingsPanel::update_toolbar(const ui::UiPalette& palette) {
  const CrawlScreen& s = *screen_;
  const QString look = look_key(palette);
  // Icons and sheets are renewed just when the look changes. The card's button and sheet are
  // included, so a new styled part of the panel belongs here too.
  if (look != look_) {
    look_ = look;
    ui::style_kit_button(ai_, ui::ButtonStyle::Outline, palette, QStringLiteral("icons/sparkles.svg"));
    type_->setIcon(ui::icon("icons/list-filter.svg", palette.foreground));
    impact_->setIcon(ui::icon("icons/gauge.svg", palette.foreground));
    ui::style_kit_button(accept_, ui::ButtonStyle::Outline, palette, QStringLiteral("icons/eye-off.svg"));
    set_sheet(card_, QStringLiteral("QWidget#finding-card { border-top: 1px solid %1; background: %2; }")
                         .arg(ui::css(palette.border), ui::css(palette.background)));
  }
  ai_->setText(ui::tr_key("crawl.export.ai_fix"));
  // Follows the whole list, not the filtered one: the button stays enabled when the two filters
  // hide the findings.
  ai_->setEnabled(!s.issues.empty());
  type_->setText(type_button_label(s.issue_kind_filter));
  type_->setToolTip(ui::tr_key("crawl.issues.filter.type"));
  impact_->setText(impact_button_label(s.issue_priority_filter));
  impact_->setToolTip(ui::tr_key("crawl.issues.filter.impact"));
}

void FindingsPanel::update_accepted(const ui::UiPalette& palette) {
  const CrawlScreen& s = *screen_;
  // issues_note names the source and column the priorities come from. Without it there are no
  // scores to head, and update_rows hides the score cells by the same test.
  priority_heading_->setVisible(s.issues_note.has_value());
  if (s.issues_note) {
    const auto& [source, column] = *s.issues_note;
    priority_label_->setText(ui::tr_key("crawl.issues.col.priority", {arg("column", column), arg("source", source)}));
    priority_label_->setToolTip(
        ui::tr_key("crawl.issues.col.priority_tooltip", {arg("column", column), arg("source", source)}));
    set_tone(priority_label_, palette.muted_foreground, palette);
    urls_label_->setText(ui::tr_key("crawl.issues.col.urls"));
    set_tone(urls_label_, palette.muted_foreground, palette);
  }
  accepted_->setVisible(!s.accepted_findings.empty());
  // begin() and end() run even when nothing is placed between them, so closing the list is simply
  // a pass without rows.
  accepted_rows_.begin();
  if (!s.accepted_findings.empty()) {
    // The member has a more general type; the cast holds because the constructor puts an
    // ActivatableRow there.
    static_cast<ActivatableRow*>(accepted_toggle_)->set_palette(palette);
    const QString chevron = QString::fromLatin1(s.show_accepted_findings ? "icons/chevron-down.svg"
                                                                         : "icons/chevron-right.svg");
    // The label remembers which picture it shows as icon name plus look. The pixmap is rendered
    // again when either part differs, so both opening the list and a change of theme renew it.
    if (accepted_chevron_->property("icon").toString() != chevron + look_) {
      accepted_chevron_->setProperty("icon", chevron + look_);
      accepted_chevron_->setPixmap(ui::icon_pixmap(chevron.toStdString(), ui::rem_px(palette, 0.875),
                                                   palette.muted_foreground));
    }
    accepted_text_->setText(ui::tr_key("crawl.accepted.toggle", {arg("n", std::to_string(s.accepted_findings.size()))}));
    set_tone(accepted_text_, palette.foreground, palette);
    if (s.show_accepted_findings) {
      for (std::size_t i = 0; i < s.accepted_findings.size(); ++i) {
        // Keyed by position, so after a restore row 0 may stand for another finding; show_accepted
        // therefore sets its rule and URL anew.
        auto* row = accepted_rows_.place<AcceptedRow>(QStringLiteral("accepted-%1").arg(i),
                                                      [&] { return new AcceptedRow(i, screen_, palette, accepted_); });
        row->show_accepted(s.accepted_findings[i], palette);
      }
    }
  }
  accepted_rows_.end();
}

void FindingsPanel::update_rows(const ui::UiPalette& palette) {
  const CrawlScreen& s = *screen_;
  const std::vector<FindingsLine> shown =
      s.issues.empty() ? std::vector<FindingsLine>{}
                       : findings_lines(s.issues, s.issue_kind_filter, s.issue_priority_filter);
  // Tells "the filters hide everything" from "there are no findings". With accepted findings
  // alone, shown is empty as well, but no filter is to blame and the notice stays hidden.
  const bool filtered = !s.issues.empty() && shown.empty();
  filtered_->setVisible(filtered);
  if (filtered) {
    filtered_->set(QStringLiteral("icons/list-filter.svg"), ui::tr_key("crawl.issues.filtered.title"),
                   ui::tr_key("crawl.issues.filtered.body"), palette);
  }
  const double divisor = share_divisor(s.filter_counts);
  QPointer<CrawlScreen> self(screen_);
  std::size_t headings = 0;
  line_rows_.begin();
  for (const FindingsLine& line : shown) {
    if (line.heading) {
      // By their place among the headings: a kind can head several runs.
      auto* heading = line_rows_.place<QLabel>(QStringLiteral("h-%1").arg(headings++), [&] {
        QLabel* made = label_of(QString(), 0.75, palette.muted_foreground, palette, lines_, QFont::DemiBold);
        made->setFixedHeight(40);
        made->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        made->setContentsMargins(ui::rem_px(palette, 0.5), 0, 0, ui::rem_px(palette, 0.375));
        return made;
      });
      heading->setText(ui::tr_key(kSectionKeys[std::min<std::uint8_t>(line.kind, 2)],
                                  {arg("n", std::to_string(line.count))}));
      set_tone(heading, palette.muted_foreground, palette);
      continue;
    }
    const IssueRow& issue = s.issues[line.row];
    // Keyed by the finding's id and not by its place, so a row stays with its finding when the
    // filters or the order change. The object name is set once, with the same text.
    auto* row = line_rows_.place<FindingRow>(ui::qtext("is-" + issue.id), [&] {
      auto* made = new FindingRow(palette, lines_);
      made->setObjectName(ui::qtext("is-" + issue.id));
      return made;
    });
    const std::string id = issue.id;
    const TabKind tab = tab_index(issue);
    // Captures copies of the id and the tab, because the list that `issue` refers to may have been
    // replaced by the time of the click.
    row->on_activate = [self, id, tab] {
      if (!self) return;
      // Set before select_filter, so that an update which this call sets off already finds the new
      // selection for the row and the card.
      self->selected_finding = id;
      self->select_filter(tab, id);
    };
    // Both parts are needed: the finding was clicked here, and its URLs are still on show. After
    // another filter is chosen the id stays remembered but the row loses its mark.
    const bool selected = s.selected_finding == issue.id && finding_on_show(s, issue.id);
    row->show_finding(issue, selected, s.issues_note.has_value(), divisor, palette);
  }
  line_rows_.end();
}

void FindingsPanel::update_card(const ui::UiPalette& palette) {
  const CrawlScreen& s = *screen_;
  const IssueRow* found = nullptr;
  // The finding clicked last while the table still shows its URLs: once
  // another filter or view is chosen the card no longer describes them.
  if (s.selected_finding && finding_on_show(s, *s.selected_finding)) {
    // Searches the whole list and not the filtered lines, so the card stays when the type or
    // impact filter hides its row.
    for (const IssueRow& row : s.issues) {
      if (row.id == *s.selected_finding) found = &row;
    }
  }
  card_->setVisible(found != nullptr);
  if (found == nullptr) return;
  // Kept for the accept button, which needs the id after this update has ended.
  card_id_ = found->id;
  const FindingTexts texts = finding_card_texts(*found);
  card_name_->setText(ui::tr_key("crawl.issues.name", {arg("tab", texts.tab), arg("filter", texts.filter)}));
  set_tone(card_name_, palette.foreground, palette);
  card_description_->setVisible(!texts.description.empty());
  card_description_->setText(ui::qtext(texts.description));
  set_tone(card_description_, palette.foreground, palette);
  card_fix_->setText(ui::tr_key("crawl.issues.fix_label") + QStringLiteral(" ") + ui::qtext(texts.fix));
  set_tone(card_fix_, palette.muted_foreground, palette);
  // A plug-in's finding gets no accept button, so the dialog cannot be opened for it from this
  // card.
  accept_->setVisible(!found->is_plugin);
  accept_->setText(ui::tr_key("crawl.accepted.button"));
}

}  // namespace quarnel::app::screens
