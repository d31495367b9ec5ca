// The two detail tabs with a view of their own: the search preview, which
// follows its two inputs at every keystroke, and the page source, a list
// view that paints only the lines on screen. Both are made once and follow
// the screen in place.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/window/actions.h"
#include "app/screens/crawl/detail/detail_panel.h"
#include "app/screens/crawl/detail/detail_tabs.h"
#include "app/screens/crawl/empty_state.h"
#include "app/screens/crawl/tone.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icons.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/source_line_rows.h"
#include "app/ui/ui_text.h"
#include "app/window/theme.h"
#include "core/url/iri_form.h"

namespace quarnel::app::screens {

namespace {

// Counts code points, not bytes or UTF-16 units: an emoji outside the basic plane is four bytes
// and two QChars but counts as 1. A letter with a separate combining accent counts as 2.
std::uint64_t code_points(const std::string& text) { return static_cast<std::uint64_t>(ui::qtext(text).toUcs4().size()); }

// One of a pair of choices: filled while chosen, outlined otherwise.
QPushButton* toggle_button(const QString& id, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(id);
  // There is no button group, so a click flips only the clicked button; show_toggle sets both from
  // the screen's choice at the next update.
  button->setCheckable(true);
  return button;
}

// Text and checked state are set on every call, the costlier styling only when the look or the
// choice differs from what the "look" property recorded last. A new button has no such property,
// so its first call styles it.
void show_toggle(QPushButton* button, const QString& label, bool selected, const ui::UiPalette& palette) {
  button->setText(label);
  button->setChecked(selected);
  const QString look = look_key(palette) + (selected ? QStringLiteral("|on") : QStringLiteral("|off"));
  if (button->property("look").toString() == look) return;
  button->setProperty("look", look);
  ui::style_kit_button(button, selected ? ui::ButtonStyle::Primary : ui::ButtonStyle::Outline, palette);
  if (selected) return;
  // What the filled look added stays otherwise: the default flag and the
  // ring inside the fill (the outline shows the focus by its edge).
  button->setDefault(false);
  if (auto* ring = button->findChild<ui::FocusRing*>(QStringLiteral("focus-ring"), Qt::FindDirectChildrenOnly)) {
    ring->set_colour(Qt::transparent);
  }
}

// A fixed bar of 160 by 8 pixels with a fill over the left part of its track. The caller gives the
// share and the colour, and the bar knows nothing of limits.
class MeterBar : public QWidget {
 public:
  MeterBar(QColor track, QWidget* parent) : QWidget(parent), track_(std::move(track)) { setFixedSize(160, 8); }
  void set(double fraction, QColor fill) {
    // A text over its limit fills the bar and no more: 700 px against 600 would be 1.17 and is
    // drawn as 1.0. The unchanged case returns early, so a keystroke that alters nothing causes no
    // repaint.
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction == fraction_ && fill == fill_) return;
    fraction_ = fraction;
    fill_ = std::move(fill);
    update();
  }
  void set_track(QColor track) {
    track_ = std::move(track);
    update();
  }
  double fraction() const { return fraction_; }
  QColor fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track_);
    painter.drawRoundedRect(QRectF(0, 1, width(), 6), 3, 3);
    painter.setBrush(fill_);
    // The fill goes over the track from the same left edge, so a fraction of 0.5 covers 80 of the
    // 160 pixels and leaves the track visible on the right.
    painter.drawRoundedRect(QRectF(0, 1, width() * fraction_, 6), 3, 3);
  }

 private:
  QColor track_;
  QColor fill_;
  double fraction_ = 0;
};

