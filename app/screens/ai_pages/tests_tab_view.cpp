/*
 * Builds the widgets of the tests tab: the run bar, the dock with a scenario and its answer, the
 * list of missing information and the comparison of two runs. Constructors build the fixed parts
 * once and leave the changing labels empty; the update methods then fill them from AiPagesState,
 * so an update must follow construction before the content shows. Lists that vary in length keep
 * widgets between updates and get their texts set again each time. User actions leave through the
 * TestsActions callbacks, and the widgets do not change the state themselves.
 */
#include "app/screens/ai_pages/tests_tab_view.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/screens/ai_pages/scenarios_table_model.h"
#include "app/screens/ai_pages/tests_view.h"
#include "app/screens/ai_pages/view_parts.h"
#include "app/ui/choice_button.h"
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
#include "core/url/iri_form.h"

namespace quarnel::app::ai_pages {
namespace {

using ui::qtext;
using ui::tr_key;

// The pickers are set by run index, so item i has to stand for runs[i].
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
  // The selector names the object, so the line is drawn under the row and not under the labels
  // inside it.
  row->setStyleSheet(QStringLiteral("QWidget#ai-lined-row { border-bottom: 1px solid %1; }").arg(ui::css(palette.border)));
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.375), ui::rem_px(palette, 0.75),
                        ui::rem_px(palette, 0.375));
  l->setSpacing(ui::rem_px(palette, 0.5));
  *layout = l;
  return row;
}

}  // namespace

// A titled list of addresses that shows a dash when it is empty. Its line widgets grow to the
// longest list seen and are then hidden rather than deleted: after three addresses, a list of one
// keeps three widgets and shows the first.
class UrlList : public QWidget {
 public:
  UrlList(const QString& label, const QColor& colour, const ui::UiPalette& palette, QWidget* parent)
      : QWidget(parent), colour_(colour), palette_(palette) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::rem_px(palette, 0.125));
    column->addWidget(text_label(label, {0.75, palette.muted_foreground, 500}, palette));
    dash_ = text_label(QStringLiteral("\u2014"), {0.75, palette.muted_foreground}, palette);
    column->addWidget(dash_);
  }
  void set_urls(const std::vector<std::string>& urls) {
    dash_->setVisible(urls.empty());
    while (lines_.size() < urls.size()) {
      lines_.push_back(ui::render_small_line(QString(), palette_.mono_family, colour_, palette_, this));
      layout()->addWidget(lines_.back());
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      lines_[i]->setVisible(i < urls.size());
      // The index is tested because lines_ may be longer than urls. The cast is unchecked and
      // relies on render_small_line handing out a QLabel.
      if (i < urls.size()) set_label_text(static_cast<QLabel*>(lines_[i]), qtext(core::iri_form(urls[i])));
    }
  }

 private:
  QColor colour_;
  // Kept as a copy, because set_urls creates lines long after the constructor's reference may be
  // gone.
  ui::UiPalette palette_;
  QLabel* dash_;
  std::vector<QWidget*> lines_;
};

