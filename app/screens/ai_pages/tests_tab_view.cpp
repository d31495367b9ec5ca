#include "app/screens/ai_pages/tests_tab_view.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/screens/ai_pages/scenarios_table_model.h"
#include "app/screens/ai_pages/tests_view.h"
#include "app/screens/ai_pages/view_parts.h"
#include "app/ui/element_id.h"
#include "app/ui/empty_state.h"
#include "app/ui/icons.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/list_rows.h"
#include "app/ui/number_format.h"
#include "app/ui/shared_rows.h"
#include "app/ui/tabular_figures.h"
#include "app/ui/tabs/tab_strip.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::ai_pages {
namespace {

using ui::qtext;
using ui::tr_key;

std::vector<QString> run_items(const AiPagesState& state) {
  std::vector<QString> items;
  for (const std::string& label : run_choice_labels(state.runs)) items.push_back(qtext(label));
  return items;
}

// A row with a 1 px line under it, in small text.
QWidget* lined_row(QWidget* parent, const ui::UiPalette& palette, QHBoxLayout** layout) {
  auto* row = new QWidget(parent);
  row->setObjectName("ai-lined-row");
  row->setAttribute(Qt::WA_StyledBackground);
  row->setStyleSheet(QStringLiteral("QWidget#ai-lined-row { border-bottom: 1px solid %1; }").arg(ui::css(palette.border)));
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.375), ui::rem_px(palette, 0.75),
                        ui::rem_px(palette, 0.375));
  l->setSpacing(ui::rem_px(palette, 0.5));
  *layout = l;
  return row;
}

QWidget* url_list(const QString& label, const std::vector<std::string>& urls, const QColor& colour,
                  const ui::UiPalette& palette, QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::rem_px(palette, 0.125));
  column->addWidget(text_label(label, {0.75, palette.muted_foreground, 500}, palette));
  if (urls.empty()) column->addWidget(text_label(QStringLiteral("\u2014"), {0.75, palette.muted_foreground}, palette));
  for (const std::string& url : urls) column->addWidget(ui::render_small_line(qtext(url), palette.mono_family, colour, palette, block));
  return block;
}

QWidget* scenario_tab(const store::Scenario& scenario, const TestsActions& actions, const ui::UiPalette& palette) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::rem_px(palette, 0.75));
  QHBoxLayout* header = nullptr;
  column->addWidget(hbox(body, ui::rem_px(palette, 0.5), &header));
  header->addWidget(text_label(qtext(scenario.name), {0.875, {}, 600, false, true}, palette), 1);
  auto* edit = ui::kit_button("ai-scn-edit", tr_key("ai_pages.tests.edit"), ui::ButtonStyle::Outline, palette, body,
                              QStringLiteral("icons/pencil.svg"));
  QObject::connect(edit, &QPushButton::clicked, edit, [f = actions.edit, id = scenario.id] { if (f) f(id); });
  header->addWidget(edit);
  if (scenario.draft) {
    auto* activate = ui::kit_button("ai-scn-activate", tr_key("ai_pages.tests.activate"), ui::ButtonStyle::Outline,
                                    palette, body, QStringLiteral("icons/check.svg"));
    activate->setToolTip(tr_key("ai_pages.tests.activate.hint"));
    QObject::connect(activate, &QPushButton::clicked, activate,
                     [f = actions.activate, scenario] { if (f) f(scenario); });
    header->addWidget(activate);
  }
  auto* remove = ui::kit_button("ai-scn-delete", tr_key("ai_pages.tests.delete"), ui::ButtonStyle::Outline, palette,
                                body, QStringLiteral("icons/trash.svg"));
  QObject::connect(remove, &QPushButton::clicked, remove, [f = actions.remove, scenario] { if (f) f(scenario); });
  header->addWidget(remove);
  auto* need = text_label(qtext(scenario.need), {0.875}, palette);
  need->setWordWrap(true);
  column->addWidget(need);
  column->addWidget(url_list(tr_key("ai_pages.tests.expected"), scenario.expected, palette.success, palette, body));
  column->addWidget(url_list(tr_key("ai_pages.tests.must_not"), scenario.must_not, palette.danger, palette, body));
  if (scenario.scope) {
    QHBoxLayout* scope = nullptr;
    column->addWidget(hbox(body, ui::rem_px(palette, 0.5), &scope));
    scope->addWidget(text_label(tr_key("ai_pages.tests.scope"), {0.75, palette.muted_foreground, 500}, palette));
    scope->addWidget(text_label(qtext(*scenario.scope), {0.75, {}, 400, true}, palette), 1);
  }
  column->addStretch(1);
  return body;
}

