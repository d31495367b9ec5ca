#include "app/screens/crawl/right/findings_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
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
#include "app/screens/crawl/tone.h"
#include "app/screens/screen_widgets.h"
#include "app/ui/cell_text.h"
#include "app/ui/icons.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/number_format.h"
#include "app/ui/ui_text.h"
#include "app/ui/vertical_scroll_area.h"
#include "core/text/unicode.h"

namespace quarnel::app::screens {
namespace {

constexpr std::uint8_t kAll = 255;
constexpr const char* kKindKeys[] = {"crawl.kind.issue", "crawl.kind.warning", "crawl.kind.opportunity"};
constexpr const char* kSectionKeys[] = {"crawl.issues.section.issue", "crawl.issues.section.warning",
                                        "crawl.issues.section.opportunity"};
constexpr const char* kImpactKeys[] = {"crawl.priority.low", "crawl.priority.medium", "crawl.priority.high"};

TabKind tab_index(const IssueRow& row) {
  const auto tab = static_cast<TabKind>(row.tab);
  return tab < kTabCount ? tab : 0;
}

std::string tab_text(const IssueRow& row) { return english_text_transform(tab_group_header(tab_index(row))); }

std::string plugin_label(const IssueRow& row) {
  if (std::optional<std::string> key = ui::plugin_key_label(row.id)) return *key;
  const std::string trimmed(core::text::trim_white_space(row.description));
  return trimmed.empty() ? row.id : trimmed;
}

// The catalogue's text of a field in the interface language; empty where English has none.
std::string catalogue_text(std::string_view id, std::string_view field, std::string_view english) {
  if (english.empty()) return {};
  return translate("issues." + std::string(id) + "." + std::string(field), std::string(english)).str();
}

QLabel* number_cell(const QString& text, int width, const ui::UiPalette& palette, QWidget* parent, const QColor& colour) {
  return fixed_cell_of(text, width, true, 0.75, colour, palette, parent);
}

QWidget* dot_of(const QColor& colour, QWidget* parent) {
  auto* dot = new QWidget(parent);
  dot->setFixedSize(8, 8);
  dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(ui::css(colour)));
  return dot;
}

QColor kind_colour(std::uint8_t kind, const ui::UiPalette& palette) {
  return kind == 0 ? palette.danger : kind == 1 ? palette.warning : palette.info;
}

QString type_button_label(std::uint8_t filter) {
  return filter == kAll || filter > 2 ? ui::tr_key("crawl.issues.filter.type_all") : ui::qtext(kind_label(filter));
}

QString impact_button_label(std::uint8_t filter) {
  return filter == kAll || filter > 2 ? ui::tr_key("crawl.issues.filter.impact_any") : ui::qtext(impact_label(filter));
}

QWidget* toolbar_row(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent) {
  auto* bar = new QWidget(parent);
  bar->setObjectName(QStringLiteral("findings-toolbar"));
  // Two rows: the AI-fix label and the two filters do not share the
  // panel's narrowest width.
  auto* rows = new QVBoxLayout(bar);
  rows->setContentsMargins(ui::rem_px(palette, 0.5), ui::rem_px(palette, 0.5), ui::rem_px(palette, 0.5),
                           ui::rem_px(palette, 0.25));
  rows->setSpacing(ui::rem_px(palette, 0.375));
  auto* first = new QHBoxLayout();
  first->setSpacing(ui::rem_px(palette, 0.375));
  auto* row = new QHBoxLayout();
  row->setSpacing(ui::rem_px(palette, 0.375));
  rows->addLayout(first);
  rows->addLayout(row);
  auto* ai = ui::kit_button(QStringLiteral("ai-export-findings"), ui::tr_key("crawl.export.ai_fix"),
                            ui::ButtonStyle::Outline, palette, bar, QStringLiteral("icons/sparkles.svg"));
  ai->setEnabled(!screen.issues.empty());
  QPointer<CrawlScreen> self(&screen);
  QObject::connect(ai, &QPushButton::clicked, ai, [self, ai] {
    if (self) resolve_with_ai_clicked(*self, ai->window());
  });
  first->addWidget(ai);
  first->addStretch(1);
  const std::vector<CodedChoice> types = type_filter_choices(screen.issues);
  QPushButton* type = dropdown_button(
      QStringLiteral("findings-type"), type_button_label(screen.issue_kind_filter),
      ui::tr_key("crawl.issues.filter.type"), 240,
      [self, types] { return coded_menu(types, self ? self->issue_kind_filter : kAll); },
      [self, types](std::size_t choice) {
        if (!self || choice >= types.size()) return;
        self->issue_kind_filter = types[choice].code;
        Q_EMIT self->changed();
      },
      bar);
  type->setIcon(ui::icon("icons/list-filter.svg", palette.foreground));
  row->addWidget(type);
  const std::vector<CodedChoice> impacts = impact_filter_choices();
  QPushButton* impact = dropdown_button(
      QStringLiteral("findings-impact"), impact_button_label(screen.issue_priority_filter),
      ui::tr_key("crawl.issues.filter.impact"), 240,
      [self, impacts] { return coded_menu(impacts, self ? self->issue_priority_filter : kAll); },
      [self, impacts](std::size_t choice) {
        if (!self || choice >= impacts.size()) return;
        self->issue_priority_filter = impacts[choice].code;
        Q_EMIT self->changed();
      },
      bar);
  impact->setIcon(ui::icon("icons/gauge.svg", palette.foreground));
  row->addWidget(impact);
  row->addStretch(1);
  return bar;
}

void add_accepted_block(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* list, QVBoxLayout* column) {
  if (screen.accepted_findings.empty()) return;
  QPointer<CrawlScreen> self(&screen);
  auto* toggle = new ActivatableRow(palette, list);
  toggle->setObjectName(QStringLiteral("accepted-toggle"));
  set_row_look(toggle, false);
  toggle->setFixedHeight(32);
  auto* line = new QHBoxLayout(toggle);
  line->setContentsMargins(ui::rem_px(palette, 0.5), 0, ui::rem_px(palette, 0.5), 0);
  line->setSpacing(ui::rem_px(palette, 0.375));
  auto* chevron = new QLabel(toggle);
  chevron->setPixmap(ui::icon_pixmap(screen.show_accepted_findings ? "icons/chevron-down.svg" : "icons/chevron-right.svg",
                                     ui::rem_px(palette, 0.875), palette.muted_foreground));
  line->addWidget(chevron);
  line->addWidget(label_of(ui::tr_key("crawl.accepted.toggle",
                                      {arg("n", std::to_string(screen.accepted_findings.size()))}),
                           0.8125, palette.foreground, palette, toggle, QFont::Medium),
                  1);
  toggle->on_activate = [self] {
    if (!self) return;
    self->show_accepted_findings = !self->show_accepted_findings;
    Q_EMIT self->changed();
  };
  column->addWidget(toggle);
  if (!screen.show_accepted_findings) return;
  for (std::size_t i = 0; i < screen.accepted_findings.size(); ++i) {
    const store::AcceptedFinding& accepted = screen.accepted_findings[i];
    auto* row = new QWidget(list);
    row->setObjectName(QStringLiteral("accepted-%1").arg(i));
    auto* row_line = new QHBoxLayout(row);
    row_line->setContentsMargins(ui::rem_px(palette, 1.75), ui::rem_px(palette, 0.25), ui::rem_px(palette, 0.5),
                                 ui::rem_px(palette, 0.25));
    row_line->setSpacing(ui::rem_px(palette, 0.5));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(ui::rem_px(palette, 0.125));
    QLabel* name = label_of(ui::qtext(finding_display_name(accepted.rule)), 0.8125, palette.foreground, palette, row);
    name->setWordWrap(true);
    texts->addWidget(name);
    QLabel* meta = label_of(ui::qtext(accepted_meta_text(accepted)), 0.75, palette.muted_foreground, palette, row);
    meta->setWordWrap(true);
    meta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    meta->setMinimumWidth(1);
    texts->addWidget(meta);
    row_line->addLayout(texts, 1);
    auto* restore = ui::kit_button(QStringLiteral("restore-%1").arg(i), ui::tr_key("crawl.accepted.restore"),
                                   ui::ButtonStyle::Outline, palette, row);
    const std::string rule = accepted.rule;
    const std::optional<std::string> url = accepted.url;
    QObject::connect(restore, &QPushButton::clicked, restore, [self, rule, url] {
      if (self) restore_accepted(*self, rule, url);
    });
    row_line->addWidget(restore, 0, Qt::AlignVCenter);
    column->addWidget(row);
  }
}

QWidget* finding_row(CrawlScreen& screen, const IssueRow& issue, double divisor, const ui::UiPalette& palette,
                     QWidget* parent) {
  auto* row = new ActivatableRow(palette, parent);
  row->setObjectName(ui::qtext("is-" + issue.id));
  set_row_look(row, screen.selected_finding == issue.id);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(ui::rem_px(palette, 0.5), ui::rem_px(palette, 0.25), ui::rem_px(palette, 0.5),
                           ui::rem_px(palette, 0.25));
  line->setSpacing(ui::rem_px(palette, 0.5));
  line->addWidget(dot_of(kind_colour(issue.kind, palette), row), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(ui::rem_px(palette, 0.0625));
  const FindingTexts names = finding_list_texts(issue);
  QLabel* name = label_of(ui::tr_key("crawl.issues.name", {arg("tab", names.tab), arg("filter", names.filter)}),
                          0.8125, palette.foreground, palette, row);
  name->setToolTip(name->text());
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  name->setMinimumWidth(1);
  // A long finding name ends in "…" at the panel's edge, whatever its width.
  elide_to_width(name, name->text());
  texts->addWidget(name);
  QLabel* meta = label_of(ui::tr_key("crawl.issues.meta", {arg("priority", impact_label(issue.priority)),
                                                           arg("share", share_text(issue.count, divisor))}),
                          0.75, palette.muted_foreground, palette, row);
  // The impact and the share wrap onto a second line rather than be cut.
  meta->setWordWrap(true);
  meta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  meta->setMinimumWidth(1);
  texts->addWidget(meta);
  line->addLayout(texts, 1);
  if (screen.issues_note) {
    line->addWidget(number_cell(issue.score ? ui::qtext(ui::format_decimal(*issue.score)) : QStringLiteral("\u2013"), 90,
                                palette, row, palette.muted_foreground));
  }
  line->addWidget(number_cell(ui::qtext(ui::format_count(issue.count)), 52, palette, row, palette.foreground));
  QPointer<CrawlScreen> self(&screen);
  const std::string id = issue.id;
  const TabKind tab = tab_index(issue);
  row->on_activate = [self, id, tab] {
    if (!self) return;
    self->selected_finding = id;
    self->select_filter(tab, id);
  };
  return row;
}

QWidget* priority_heading(const std::pair<std::string, std::string>& column, const ui::UiPalette& palette,
                          QWidget* parent) {
  auto* heading = new QWidget(parent);
  auto* line = new QHBoxLayout(heading);
  line->setContentsMargins(ui::rem_px(palette, 0.5), ui::rem_px(palette, 0.25), ui::rem_px(palette, 0.5), 0);
  line->setSpacing(ui::rem_px(palette, 0.5));
  line->addStretch(1);
  QLabel* priority = number_cell(ui::tr_key("crawl.issues.col.priority",
                                            {arg("column", column.second), arg("source", column.first)}),
                                 90, palette, heading, palette.muted_foreground);
  priority->setObjectName(QStringLiteral("issues-priority-label"));
  priority->setToolTip(ui::tr_key("crawl.issues.col.priority_tooltip",
                                  {arg("column", column.second), arg("source", column.first)}));
  line->addWidget(priority);
  line->addWidget(number_cell(ui::tr_key("crawl.issues.col.urls"), 52, palette, heading, palette.muted_foreground));
  return heading;
}

QWidget* selected_card(CrawlScreen& screen, const IssueRow& issue, const ui::UiPalette& palette, QWidget* parent) {
  auto* card = new QWidget(parent);
  card->setObjectName(QStringLiteral("finding-card"));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("QWidget#finding-card { border-top: 1px solid %1; background: %2; }")
                          .arg(ui::css(palette.border), ui::css(palette.background)));
  auto* column = new QVBoxLayout(card);
  const int pad = ui::rem_px(palette, 0.75);
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(ui::rem_px(palette, 0.375));
  const FindingTexts texts = finding_card_texts(issue);
  QLabel* name = label_of(ui::tr_key("crawl.issues.name", {arg("tab", texts.tab), arg("filter", texts.filter)}), 0.875,
                          palette.foreground, palette, card, QFont::DemiBold);
  name->setWordWrap(true);
  column->addWidget(name);
  if (!texts.description.empty()) {
    QLabel* description = label_of(ui::qtext(texts.description), 0.8125, palette.foreground, palette, card);
    description->setWordWrap(true);
    column->addWidget(description);
  }
  QLabel* fix = label_of(ui::tr_key("crawl.issues.fix_label") + QStringLiteral(" ") + ui::qtext(texts.fix), 0.8125,
                         palette.muted_foreground, palette, card);
  fix->setWordWrap(true);
  column->addWidget(fix);
  if (!issue.is_plugin) {
    auto* accept = ui::kit_button(QStringLiteral("accept-finding"), ui::tr_key("crawl.accepted.button"),
                                  ui::ButtonStyle::Outline, palette, card, QStringLiteral("icons/eye-off.svg"));
    QPointer<CrawlScreen> self(&screen);
    const std::string id = issue.id;
    QObject::connect(accept, &QPushButton::clicked, accept, [self, id, accept] {
      if (self) open_accept_dialog(*self, id, std::nullopt, accept->window());
    });
    column->addWidget(accept, 0, Qt::AlignLeft);
  }
  return card;
}

}  // namespace