namespace {

// One product of an answer's ranking: its place, address and reasons.
class RankRow : public QWidget {
 public:
  // Only the first line is built here; the reason blocks come with the first answer that needs
  // them.
  RankRow(const ui::UiPalette& palette, QWidget* parent) : QWidget(parent), palette_(palette) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::rem_px(palette, 0.5));
    QHBoxLayout* rank_row = nullptr;
    column->addWidget(hbox(this, ui::rem_px(palette, 0.5), &rank_row));
    rank_ = text_label(QString(), {0.75, palette.muted_foreground}, palette);
    // Figures of equal width keep the place numbers of different rows aligned.
    rank_->setFont(ui::tabular_figures(rank_->font()));
    rank_row->addWidget(rank_);
    url_ = text_label(QString(), {0.75, {}, 400, true, true}, palette);
    rank_row->addWidget(url_, 1);
  }
  // Fills the row for place n, counted from 0 and shown from 1, so n = 0 reads as place 1. A row
  // is reused for other answers, so whatever depends on the answer is set here again, the object
  // name included.
  void set_rank(std::size_t n, const store::Recommendation& ranked) {
    set_label_text(rank_, tr_key("ai_pages.tests.rank", {arg("n", n + 1)}));
    url_->setObjectName(ui::element_id("ai-answer-url", n));
    set_label_text(url_, qtext(core::iri_form(ranked.url)));
    url_->setToolTip(qtext(core::iri_form(ranked.url)));
    // Blocks are added until there are as many as reasons, and stay for later answers; an answer
    // with fewer reasons hides the rest.
    while (reasons_.size() < ranked.reasons.size()) {
      auto* block = new QWidget(this);
      auto* lines = new QVBoxLayout(block);
      lines->setContentsMargins(ui::rem_px(palette_, 1), 0, 0, 0);
      lines->setSpacing(ui::rem_px(palette_, 0.125));
      auto* text = text_label(QString(), {0.875}, palette_);
      text->setWordWrap(true);
      lines->addWidget(text);
      auto* quote = text_label(QString(), {0.75, palette_.muted_foreground}, palette_);
      quote->setWordWrap(true);
      lines->addWidget(quote);
      layout()->addWidget(block);
      reasons_.push_back({block, text, quote});
    }
    for (std::size_t i = 0; i < reasons_.size(); ++i) {
      reasons_[i].block->setVisible(i < ranked.reasons.size());
      // A hidden block keeps its old text, and reading ranked.reasons at i would run past the end.
      if (i >= ranked.reasons.size()) continue;
      set_label_text(reasons_[i].text, qtext(ranked.reasons[i].text));
      set_label_text(reasons_[i].quote, tr_key("ai_pages.tests.quote", {arg("quote", ranked.reasons[i].quote)}));
    }
  }

 private:
  // The widgets belong to the row through Qt's parent chain; these pointers do not own them.
  struct Reason {
    QWidget* block;
    QLabel* text;
    QLabel* quote;
  };
  ui::UiPalette palette_;
  QLabel* rank_;
  QLabel* url_;
  std::vector<Reason> reasons_;
};

}  // namespace

// --- The run bar -------------------------------------------------------------------

RunBar::RunBar(const TestsActions& actions, const ui::UiPalette& palette, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.375), ui::rem_px(palette, 0.75),
                          ui::rem_px(palette, 0.375));
  row->setSpacing(ui::rem_px(palette, 0.5));
  setObjectName("ai-run-bar");
  run_ = new ui::ChoiceButton("ai-run", actions.choose_run, this);
  themed_picker(run_, palette);
  row->addWidget(run_);
  // The three chips have no outcome of their own yet: update_bar assigns passed, partial and
  // failed by position, so the count here must match its outcomes array.
  for (std::size_t i = 0; i < 3; ++i) {
    QHBoxLayout* chip = nullptr;
    chips_[i] = hbox(this, ui::rem_px(palette, 0.25), &chip);
    chip_icons_[i] = icon_label("icons/circle-check.svg", 0.75, palette.muted_foreground, palette);
    chip->addWidget(chip_icons_[i]);
    chip_texts_[i] = text_label(QString(), {0.875}, palette);
    chip->addWidget(chip_texts_[i]);
    row->addWidget(chips_[i]);
  }
  row->addStretch(1);
  grounded_ = text_label(QString(), {0.75, palette.muted_foreground}, palette);
  row->addWidget(grounded_);
}

