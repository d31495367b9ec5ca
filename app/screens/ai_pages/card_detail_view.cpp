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
#include "app/ui/tabs/tab_strip.h"
#include "app/ui/text_width.h"
#include "app/ui/ui_text.h"
#include "export/cards/card_markdown.h"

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
    document()->setTextWidth(viewport()->width());
    const int height = static_cast<int>(std::ceil(document()->size().height())) + 2 * frameWidth();
    if (height != this->height()) setFixedHeight(height);
  }
};

QWidget* property_rows(const std::vector<const core::CardProperty*>& properties, const std::string& card_url,
                       const CardDockActions& actions, const ui::UiPalette& palette) {
  auto* panel = ui::bordered_panel(palette);
  auto* column = static_cast<QVBoxLayout*>(panel->layout());
  column->setContentsMargins(0, 0, 0, 0);
  for (std::size_t n = 0; n < properties.size(); ++n) {
    const core::CardProperty& property = *properties[n];
    auto* row = new QWidget(panel);
    row->setObjectName("ai-property-row");
    row->setAttribute(Qt::WA_StyledBackground);
    if (n + 1 < properties.size()) {
      row->setStyleSheet(QStringLiteral("QWidget#ai-property-row { border-bottom: 1px solid %1; }").arg(ui::css(palette.border)));
    }
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.5), ui::rem_px(palette, 0.75),
                              ui::rem_px(palette, 0.5));
    lines->setSpacing(ui::rem_px(palette, 0.25));

    QHBoxLayout* first = nullptr;
    lines->addWidget(hbox(row, ui::rem_px(palette, 0.5), &first));
    auto* key = text_label(qtext(property_key_label(property.key)), {0.875, {}, 500}, palette);
    key->setObjectName(ui::element_id("ai-key", n));
    key->setToolTip(qtext(property.key));
    key->setFixedWidth(160);
    first->addWidget(key);
    auto* value = text_label(qtext(property_value_label(property.key, property.value)), {0.875, {}, 400, false, true},
                             palette);
    value->setObjectName(ui::element_id("ai-value", n));
    value->setToolTip(qtext(property.value));
    // A value keeps room to be read; a long status label gives way first.
    value->setMinimumWidth(64);
    first->addWidget(value, 3);
    const QColor status_colour = tone(property_status_tone(property.status), palette);
    first->addWidget(icon_label(property_status_icon(property.status), 0.75, status_colour, palette));
    auto* status = text_label(qtext(property_status_label(property.status)), {0.75, status_colour, 400, false, true},
                              palette);
    status->setToolTip(qtext(property_status_label(property.status)));
    status->setMaximumWidth(QFontMetrics(status->font()).horizontalAdvance(status->text()) + 2);
    first->addWidget(status, 2);

    QHBoxLayout* second = nullptr;
    lines->addWidget(hbox(row, ui::rem_px(palette, 0.375), &second));
    const TextStyle small{0.75, palette.muted_foreground};
    second->addWidget(text_label(qtext(ai_pages::property_source_label(property.source)), small, palette));
    second->addWidget(text_label(QStringLiteral("\u00b7"), small, palette));
    second->addWidget(text_label(tr_key("ai_pages.detail.proof"), small, palette));
    const bool agent = property.source == core::PropertySource::agent;
    auto* evidence = text_label(qtext(property.evidence),
                                {0.75, agent ? palette.warning : palette.muted_foreground, 400, true, true}, palette);
    evidence->setObjectName(ui::element_id("ai-evidence", n));
    evidence->setToolTip(qtext(property.evidence));
    if (agent) {
      // An agent's proof is marked: it is what the agent says, not what the page shows.
      evidence->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px; padding: 0 %4px;")
                                  .arg(ui::css(palette.warning), ui::css(ui::with_alpha_times(palette.warning, 0.15)))
                                  .arg(ui::rem_px(palette, 0.25))
                                  .arg(ui::rem_px(palette, 0.25)));
    }
    second->addWidget(evidence, 1);
    // The proposer and the decision buttons get a line of their own, so the
    // proof keeps its width in a narrow dock.
    const bool proposed = property.status == core::PropertyStatus::proposed;
    if (property.proposed_by || proposed) {
      QHBoxLayout* third = nullptr;
      lines->addWidget(hbox(row, ui::rem_px(palette, 0.375), &third));
      third->addStretch(1);
      if (property.proposed_by) {
        third->addWidget(text_label(tr_key("ai_pages.proposals.by", {arg("name", *property.proposed_by)}), small, palette));
      }
      if (proposed) {
        const std::string key_text = property.key;
        auto* accept = ui::kit_button(ui::element_id("ai-accept", n), tr_key("ai_pages.proposals.accept"),
                                      ui::ButtonStyle::Outline, palette, row, QStringLiteral("icons/check.svg"));
        QObject::connect(accept, &QPushButton::clicked, accept, [decide = actions.decide, card_url, key_text] {
          if (decide) decide(card_url, key_text, true);
        });
        auto* reject = ui::kit_button(ui::element_id("ai-reject", n), tr_key("ai_pages.proposals.reject"),
                                      ui::ButtonStyle::Outline, palette, row, QStringLiteral("icons/x.svg"));
        QObject::connect(reject, &QPushButton::clicked, reject, [decide = actions.decide, card_url, key_text] {
          if (decide) decide(card_url, key_text, false);
        });
        third->addWidget(accept);
        third->addWidget(reject);
      }
    }
    column->addWidget(row);
  }
  return panel;
}

