/*
 * Builds the snippet preview screen and keeps it current. The three inputs and device_ decide what
 * is previewed: each edit or device click calls render, which reads them back, asks the backend
 * for the preview and passes the result to the card and the two meters. reload_crawled_pages
 * fetches rows_ in the background for the table, and activating a row copies that page into the
 * inputs. Theme colours are split between restyle, render_table and render, so a theme change has
 * to run all three.
 */
#include "app/screens/serp/serp_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/i18n/apply_locale.h"
#include "app/i18n/translate.h"
#include "app/screens/screen_widgets.h"
#include "app/screens/serp/serp_meter_view.h"
#include "app/screens/text_table.h"
#include "app/window/theme.h"
#include "app/ui/background_executor.h"
#include "app/ui/icons.h"
#include "app/ui/number_format.h"
#include "app/ui/screen_header.h"
#include "app/ui/sized_label.h"
#include "app/ui/ui_task.h"
#include "app/ui/ui_text.h"
#include "core/text/unicode.h"
#include "core/url/iri_form.h"

namespace quarnel::app::screens {
namespace {

constexpr const char* kGlobeIcon = "icons/globe.svg";
// A sample page that the constructor puts into the inputs, so the card and meters have content as
// soon as the screen opens.
constexpr const char* kInitialTitle = "Alpine Trailblazer Tent | Tents | Example Outdoor";
constexpr const char* kInitialDescription =
    "Lightweight four-season tent with a waterproof fly and quick pitch design. Free shipping on "
    "orders over 80 euro.";
constexpr const char* kInitialUrl = "https://outdoor.example/products/tents/alpine-trailblazer";
constexpr const char* kUrlPlaceholder = "https://www.example.com/page";

// Looked up on each call and not kept, so restyle gets the colour of the theme now active.
QColor link_colour() {
  return active_theme()[ThemeRole::link];
}

// Makes a wrapping label with a font size in pixels. line_px is a minimum height only: an empty
// text still takes up one line, and a longer one can grow to several.
QLabel* fixed_line(double px, double line_px, QWidget* parent) {
  auto* label = new QLabel(parent);
  QFont font = label->font();
  font.setPixelSize(static_cast<int>(px));
  label->setFont(font);
  label->setWordWrap(true);
  label->setMinimumHeight(static_cast<int>(line_px));
  return label;
}

}  // namespace

SerpScreen::SerpScreen(ScreenContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  const ui::UiPalette palette = ui_palette();
  // Noted before the first render, which then leaves the placeholders alone; they are first set
  // further down.
  language_revision_ = locale_generation();
  const ScreenFrame frame = screen_frame(this, QStringLiteral("screen-serp"), palette, false);
  QVBoxLayout* column = frame.column;
  header_ = frame.header;

  QScrollArea* scroll = scroll_area(QStringLiteral("serp-body"), this);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("serp-content"));
  auto* body_column = new QVBoxLayout(body);
  const int inset = ui::rem_px(palette, 1.25);
  body_column->setContentsMargins(inset, inset, inset, inset);
  body_column->setSpacing(ui::rem_px(palette, 1.25));

  auto* top = new QWidget(body);
  auto* top_row = new QHBoxLayout(top);
  top_row->setContentsMargins(0, 0, 0, 0);
  top_row->setSpacing(ui::rem_px(palette, 1.5));

  auto* preview = new QWidget(top);
  // Ignored drops the preview's own width hint, so a long title cannot claim space; the column
  // takes what the fixed-width form leaves over.
  preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* preview_column = new QVBoxLayout(preview);
  preview_column->setContentsMargins(0, 0, 0, 0);
  preview_column->setSpacing(ui::rem_px(palette, 0.75));
  auto* devices = new QWidget(preview);
  auto* device_row = new QHBoxLayout(devices);
  device_row->setContentsMargins(0, 0, 0, 0);
  device_row->setSpacing(ui::rem_px(palette, 0.25));
  desktop_ = toggle_button(QStringLiteral("sp-d"), QString(), palette, devices);
  mobile_ = toggle_button(QStringLiteral("sp-m"), QString(), palette, devices);
  device_row->addWidget(desktop_);
  device_row->addWidget(mobile_);
  device_row->addStretch(1);
  preview_column->addWidget(devices);