void RunBar::update_bar(const AiPagesState& state, const ui::UiPalette& palette) {
  // None when there is no run to show; the picker then gets the text for that case, the chips are
  // hidden and the share reads 0%.
  const auto shown = shown_run(state);
  ui::set_choice_by_index(run_, shown, tr_key("ai_pages.tests.latest_run.none"), run_items(state));
  const store::Outcome outcomes[] = {store::Outcome::passed, store::Outcome::partial, store::Outcome::failed};
  for (std::size_t i = 0; i < 3; ++i) {
    chips_[i]->setVisible(shown.has_value());
    if (!shown) continue;
    const std::uint64_t count = outcome_count(state.runs[*shown], outcomes[i]);
    // A zero is muted, so a run with no failures shows no danger colour.
    const QColor colour = count == 0 ? palette.muted_foreground : tone(outcome_tone(outcomes[i]), palette);
    set_icon(chip_icons_[i], outcome_icon(outcomes[i]), 0.75, colour, palette);
    set_label_text(chip_texts_[i], qtext(outcome_label(outcomes[i]) + " " + std::to_string(count)));
  }
  const std::uint64_t share = shown ? grounded_share(state.runs[*shown]) : 0;
  set_label_text(grounded_, qtext(translate("ai_pages.tests.grounded").str() + ": " + std::to_string(share) + "%"));
}

// --- The scenario dock ----------------------------------------------------------------

