/*
 * Builds the dock beside the card list and redraws it from an AiPagesState. The constructor
 * creates five views once, and update_dock fills the one that the state calls for and hides the
 * others. The properties and the proposals tab both draw through a PropertyPanel, which keeps one
 * PropertyRow for each property key and tells it new values. A click on a row's button leaves
 * through the `decide` callback with the card's URL and the key; nothing in the dock changes until
 * update_dock is called with the new state.
 */
#include "app/screens/ai_pages/card_detail_view.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/exports/ai_pages_orderings.h"
#include "app/screens/ai_pages/card_labels.h"
#include "app/screens/ai_pages/next_step.h"
#include "app/screens/ai_pages/view_parts.h"
#include "app/ui/element_id.h"
#include "app/ui/empty_state.h"
#include "app/ui/icons.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/label_value_row.h"
#include "app/ui/retained_rows.h"
#include "app/ui/tabs/tab_strip.h"
#include "app/ui/text_width.h"
#include "app/ui/ui_text.h"
#include "export/cards/card_markdown.h"
#include "core/url/iri_form.h"

namespace quarnel::app::ai_pages {
namespace {

using ui::qtext;
using ui::tr_key;

// A read-only text as tall as its wrapped lines at the width it gets.
class FittedText : public QTextEdit {
 public:
  using QTextEdit::QTextEdit;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QTextEdit::resizeEvent(event);
    // The text wraps at the viewport's width, which excludes the frame, and this has to be set
    // before the height is measured.
    document()->setTextWidth(viewport()->width());
    // Rounded up so that a fraction of a pixel does not cut the last line; the frame counts at the
    // top and at the bottom.
    const int height = static_cast<int>(std::ceil(document()->size().height())) + 2 * frameWidth();
    // Setting the height causes another resize event. The comparison ends that chain once the
    // height fits.
    if (height != this->height()) setFixedHeight(height);
  }
};

// One property of a card: its key, value and status on the first line, its
// source and proof on the second, and, for a proposal, who proposed it and
// the buttons that decide it. Kept for the property's key, told its new
// values.
class PropertyRow : public QWidget {
 public:
  PropertyRow(std::function<void(const std::string&, const std::string&, bool)> decide, const ui::UiPalette& palette,
              QWidget* parent)
      : QWidget(parent), decide_(std::move(decide)) {
    setObjectName("ai-property-row");
    // A plain QWidget subclass draws the border of its style sheet only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.5), ui::rem_px(palette, 0.75),
                              ui::rem_px(palette, 0.5));
    lines->setSpacing(ui::rem_px(palette, 0.25));

    QHBoxLayout* first = nullptr;
    lines->addWidget(hbox(this, ui::rem_px(palette, 0.5), &first));
    key_ = text_label(QString(), {0.875, {}, 500}, palette);
    // The same width in every row lines the values up in one column.
    key_->setFixedWidth(160);
    first->addWidget(key_);
    value_ = text_label(QString(), {0.875, {}, 400, false, true}, palette);
    // A value keeps room to be read; a long status label gives way first.
    value_->setMinimumWidth(64);
    // Spare width is shared 3 to 2 between the value and the status, within the limits set on
    // each.
    first->addWidget(value_, 3);
    status_icon_ = icon_label("icons/circle-alert.svg", 0.75, palette.muted_foreground, palette);
    first->addWidget(status_icon_);
    status_ = text_label(QString(), {0.75, palette.muted_foreground, 400, false, true}, palette);
    first->addWidget(status_, 2);

    QHBoxLayout* second = nullptr;
    lines->addWidget(hbox(this, ui::rem_px(palette, 0.375), &second));
    const TextStyle small{0.75, palette.muted_foreground};
    source_ = text_label(QString(), small, palette);
    second->addWidget(source_);
    second->addWidget(text_label(QStringLiteral("\u00b7"), small, palette));
    second->addWidget(text_label(tr_key("ai_pages.detail.proof"), small, palette));
    evidence_ = text_label(QString(), {0.75, palette.muted_foreground, 400, true, true}, palette);
    // The proof is the only part of this line that stretches, so it takes what the source leaves
    // over.
    second->addWidget(evidence_, 1);