  card_ = new QWidget(preview);
  card_->setObjectName(QStringLiteral("sp-card"));
  // Lets the widget paint the background that restyle gives it through a style sheet.
  card_->setAttribute(Qt::WA_StyledBackground);
  auto* card_column = new QVBoxLayout(card_);
  const int card_inset = ui::rem_px(palette, 1);
  card_column->setContentsMargins(card_inset, card_inset, card_inset, card_inset);
  card_column->setSpacing(4);
  auto* site_line = new QWidget(card_);
  auto* site_row = new QHBoxLayout(site_line);
  site_row->setContentsMargins(0, 0, 0, 0);
  site_row->setSpacing(ui::rem_px(palette, 0.5));
  globe_ = new QLabel(site_line);
  globe_->setObjectName(QStringLiteral("sp-globe"));
  globe_->setFixedSize(ui::rem_px(palette, 1.5), ui::rem_px(palette, 1.5));
  globe_->setAlignment(Qt::AlignCenter);
  site_row->addWidget(globe_);
  auto* site_texts = new QWidget(site_line);
  auto* site_column = new QVBoxLayout(site_texts);
  site_column->setContentsMargins(0, 0, 0, 0);
  site_column->setSpacing(0);
  site_ = ui::sized_label(QString(), 0.75, palette, site_texts);
  site_->setObjectName(QStringLiteral("sp-site"));
  crumbs_ = ui::sized_label(QString(), 0.75, palette, site_texts);
  crumbs_->setObjectName(QStringLiteral("sp-crumbs"));
  site_column->addWidget(site_);
  site_column->addWidget(crumbs_);
  site_row->addWidget(site_texts, 1);
  card_column->addWidget(site_line);
  snippet_title_ = fixed_line(20, 26, card_);
  snippet_title_->setObjectName(QStringLiteral("sp-title"));
  card_column->addWidget(snippet_title_);
  snippet_description_ = fixed_line(14, 20, card_);
  snippet_description_->setObjectName(QStringLiteral("sp-desc"));
  card_column->addWidget(snippet_description_);
  // The card in a row of its own with the free width after it: the layout
  // then measures the wrapped lines at the card's width, not the column's
  // (a wide window would otherwise give the description one line's height).
  auto* card_row = new QHBoxLayout;
  card_row->setContentsMargins(0, 0, 0, 0);
  card_row->addWidget(card_, 1);
  card_row->addStretch(0);
  preview_column->addLayout(card_row);
  title_meter_ = new SerpMeterView(QStringLiteral("sp-meter-title"), palette, preview);
  description_meter_ = new SerpMeterView(QStringLiteral("sp-meter-desc"), palette, preview);
  preview_column->addWidget(title_meter_);
  preview_column->addWidget(description_meter_);
  top_row->addWidget(preview, 1);

  auto* form = new QWidget(top);
  form->setFixedWidth(420);
  auto* form_column = new QVBoxLayout(form);
  form_column->setContentsMargins(0, 0, 0, 0);
  form_column->setSpacing(ui::rem_px(palette, 0.5));
  // The order of the calls matters: each adds its label to field_labels_, which render reads by
  // index as 0 for the address, 1 for the title and 2 for the description.
  auto add_field = [&](const QString& id) {
    QLabel* label = ui::sized_label(QString(), 0.75, palette, form);
    set_weight(label, QFont::Medium);
    field_labels_.push_back(label);
    form_column->addWidget(label);
    auto* input = new QLineEdit(form);
    input->setObjectName(id);
    form_column->addWidget(input);
    // textChanged also fires when code calls setText, not just on typing. Code that sets several
    // inputs at once has to allow for a render after each.
    connect(input, &QLineEdit::textChanged, this, [this] { render(); });
    return input;
  };
  url_input_ = add_field(QStringLiteral("sp-url"));
  title_input_ = add_field(QStringLiteral("sp-title-input"));
  description_input_ = add_field(QStringLiteral("sp-desc-input"));
  form_column->addStretch(1);
  top_row->addWidget(form, 0, Qt::AlignTop);
  body_column->addWidget(top);

  auto* crawled = new QWidget(body);
  auto* crawled_column = new QVBoxLayout(crawled);
  crawled_column->setContentsMargins(0, 0, 0, 0);
  crawled_column->setSpacing(ui::rem_px(palette, 0.5));
  heading_ = ui::sized_label(QString(), 0.875, palette, crawled);
  heading_->setObjectName(QStringLiteral("sp-crawled-heading"));
  set_weight(heading_, QFont::DemiBold);
  crawled_column->addWidget(heading_);
  help_ = ui::sized_label(QString(), 0.75, palette, crawled);
  help_->setWordWrap(true);
  crawled_column->addWidget(help_);
  table_ = new TextTable(palette, crawled);
  table_->setObjectName(QStringLiteral("sp-table"));
  // The row number is used as an index into rows_, so render_table must lay out its cells in the
  // order of rows_.
  table_->set_on_activate([this](std::size_t row) { preview_row(row); });
  crawled_column->addWidget(table_);
  body_column->addWidget(crawled);
  body_column->addStretch(1);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  // Each of these calls already runs render through textChanged. They must stay below the creation
  // of the labels, card, meters and heading, all of which render uses.
  url_input_->setText(kInitialUrl);
  title_input_->setText(kInitialTitle);
  description_input_->setText(kInitialDescription);
  // setText leaves the cursor at the end, where a long text would show its tail; position 0 brings
  // its beginning into view.
  for (QLineEdit* input : {url_input_, title_input_, description_input_})
    input->setCursorPosition(0);
  url_input_->setPlaceholderText(kUrlPlaceholder);
  title_input_->setPlaceholderText(ui::tr_key("serp.placeholder.title"));
  description_input_->setPlaceholderText(ui::tr_key("serp.placeholder.description"));