// The tab keeps its widgets and brings the card and meters up to the inputs.
class SerpPage : public DetailPage {
 public:
  // Makes the widgets and connections once. Most labels start empty: their texts, and the card's
  // style sheet and globe, come with update_from.
  SerpPage(CrawlScreen* screen, QWidget* parent) : DetailPage(parent), screen_(screen) {
    const ui::UiPalette palette = ui_palette();
    // Has to be set before the meter_row calls below, which read palette_ and not the local copy.
    palette_ = palette;
    setObjectName(QStringLiteral("serp"));
    auto* column = new QVBoxLayout(this);
    const int pad = ui::rem_px(palette, 0.75);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(ui::rem_px(palette, 0.625));
    auto* layouts = new QHBoxLayout();
    layouts->setSpacing(ui::rem_px(palette, 0.375));
    desktop_ = toggle_button(QStringLiteral("sd"), this);
    phone_ = toggle_button(QStringLiteral("sm"), this);
    QPointer<CrawlScreen> self(screen);
    // The signal goes out even if this choice was already made: the click has just unchecked the
    // chosen button, and the next update_from checks it again.
    connect(desktop_, &QPushButton::clicked, this, [self] {
      if (!self) return;
      self->serp_mobile = false;
      Q_EMIT self->changed();
    });
    connect(phone_, &QPushButton::clicked, this, [self] {
      if (!self) return;
      self->serp_mobile = true;
      Q_EMIT self->changed();
    });
    layouts->addWidget(desktop_);
    layouts->addWidget(phone_);
    layouts->addStretch(1);
    column->addLayout(layouts);

    card_ = new QWidget(this);
    // The style sheet in update_from selects the card by this name. A rule for plain QWidget would
    // also give the labels inside the card a border.
    card_->setObjectName(QStringLiteral("serp-card"));
    card_->setAttribute(Qt::WA_StyledBackground);
    auto* lines = new QVBoxLayout(card_);
    lines->setContentsMargins(pad, pad, pad, pad);
    lines->setSpacing(ui::rem_px(palette, 0.125));
    auto* site = new QHBoxLayout();
    site->setSpacing(ui::rem_px(palette, 0.375));
    globe_ = new QLabel(card_);
    site->addWidget(globe_);
    host_ = label_of(QString(), 0.8125, palette.foreground, palette, card_);
    site->addWidget(host_);
    site->addStretch(1);
    lines->addLayout(site);
    breadcrumb_ = label_of({}, 0.75, palette.muted_foreground, palette, card_);
    lines->addWidget(breadcrumb_);
    title_ = new QLabel(card_);
    title_->setObjectName(QStringLiteral("serp-title"));
    // The page's own texts, which may hold "<" and "&".
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    lines->addWidget(title_);
    description_ = new QLabel(card_);
    description_->setObjectName(QStringLiteral("serp-description"));
    description_->setTextFormat(Qt::PlainText);
    description_->setWordWrap(true);
    lines->addWidget(description_);
    column->addWidget(card_);

    // meter_row stores the new label through its reference argument, so the label can be named
    // only after the call.
    title_meter_ = meter_row(title_meter_label_, column);
    title_meter_label_->setObjectName(QStringLiteral("serp-title-width"));
    description_meter_ = meter_row(description_meter_label_, column);
    description_meter_label_->setObjectName(QStringLiteral("serp-description-width"));
    hint_ = label_of(QString(), 0.75, palette.muted_foreground, palette, this);
    column->addWidget(hint_);
    title_input_ = new QLineEdit(this);
    title_input_->setObjectName(QStringLiteral("serp-title-input"));
    description_input_ = new QLineEdit(this);
    description_input_->setObjectName(QStringLiteral("serp-description-input"));
    column->addWidget(title_input_);
    column->addWidget(description_input_);
    column->addStretch(1);
    // The text goes to the screen first because refresh() reads it from there, not from the input.
    // changed() is not emitted, so typing redraws this page alone.
    connect(title_input_, &QLineEdit::textChanged, this, [this](const QString& text) {
      if (screen_) screen_->serp_title_input = text.toStdString();
      refresh();
    });
    connect(description_input_, &QLineEdit::textChanged, this, [this](const QString& text) {
      if (screen_) screen_->serp_description_input = text.toStdString();
      refresh();
    });
  }