FindingTexts finding_list_texts(const IssueRow& row) {
  if (const FilterEntry* entry = find_filter_entry(row.id)) {
    return {tab_text(row), english_text_transform(filter_entry_label(*entry)), {}, {}};
  }
  if (row.is_plugin) return {ui::tr_str("plugins.title"), plugin_label(row), {}, {}};
  return {tab_text(row), sentence_case(row.label), {}, {}};
}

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

double share_divisor(const FilterCounts& counts) {
  const auto it = counts.find("internal.all");
  if (it == counts.end() || it->second == 0) return 1.0;
  return static_cast<double>(it->second);
}

std::string share_text(std::uint64_t url_count, double divisor) {
  const double share = std::min(static_cast<double>(url_count) * 100.0 / divisor, 100.0);
  if (share > 0 && share < 0.1) return "<" + ui::format_decimal_places(0.1, 1) + "%";
  return ui::format_decimal_places(share, 1) + "%";
}

std::string accepted_meta_text(const store::AcceptedFinding& accepted) {
  std::vector<std::string> parts;
  parts.push_back(accepted.url ? *accepted.url : ui::tr_str("crawl.accepted.scope_all"));
  const auto shelved = static_cast<std::uint64_t>(std::max<std::int64_t>(accepted.shelved_urls, 0));
  parts.push_back(ui::tr_plural("crawl.urls", shelved, {arg("n", std::to_string(shelved))}));
  if (!accepted.note.empty()) parts.push_back(accepted.note);
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += " \u00b7 ";
    out += part;
  }
  return out;
}