    // The proposer and the decision buttons get a line of their own, so the
    // proof keeps its width in a narrow dock.
    third_ = hbox(this, ui::rem_px(palette, 0.375), &third_row_);
    lines->addWidget(third_);
    // The stretch in front pushes the proposer and the buttons to the right edge.
    third_row_->addStretch(1);
    proposed_by_ = text_label(QString(), small, palette);
    third_row_->addWidget(proposed_by_);
    // Created without an object name; set_property names the buttons by the row's position.
    accept_ = ui::kit_button(QString(), tr_key("ai_pages.proposals.accept"), ui::ButtonStyle::Outline, palette, this,
                             QStringLiteral("icons/check.svg"));
    connect(accept_, &QPushButton::clicked, this, [this] {
      // Both values are read at the time of the click, so a row that was kept for another card
      // decides the card it shows now.
      if (decide_) decide_(card_url_, key_text_, true);
    });
    reject_ = ui::kit_button(QString(), tr_key("ai_pages.proposals.reject"), ui::ButtonStyle::Outline, palette, this,
                             QStringLiteral("icons/x.svg"));
    connect(reject_, &QPushButton::clicked, this, [this] {
      if (decide_) decide_(card_url_, key_text_, false);
    });
    third_row_->addWidget(accept_);
    third_row_->addWidget(reject_);
  }

  // The row may have shown another card or stood at another place before, so each call sets the
  // texts, colours, names and visibility again and relies on nothing left from the last one.
  void set_property(std::size_t n, bool last, const core::CardProperty& property, const std::string& card_url,
                    const ui::UiPalette& palette) {
    card_url_ = card_url;
    key_text_ = property.key;
    // The last row draws no line of its own, as the panel's border follows it. The selector names
    // the row, which keeps the border off its child widgets.
    const QString line = last ? QString()
                              : QStringLiteral("QWidget#ai-property-row { border-bottom: 1px solid %1; }")
                                    .arg(ui::css(palette.border));
    // Setting a style sheet makes Qt restyle the widget and its children, so it is skipped when
    // nothing changed.
    if (styleSheet() != line) setStyleSheet(line);
    // Object names carry the position and not the key, so they have to be renewed when rows move.
    key_->setObjectName(ui::element_id("ai-key", n));
    set_label_text(key_, qtext(property_key_label(property.key)));
    key_->setToolTip(qtext(property.key));
    value_->setObjectName(ui::element_id("ai-value", n));
    set_label_text(value_, qtext(property_value_label(property.key, property.value)));
    // The label shows the display form of the value, the tooltip the stored one.
    value_->setToolTip(qtext(property.value));
    const QColor status_colour = tone(property_status_tone(property.status), palette);
    set_icon(status_icon_, property_status_icon(property.status), 0.75, status_colour, palette);
    const QString status = qtext(property_status_label(property.status));
    set_label_text(status_, status);
    set_label_style(status_, status_colour);
    status_->setToolTip(status);
    // Stops a short status from taking its full share of the line: a text 60 pixels wide gets at
    // most 62. It is measured with the label's own font, and a long status can still shrink.
    status_->setMaximumWidth(QFontMetrics(status_->font()).horizontalAdvance(status) + 2);
    set_label_text(source_, qtext(ai_pages::property_source_label(property.source)));
    const bool agent = property.source == core::PropertySource::agent;
    evidence_->setObjectName(ui::element_id("ai-evidence", n));
    set_label_text(evidence_, qtext(property.evidence));
    evidence_->setToolTip(qtext(property.evidence));
    // An agent's proof is marked: it is what the agent says, not what the page shows.
    const QString proof = agent ? QStringLiteral("color: %1; background: %2; border-radius: %3px; padding: 0 %4px;")
                                      .arg(ui::css(palette.warning), ui::css(ui::with_alpha_times(palette.warning, 0.15)))
                                      .arg(ui::rem_px(palette, 0.25))
                                      .arg(ui::rem_px(palette, 0.25))
                                : QStringLiteral("color: %1; background: transparent;").arg(ui::css(palette.muted_foreground));
    if (evidence_->styleSheet() != proof) evidence_->setStyleSheet(proof);
    const bool proposed = property.status == core::PropertyStatus::proposed;
    // The line stays after a decision if a proposer is known: an accepted proposal still shows who
    // made it, but no buttons.
    third_->setVisible(property.proposed_by.has_value() || proposed);
    proposed_by_->setVisible(property.proposed_by.has_value());
    if (property.proposed_by) set_label_text(proposed_by_, tr_key("ai_pages.proposals.by", {arg("name", *property.proposed_by)}));
    accept_->setVisible(proposed);
    reject_->setVisible(proposed);
    accept_->setObjectName(ui::element_id("ai-accept", n));
    reject_->setObjectName(ui::element_id("ai-reject", n));
  }