QWidget* properties_tab(const core::Card& card, const CardDockActions& actions, const ui::UiPalette& palette) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::rem_px(palette, 0.75));
  if (!card.notes.empty()) {
    auto* notes = ui::bordered_panel(palette, body);
    for (const std::string& note : card.notes) {
      QHBoxLayout* line = nullptr;
      notes->layout()->addWidget(hbox(notes, ui::rem_px(palette, 0.375), &line));
      line->addWidget(icon_label("icons/triangle-alert.svg", 0.75, palette.warning, palette));
      auto* text = text_label(qtext(card_note_label(note)), {0.75, palette.warning}, palette);
      text->setWordWrap(true);
      line->addWidget(text, 1);
    }
    column->addWidget(notes);
  }
  const std::string url_label = translate("ai_pages.cards.col.url").str();
  const std::string type_label = translate("ai_pages.cards.col.type").str();
  const std::string title_label = translate("ai_pages.cards.col.title").str();
  const float width = summary_label_width({url_label, type_label, title_label});
  auto* summary = ui::bordered_panel(palette, body);
  summary->layout()->addWidget(ui::label_value_row(
      qtext(url_label), text_label(qtext(card.url), {0.75, {}, 400, true, true}, palette), width, palette));
  const char* type_key = card.kind == core::CardKind::product ? "ai_pages.cards.type.product" : "ai_pages.cards.type.page";
  summary->layout()->addWidget(ui::label_value_row(qtext(type_label), tr_key(type_key), width, palette));
  summary->layout()->addWidget(ui::label_value_row(
      qtext(title_label), card.title ? qtext(*card.title) : tr_key("ai_pages.cards.no_title"), width, palette));
  column->addWidget(summary);
  const std::vector<core::CardProperty> shown = detail_properties(card.properties);
  std::vector<const core::CardProperty*> rows;
  for (const core::CardProperty& p : shown) rows.push_back(&p);
  column->addWidget(property_rows(rows, card.url, actions, palette));
  column->addStretch(1);
  return body;
}

QWidget* proposals_tab(const AiPagesState& state, const CardDockActions& actions, const ui::UiPalette& palette) {
  const auto shown = proposals(state.card_detail);
  if (shown.empty()) {
    return ui::empty_state("icons/inbox.svg", tr_key("ai_pages.proposals.empty.title"),
                           tr_key("ai_pages.proposals.empty.body"), palette, nullptr,
                           ui::EmptyStateSize::dock);
  }
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::rem_px(palette, 0.75));
  QHBoxLayout* header = nullptr;
  column->addWidget(hbox(body, 0, &header));
  auto* accept_all = ui::kit_button("ai-accept-all", tr_key("ai_pages.proposals.accept_all"), ui::ButtonStyle::Outline,
                                    palette, body, QStringLiteral("icons/check.svg"));
  accept_all->setToolTip(tr_key("ai_pages.proposals.accept_all.hint", {arg("keys", shortcut_text('A'))}));
  QObject::connect(accept_all, &QPushButton::clicked, accept_all, [accept = actions.accept_all] {
    if (accept) accept();
  });
  header->addWidget(accept_all);
  header->addStretch(1);
  column->addWidget(property_rows(shown, state.card_detail->url, actions, palette));
  column->addStretch(1);
  return body;
}