std::vector<FindingsLine> findings_lines(const std::vector<IssueRow>& issues, std::uint8_t type_filter,
                                         std::uint8_t impact_filter) {
  std::vector<std::size_t> passing;
  for (std::size_t i = 0; i < issues.size(); ++i) {
    if (type_filter != kAll && issues[i].kind != type_filter) continue;
    if (impact_filter != kAll && issues[i].priority != impact_filter) continue;
    passing.push_back(i);
  }
  std::vector<FindingsLine> lines;
  for (std::size_t k = 0; k < passing.size(); ++k) {
    const std::uint8_t kind = issues[passing[k]].kind;
    if (k == 0 || issues[passing[k - 1]].kind != kind) {
      const auto count = static_cast<std::uint64_t>(
          std::count_if(passing.begin(), passing.end(), [&](std::size_t i) { return issues[i].kind == kind; }));
      lines.push_back(FindingsLine{true, kind, count, 0});
    }
    lines.push_back(FindingsLine{false, kind, 0, passing[k]});
  }
  return lines;
}

std::string kind_label(std::uint8_t kind) { return ui::tr_str(kKindKeys[std::min<std::uint8_t>(kind, 2)]); }
std::string impact_label(std::uint8_t priority) { return ui::tr_str(kImpactKeys[std::min<std::uint8_t>(priority, 2)]); }