 private:
  std::function<void(const std::string&, const std::string&, bool)> decide_;
  // The card and the key that a click decides, renewed by each set_property.
  std::string card_url_;
  std::string key_text_;
  QLabel* key_;
  QLabel* value_;
  QLabel* status_icon_;
  QLabel* status_;
  QLabel* source_;
  QLabel* evidence_;
  QWidget* third_;
  QHBoxLayout* third_row_ = nullptr;
  QLabel* proposed_by_;
  QPushButton* accept_;
  QPushButton* reject_;
};

}  // namespace

// The bordered panel of a card's property rows, one row per property key.
class PropertyPanel : public QWidget {
 public:
  PropertyPanel(std::function<void(const std::string&, const std::string&, bool)> decide, const ui::UiPalette& palette,
                QWidget* parent)
      : QWidget(parent), decide_(std::move(decide)), palette_(palette) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    panel_ = ui::bordered_panel(palette, this);
    // The cast holds only as long as bordered_panel lays its content out with a QVBoxLayout.
    auto* rows = static_cast<QVBoxLayout*>(panel_->layout());
    rows->setContentsMargins(0, 0, 0, 0);
    column->addWidget(panel_);
    rows_ = std::make_unique<ui::RetainedRows<PropertyRow>>(rows, 0);
  }

  // Brings the rows in line with the given properties. The pointers are used only during the call,
  // since each row copies what it shows.
  void set_properties(const std::vector<const core::CardProperty*>& properties, const std::string& card_url,
                      const ui::UiPalette& palette) {
    std::vector<std::string> keys;
    // Rows are matched by key, so a property that stays in the list can keep its widget when its
    // value or place changes.
    for (const core::CardProperty* p : properties) keys.push_back(p->key);
    const std::vector<PropertyRow*> shown =
        rows_->sync(keys, [this](const std::string&) { return new PropertyRow(decide_, palette_, nullptr); });
    for (std::size_t n = 0; n < shown.size(); ++n) {
      // Row n belongs to property n, so the keys have to be collected in the order of
      // `properties`.
      shown[n]->set_property(n, n + 1 == shown.size(), *properties[n], card_url, palette);
    }
  }

 private:
  std::function<void(const std::string&, const std::string&, bool)> decide_;
  // Held by value, because rows are also created long after the constructor has returned.
  ui::UiPalette palette_;
  QWidget* panel_;
  std::unique_ptr<ui::RetainedRows<PropertyRow>> rows_;
};

// Gives all labels one width: the widest estimate with 6 percent and 4 pixels added, kept between
// 130 and 240. An estimate of 100 gives 110 and is raised to 130, 200 gives 216, and 250 gives 269
// and is cut to 240. An empty list gives 130.
float summary_label_width(const std::vector<std::string>& labels) {
  float need = 0;
  for (const std::string& label : labels) need = std::max(need, ui::estimate_text_width(label, 14) * 1.06f + 4);
  return std::min(std::max(need, 130.0f), 240.0f);
}

std::string_view property_status_icon(core::PropertyStatus status) {
  using S = core::PropertyStatus;
  switch (status) {
    case S::verified:
    case S::accepted: return "icons/circle-check.svg";
    case S::rejected: return "icons/circle-x.svg";
    // Takes the statuses that are settled neither way: proposed, not checked, not found and stale.
    default: return "icons/circle-alert.svg";
  }
}