  void update_from(CrawlScreen& screen, const ui::UiPalette& palette) override {
    // Kept for later: a keystroke reaches refresh() without a palette argument and draws with this
    // one.
    palette_ = palette;
    const bool mobile = screen.serp_mobile;
    show_toggle(desktop_, ui::tr_key("crawl.serp.desktop"), !mobile, palette);
    show_toggle(phone_, ui::tr_key("crawl.serp.mobile"), mobile, palette);
    const QString look = look_key(palette);
    // Style sheets and the globe are redone only when the look key changes, as each new sheet
    // makes Qt style the widget again. What depends on the language or the layout stays outside
    // this check.
    if (look != look_) {
      look_ = look;
      card_->setStyleSheet(QStringLiteral("QWidget#serp-card { background: %1; border: 1px solid %2; border-radius: 8px; }")
                               .arg(ui::css(palette.background), ui::css(palette.border)));
      globe_->setPixmap(ui::icon_pixmap("icons/globe.svg", ui::rem_px(palette, 0.875), palette.muted_foreground));
      title_->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; line-height: 26px; background: transparent;")
                                .arg(ui::css(palette.dark ? QColor(0x8a, 0xb4, 0xf8) : QColor(0x1a, 0x0d, 0xab))));
      description_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; line-height: 20px; background: transparent;")
                                      .arg(ui::css(palette.foreground)));
      title_meter_.bar->set_track(palette.muted);
      description_meter_.bar->set_track(palette.muted);
    }
    // The width depends on the desktop or phone choice and not on the look, so it is set at every
    // update. It is a maximum, and a narrow pane can still shrink the card.
    card_->setMaximumWidth(serp_limits(mobile).card_width);
    host_->setText(ui::qtext(serp_host(address())));
    set_tone(host_, palette.foreground, palette);
    title_meter_label_->setText(ui::tr_key("crawl.detail.title_width"));
    set_tone(title_meter_label_, palette.muted_foreground, palette);
    description_meter_label_->setText(ui::tr_key("crawl.serp.description_width"));
    set_tone(description_meter_label_, palette.muted_foreground, palette);
    // Both labels as wide as the wider of them in this language ("Breite der
    // Beschreibung" is wider than 140 px), so the bars start together.
    int label_width = 140;
    // Measured after the texts and tones are set, since both can change the width. A widest text
    // of 170 px gives both labels 172; if neither passes 138, both keep 140.
    for (QLabel* label : {title_meter_label_, description_meter_label_}) {
      label_width = std::max(label_width, label->fontMetrics().horizontalAdvance(label->text()) + 2);
    }
    for (QLabel* label : {title_meter_label_, description_meter_label_}) {
      if (label->width() != label_width || label->minimumWidth() != label_width) label->setFixedWidth(label_width);
    }
    hint_->setText(ui::tr_key("crawl.serp.edit_hint"));
    set_tone(hint_, palette.muted_foreground, palette);
    title_input_->setPlaceholderText(ui::tr_key("crawl.serp.title_placeholder"));
    description_input_->setPlaceholderText(ui::tr_key("crawl.serp.description_placeholder"));
    // The inputs show the screen's texts: the page's own when its detail
    // arrived, the user's while they edit.
    for (auto [input, text] : {std::pair{title_input_, &screen.serp_title_input},
                               std::pair{description_input_, &screen.serp_description_input}}) {
      const QString wanted = ui::qtext(*text);
      // setText moves the cursor to the end and clears the undo history. While the user types, the
      // screen already holds the same text, so the comparison leaves the input alone.
      if (input->text() != wanted) {
        // Without the block each setText would run the textChanged handler, write the text back to
        // the screen and refresh once per input. The single refresh() below covers both.
        const QSignalBlocker block(input);
        input->setText(wanted);
      }
    }
    refresh();
  }

 private:
  // Plain pointers to the two parts of a row that change; the page owns the widgets as their
  // parent.
  struct Meter {
    MeterBar* bar;
    QLabel* text;
  };

  // The card shows the address as a person reads it, as a result page does.
  std::string address() const {
    // Empty when the screen is gone or has no detail, so the host and the preview are then built
    // from an empty address.
    return screen_ && screen_->detail ? core::iri_form(screen_->detail->address) : std::string();
  }

  // Used only from the constructor. The caption is returned through `label` because update_from
  // sizes both captions together, while the bar and the figures are only reached as a Meter.
  Meter meter_row(QLabel*& label, QVBoxLayout* column) {
    auto* row = new QHBoxLayout();
    row->setSpacing(ui::rem_px(palette_, 0.5));
    label = label_of(QString(), 0.75, palette_.muted_foreground, palette_, this);
    label->setFixedWidth(140);
    row->addWidget(label);
    auto* bar = new MeterBar(palette_.muted, this);
    row->addWidget(bar);
    QLabel* text = label_of({}, 0.75, palette_.foreground, palette_, this);
    row->addWidget(text);
    row->addStretch(1);
    column->addLayout(row);
    return Meter{bar, text};
  }

  void show_meter(const Meter& meter, std::uint32_t px, std::uint32_t limit, std::uint64_t chars) {
    // A limit of 0 gives an empty bar instead of a division by zero. Otherwise 300 px of 600 gives
    // 0.5; a share above 1 is cut by MeterBar::set.
    meter.bar->set(limit == 0 ? 0.0 : static_cast<double>(px) / limit, meter_colour(px, limit, palette_));
    meter.text->setText(ui::tr_key("crawl.serp.meter", {arg("px", std::to_string(px)), arg("limit", std::to_string(limit)),
                                                       arg("chars", std::to_string(chars))}));
    // Only a width past the limit turns the figures to the danger colour: 600 of 600 keeps the
    // normal one, 601 does not.
    set_tone(meter.text, px > limit ? palette_.danger : palette_.foreground, palette_);
  }

  // The common end of both paths, a keystroke and update_from. It reads its inputs from the
  // screen, so they have to be stored there before the call.
  void refresh() {
    if (!screen_) return;
    // The one backend call while drawing: a measurement, answered at once.
    const analysis::SerpPreview preview = screen_->backend->serp_preview(
        screen_->serp_title_input, screen_->serp_description_input, address(), screen_->serp_mobile);
    const SerpLimits limits = serp_limits(screen_->serp_mobile);
    breadcrumb_->setText(ui::qtext(serp_breadcrumb(preview.display_url)));
    set_tone(breadcrumb_, palette_.muted_foreground, palette_);
    title_->setText(ui::qtext(preview.title));
    description_->setText(ui::qtext(preview.description));
    // The pixel width comes from the preview, the character count from the text as typed, which
    // need not equal the title shown on the card.
    show_meter(title_meter_, preview.title_px, limits.title, code_points(screen_->serp_title_input));
    show_meter(description_meter_, preview.description_px, limits.description,
               code_points(screen_->serp_description_input));
  }

  // Becomes null when the screen is destroyed; the input handlers, address() and refresh() check
  // it, since the page may outlive the screen.
  QPointer<CrawlScreen> screen_;
  ui::UiPalette palette_;
  QString look_;
  QPushButton* desktop_ = nullptr;
  QPushButton* phone_ = nullptr;
  QWidget* card_ = nullptr;
  QLabel* globe_ = nullptr;
  QLabel* host_ = nullptr;
  QLabel* breadcrumb_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* description_ = nullptr;
  QLabel* title_meter_label_ = nullptr;
  QLabel* description_meter_label_ = nullptr;
  Meter title_meter_{};
  Meter description_meter_{};
  QLabel* hint_ = nullptr;
  QLineEdit* title_input_ = nullptr;
  QLineEdit* description_input_ = nullptr;
};