ScenarioDock::ScenarioDock(TestsActions actions, std::shared_ptr<float> strip_width, const ui::UiPalette& palette,
                           QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName("ai-scenario-dock");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#ai-scenario-dock { border-top: 1px solid %1; }").arg(ui::css(palette.border)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  strip_ = new ui::TabStrip(QStringLiteral("ai-scn-dock"), 12, 32, this);
  strip_->set_width_cell(std::move(strip_width));
  // Taken from the member, since the actions parameter has been moved from.
  strip_->on_select = actions_.choose_dock_tab;
  column->addWidget(strip_);
  auto* scroll = plain_scroll("ai-scn-body", this);
  // Made without a parent: setWidget at the end hands it to the scroll area, which then owns it.
  auto* inner = new QWidget;
  auto* inner_column = new QVBoxLayout(inner);
  const int pad = ui::rem_px(palette, 0.75);
  inner_column->setContentsMargins(pad, pad, pad, pad);
  // The empty state, the scenario and the answer all sit in this one column with equal stretch.
  // update_dock shows exactly one of them, which then fills the body.
  none_ = ui::empty_state("icons/flask-conical.svg", tr_key("ai_pages.tests.empty.title"),
                          tr_key("ai_pages.tests.empty.body"), palette, inner, ui::EmptyStateSize::dock);
  inner_column->addWidget(none_, 1);

  // The scenario: its name and buttons, the need, the lists and the scope.
  detail_ = new QWidget(inner);
  auto* detail = new QVBoxLayout(detail_);
  detail->setContentsMargins(0, 0, 0, 0);
  detail->setSpacing(ui::rem_px(palette, 0.75));
  QHBoxLayout* header = nullptr;
  detail->addWidget(hbox(detail_, ui::rem_px(palette, 0.5), &header));
  name_ = text_label(QString(), {0.875, {}, 600, false, true}, palette);
  header->addWidget(name_, 1);
  auto* edit = ui::kit_button("ai-scn-edit", tr_key("ai_pages.tests.edit"), ui::ButtonStyle::Outline, palette, detail_,
                              QStringLiteral("icons/pencil.svg"));
  // The button handlers read scenario_ at the time of the click, so they act on whatever the last
  // update chose. They do nothing when no scenario is chosen or the callback is not set. Edit
  // passes the id alone, while activate and remove pass the whole scenario.
  connect(edit, &QPushButton::clicked, this, [this] {
    if (actions_.edit && scenario_) actions_.edit(scenario_->id);
  });
  header->addWidget(edit);
  activate_ = ui::kit_button("ai-scn-activate", tr_key("ai_pages.tests.activate"), ui::ButtonStyle::Outline, palette,
                             detail_, QStringLiteral("icons/check.svg"));
  activate_->setToolTip(tr_key("ai_pages.tests.activate.hint"));
  connect(activate_, &QPushButton::clicked, this, [this] {
    if (actions_.activate && scenario_) actions_.activate(*scenario_);
  });
  header->addWidget(activate_);
  auto* remove = ui::kit_button("ai-scn-delete", tr_key("ai_pages.tests.delete"), ui::ButtonStyle::Outline, palette,
                                detail_, QStringLiteral("icons/trash.svg"));
  connect(remove, &QPushButton::clicked, this, [this] {
    if (actions_.remove && scenario_) actions_.remove(*scenario_);
  });
  header->addWidget(remove);
  need_ = text_label(QString(), {0.875}, palette);
  need_->setWordWrap(true);
  detail->addWidget(need_);
  expected_ = new UrlList(tr_key("ai_pages.tests.expected"), palette.success, palette, detail_);
  detail->addWidget(expected_);
  must_not_ = new UrlList(tr_key("ai_pages.tests.must_not"), palette.danger, palette, detail_);
  detail->addWidget(must_not_);
  QHBoxLayout* scope = nullptr;
  scope_ = hbox(detail_, ui::rem_px(palette, 0.5), &scope);
  scope->addWidget(text_label(tr_key("ai_pages.tests.scope"), {0.75, palette.muted_foreground, 500}, palette));
  scope_text_ = text_label(QString(), {0.75, {}, 400, true}, palette);
  scope->addWidget(scope_text_, 1);
  detail->addWidget(scope_);
  detail->addStretch(1);
  inner_column->addWidget(detail_, 1);

  // The answer of the shown run to the scenario.
  answer_ = new QWidget(inner);
  auto* answer = new QVBoxLayout(answer_);
  answer->setContentsMargins(0, 0, 0, 0);
  answer->setSpacing(0);
  answer_none_ = ui::empty_state("icons/flask-conical.svg", tr_key("ai_pages.tests.outcome.none"),
                                 tr_key("ai_pages.tests.latest_run.none"), palette, answer_, ui::EmptyStateSize::dock);
  answer->addWidget(answer_none_, 1);
  answer_body_ = new QWidget(answer_);
  auto* body = new QVBoxLayout(answer_body_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(ui::rem_px(palette, 0.5));
  no_product_ = text_label(tr_key("ai_pages.tests.no_product"), {0.875, palette.muted_foreground}, palette);
  body->addWidget(no_product_);
  auto* ranking = new QWidget(answer_body_);
  ranking_ = new QVBoxLayout(ranking);
  ranking_->setContentsMargins(0, 0, 0, 0);
  ranking_->setSpacing(ui::rem_px(palette, 0.5));
  // The ranking rows start at the top of their own layout, hence 0; the lists with something above
  // their rows pass 1.
  ranks_ = std::make_unique<ui::RetainedRows<QWidget>>(ranking_, 0);
  body->addWidget(ranking);
  missing_heading_ = text_label(tr_key("ai_pages.tests.missing_here"), {0.75, palette.muted_foreground, 500}, palette);
  body->addWidget(missing_heading_);
  auto* missing = new QWidget(answer_body_);
  missing_lines_ = new QVBoxLayout(missing);
  missing_lines_->setContentsMargins(0, 0, 0, 0);
  missing_lines_->setSpacing(ui::rem_px(palette, 0.5));
  body->addWidget(missing);
  body->addStretch(1);
  answer->addWidget(answer_body_, 1);
  inner_column->addWidget(answer_, 1);
  scroll->setWidget(inner);
  column->addWidget(scroll, 1);
}

void ScenarioDock::update_dock(const AiPagesState& state, const ui::UiPalette& palette) {
  // Any tab value other than 0 means the answer, so an unexpected value still selects a tab that
  // exists.
  const std::size_t chosen = state.scenario_dock_tab == 0 ? 0 : 1;
  const std::vector<ui::TabItem> tabs = {
      {translate("ai_pages.tests.editor.title").str(), std::nullopt, ui::icon("icons/text-quote.svg", palette.muted_foreground), std::nullopt},
      {translate("ai_pages.tests.answer").str(), std::nullopt, ui::icon("icons/bot.svg", palette.muted_foreground), std::nullopt},
  };
  strip_->set_tabs(tabs, chosen, palette);
  const store::Scenario* scenario = find_scenario(state, state.selected_scenario);
  // A copy, so the button handlers do not depend on a pointer that the next change of the state
  // could leave dangling.
  scenario_ = scenario ? std::optional(*scenario) : std::nullopt;
  // Stays on the empty state when the selected id matches no scenario, such as after it was
  // deleted.
  QWidget* shown = none_;
  if (scenario != nullptr && chosen == 0) {
    shown = detail_;
    set_label_text(name_, qtext(scenario->name));
    // Only a draft can be activated, so the button goes away for an active scenario.
    activate_->setVisible(scenario->draft);
    set_label_text(need_, qtext(scenario->need));
    expected_->set_urls(scenario->expected);
    must_not_->set_urls(scenario->must_not);
    scope_->setVisible(scenario->scope.has_value());
    if (scenario->scope) set_label_text(scope_text_, qtext(*scenario->scope));
  } else if (scenario != nullptr) {
    shown = answer_;
    // Without a run, or without an answer to this scenario in it, the null pointer leads
    // update_answer to its own empty state.
    const auto run = shown_run(state);
    update_answer(run ? answer_for(state.runs[*run], scenario->id) : nullptr, palette);
  }
  for (QWidget* view : {none_, detail_, answer_}) view->setVisible(view == shown);
}

// Three cases: no answer shows the empty state, an answer that ranks nothing shows the no-product
// line, and otherwise the products are listed. Missing information is handled apart from the
// ranking, so it can also appear under the no-product line. The pointer is used only during the
// call.
void ScenarioDock::update_answer(const store::RunAnswer* answer, const ui::UiPalette& palette) {
  answer_none_->setVisible(answer == nullptr);
  answer_body_->setVisible(answer != nullptr);
  if (answer == nullptr) return;
  const auto& ranking = answer->answer.ranking;
  no_product_->setVisible(ranking.empty());
  // The keys are places, so three products give "0", "1" and "2" whatever their addresses, and
  // stay distinct when an address is ranked twice.
  std::vector<std::string> keys;
  for (std::size_t n = 0; n < ranking.size(); ++n) keys.push_back(std::to_string(n));
  const std::vector<QWidget*> rows =
      ranks_->sync(keys, [&palette](const std::string&) -> QWidget* { return new RankRow(palette, nullptr); });
  // Rows are filled after the sync and not in the factory, because a row kept from the previous
  // answer would otherwise go on showing it. Row n must belong to ranking[n]. The cast holds
  // because the factory above makes RankRow objects only.
  for (std::size_t n = 0; n < rows.size(); ++n) static_cast<RankRow*>(rows[n])->set_rank(n, ranking[n]);
  const auto& missing = answer->answer.missing;
  missing_heading_->setVisible(!missing.empty());
  // The lines keep the body's font family.
  while (missing_.size() < missing.size()) {
    missing_.push_back(ui::render_small_line(QString(), QString(), palette.warning, palette, answer_body_));
    missing_lines_->addWidget(missing_.back());
  }
  for (std::size_t i = 0; i < missing_.size(); ++i) {
    missing_[i]->setVisible(i < missing.size());
    if (i < missing.size()) set_label_text(static_cast<QLabel*>(missing_[i]), qtext(missing[i]));
  }
}

// --- The missing-information list -------------------------------------------------------

MissingView::MissingView(const ui::UiPalette& palette, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  empty_ = ui::empty_state("icons/inbox.svg", tr_key("ai_pages.tests.missing.empty.title"),
                           tr_key("ai_pages.tests.missing.empty.body"), palette, this, ui::EmptyStateSize::view);
  column->addWidget(empty_, 1);
  auto* scroll = plain_scroll("ai-missing-list", this);
  auto* inner = new QWidget;
  auto* rows = new QVBoxLayout(inner);
  rows->setContentsMargins(0, ui::rem_px(palette, 0.5), 0, 0);
  rows->setSpacing(0);
  auto* heading = text_label(tr_key("ai_pages.tests.missing"), {0.75, palette.muted_foreground}, palette);
  heading->setContentsMargins(ui::rem_px(palette, 0.75), 0, 0, ui::rem_px(palette, 0.25));
  rows->addWidget(heading);
  rows->addStretch(1);
  // One item, the heading, stands before the rows in this layout, hence the 1.
  rows_ = std::make_unique<ui::RetainedRows<QWidget>>(rows, 1);
  scroll->setWidget(inner);
  list_ = scroll;
  column->addWidget(scroll, 1);
}

void MissingView::update_list(const AiPagesState& state, const ui::UiPalette& palette) {
  // Takes all the runs, not just the one shown in the run bar.
  const std::vector<TallyEntry> entries = collect_missing_information(state.runs);
  empty_->setVisible(entries.empty());
  list_->setVisible(!entries.empty());
  std::vector<std::string> keys;
  // The entry's own text is the key, so a row is tied to its text and not to its position.
  for (const TallyEntry& entry : entries) keys.push_back(entry.text);
  // Makes the row's widgets without texts, in the order icon, text, count; the loop below finds
  // them by that order.
  const std::vector<QWidget*> rows = rows_->sync(keys, [&palette](const std::string&) -> QWidget* {
    QHBoxLayout* row = nullptr;
    QWidget* line = lined_row(nullptr, palette, &row);
    row->addWidget(icon_label("icons/inbox.svg", 0.75, palette.warning, palette));
    row->addWidget(text_label(QString(), {0.875, {}, 400, false, true}, palette), 1);
    row->addWidget(text_label(QString(), {0.75, palette.muted_foreground}, palette));
    return line;
  });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The icon is a QLabel too and comes as number 0, so the text is 1 and the count 2. Another
    // label in the factory would shift these numbers.
    const auto labels = rows[i]->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    QLabel* text = labels[1];
    QLabel* count = labels[2];
    text->setObjectName(ui::element_id("ai-missing", i));
    set_label_text(text, qtext(entries[i].text));
    text->setToolTip(qtext(entries[i].text));
    // A single mention needs no number, so the count appears from 2 on. The plural form is chosen
    // by the number itself, while the text shows it formatted.
    count->setVisible(entries[i].count >= 2);
    if (entries[i].count >= 2) {
      set_label_text(count, qtext(translate_plural("ai_pages.tests.missing_count", entries[i].count,
                                                   std::array{arg("n", ui::format_count(entries[i].count))})
                                      .str()));
    }
  }
}