QWidget* answer_tab(const store::RunAnswer* answer, const ui::UiPalette& palette) {
  if (answer == nullptr) {
    return ui::empty_state("icons/flask-conical.svg", tr_key("ai_pages.tests.outcome.none"),
                           tr_key("ai_pages.tests.latest_run.none"), palette, nullptr,
                           ui::EmptyStateSize::dock);
  }
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::rem_px(palette, 0.5));
  const auto& ranking = answer->answer.ranking;
  if (ranking.empty()) {
    column->addWidget(text_label(tr_key("ai_pages.tests.no_product"), {0.875, palette.muted_foreground}, palette));
  }
  for (std::size_t n = 0; n < ranking.size(); ++n) {
    QHBoxLayout* rank_row = nullptr;
    column->addWidget(hbox(body, ui::rem_px(palette, 0.5), &rank_row));
    QLabel* rank = text_label(tr_key("ai_pages.tests.rank", {arg("n", n + 1)}), {0.75, palette.muted_foreground}, palette);
    rank->setFont(ui::tabular_figures(rank->font()));
    rank_row->addWidget(rank);
    auto* url = text_label(qtext(ranking[n].url), {0.75, {}, 400, true, true}, palette);
    url->setObjectName(ui::element_id("ai-answer-url", n));
    url->setToolTip(qtext(ranking[n].url));
    rank_row->addWidget(url, 1);
    for (const auto& reason : ranking[n].reasons) {
      auto* block = new QWidget(body);
      auto* lines = new QVBoxLayout(block);
      lines->setContentsMargins(ui::rem_px(palette, 1), 0, 0, 0);
      lines->setSpacing(ui::rem_px(palette, 0.125));
      auto* text = text_label(qtext(reason.text), {0.875}, palette);
      text->setWordWrap(true);
      lines->addWidget(text);
      auto* quote = text_label(tr_key("ai_pages.tests.quote", {arg("quote", reason.quote)}),
                               {0.75, palette.muted_foreground}, palette);
      quote->setWordWrap(true);
      lines->addWidget(quote);
      column->addWidget(block);
    }
  }
  if (!answer->answer.missing.empty()) {
    column->addWidget(text_label(tr_key("ai_pages.tests.missing_here"), {0.75, palette.muted_foreground, 500}, palette));
    // The lines keep the body's font family.
    for (const std::string& missing : answer->answer.missing) {
      column->addWidget(ui::render_small_line(qtext(missing), QString(), palette.warning, palette, body));
    }
  }
  column->addStretch(1);
  return body;
}

}  // namespace