CellTone property_status_tone(core::PropertyStatus status) {
  using S = core::PropertyStatus;
  // Without a default branch a compiler can warn when a status is added. The return after the
  // switch covers a value that matches no case.
  switch (status) {
    case S::verified:
    case S::accepted: return CellTone::success;
    case S::not_found:
    case S::stale: return CellTone::warning;
    case S::not_checked: return CellTone::muted;
    case S::proposed: return CellTone::info;
    case S::rejected: return CellTone::danger;
  }
  return CellTone::muted;
}

CardDock::CardDock(CardDockActions actions, std::shared_ptr<float> strip_width, const ui::UiPalette& palette,
                   QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName("ai-card-dock");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#ai-card-dock { border-left: 1px solid %1; }").arg(ui::css(palette.border)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  strip_ = new ui::TabStrip(QStringLiteral("ai-dock"), 12, 32, this);
  strip_->set_width_cell(std::move(strip_width));
  // Read from the member, because the parameter has been moved from by now.
  strip_->on_select = actions_.choose_tab;
  column->addWidget(strip_);

  auto* scroll = plain_scroll("ai-dock-body", this);
  auto* inner = new QWidget;
  inner->setObjectName("ai-dock-inner");
  auto* inner_column = new QVBoxLayout(inner);
  const int pad = ui::rem_px(palette, 0.75);
  inner_column->setContentsMargins(pad, pad, pad, pad);

  loading_ = new QWidget(inner);
  auto* centre = new QVBoxLayout(loading_);
  // The stretches above and below hold the spinner in the middle of the height.
  centre->addStretch(1);
  centre->addWidget(ui::loading_spinner(palette.muted_foreground, ui::rem_px(palette, 1.25)), 0, Qt::AlignCenter);
  centre->addStretch(1);
  inner_column->addWidget(loading_, 1);
  none_ = ui::empty_state("icons/mouse-pointer-click.svg", tr_key("ai_pages.detail.none.title"),
                          tr_key("ai_pages.detail.none.body"), palette, inner, ui::EmptyStateSize::dock);
  inner_column->addWidget(none_, 1);

  // Properties: the card's notes, its summary and its decided properties.
  properties_ = new QWidget(inner);
  auto* properties = new QVBoxLayout(properties_);
  properties->setContentsMargins(0, 0, 0, 0);
  properties->setSpacing(ui::rem_px(palette, 0.75));
  notes_ = ui::bordered_panel(palette, properties_);
  properties->addWidget(notes_);
  const std::string url_label = translate("ai_pages.cards.col.url").str();
  const std::string type_label = translate("ai_pages.cards.col.type").str();
  const std::string title_label = translate("ai_pages.cards.col.title").str();
  // The three rows share one width, so their values start at the same place in every language.
  const float width = summary_label_width({url_label, type_label, title_label});
  auto* summary = ui::bordered_panel(palette, properties_);
  url_value_ = text_label(QString(), {0.75, {}, 400, true, true}, palette);
  summary->layout()->addWidget(ui::label_value_row(qtext(url_label), url_value_, width, palette));
  QWidget* type_row = ui::label_value_row(qtext(type_label), QString(), width, palette);
  // Found by the object name that label_value_row gives its value label. update_properties writes
  // through this pointer without a check, so the name has to match.
  type_value_ = type_row->findChild<QLabel*>("lv-value");
  summary->layout()->addWidget(type_row);
  QWidget* title_row = ui::label_value_row(qtext(title_label), QString(), width, palette);
  title_value_ = title_row->findChild<QLabel*>("lv-value");
  summary->layout()->addWidget(title_row);
  properties->addWidget(summary);
  property_rows_ = new PropertyPanel(actions_.decide, palette, properties_);
  properties->addWidget(property_rows_);
  properties->addStretch(1);
  inner_column->addWidget(properties_, 1);

  // Proposals: the card's open proposals, with the button that accepts them all.
  proposals_ = new QWidget(inner);
  auto* proposals = new QVBoxLayout(proposals_);
  proposals->setContentsMargins(0, 0, 0, 0);
  proposals->setSpacing(0);
  // The empty state and the body with the rows are siblings; update_dock shows one or the other.
  proposals_empty_ = ui::empty_state("icons/inbox.svg", tr_key("ai_pages.proposals.empty.title"),
                                     tr_key("ai_pages.proposals.empty.body"), palette, proposals_,
                                     ui::EmptyStateSize::dock);
  proposals->addWidget(proposals_empty_, 1);
  proposals_body_ = new QWidget(proposals_);
  auto* body = new QVBoxLayout(proposals_body_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(ui::rem_px(palette, 0.75));
  QHBoxLayout* header = nullptr;
  body->addWidget(hbox(proposals_body_, 0, &header));
  auto* accept_all = ui::kit_button("ai-accept-all", tr_key("ai_pages.proposals.accept_all"), ui::ButtonStyle::Outline,
                                    palette, proposals_body_, QStringLiteral("icons/check.svg"));
  accept_all->setToolTip(tr_key("ai_pages.proposals.accept_all.hint", {arg("keys", shortcut_text('A'))}));
  connect(accept_all, &QPushButton::clicked, this, [this] {
    if (actions_.accept_all) actions_.accept_all();
  });
  header->addWidget(accept_all);
  header->addStretch(1);
  // A second panel with rows of its own, so a property can have one row widget here and another on
  // the properties tab, both with the same numbering of names.
  proposal_rows_ = new PropertyPanel(actions_.decide, palette, proposals_body_);
  body->addWidget(proposal_rows_);
  body->addStretch(1);
  proposals->addWidget(proposals_body_, 1);
  inner_column->addWidget(proposals_, 1);

  // The Markdown copy's front matter; long values wrap inside the panel.
  markdown_ = new QWidget(inner);
  auto* markdown = new QVBoxLayout(markdown_);
  markdown->setContentsMargins(0, 0, 0, 0);
  markdown->setSpacing(ui::rem_px(palette, 0.5));
  auto* panel = ui::bordered_panel(palette, markdown_);
  auto* text = new FittedText(panel);
  text->setObjectName("ai-front-matter");
  text->setReadOnly(true);
  text->setFrameShape(QFrame::NoFrame);
  // Breaks inside a word when needed, so a long URL without spaces still fits the panel.
  text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // No scroll bars of its own: the text grows to its full height and the dock's body scrolls
  // instead.
  text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The text's preferred width is ignored, so a long line cannot widen the dock.
  text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
  QFont mono = text->font();
  mono.setFamily(palette.mono_family);
  mono.setPixelSize(ui::rem_px(palette, 0.75));
  text->setFont(mono);
  // Without the margin the text starts right at the panel's padding.
  text->document()->setDocumentMargin(0);
  text->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: %1; }").arg(ui::css(palette.foreground)));
  panel->layout()->addWidget(text);
  front_matter_ = text;
  markdown->addWidget(panel);
  auto* hint = text_label(tr_key("ai_pages.detail.markdown.hint"), {0.75, palette.muted_foreground}, palette);
  hint->setWordWrap(true);
  markdown->addWidget(hint);
  markdown->addStretch(1);
  inner_column->addWidget(markdown_, 1);

  scroll->setWidget(inner);
  column->addWidget(scroll, 1);
}