// --- The run comparison ---------------------------------------------------------------

CompareView::CompareView(const TestsActions& actions, const ui::UiPalette& palette, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  empty_ = ui::empty_state("icons/flask-conical.svg", tr_key("ai_pages.tests.compare.empty.title"),
                           tr_key("ai_pages.tests.compare.empty.body"), palette, this, ui::EmptyStateSize::view);
  column->addWidget(empty_, 1);
  auto* scroll = plain_scroll("ai-compare", this);
  auto* inner = new QWidget;
  auto* rows = new QVBoxLayout(inner);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  QHBoxLayout* header = nullptr;
  // The two pickers sit in the scrolled content, so they disappear with the rows when there is
  // nothing to compare.
  rows->addWidget(lined_row(inner, palette, &header));
  from_ = new ui::ChoiceButton("ai-run-a", actions.choose_from, inner);
  to_ = new ui::ChoiceButton("ai-run-b", actions.choose_to, inner);
  header->addWidget(themed_picker(from_, palette));
  header->addWidget(themed_picker(to_, palette));
  header->addStretch(1);
  rows->addStretch(1);
  rows_ = std::make_unique<ui::RetainedRows<QWidget>>(rows, 1);
  scroll->setWidget(inner);
  list_ = scroll;
  column->addWidget(scroll, 1);
}