QWidget* render_run_bar(const AiPagesState& state, const TestsActions& actions, const ui::UiPalette& palette,
                        QWidget* parent) {
  QHBoxLayout* row = nullptr;
  QWidget* bar = lined_row(parent, palette, &row);
  bar->setObjectName("ai-run-bar");
  const auto shown = shown_run(state);
  row->addWidget(themed_picker(ui::choice_button("ai-run", shown, tr_key("ai_pages.tests.latest_run.none"),
                                                 run_items(state), actions.choose_run, bar),
                               palette));
  if (shown) {
    const store::TestRun& run = state.runs[*shown];
    for (const store::Outcome outcome : {store::Outcome::passed, store::Outcome::partial, store::Outcome::failed}) {
      const std::uint64_t count = outcome_count(run, outcome);
      const QColor colour = count == 0 ? palette.muted_foreground : tone(outcome_tone(outcome), palette);
      QHBoxLayout* chip = nullptr;
      row->addWidget(hbox(bar, ui::rem_px(palette, 0.25), &chip));
      chip->addWidget(icon_label(outcome_icon(outcome), 0.75, colour, palette));
      chip->addWidget(text_label(qtext(outcome_label(outcome) + " " + std::to_string(count)), {0.875}, palette));
    }
  }
  row->addStretch(1);
  const std::uint64_t share = shown ? grounded_share(state.runs[*shown]) : 0;
  row->addWidget(text_label(qtext(translate("ai_pages.tests.grounded").str() + ": " + std::to_string(share) + "%"),
                            {0.75, palette.muted_foreground}, palette));
  return bar;
}

QWidget* render_scenario_dock(const AiPagesState& state, const TestsActions& actions,
                              std::shared_ptr<float> strip_width, const ui::UiPalette& palette, QWidget* parent) {
  auto* dock = new QWidget(parent);
  dock->setObjectName("ai-scenario-dock");
  dock->setAttribute(Qt::WA_StyledBackground);
  dock->setStyleSheet(QStringLiteral("QWidget#ai-scenario-dock { border-top: 1px solid %1; }")
                          .arg(ui::css(palette.border)));
  auto* column = new QVBoxLayout(dock);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const std::size_t chosen = state.scenario_dock_tab == 0 ? 0 : 1;
  const std::vector<ui::TabItem> tabs = {
      {translate("ai_pages.tests.editor.title").str(), std::nullopt, ui::icon("icons/text-quote.svg", palette.muted_foreground), std::nullopt},
      {translate("ai_pages.tests.answer").str(), std::nullopt, ui::icon("icons/bot.svg", palette.muted_foreground), std::nullopt},
  };
  // The dock is built again at every draw: the cell keeps the strip's width.
  auto* strip = new ui::TabStrip(QStringLiteral("ai-scn-dock"), 12, 32, dock);
  strip->set_width_cell(std::move(strip_width));
  strip->on_select = actions.choose_dock_tab;
  strip->set_tabs(tabs, chosen, palette);
  column->addWidget(strip);

  auto* scroll = plain_scroll("ai-scn-body", dock);
  auto* inner = new QWidget;
  auto* inner_column = new QVBoxLayout(inner);
  const int pad = ui::rem_px(palette, 0.75);
  inner_column->setContentsMargins(pad, pad, pad, pad);
  const store::Scenario* scenario = find_scenario(state, state.selected_scenario);
  QWidget* content = nullptr;
  if (scenario == nullptr) {
    content = ui::empty_state("icons/flask-conical.svg", tr_key("ai_pages.tests.empty.title"),
                              tr_key("ai_pages.tests.empty.body"), palette, nullptr,
                              ui::EmptyStateSize::dock);
  } else if (chosen == 0) {
    content = scenario_tab(*scenario, actions, palette);
  } else {
    const auto shown = shown_run(state);
    content = answer_tab(shown ? answer_for(state.runs[*shown], scenario->id) : nullptr, palette);
  }
  inner_column->addWidget(content, 1);
  scroll->setWidget(inner);
  column->addWidget(scroll, 1);
  return dock;
}