void CardDock::update_dock(const AiPagesState& state, const std::string& today, const ui::UiPalette& palette) {
  // Counted on every tab, because the strip shows the number even while the proposals are hidden.
  // Without a detail it is 0 and the tab carries no number.
  const std::size_t proposal_count = proposals(state.card_detail).size();
  const std::vector<ui::TabItem> tabs = {
      {translate("ai_pages.detail.properties").str(), std::nullopt, ui::icon("icons/tags.svg", palette.muted_foreground), std::nullopt},
      {translate("ai_pages.cards.col.proposals").str(),
       proposal_count > 0 ? std::optional<std::uint64_t>(proposal_count) : std::nullopt,
       ui::icon("icons/sparkles.svg", palette.muted_foreground), std::nullopt},
      {translate("ai_pages.detail.markdown").str(), std::nullopt, ui::icon("icons/file-text.svg", palette.muted_foreground),
       std::nullopt},
  };
  // Compared in 64 bits before the cast; any number above 2 chooses the Markdown tab.
  const std::size_t chosen = static_cast<std::size_t>(std::min<std::uint64_t>(state.card_dock_tab, 2));
  strip_->set_tabs(tabs, chosen, palette);
  QWidget* shown = none_;
  if (!state.card_detail) {
    // Without a detail the chosen tab does not matter: the spinner shows during a load, the prompt
    // to choose a card otherwise.
    shown = state.card_detail_loading ? loading_ : none_;
  } else if (chosen == 0) {
    shown = properties_;
    // Only the chosen tab's view is filled. The others keep older content, so a change of tab has
    // to be followed by another update_dock.
    update_properties(*state.card_detail, palette);
  } else if (chosen == 1) {
    shown = proposals_;
    // These pointers refer into the state's card and are used up before the call ends.
    const auto open = proposals(state.card_detail);
    proposals_empty_->setVisible(open.empty());
    proposals_body_->setVisible(!open.empty());
    proposal_rows_->set_properties(open, state.card_detail->url, palette);
  } else {
    shown = markdown_;
    update_markdown(*state.card_detail, today, palette);
  }
  // One pass over all five views leaves exactly one of them visible.
  for (QWidget* view : {loading_, none_, properties_, proposals_, markdown_}) view->setVisible(view == shown);
}