// Shows either the list of source lines or a panel that says why there is none. Both sit in the
// layout and update_from makes exactly one visible. The buttons only write the choice to the
// screen and emit changed().
class SourcePage : public DetailPage {
 public:
  SourcePage(CrawlScreen* screen, QWidget* parent) : DetailPage(parent) {
    const ui::UiPalette palette = ui_palette();
    auto* column = new QVBoxLayout(this);
    const int pad = ui::rem_px(palette, 0.75);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(ui::rem_px(palette, 0.5));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(ui::rem_px(palette, 0.375));
    original_ = toggle_button(QStringLiteral("src-orig"), this);
    after_ = toggle_button(QStringLiteral("src-rend"), this);
    QPointer<CrawlScreen> self(screen);
    connect(original_, &QPushButton::clicked, this, [self] {
      if (!self) return;
      self->source_rendered = false;
      Q_EMIT self->changed();
    });
    connect(after_, &QPushButton::clicked, this, [self] {
      if (!self) return;
      self->source_rendered = true;
      Q_EMIT self->changed();
    });
    buttons->addWidget(original_);
    buttons->addWidget(after_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    hint_ = label_of(QString(), 0.75, palette.muted_foreground, palette, this);
    column->addWidget(hint_);
    none_ = new EmptyPanel(this);
    open_ = new QPushButton(none_);
    // open_action_ is read at the click, not when connecting, so this one connection serves
    // whichever reason update_from stored last.
    connect(open_, &QPushButton::clicked, this, [self, this] {
      if (self && self->dispatch_action) self->dispatch_action(open_action_);
    });
    none_->column()->addWidget(open_, 0, Qt::AlignHCenter);
    column->addWidget(none_, 1);
    // Starts with no lines; update_from fills this same view later instead of making a new one.
    list_ = ui::source_line_rows({}, {}, palette, this);
    list_->setObjectName(QStringLiteral("src"));
    column->addWidget(list_, 1);
  }

  // Needs screen.detail to be set, and its record as well when the chosen source is absent,
  // because the reason text is worked out from the record.
  void update_from(CrawlScreen& screen, const ui::UiPalette& palette) override {
    const bool rendered = screen.source_rendered;
    show_toggle(original_, ui::tr_key("crawl.source.original"), !rendered, palette);
    show_toggle(after_, ui::tr_key("crawl.source.rendered"), rendered, palette);
    const std::optional<SourceView>& chosen = rendered ? screen.detail->rendered_source : screen.detail->fetched_source;
    // The hint's line keeps its place when it has nothing to say.
    hint_->setText(rendered && chosen ? ui::tr_key("crawl.source.diff_hint") : QStringLiteral(" "));
    set_tone(hint_, palette.muted_foreground, palette);
    none_->setVisible(!chosen);
    list_->setVisible(chosen.has_value());
    if (!chosen) {
      const NoSourceText why = no_source_text(screen.detail->record->record, rendered);
      none_->set(QStringLiteral("icons/file-code.svg"), ui::qtext(why.title), ui::qtext(why.body), palette);
      const char* ids[] = {"open-crawl-scope", "open-crawl-limits", "open-rendering-source", "open-robots"};
      // The cap keeps the index inside the four names: section 2 gives "open-rendering-source",
      // and a section above 3 would take the last name.
      open_->setObjectName(QString::fromLatin1(ids[std::min<std::uint8_t>(why.config_section, 3)]));
      open_->setText(ui::qtext(why.button));
      // A reason with an empty button text has nothing to open, so the button is hidden and the
      // title and body stand alone.
      open_->setVisible(!why.button.empty());
      // Relies on the section actions following ConfigSection0 in the order of their numbers:
      // section 2 gives the action two places after it.
      open_action_ = static_cast<Action>(static_cast<std::size_t>(Action::ConfigSection0) + why.config_section);
      const QString look = look_key(palette);
      if (look != open_look_) {
        open_look_ = look;
        ui::style_kit_button(open_, ui::ButtonStyle::Outline, palette);
      }
      // The hidden list is left as it was and keeps its earlier lines until a source is chosen
      // again.
      return;
    }
    ui::set_source_lines(list_, chosen->lines, chosen->changed, palette);
    const QString sheet = QStringLiteral("QListView { background: %1; border: 1px solid %2; border-radius: 6px; }")
                              .arg(ui::css(palette.background), ui::css(palette.border));
    // Setting a style sheet makes Qt style the view again, so it is set only when its text
    // differs, for example after a change of theme.
    if (list_->styleSheet() != sheet) list_->setStyleSheet(sheet);
  }

 private:
  // The pointers have no initial value here; the constructor sets each of them before update_from
  // can run.
  QPushButton* original_;
  QPushButton* after_;
  QLabel* hint_;
  EmptyPanel* none_;
  QPushButton* open_;
  Action open_action_ = Action::ConfigSection0;
  QString open_look_;
  QListView* list_;
};

}  // namespace

// The parent owns the returned page. The screen is only watched through a QPointer, so the page
// does not keep it alive.
DetailPage* make_serp_page(CrawlScreen* screen, QWidget* parent) { return new SerpPage(screen, parent); }

// Owned by its parent in the same way. This page holds the screen only inside its click handlers
// and gets it as an argument at each update.
DetailPage* make_source_page(CrawlScreen* screen, QWidget* parent) { return new SourcePage(screen, parent); }

}  // namespace quarnel::app::screens