QWidget* render_missing_view(const AiPagesState& state, const ui::UiPalette& palette, QWidget* parent) {
  const std::vector<TallyEntry> entries = collect_missing_information(state.runs);
  if (entries.empty()) {
    return ui::empty_state("icons/inbox.svg", tr_key("ai_pages.tests.missing.empty.title"),
                           tr_key("ai_pages.tests.missing.empty.body"), palette, parent,
                           ui::EmptyStateSize::view);
  }
  auto* scroll = plain_scroll("ai-missing-list", parent);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, ui::rem_px(palette, 0.5), 0, 0);
  column->setSpacing(0);
  auto* heading = text_label(tr_key("ai_pages.tests.missing"), {0.75, palette.muted_foreground}, palette);
  heading->setContentsMargins(ui::rem_px(palette, 0.75), 0, 0, ui::rem_px(palette, 0.25));
  column->addWidget(heading);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    QHBoxLayout* row = nullptr;
    column->addWidget(lined_row(inner, palette, &row));
    row->addWidget(icon_label("icons/inbox.svg", 0.75, palette.warning, palette));
    auto* text = text_label(qtext(entries[i].text), {0.875, {}, 400, false, true}, palette);
    text->setObjectName(ui::element_id("ai-missing", i));
    text->setToolTip(qtext(entries[i].text));
    row->addWidget(text, 1);
    if (entries[i].count >= 2) {
      row->addWidget(text_label(qtext(translate_plural("ai_pages.tests.missing_count", entries[i].count,
                                                       std::array{arg("n", ui::format_count(entries[i].count))})
                                          .str()),
                                {0.75, palette.muted_foreground}, palette));
    }
  }
  column->addStretch(1);
  scroll->setWidget(inner);
  return scroll;
}

QWidget* render_compare_view(const AiPagesState& state, const TestsActions& actions, const ui::UiPalette& palette,
                             QWidget* parent) {
  if (state.runs.size() < 2) {
    return ui::empty_state("icons/flask-conical.svg", tr_key("ai_pages.tests.compare.empty.title"),
                           tr_key("ai_pages.tests.compare.empty.body"), palette, parent,
                           ui::EmptyStateSize::view);
  }
  const std::size_t last = state.runs.size() - 1;
  const std::size_t from = std::min(state.compare_from, last);
  const std::size_t to = std::min(state.compare_to, last);
  auto* scroll = plain_scroll("ai-compare", parent);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QHBoxLayout* header = nullptr;
  column->addWidget(lined_row(inner, palette, &header));
  const std::vector<QString> items = run_items(state);
  header->addWidget(themed_picker(
      ui::choice_button("ai-run-a", from, tr_key("ai_pages.tests.compare.from"), items, actions.choose_from, inner), palette));
  header->addWidget(themed_picker(
      ui::choice_button("ai-run-b", to, tr_key("ai_pages.tests.compare.to"), items, actions.choose_to, inner), palette));
  header->addStretch(1);
  for (const CompareRow& compare : compare_rows(state.scenarios, state.runs, from, to)) {
    QHBoxLayout* row = nullptr;
    column->addWidget(lined_row(inner, palette, &row));
    row->addWidget(text_label(qtext(compare.name), {0.875, {}, 400, false, true}, palette), 1);
    auto* middle = text_label(tr_key("ai_pages.tests.compare.before_after",
                                     {arg("before", outcome_label(compare.before)), arg("after", outcome_label(compare.after))}),
                              {0.75, palette.muted_foreground}, palette);
    middle->setFixedWidth(150);
    row->addWidget(middle);
    std::string_view key;
    QColor colour;
    switch (compare.verdict) {
      case Verdict::new_scenario: key = "ai_pages.tests.compare.new"; colour = palette.info; break;
      case Verdict::dropped: key = "ai_pages.tests.compare.dropped"; colour = palette.warning; break;
      case Verdict::improved: key = "ai_pages.tests.compare.improved"; colour = palette.success; break;
      case Verdict::worse: key = "ai_pages.tests.compare.worse"; colour = palette.danger; break;
      case Verdict::unchanged: key = "ai_pages.tests.compare.unchanged"; colour = palette.muted_foreground; break;
    }
    auto* verdict = text_label(tr_key(key), {0.75, colour}, palette);
    verdict->setFixedWidth(110);
    row->addWidget(verdict);
  }
  column->addStretch(1);
  scroll->setWidget(inner);
  return scroll;
}

}  // namespace quarnel::app::ai_pages