std::vector<CodedChoice> type_filter_choices(const std::vector<IssueRow>& issues) {
  std::vector<CodedChoice> choices{{kAll, ui::tr_str("crawl.issues.filter.type_all")}};
  const std::array<std::uint64_t, 3> counts = finding_kind_counts(issues);
  for (std::uint8_t kind = 0; kind < 3; ++kind) {
    const std::uint64_t count = counts[kind];
    choices.push_back({kind, ui::tr_str("crawl.filter.item", {arg("name", kind_label(kind)),
                                                              arg("count", std::to_string(count))})});
  }
  return choices;
}

std::vector<CodedChoice> impact_filter_choices() {
  return {{kAll, ui::tr_str("crawl.issues.filter.impact_any")},
          {2, impact_label(2)},
          {1, impact_label(1)},
          {0, impact_label(0)}};
}

QWidget* render_issues_panel(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent) {
  if (screen.issues.empty() && screen.accepted_findings.empty()) {
    QWidget* none = empty_state_box(QStringLiteral("icons/circle-check.svg"), ui::tr_key("crawl.issues.none.title"),
                                    ui::tr_key("crawl.issues.none.body"), palette, parent);
    none->setObjectName(QStringLiteral("findings-none"));
    return none;
  }
  auto* panel = new QWidget(parent);
  panel->setObjectName(QStringLiteral("findings"));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(toolbar_row(screen, palette, panel));

  auto* scroll = new ui::VerticalScrollArea(panel);
  auto* list = new QWidget(scroll);
  list->setObjectName(QStringLiteral("issues"));
  auto* lines = new QVBoxLayout(list);
  lines->setContentsMargins(ui::rem_px(palette, 0.25), 0, ui::rem_px(palette, 0.25), ui::rem_px(palette, 0.25));
  lines->setSpacing(0);
  if (screen.issues_note) lines->addWidget(priority_heading(*screen.issues_note, palette, list));
  add_accepted_block(screen, palette, list, lines);
  if (!screen.issues.empty()) {
    const std::vector<FindingsLine> shown =
        findings_lines(screen.issues, screen.issue_kind_filter, screen.issue_priority_filter);
    if (shown.empty()) {
      QWidget* filtered = empty_state_box(QStringLiteral("icons/list-filter.svg"),
                                          ui::tr_key("crawl.issues.filtered.title"),
                                          ui::tr_key("crawl.issues.filtered.body"), palette, list);
      filtered->setObjectName(QStringLiteral("findings-filtered"));
      lines->addWidget(filtered);
    }
    const double divisor = share_divisor(screen.filter_counts);
    for (const FindingsLine& line : shown) {
      if (line.heading) {
        QLabel* heading = label_of(ui::tr_key(kSectionKeys[std::min<std::uint8_t>(line.kind, 2)],
                                              {arg("n", std::to_string(line.count))}),
                                   0.75, palette.muted_foreground, palette, list, QFont::DemiBold);
        heading->setFixedHeight(40);
        heading->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        heading->setContentsMargins(ui::rem_px(palette, 0.5), 0, 0, ui::rem_px(palette, 0.375));
        lines->addWidget(heading);
        continue;
      }
      lines->addWidget(finding_row(screen, screen.issues[line.row], divisor, palette, list));
    }
  }
  lines->addStretch(1);
  scroll->set_content(list);
  column->addWidget(scroll, 1);

  if (screen.selected_finding) {
    const auto found = std::find_if(screen.issues.begin(), screen.issues.end(),
                                    [&](const IssueRow& row) { return row.id == *screen.selected_finding; });
    if (found != screen.issues.end()) column->addWidget(selected_card(screen, *found, palette, panel));
  }
  return panel;
}

}  // namespace quarnel::app::screens