void CardDock::update_properties(const core::Card& card, const ui::UiPalette& palette) {
  // The panel is hidden as a whole, so a card without notes shows no empty frame.
  notes_->setVisible(!card.notes.empty());
  // Lines are added but never removed. After a card with 3 notes, one with a single note keeps 3
  // lines and hides 2 of them.
  while (note_lines_.size() < card.notes.size()) {
    QHBoxLayout* line = nullptr;
    QWidget* row = hbox(notes_, ui::rem_px(palette, 0.375), &line);
    line->addWidget(icon_label("icons/triangle-alert.svg", 0.75, palette.warning, palette));
    auto* text = text_label(QString(), {0.75, palette.warning}, palette);
    text->setWordWrap(true);
    line->addWidget(text, 1);
    notes_->layout()->addWidget(row);
    note_lines_.push_back(row);
  }
  for (std::size_t i = 0; i < note_lines_.size(); ++i) {
    note_lines_[i]->setVisible(i < card.notes.size());
    if (i < card.notes.size()) {
      // Each line holds the icon label first and the text label second, so the last one found is
      // the text. A label added behind it would receive the note instead.
      set_label_text(note_lines_[i]->findChildren<QLabel*>().back(), qtext(card_note_label(card.notes[i])));
    }
  }
  // Only the shown text uses this form; the rows below get the card's URL unchanged, because
  // decisions are reported with it.
  set_label_text(url_value_, qtext(core::iri_form(card.url)));
  const char* type_key = card.kind == core::CardKind::product ? "ai_pages.cards.type.product" : "ai_pages.cards.type.page";
  set_label_text(type_value_, tr_key(type_key));
  // A card without a title shows a placeholder, while a title that is present but empty is shown
  // as it is.
  set_label_text(title_value_, card.title ? qtext(*card.title) : tr_key("ai_pages.cards.no_title"));
  // This list owns the properties that `rows` points to, so it has to live until set_properties
  // has returned.
  const std::vector<core::CardProperty> decided = detail_properties(card.properties);
  std::vector<const core::CardProperty*> rows;
  for (const core::CardProperty& p : decided) rows.push_back(&p);
  property_rows_->set_properties(rows, card.url, palette);
}

void CardDock::update_markdown(const core::Card& card, const std::string& today, const ui::UiPalette&) {
  std::optional<std::string_view> lang;
  // A view into the card's own string, valid for the call below.
  if (card.lang) lang = *card.lang;
  std::string front_matter = exporting::cards::card_front_matter(card, lang, today);
  // One closing line break is dropped, as it would show as an empty last line in the panel.
  if (!front_matter.empty() && front_matter.back() == '\n') front_matter.pop_back();
  // Set only when it changed: a selection in it stays.
  const QString text = qtext(front_matter);
  if (front_matter_->toPlainText() != text) front_matter_->setPlainText(text);
}

}  // namespace quarnel::app::ai_pages