void CompareView::update_view(const AiPagesState& state, const ui::UiPalette& palette) {
  // Comparing takes two runs. With fewer, the method stops early and leaves the hidden pickers and
  // rows as they were.
  const bool comparable = state.runs.size() >= 2;
  empty_->setVisible(!comparable);
  list_->setVisible(comparable);
  if (!comparable) return;
  const std::size_t last = state.runs.size() - 1;
  // The stored choices may point past the end, so they are limited to the last run: with 3 runs, 7
  // becomes 2. Both may end up on the same run.
  const std::size_t from = std::min(state.compare_from, last);
  const std::size_t to = std::min(state.compare_to, last);
  const std::vector<QString> items = run_items(state);
  ui::set_choice_by_index(from_, from, tr_key("ai_pages.tests.compare.from"), items);
  ui::set_choice_by_index(to_, to, tr_key("ai_pages.tests.compare.to"), items);
  const std::vector<CompareRow> compared = compare_rows(state.scenarios, state.runs, from, to);
  std::vector<std::string> keys;
  // The position makes the key distinct when names repeat, as in "0/Shoes" and "1/Shoes"; with the
  // name in it, another scenario at the same position gets another key.
  for (std::size_t i = 0; i < compared.size(); ++i) keys.push_back(std::to_string(i) + "/" + compared[i].name);
  const std::vector<QWidget*> rows = rows_->sync(keys, [&palette](const std::string&) -> QWidget* {
    QHBoxLayout* row = nullptr;
    QWidget* line = lined_row(nullptr, palette, &row);
    row->addWidget(text_label(QString(), {0.875, {}, 400, false, true}, palette), 1);
    auto* middle = text_label(QString(), {0.75, palette.muted_foreground}, palette);
    // Each row has its own layout, so fixed widths are what keeps the before-and-after texts and
    // the verdicts aligned from row to row.
    middle->setFixedWidth(150);
    row->addWidget(middle);
    auto* verdict = text_label(QString(), {0.75, palette.muted_foreground}, palette);
    verdict->setFixedWidth(110);
    row->addWidget(verdict);
    return line;
  });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CompareRow& compare = compared[i];
    // In the order the factory added them: name, before and after, verdict. This row has no icon,
    // so the name is 0, unlike in the missing list.
    const auto labels = rows[i]->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    set_label_text(labels[0], qtext(compare.name));
    set_label_text(labels[1], tr_key("ai_pages.tests.compare.before_after",
                                     {arg("before", outcome_label(compare.before)), arg("after", outcome_label(compare.after))}));
    std::string_view key;
    QColor colour;
    // Each case sets both the text and the colour. A new verdict needs a case here, or its key
    // stays empty and its colour invalid.
    switch (compare.verdict) {
      case Verdict::new_scenario: key = "ai_pages.tests.compare.new"; colour = palette.info; break;
      case Verdict::dropped: key = "ai_pages.tests.compare.dropped"; colour = palette.warning; break;
      case Verdict::improved: key = "ai_pages.tests.compare.improved"; colour = palette.success; break;
      case Verdict::worse: key = "ai_pages.tests.compare.worse"; colour = palette.danger; break;
      case Verdict::unchanged: key = "ai_pages.tests.compare.unchanged"; colour = palette.muted_foreground; break;
    }
    set_label_text(labels[2], tr_key(key));
    // Set on each update, since a kept row may have held another verdict before.
    set_label_style(labels[2], colour);
  }
}

}  // namespace quarnel::app::ai_pages