  connect(desktop_, &QPushButton::clicked, this, [this] { set_device(SerpDevice::Desktop); });
  connect(mobile_, &QPushButton::clicked, this, [this] { set_device(SerpDevice::Mobile); });
  // Passing this as the context ends the connection when the screen is destroyed.
  connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
    const ui::UiPalette p = ui_palette();
    // render skips the device buttons while the choice is unchanged; forgetting the styled choice
    // makes it give them the new theme's colours.
    styled_device_.reset();
    restyle(p);
    render_table(p);
    render();
  });
  restyle(palette);
  render_table(palette);
  render();
  // Started last, since its result is drawn into the finished table. Until rows arrive, the table
  // is empty and the heading counts 0.
  reload_crawled_pages();
}

void SerpScreen::set_device(SerpDevice device) {
  device_ = device;
  render();
}

void SerpScreen::preview_row(std::size_t row) {
  // A row number beyond the loaded pages is ignored and leaves the preview as it was.
  if (row >= rows_.size()) return;
  const SerpRow& page = rows_[row];
  // One render for the three texts, not one per input.
  {
    // The blockers last until the closing brace, so the inputs signal again before the user can
    // type. Without them the first setText would render the new address with the old title and
    // description.
    const QSignalBlocker url(url_input_), title(title_input_), description(description_input_);
    url_input_->setText(ui::qtext(page.address));
    title_input_->setText(ui::qtext(page.title));
    description_input_->setText(ui::qtext(page.description));
  }
  for (QLineEdit* input : {url_input_, title_input_, description_input_}) input->setCursorPosition(0);
  render();
}

// Loads the table's pages without holding up the window. The work runs on the background executor,
// and its rows are handed to the second function, which updates the screen.
void SerpScreen::reload_crawled_pages() {
  BackendHandle backend = context_.backend;
  ui::run_ui_task<std::vector<SerpRow>>(
      ui::background_executor(),
      [backend] {
        GridQuery query;
        query.filter = "page_titles.all";
        // Asks for up to 400 records although the table shows 300 rows, so with 400 returned, 100
        // can drop out for lack of page data and the table is still full.
        return serp_rows(backend->query_urls(query, 0, kSerpLoadedRows).rows);
      },
      this,
      [this](std::vector<SerpRow> rows) {
        // The inputs are left alone, so a reload does not disturb a snippet being edited; render
        // follows because the heading shows the number of rows.
        rows_ = std::move(rows);
        render_table(ui_palette());
        render();
      });
}

void SerpScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    // The column headings are set in render_table alone, so render by itself would leave them in
    // the old language.
    render_table(ui_palette());
    render();
  }
}

// Applies the colours that depend on the theme alone. The device buttons and meters are missing
// here because their colours also depend on the current choice and widths, which render handles.
void SerpScreen::restyle(const ui::UiPalette& palette) {
  header_->restyle(palette);
  // The #sp-card selector limits the rule to the card; without it the labels inside would get the
  // border and background as well.
  card_->setStyleSheet(
      QStringLiteral("#sp-card { background: %1; border: 1px solid %2; border-radius: %3px; }")
          .arg(ui::css(palette.background), ui::css(palette.border))
          .arg(ui::rem_px(palette, 0.5)));
  // Half the label's width as radius turns the square into a circle: 24 px wide gives 12. The size
  // must match the fixed size set in the constructor.
  const int circle = ui::rem_px(palette, 1.5);
  globe_->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                            .arg(ui::css(palette.muted))
                            .arg(circle / 2));
  globe_->setPixmap(ui::icon_pixmap(kGlobeIcon, ui::rem_px(palette, 0.875), palette.foreground));
  set_label_colour(site_, palette.foreground);
  set_label_colour(crumbs_, palette.muted_foreground);
  set_label_colour(snippet_title_, link_colour());
  set_label_colour(snippet_description_, palette.muted_foreground);
  for (QLineEdit* input : {url_input_, title_input_, description_input_}) {
    input->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(input_style(palette)));
  }
  set_label_colour(help_, palette.muted_foreground);
  table_->set_palette(palette);
}