QWidget* markdown_tab(const core::Card& card, const std::string& today, const ui::UiPalette& palette) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::rem_px(palette, 0.5));
  auto* panel = ui::bordered_panel(palette, body);
  std::optional<std::string_view> lang;
  if (card.lang) lang = *card.lang;
  std::string front_matter = exporting::cards::card_front_matter(card, lang, today);
  if (!front_matter.empty() && front_matter.back() == '\n') front_matter.pop_back();
  // Long values wrap inside the panel; the lines of the file stay as they are.
  auto* text = new FittedText(panel);
  text->setObjectName("ai-front-matter");
  text->setReadOnly(true);
  text->setPlainText(qtext(front_matter));
  text->setFrameShape(QFrame::NoFrame);
  text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
  QFont mono = text->font();
  mono.setFamily(palette.mono_family);
  mono.setPixelSize(ui::rem_px(palette, 0.75));
  text->setFont(mono);
  text->document()->setDocumentMargin(0);
  text->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: %1; }").arg(ui::css(palette.foreground)));
  panel->layout()->addWidget(text);
  column->addWidget(panel);
  auto* hint = text_label(tr_key("ai_pages.detail.markdown.hint"), {0.75, palette.muted_foreground}, palette);
  hint->setWordWrap(true);
  column->addWidget(hint);
  column->addStretch(1);
  return body;
}

}  // namespace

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
    default: return "icons/circle-alert.svg";
  }
}

CellTone property_status_tone(core::PropertyStatus status) {
  using S = core::PropertyStatus;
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

QWidget* render_card_detail(const AiPagesState& state, const CardDockActions& actions,
                            std::shared_ptr<float> strip_width, const std::string& today,
                            const ui::UiPalette& palette, QWidget* parent) {
  auto* dock = new QWidget(parent);
  dock->setObjectName("ai-card-dock");
  dock->setAttribute(Qt::WA_StyledBackground);
  dock->setStyleSheet(QStringLiteral("QWidget#ai-card-dock { border-left: 1px solid %1; }")
                          .arg(ui::css(palette.border)));
  auto* column = new QVBoxLayout(dock);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  const std::size_t proposal_count = proposals(state.card_detail).size();
  const std::vector<ui::TabItem> tabs = {
      {translate("ai_pages.detail.properties").str(), std::nullopt, ui::icon("icons/tags.svg", palette.muted_foreground), std::nullopt},
      {translate("ai_pages.cards.col.proposals").str(),
       proposal_count > 0 ? std::optional<std::uint64_t>(proposal_count) : std::nullopt,
       ui::icon("icons/sparkles.svg", palette.muted_foreground), std::nullopt},
      {translate("ai_pages.detail.markdown").str(), std::nullopt, ui::icon("icons/file-text.svg", palette.muted_foreground),
       std::nullopt},
  };
  const std::size_t chosen = static_cast<std::size_t>(std::min<std::uint64_t>(state.card_dock_tab, 2));
  // The dock is built again at every draw: the cell keeps the strip's width.
  auto* strip = new ui::TabStrip(QStringLiteral("ai-dock"), 12, 32, dock);
  strip->set_width_cell(std::move(strip_width));
  strip->on_select = actions.choose_tab;
  strip->set_tabs(tabs, chosen, palette);
  column->addWidget(strip);

  auto* scroll = plain_scroll("ai-dock-body", dock);
  auto* inner = new QWidget;
  inner->setObjectName("ai-dock-inner");
  auto* inner_column = new QVBoxLayout(inner);
  const int pad = ui::rem_px(palette, 0.75);
  inner_column->setContentsMargins(pad, pad, pad, pad);
  QWidget* content = nullptr;
  if (!state.card_detail) {
    if (state.card_detail_loading) {
      content = new QWidget;
      auto* centre = new QVBoxLayout(content);
      centre->addStretch(1);
      centre->addWidget(ui::loading_spinner(palette.muted_foreground, ui::rem_px(palette, 1.25)), 0, Qt::AlignCenter);
      centre->addStretch(1);
    } else {
      content = ui::empty_state(
          "icons/mouse-pointer-click.svg", tr_key("ai_pages.detail.none.title"),
          tr_key("ai_pages.detail.none.body"), palette, nullptr, ui::EmptyStateSize::dock);
    }
  } else if (chosen == 0) {
    content = properties_tab(*state.card_detail, actions, palette);
  } else if (chosen == 1) {
    content = proposals_tab(state, actions, palette);
  } else {
    content = markdown_tab(*state.card_detail, today, palette);
  }
  inner_column->addWidget(content, 1);
  scroll->setWidget(inner);
  column->addWidget(scroll, 1);
  return dock;
}

}  // namespace quarnel::app::ai_pages
