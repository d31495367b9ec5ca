// The two detail tabs with a view of their own: the search preview, which
// follows its two inputs at every keystroke without being rebuilt, and the
// page source, a list view that paints only the lines on screen.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/window/actions.h"
#include "app/screens/crawl/detail/detail_tabs.h"
#include "app/screens/crawl/empty_state.h"
#include "app/screens/crawl/tone.h"
#include "app/ui/icons.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/source_line_rows.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {

namespace {

std::uint64_t code_points(const std::string& text) { return static_cast<std::uint64_t>(ui::qtext(text).toUcs4().size()); }

QPushButton* toggle_button(const QString& id, const QString& label, bool selected, const ui::UiPalette& palette,
                           QWidget* parent) {
  QPushButton* button =
      ui::kit_button(id, label, selected ? ui::ButtonStyle::Primary : ui::ButtonStyle::Outline, palette, parent);
  button->setCheckable(true);
  button->setChecked(selected);
  return button;
}

class MeterBar : public QWidget {
 public:
  MeterBar(QColor track, QWidget* parent) : QWidget(parent), track_(std::move(track)) { setFixedSize(160, 8); }
  void set(double fraction, QColor fill) {
    fraction_ = std::clamp(fraction, 0.0, 1.0);
    fill_ = std::move(fill);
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
    painter.drawRoundedRect(QRectF(0, 1, width() * fraction_, 6), 3, 3);
  }