// Brings texts, device buttons, preview and heading up to date from the current state. It runs on
// every keystroke, so work that depends only on theme, language or loaded rows is kept out or
// guarded.
void SerpScreen::render() {
  const ui::UiPalette palette = ui_palette();
  if (locale_generation() != language_revision_) {
    // Placeholders change with the language only, so they are set again just once for each new
    // locale generation.
    language_revision_ = locale_generation();
    title_input_->setPlaceholderText(ui::tr_key("serp.placeholder.title"));
    description_input_->setPlaceholderText(ui::tr_key("serp.placeholder.description"));
  }
  header_->set_texts(ui::tr_key("serp.title"), ui::tr_key("serp.subtitle"));
  desktop_->setText(ui::tr_key("serp.desktop"));
  mobile_->setText(ui::tr_key("serp.mobile"));
  // Restyled only when the choice changes: every keystroke renders.
  if (styled_device_ != device_) {
    // An empty styled_device_ differs from both devices, so the first render and the one after a
    // theme change style both buttons.
    style_toggle(desktop_, device_ == SerpDevice::Desktop, palette);
    style_toggle(mobile_, device_ == SerpDevice::Mobile, palette);
    styled_device_ = device_;
  }
  field_labels_[0]->setText(ui::tr_key("serp.field.url"));
  field_labels_[1]->setText(ui::tr_key("serp.field.title"));
  field_labels_[2]->setText(ui::tr_key("serp.field.description"));
  render_preview(palette);
  heading_->setText(ui::tr_key("serp.crawled_pages", {arg("n", ui::format_count(rows_.size()))}));
  help_->setText(ui::tr_key("serp.crawled_help"));
}

// Sends the full typed texts to the backend and shows what comes back. The card displays the
// preview's own title and description, while the character counts are taken from the typed texts.
void SerpScreen::render_preview(const ui::UiPalette& palette) {
  const std::string title = title_input_->text().toStdString();
  const std::string description = description_input_->text().toStdString();
  // A pasted address reads as a result page shows it.
  const std::string url = core::iri_form(url_input_->text().toStdString());
  const bool mobile = device_ == SerpDevice::Mobile;
  const analysis::SerpPreview preview =
      context_.backend->serp_preview(title, description, url, mobile);
  // A maximum, not a fixed width: the card can still shrink in a narrow window.
  card_->setMaximumWidth(mobile ? 390 : 660);
  site_->setText(ui::qtext(site_name(url)));
  // The site name stands on the line above, and breadcrumb leaves the host out, so it is not shown
  // twice.
  crumbs_->setText(ui::qtext(breadcrumb(preview.display_url)));
  snippet_title_->setText(ui::qtext(preview.title));
  snippet_description_->setText(ui::qtext(preview.description));
  const MeterLimits limits = meter_limits(device_);
  // The limit follows the device: a title measured at 570 px is over the desktop limit of 561 but
  // within the mobile one of 580. Characters are counted as Unicode scalar values, not bytes, so a
  // precomposed accented letter counts once.
  title_meter_->show_look(ui::tr_key("serp.field.title"),
                          serp_meter_look(static_cast<float>(preview.title_px), limits.title,
                                          core::text::scalar_count(title)),
                          palette);
  description_meter_->show_look(
      ui::tr_key("serp.field.description"),
      serp_meter_look(static_cast<float>(preview.description_px), limits.description,
                      core::text::scalar_count(description)),
      palette);
}

// Rebuilds headings and cells together, after a load, a theme change or a language change. render
// does not call it, so typing never rebuilds up to 300 rows.
void SerpScreen::render_table(const ui::UiPalette& palette) {
  table_->set_columns({{ui::tr_key("serp.col.address"), 0, 160, Qt::AlignLeft},
                       {ui::tr_key("serp.col.title"), 0, 160, Qt::AlignLeft},
                       {ui::tr_key("serp.col.title_px"), 150, 0, Qt::AlignRight},
                       {ui::tr_key("serp.col.desc_px"), 150, 0, Qt::AlignRight}});
  std::vector<std::vector<TextCell>> cells;
  const std::size_t shown = std::min(rows_.size(), kSerpShownRows);
  cells.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) {
    const SerpRow& row = rows_[i];
    // The pixel cells are coloured by the table's own bounds and not by the device's limits, which
    // is why set_device need not redraw the table. The address and title cells pass an invalid
    // QColor, as they have no colour to report.
    cells.push_back(
        {{ui::qtext(short_address(row.address)), QColor()},
         {ui::qtext(row.title), QColor()},
         {ui::qtext(px_text(row.title_px)), width_colour(title_px_colour(row.title_px), palette)},
         {ui::qtext(px_text(row.desc_px)), width_colour(desc_px_colour(row.desc_px), palette)}});
  }
  table_->set_rows(std::move(cells));
}

}  // namespace quarnel::app::screens