 private:
  QColor track_;
  QColor fill_;
  double fraction_ = 0;
};

// The tab keeps its widgets and brings the card and meters up to the inputs.
class SerpTab : public QWidget {
 public:
  SerpTab(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent)
      : QWidget(parent), screen_(&screen), palette_(palette) {
    setObjectName(QStringLiteral("serp"));
    auto* column = new QVBoxLayout(this);
    const int pad = ui::rem_px(palette, 0.75);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(ui::rem_px(palette, 0.625));
    const bool mobile = screen.serp_mobile;
    auto* layouts = new QHBoxLayout();
    layouts->setSpacing(ui::rem_px(palette, 0.375));
    QPushButton* desktop = toggle_button(QStringLiteral("sd"), ui::tr_key("crawl.serp.desktop"), !mobile, palette, this);
    QPushButton* phone = toggle_button(QStringLiteral("sm"), ui::tr_key("crawl.serp.mobile"), mobile, palette, this);
    QPointer<CrawlScreen> self(&screen);
    connect(desktop, &QPushButton::clicked, this, [self] {
      if (!self) return;
      self->serp_mobile = false;
      Q_EMIT self->changed();
    });
    connect(phone, &QPushButton::clicked, this, [self] {
      if (!self) return;
      self->serp_mobile = true;
      Q_EMIT self->changed();
    });
    layouts->addWidget(desktop);
    layouts->addWidget(phone);
    layouts->addStretch(1);
    column->addLayout(layouts);

    const SerpLimits limits = serp_limits(mobile);
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("serp-card"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setMaximumWidth(limits.card_width);
    card->setStyleSheet(QStringLiteral("QWidget#serp-card { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(ui::css(palette.background), ui::css(palette.border)));
    auto* lines = new QVBoxLayout(card);
    lines->setContentsMargins(pad, pad, pad, pad);
    lines->setSpacing(ui::rem_px(palette, 0.125));
    auto* site = new QHBoxLayout();
    site->setSpacing(ui::rem_px(palette, 0.375));
    auto* globe = new QLabel(card);
    globe->setPixmap(ui::icon_pixmap("icons/globe.svg", ui::rem_px(palette, 0.875), palette.muted_foreground));
    site->addWidget(globe);
    site->addWidget(label_of(ui::qtext(serp_host(address())), 0.8125, palette.foreground, palette, card));
    site->addStretch(1);
    lines->addLayout(site);
    breadcrumb_ = label_of({}, 0.75, palette.muted_foreground, palette, card);
    lines->addWidget(breadcrumb_);
    title_ = new QLabel(card);
    title_->setObjectName(QStringLiteral("serp-title"));
    title_->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; line-height: 26px; background: transparent;")
                              .arg(ui::css(palette.dark ? QColor(0x8a, 0xb4, 0xf8) : QColor(0x1a, 0x0d, 0xab))));
    title_->setWordWrap(true);
    lines->addWidget(title_);
    description_ = new QLabel(card);
    description_->setObjectName(QStringLiteral("serp-description"));
    description_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; line-height: 20px; background: transparent;")
                                    .arg(ui::css(palette.foreground)));
    description_->setWordWrap(true);
    lines->addWidget(description_);
    column->addWidget(card);

    title_meter_ = meter_row("crawl.detail.title_width", column);
    description_meter_ = meter_row("crawl.serp.description_width", column);
    column->addWidget(label_of(ui::tr_key("crawl.serp.edit_hint"), 0.75, palette.muted_foreground, palette, this));
    title_input_ = new QLineEdit(ui::qtext(screen.serp_title_input), this);
    title_input_->setObjectName(QStringLiteral("serp-title-input"));
    title_input_->setPlaceholderText(ui::tr_key("crawl.serp.title_placeholder"));
    description_input_ = new QLineEdit(ui::qtext(screen.serp_description_input), this);
    description_input_->setObjectName(QStringLiteral("serp-description-input"));
    description_input_->setPlaceholderText(ui::tr_key("crawl.serp.description_placeholder"));
    column->addWidget(title_input_);
    column->addWidget(description_input_);
    column->addStretch(1);
    connect(title_input_, &QLineEdit::textChanged, this, [this](const QString& text) {
      if (screen_) screen_->serp_title_input = text.toStdString();
      refresh();
    });
    connect(description_input_, &QLineEdit::textChanged, this, [this](const QString& text) {
      if (screen_) screen_->serp_description_input = text.toStdString();
      refresh();
    });
    refresh();
  }

 private:
  struct Meter {
    MeterBar* bar;
    QLabel* text;
  };

  std::string address() const { return screen_ && screen_->detail ? screen_->detail->address : std::string(); }

  Meter meter_row(const char* label_key, QVBoxLayout* column) {
    auto* row = new QHBoxLayout();
    row->setSpacing(ui::rem_px(palette_, 0.5));
    QLabel* label = label_of(ui::tr_key(label_key), 0.75, palette_.muted_foreground, palette_, this);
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
    meter.bar->set(limit == 0 ? 0.0 : static_cast<double>(px) / limit, meter_colour(px, limit, palette_));
    meter.text->setText(ui::tr_key("crawl.serp.meter", {arg("px", std::to_string(px)), arg("limit", std::to_string(limit)),
                                                       arg("chars", std::to_string(chars))}));
    set_tone(meter.text, px > limit ? palette_.danger : palette_.foreground, palette_);
  }

  void refresh() {
    if (!screen_) return;
    // The one backend call while drawing: a measurement, answered at once.
    const analysis::SerpPreview preview = screen_->backend->serp_preview(
        screen_->serp_title_input, screen_->serp_description_input, address(), screen_->serp_mobile);
    const SerpLimits limits = serp_limits(screen_->serp_mobile);
    breadcrumb_->setText(ui::qtext(serp_breadcrumb(preview.display_url)));
    title_->setText(ui::qtext(preview.title));
    description_->setText(ui::qtext(preview.description));
    show_meter(title_meter_, preview.title_px, limits.title, code_points(screen_->serp_title_input));
    show_meter(description_meter_, preview.description_px, limits.description,
               code_points(screen_->serp_description_input));
  }

  QPointer<CrawlScreen> screen_;
  ui::UiPalette palette_;
  QLabel* breadcrumb_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* description_ = nullptr;
  Meter title_meter_{};
  Meter description_meter_{};
  QLineEdit* title_input_ = nullptr;
  QLineEdit* description_input_ = nullptr;
};

}  // namespace

QWidget* serp_tab(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent) {
  return new SerpTab(screen, palette, parent);
}

QWidget* source_tab(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  const int pad = ui::rem_px(palette, 0.75);
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(ui::rem_px(palette, 0.5));
  const bool rendered = screen.source_rendered;
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(ui::rem_px(palette, 0.375));
  QPushButton* original = toggle_button(QStringLiteral("src-orig"), ui::tr_key("crawl.source.original"), !rendered, palette, box);
  QPushButton* after = toggle_button(QStringLiteral("src-rend"), ui::tr_key("crawl.source.rendered"), rendered, palette, box);
  QPointer<CrawlScreen> self(&screen);
  QObject::connect(original, &QPushButton::clicked, original, [self] {
    if (!self) return;
    self->source_rendered = false;
    Q_EMIT self->changed();
  });
  QObject::connect(after, &QPushButton::clicked, after, [self] {
    if (!self) return;
    self->source_rendered = true;
    Q_EMIT self->changed();
  });
  buttons->addWidget(original);
  buttons->addWidget(after);
  buttons->addStretch(1);
  column->addLayout(buttons);
  const std::optional<SourceView>& chosen = rendered ? screen.detail->rendered_source : screen.detail->fetched_source;
  // The hint's line keeps its place when it has nothing to say.
  QLabel* hint = label_of(rendered && chosen ? ui::tr_key("crawl.source.diff_hint") : QStringLiteral(" "), 0.75,
                          palette.muted_foreground, palette, box);
  column->addWidget(hint);
  if (!chosen) {
    auto* empty = new QWidget(box);
    QVBoxLayout* inner = empty_state(empty, QStringLiteral("icons/file-code.svg"),
                                     ui::tr_key(rendered ? "crawl.source.rendered_none.title" : "crawl.source.none.title"),
                                     ui::tr_key(rendered ? "crawl.source.rendered_none.body" : "crawl.source.none.body"),
                                     palette);
    QPushButton* open = ui::kit_button(rendered ? QStringLiteral("open-rendering-source") : QStringLiteral("open-crawl-scope"),
                                       ui::tr_key(rendered ? "crawl.open_rendering" : "crawl.open_crawl_scope"),
                                       ui::ButtonStyle::Outline, palette, empty);
    const Action action = rendered ? Action::ConfigSection2 : Action::ConfigSection0;
    QObject::connect(open, &QPushButton::clicked, open, [self, action] {
      if (self && self->dispatch_action) self->dispatch_action(action);
    });
    inner->addWidget(open, 0, Qt::AlignHCenter);
    column->addWidget(empty, 1);
    return box;
  }
  QListView* list = ui::source_line_rows(chosen->lines, chosen->changed, palette, box);
  list->setObjectName(QStringLiteral("src"));
  list->setStyleSheet(QStringLiteral("QListView { background: %1; border: 1px solid %2; border-radius: 6px; }")
                          .arg(ui::css(palette.background), ui::css(palette.border)));
  column->addWidget(list, 1);
  return box;
}

}  // namespace quarnel::app::screens
