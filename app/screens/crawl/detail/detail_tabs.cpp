/*
 * Turns a loaded URL detail into the Qt pages of the detail tabs, together with the text, colour
 * and choice rules they show. make_detail_page picks a page by tab number; the page's constructor
 * builds widgets whose texts are mostly still blank, and update_from later fills them from the
 * screen, so one page can follow changes of URL, palette and language. update_from reads
 * screen.detail, in most pages without a check, so a detail must be loaded before it runs.
 * Variable row lists pass through a RowPool in the order begin, place, end, while tables go
 * through SimpleTable, which edits its cells in place. The free functions touch no widgets and
 * work from their arguments and the current language.
 */
#include "app/screens/crawl/detail/detail_tabs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFontMetrics>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/screens/crawl/detail/detail_panel.h"
#include "app/screens/crawl/detail/fix_with_ai.h"
#include "app/screens/crawl/detail/link_labels.h"
#include "app/screens/crawl/detail/url_findings_rows.h"
#include "app/screens/crawl/empty_state.h"
#include "app/screens/crawl/right/accept_dialog.h"
#include "app/screens/crawl/side/bot_renderers.h"
#include "app/screens/crawl/table/pages_delegate.h"
#include "app/screens/crawl/tone.h"
#include "app/ui/cell_text.h"
#include "app/ui/icons.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/number_format.h"
#include "app/ui/popup_guard.h"
#include "app/ui/tabular_figures.h"
#include "app/ui/text_width.h"
#include "app/ui/ui_text.h"
#include "app/window/theme.h"
#include "core/text/unicode.h"
#include "core/url/iri_form.h"

namespace quarnel::app::screens {

// Made in their own file: the tabs with inputs or a long view of their own.
DetailPage* make_serp_page(CrawlScreen* screen, QWidget* parent);
DetailPage* make_source_page(CrawlScreen* screen, QWidget* parent);

namespace {

// Label keys that properties_label_width measures to size the label column. They are the keys
// property_rows can add, so a key added there belongs here too; otherwise its label has no say in
// the column width and may wrap. Names of plugin columns are not keys and are not measured.
constexpr const char* kPropertyLabels[] = {
    "crawl.detail.address",       "crawl.detail.status",        "crawl.detail.content_type",
    "crawl.detail.size",          "crawl.detail.response_time", "crawl.detail.indexability",
    "crawl.detail.crawl_depth",   "crawl.detail.links",         "crawl.detail.link_score",
    "crawl.detail.redirects_to",  "crawl.detail.title",         "crawl.detail.title_width",
    "crawl.detail.meta_description", "crawl.detail.h1",         "crawl.detail.h2",
    "crawl.detail.canonical",     "crawl.detail.meta_robots",   "crawl.detail.word_count",
    "crawl.detail.language",      "crawl.detail.in_sitemap",    "crawl.grid.duplicate_of"};

std::string one_decimal(double value) { return ui::format_decimal_places(value, 1); }

// The member pointer picks which list of the page data to read, so titles, descriptions, headings
// and canonicals share one rule. The dash stands for a page without data or with an empty list; a
// first entry that is itself blank is returned as it is.
std::string first_or_dash(const std::optional<core::PageData>& data, const std::vector<std::string> core::PageData::*list) {
  if (!data || (*data.*list).empty()) return kDash;
  return (*data.*list).front();
}

// Installs the column as the layout of `box`, so `box` must not have a layout yet. Callers that
// need another spacing set it on the returned column afterwards.
QVBoxLayout* padded_column(QWidget* box, const ui::UiPalette& palette) {
  auto* column = new QVBoxLayout(box);
  const int pad = ui::rem_px(palette, 0.75);
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(ui::rem_px(palette, 0.5));
  return column;
}

// A label and a value of the Properties tab.
class DetailRow : public QWidget {
 public:
  // Builds the two labels blank. Text, width and colours come from show_row, which has to run
  // before the row shows anything.
  DetailRow(const ui::UiPalette& palette, QWidget* parent) : QWidget(parent) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, ui::rem_px(palette, 0.125), 0, ui::rem_px(palette, 0.125));
    line->setSpacing(ui::rem_px(palette, 0.75));
    name_ = label_of(QString(), 0.8125, palette.muted_foreground, palette, this);
    name_->setWordWrap(true);
    line->addWidget(name_, 0, Qt::AlignTop);
    value_ = label_of(QString(), 0.8125, palette.foreground, palette, this);
    value_->setWordWrap(true);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The ignored horizontal hint and the minimum width of 1 let a long unbroken address shrink
    // with the panel. With the label's own size hint, one long value could force the whole panel
    // wider.
    value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    value_->setMinimumWidth(1);
    value_->setProperty("data", true);
    line->addWidget(value_, 1);
  }
  // Sets everything that differs between two uses of a row, so a widget taken over for another
  // property keeps nothing of the old one. The width comes in on each call because the longest
  // label changes with the language.
  void show_row(const QString& label, const QString& value, int label_width, const QColor& colour,
                const ui::UiPalette& palette) {
    name_->setFixedWidth(label_width);
    name_->setText(label);
    set_tone(name_, palette.muted_foreground, palette);
    // An unchanged text keeps the user's selection in it.
    value_->setText(value);
    set_tone(value_, colour, palette);
  }

 private:
  QLabel* name_;
  QLabel* value_;
};

// Returns the heading without text; the page sets it on update, in the language then current.
QLabel* section_title(const ui::UiPalette& palette, QWidget* parent) {
  QLabel* heading = label_of(QString(), 0.75, palette.muted_foreground, palette, parent, QFont::DemiBold);
  heading->setContentsMargins(0, ui::rem_px(palette, 0.5), 0, ui::rem_px(palette, 0.125));
  return heading;
}

// A page that shows either its empty state or its box of content.
struct EmptyOrBox {
  EmptyPanel* none;
  QWidget* box;
};
// Puts both widgets in one column and hides neither. The page's update_from has to set the
// visibility of both, to opposite values, or they appear one above the other.
EmptyOrBox empty_or_box(QWidget* page) {
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* none = new EmptyPanel(page);
  outer->addWidget(none);
  auto* box = new QWidget(page);
  outer->addWidget(box);
  return {none, box};
}

// The page of one table and nothing else.
class TablePage : public DetailPage {
 public:
  using Rows = std::function<std::pair<std::vector<std::vector<std::string>>, std::uint64_t>(const UrlDetailPanel&)>;
  // `columns` and `rows` must agree: a cell goes to the column with the same index. The function
  // is kept and run again on every update, so it should read from the panel it is given and not
  // hold on to an earlier one.
  TablePage(const QString& id, std::vector<SimpleColumn> columns, Rows rows, QWidget* parent)
      : DetailPage(parent), rows_(std::move(rows)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    table_ = new SimpleTable(id, std::move(columns), ui_palette(), this);
    column->addWidget(table_);
  }
  void update_from(CrawlScreen& screen, const ui::UiPalette& palette) override {
    // The total may exceed the number of rows, as when the panel holds just part of a URL's links;
    // the table then says so in its footer.
    const auto [rows, total] = rows_(*screen.detail->record);
    table_->set_rows(rows, total, palette);
  }

 private:
  Rows rows_;
  SimpleTable* table_;
};

// Shows three blocks under each other: the property rows, a card of findings and the values
// imported from other sources. The last two disappear when the URL has none.
class PropertiesPage : public DetailPage {
 public:
  PropertiesPage(CrawlScreen* screen, QWidget* parent) : DetailPage(parent), screen_(screen) {
    const ui::UiPalette palette = ui_palette();
    setObjectName(QStringLiteral("url-details"));
    QVBoxLayout* column = padded_column(this, palette);
    // No spacing here, because each DetailRow has its own vertical margins and gap_ separates the
    // findings card. Layout spacing would add to both.
    column->setSpacing(0);
    rows_box_ = new QWidget(this);
    auto* rows = new QVBoxLayout(rows_box_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows_.attach(rows);
    column->addWidget(rows_box_);
    gap_ = new QWidget(this);
    gap_->setFixedHeight(ui::rem_px(palette, 0.75));
    column->addWidget(gap_);
    findings_ = titled_card(QStringLiteral("icons/triangle-alert.svg"), QString(), palette, this);
    findings_.body->setSpacing(ui::rem_px(palette, 0.25));
    fix_ = ui::kit_button(QStringLiteral("fix-ai"), QString(), ui::ButtonStyle::Outline, palette, findings_.card,
                          QStringLiteral("icons/sparkles.svg"));
    // The address is read at click time and not captured, so the button acts on the URL on show at
    // that moment even though the connection is made once. The check covers a screen that is gone
    // or has no detail loaded.
    connect(fix_, &QPushButton::clicked, this, [this] {
      if (screen_ && screen_->detail) fix_with_ai_clicked(*screen_, screen_->detail->address, window());
    });
    findings_.header->addWidget(fix_);
    // The callback below is stored and runs later. A QPointer turns null when the screen is
    // destroyed, where a captured raw pointer would dangle.
    QPointer<CrawlScreen> self(screen);
    finding_rows_ = new UrlFindingsRows("", 1,
                                        [self, this](const std::string& id, const std::string& address) {
                                          if (self) open_accept_dialog(*self, id, address, window());
                                        },
                                        findings_.card);
    findings_.body->addWidget(finding_rows_);
    column->addWidget(findings_.card);
    imported_title_ = section_title(palette, this);
    column->addWidget(imported_title_);
    imported_box_ = new QWidget(this);
    auto* imported = new QVBoxLayout(imported_box_);
    imported->setContentsMargins(0, 0, 0, 0);
    imported->setSpacing(0);
    imported_.attach(imported);
    column->addWidget(imported_box_);
    // Takes the spare height, so the blocks stay together at the top of a tall panel.
    column->addStretch(1);
  }

  void update_from(CrawlScreen& screen, const ui::UiPalette& palette) override {
    const UrlDetailPanel& panel = *screen.detail->record;
    // Computed once per update and shared by the property and imported rows, so the values of both
    // blocks start at the same x position.
    const int width = static_cast<int>(std::lround(properties_label_width()));
    const std::vector<PropertyRow> rows = property_rows(panel);
    rows_.begin();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const PropertyRow& row = rows[i];
      // The status row is tested first, so its colour comes from the HTTP status whatever its
      // text. Among the others, a dash is muted to read as missing and real values use the normal
      // foreground.
      const QColor colour = row.status_tone ? property_status_colour(panel.record.fetch.status, palette)
                            : row.value == kDash ? palette.muted_foreground
                                                 : palette.foreground;
      // The key is the row's position, not its property. When the optional redirect row comes or
      // goes, the rows after it move to other keys, which works because show_row rewrites the
      // label, the value and both colours.
      auto* shown = rows_.place<DetailRow>(QString::number(i), [&] { return new DetailRow(palette, rows_box_); });
      shown->show_row(ui::qtext(row.label), ui::qtext(row.value), width, colour, palette);
    }
    rows_.end();
    // The gap is shown and hidden together with the card, so a URL without findings has no blank
    // strip below its properties.
    const bool findings = !panel.findings.empty();
    gap_->setVisible(findings);
    findings_.card->setVisible(findings);
    if (findings) {
      set_titled_card(findings_, QStringLiteral("icons/triangle-alert.svg"), ui::tr_key("crawl.detail.issues_on_url"),
                      palette);
      fix_->setText(ui::tr_key("crawl.detail.fix_with_ai"));
      finding_rows_->set_findings(panel.findings, panel.record.url, palette);
    }
    imported_title_->setVisible(!panel.imported.empty());
    imported_box_->setVisible(!panel.imported.empty());
    imported_title_->setText(ui::tr_key("crawl.imported.detail"));
    set_tone(imported_title_, palette.muted_foreground, palette);
    imported_.begin();
    for (std::size_t i = 0; i < panel.imported.size(); ++i) {
      const service::ImportedValueRow& value = panel.imported[i];
      // Taken before the row is filled because the text also decides the colour: a value that
      // comes out as the dash is muted.
      const std::string text = imported_value_text(value);
      auto* row = imported_.place<DetailRow>(QString::number(i), [&] { return new DetailRow(palette, imported_box_); });
      // The source name leads the label, which keeps columns of the same name from two sources
      // apart.
      row->show_row(ui::qtext(value.source + " \u00b7 " + value.column), ui::qtext(text), width,
                    text == kDash ? palette.muted_foreground : palette.foreground, palette);
    }
    imported_.end();
  }

 private:
  QPointer<CrawlScreen> screen_;
  QWidget* rows_box_;
  ui::RowPool rows_;
  QWidget* gap_;
  TitledCard findings_;
  QPushButton* fix_;
  UrlFindingsRows* finding_rows_;
  QLabel* imported_title_;
  QWidget* imported_box_;
  ui::RowPool imported_;
};

// Lists the phrases of the page for one phrase length. The chosen length lives on the screen as
// ngram_size; the combo box mirrors it, with index 0 for length 1 up to index 2 for length 3.
class PhrasesPage : public DetailPage {
 public:
  PhrasesPage(CrawlScreen* screen, QWidget* parent) : DetailPage(parent) {
    const ui::UiPalette palette = ui_palette();
    QVBoxLayout* column = padded_column(this, palette);
    auto* chooser = new QHBoxLayout();
    chooser->setSpacing(ui::rem_px(palette, 0.5));
    label_ = label_of(QString(), 0.8125, palette.muted_foreground, palette, this);
    chooser->addWidget(label_);
    select_ = new QComboBox(this);
    select_->setObjectName(QStringLiteral("ngram-length"));
    // The three blank items fix the number of entries, so update_from can rename them in place by
    // index. Clearing and refilling the box would lose the current choice.
    select_->addItems({QString(), QString(), QString()});
    // Its texts come after its first show and change with the language.
    select_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    QPointer<CrawlScreen> self(screen);
    // `activated` fires when the user picks an entry and not when setCurrentIndex is called, so
    // the update below can move the selection without calling set_ngram_size again.
    connect(select_, &QComboBox::activated, this, [self](int index) {
      if (self) self->set_ngram_size(static_cast<std::uint64_t>(index) + 1);
    });
    chooser->addWidget(select_);
    chooser->addStretch(1);
    column->addLayout(chooser);
    table_ = new SimpleTable(QStringLiteral("ngrams"), {{"crawl.grid.phrase", 0}, {"crawl.grid.count", 90}}, palette,
                             this);
    column->addWidget(table_, 1);
  }

  void update_from(CrawlScreen& screen, const ui::UiPalette& palette) override {
    label_->setText(ui::tr_key("crawl.ngrams.phrase_length"));
    set_tone(label_, palette.muted_foreground, palette);
    const char* keys[] = {"crawl.ngrams.unigrams", "crawl.ngrams.bigrams", "crawl.ngrams.trigrams"};
    for (int i = 0; i < 3; ++i) select_->setItemText(i, ui::tr_key(keys[i]));
    // The clamp comes before the subtraction because ngram_size is unsigned: a 0 becomes 1 and
    // gives index 0 instead of wrapping round. A size of 2 gives index 1, and a size of 7 becomes
    // 3 and gives index 2.
    const int chosen = static_cast<int>(std::clamp<std::uint64_t>(screen.ngram_size, 1, 3) - 1);
    // Not while its list is open: the user is choosing.
    if (select_->currentIndex() != chosen && !ui::holds_open_popup(select_)) select_->setCurrentIndex(chosen);
    std::vector<std::vector<std::string>> rows;
    for (const NgramRow& ngram : screen.detail->ngrams) rows.push_back({ngram.ngram, std::to_string(ngram.count)});
    // The detail brings no separate total, so the number of phrases loaded serves as one. The
    // table's footer then appears just when the table's own row limit cuts the list.
    const std::uint64_t total = rows.size();
    table_->set_rows(rows, total, palette);
  }

 private:
  QLabel* label_;
  QComboBox* select_;
  SimpleTable* table_;
};

// Shows those outgoing links that asset_row_cells lets through. There is no separate asset list:
// the table is filtered from the same loaded outlinks that the outlinks tab uses.
class AssetsPage : public DetailPage {
 public:
  explicit AssetsPage(QWidget* parent) : DetailPage(parent) {
    const ui::UiPalette palette = ui_palette();
    QVBoxLayout* column = padded_column(this, palette);
    note_ = label_of(QString(), 0.75, palette.muted_foreground, palette, this);
    note_->setWordWrap(true);
    column->addWidget(note_);
    // The order of these columns must match the cells asset_row_cells builds: address, status,
    // kind, alternative text, position.
    table_ = new SimpleTable(QStringLiteral("resources"),
                             {{"crawl.grid.resource", 0}, {"crawl.grid.status", 70}, {"crawl.grid.type", 100},
                              {"crawl.grid.alt", 200}, {"crawl.grid.position", 100}},
                             palette, this);
    column->addWidget(table_, 1);
  }

  void update_from(CrawlScreen& screen, const ui::UiPalette& palette) override {
    const UrlDetailPanel& panel = *screen.detail->record;
    // Compares links of every kind, before the filter for assets. If 500 of 1,200 outlinks are
    // loaded, the other 700 may contain further assets, and the note says the list may be
    // incomplete even when the table shows every asset it was given.
    const bool partial = panel.outlinks.size() < panel.outlinks_total;
    note_->setVisible(partial);
    if (partial) {
      note_->setText(ui::tr_key("crawl.detail.assets_partial", {arg("shown", ui::format_count(panel.outlinks.size())),
                                                                arg("total", ui::format_count(panel.outlinks_total))}));
      set_tone(note_, palette.muted_foreground, palette);
    }
    // The count of the filtered rows is passed as the total, since the number of assets among
    // links that are not loaded is unknown. The footer therefore speaks of the table's row limit
    // alone, and the note above covers the rest.
    const std::vector<std::vector<std::string>> rows = asset_row_cells(panel.outlinks, panel.link_status);
    table_->set_rows(rows, rows.size(), palette);
  }

 private:
  QLabel* note_;
  SimpleTable* table_;
};

// Shows structured data problems and the structured data itself as two cards, either of which can
// appear without the other. The empty state takes over when there is neither.
class SchemaPage : public DetailPage {
 public:
  explicit SchemaPage(QWidget* parent) : DetailPage(parent) {
    const ui::UiPalette palette = ui_palette();
    const EmptyOrBox parts = empty_or_box(this);
    none_ = parts.none;
    box_ = parts.box;
    box_->setObjectName(QStringLiteral("sd"));
    QVBoxLayout* column = padded_column(box_, palette);
    column->setSpacing(ui::rem_px(palette, 0.75));
    problems_ = titled_card(QStringLiteral("icons/triangle-alert.svg"), QString(), palette, box_);
    // The prefix and number given here are repeated in the url_finding_lines call in update_from,
    // which decides whether the card is visible. Change both together, or the card may appear with
    // no rows or stay hidden while it has some.
    problem_rows_ = new UrlFindingsRows("structured_data.", 0, {}, problems_.card);
    problems_.body->addWidget(problem_rows_);
    column->addWidget(problems_.card);
    types_ = titled_card(QStringLiteral("icons/braces.svg"), QString(), palette, box_);
    types_.body->setSpacing(ui::rem_px(palette, 0.5));
    auto* items = new QWidget(types_.card);
    auto* items_column = new QVBoxLayout(items);
    items_column->setContentsMargins(0, 0, 0, 0);
    items_column->setSpacing(ui::rem_px(palette, 0.5));
    items_.attach(items_column);
    items_box_ = items;
    types_.body->addWidget(items);
    column->addWidget(types_.card);
    column->addStretch(1);
  }

  void update_from(CrawlScreen& screen, const ui::UiPalette& palette) override {
    const UrlDetailPanel& panel = *screen.detail->record;
    const std::optional<core::PageData>& data = panel.record.data;
    // Goes by the list of types, not by the JSON-LD blocks. A page whose data holds blocks but no
    // type counts as having no summary.
    const bool summary = data && !data->structured.types.empty();
    const bool problems = !url_finding_lines(panel.findings, "structured_data.", 0, false).empty();
    none_->setVisible(!problems && !summary);
    box_->setVisible(problems || summary);
    if (!problems && !summary) {
      none_->set(QStringLiteral("icons/braces.svg"), ui::tr_key("crawl.structured.none.title"),
                 ui::tr_key("crawl.structured.none.body"), palette);
      // Leaves the cards as they were for the previous URL. That does no harm while the box is
      // hidden, because the next update that shows the box sets both cards again before returning.
      return;
    }
    problems_.card->setVisible(problems);
    if (problems) {
      set_titled_card(problems_, QStringLiteral("icons/triangle-alert.svg"), ui::tr_key("crawl.structured.problems"),
                      palette);
      problem_rows_->set_findings(panel.findings, std::nullopt, palette);
    }
    types_.card->setVisible(summary);
    // begin and end run even without a summary. The pool then sees a pass in which nothing was
    // placed, so the lines of an earlier URL are not taken for current ones.
    items_.begin();
    if (summary) {
      std::string types;
      for (const std::string& type : data->structured.types) {
        if (!types.empty()) types += ", ";
        types += type;
      }
      set_titled_card(types_, QStringLiteral("icons/braces.svg"), ui::tr_key("crawl.structured.types", {arg("types", types)}),
                      palette);
      // The page's JSON-LD blocks as written; a page with microdata or RDFa
      // alone lists its types.
      const std::vector<std::string>& items =
          data->structured.json_ld.empty() ? data->structured.types : data->structured.json_ld;
      for (std::size_t i = 0; i < items.size(); ++i) {
        auto* line = items_.place<QLabel>(QString::number(i), [&] {
          QLabel* made = label_of(QString(), 0.75, palette.foreground, palette, items_box_);
          made->setWordWrap(true);
          made->setTextInteractionFlags(Qt::TextSelectableByMouse);
          return made;
        });
        // Starts from the label's present font so that size and weight stay, and replaces the
        // family alone. The comparison below skips setFont when nothing changed, which spares a
        // new layout on every refresh.
        QFont mono = line->font();
        mono.setFamily(palette.mono_family);
        if (line->font() != mono) line->setFont(mono);
        line->setText(ui::qtext(items[i]));
        set_tone(line, palette.foreground, palette);
      }
    }
    items_.end();
  }

 private:
  EmptyPanel* none_;
  QWidget* box_;
  TitledCard problems_;
  UrlFindingsRows* problem_rows_;
  TitledCard types_;
  QWidget* items_box_;
  ui::RowPool items_;
};

// Keeps three sections in a fixed order: response headers, request headers, cookies. update_from
// addresses them by index, so the order in which the constructor adds them is also the order on
// screen.
class HeadersPage : public DetailPage {
 public:
  explicit HeadersPage(QWidget* parent) : DetailPage(parent) {
    const ui::UiPalette palette = ui_palette();
    setObjectName(QStringLiteral("headers"));
    QVBoxLayout* column = padded_column(this, palette);
    column->setSpacing(ui::rem_px(palette, 0.75));
    // The loop variable is a reference to the pointer, so the assignment fills the slot in
    // sections_. With a plain copy the array would stay null and update_from would dereference
    // null.
    for (KvSection*& section : sections_) {
      section = new KvSection(this);
      column->addWidget(section);
    }
    column->addStretch(1);
  }

  void update_from(CrawlScreen& screen, const ui::UiPalette& palette) override {
    const core::FetchResult& fetch = screen.detail->record->record.fetch;
    auto shown = [](const std::vector<std::pair<std::string, std::string>>& rows) {
      std::vector<std::pair<QString, QString>> out;
      for (const auto& [name, value] : rows) out.emplace_back(ui::qtext(name), ui::qtext(value));
      return out;
    };
    sections_[0]->set_rows(QStringLiteral("icons/server.svg"), ui::tr_key("crawl.headers.response"),
                           shown(fetch.headers), palette);
    sections_[1]->set_rows(QStringLiteral("icons/arrow-up-right.svg"), ui::tr_key("crawl.headers.request"),
                           shown(fetch.request_headers), palette);
    // The cookies arrive as raw Set-Cookie strings; cookie_row splits each into a name and a value
    // so they can be shown like headers.
    std::vector<std::pair<std::string, std::string>> cookies;
    for (const std::string& cookie : fetch.cookies) cookies.push_back(cookie_row(cookie));
    sections_[2]->set_rows(QStringLiteral("icons/cookie.svg"), ui::tr_key("crawl.detail_tab.cookies"), shown(cookies),
                           palette);
    // Called on every update, with a blank text when there are cookies, so that the notice for a
    // URL without cookies does not stay on for the next one. The two header sections have no such
    // notice.
    sections_[2]->set_none(cookies.empty() ? ui::tr_key("crawl.cookies.none.title") : QString(), palette);
  }

 private:
  std::array<KvSection*, 3> sections_{};
};

// Grades the page's content for a keyword. The keyword, the running flag and the last result live
// on the screen; this page copies them into its widgets and sends edits and the run command back.
// Of the parts below the controls, grade_view decides which are visible.
class GradePage : public DetailPage {
 public:
  GradePage(CrawlScreen* screen, QWidget* parent) : DetailPage(parent) {
    const ui::UiPalette palette = ui_palette();
    QVBoxLayout* column = padded_column(this, palette);
    auto* controls = new QHBoxLayout();
    controls->setSpacing(ui::rem_px(palette, 0.5));
    keyword_ = new QLineEdit(this);
    keyword_->setObjectName(QStringLiteral("grade-keyword"));
    QPointer<CrawlScreen> self(screen);
    // textChanged fires for typing and for setText alike. That is why update_from blocks signals
    // while it writes the stored keyword back into the field.
    connect(keyword_, &QLineEdit::textChanged, this, [self](const QString& text) {
      if (self) self->keyword_input = text.toStdString();
    });
    connect(keyword_, &QLineEdit::returnPressed, this, [self] {
      if (self) self->load_content_grade();
    });
    controls->addWidget(keyword_);
    run_ = ui::kit_button(QStringLiteral("grade-run"), QString(), ui::ButtonStyle::Outline, palette, this);
    connect(run_, &QPushButton::clicked, this, [self] {
      if (self) self->load_content_grade();
    });
    controls->addWidget(run_);
    controls->addStretch(1);
    column->addLayout(controls);
    loading_ = label_of(QString(), 0.8125, palette.muted_foreground, palette, this);
    column->addWidget(loading_);
    none_ = new EmptyPanel(this);
    column->addWidget(none_, 1);
    score_ = label_of(QString(), 1.125, palette.foreground, palette, this, QFont::DemiBold);
    score_->setFont(ui::tabular_figures(score_->font()));
    column->addWidget(score_);
    keyword_line_ = label_of(QString(), 0.8125, palette.foreground, palette, this);
    column->addWidget(keyword_line_);
    peers_ = label_of(QString(), 0.8125, palette.foreground, palette, this);
    column->addWidget(peers_);
    related_ = label_of(QString(), 0.8125, palette.foreground, palette, this);
    related_->setWordWrap(true);
    column->addWidget(related_);
    note_ = label_of(QString(), 0.75, palette.muted_foreground, palette, this);
    note_->setWordWrap(true);
    column->addWidget(note_);
    table_ = new SimpleTable(QStringLiteral("grade"),
                             {{"crawl.grade.col.check", 260}, {"crawl.grade.col.result", 100},
                              {"crawl.grade.col.weight", 70}, {"crawl.grade.col.detail", 0}},
                             palette, this);
    // The empty state, this table and the filler all have stretch 1, but they belong to different
    // views. The one that is visible takes the free height, so the controls stay at the top in
    // every view.
    column->addWidget(table_, 1);
    // Holds the free room below the loading line.
    filler_ = new QWidget(this);
    column->addWidget(filler_, 1);
  }

  void update_from(CrawlScreen& screen, const ui::UiPalette& palette) override {
    keyword_->setPlaceholderText(ui::tr_key("crawl.grade.keyword_placeholder"));
    // 260 px, or what the placeholder needs to be read whole in this language.
    keyword_->setFixedWidth(std::max(260, keyword_->fontMetrics().horizontalAdvance(keyword_->placeholderText()) + 24));
    const QString keyword = ui::qtext(screen.keyword_input);
    // Writes just on a difference. Setting the same text again on every refresh would move the
    // cursor to the end and drop the undo history while the user types.
    if (keyword_->text() != keyword) {
      const QSignalBlocker block(keyword_);
      keyword_->setText(keyword);
    }
    run_->setText(ui::tr_key(screen.grade_loading ? "crawl.grade.loading" : "crawl.grade.run"));
    // The key joins the palette's look with the loading state, because both decide how the button
    // is drawn. It is styled again when either changes and left alone on other updates.
    const QString run_look = look_key(palette) + (screen.grade_loading ? QStringLiteral("|loading") : QString());
    if (run_look != run_look_) {
      run_look_ = run_look;
      ui::style_kit_button(run_, ui::ButtonStyle::Outline, palette,
                           screen.grade_loading ? QStringLiteral("icons/loader.svg") : QString());
      // Styling with a blank icon name is followed by an explicit reset, so the loader icon of a
      // finished run does not stay on the button.
      if (!screen.grade_loading) run_->setIcon(QIcon());
    }
    run_->setEnabled(!screen.grade_loading);
    std::optional<analysis::ContentGrade> result;
    // The stored grade is a pair of address and result. Without the address check, the grade of
    // the URL viewed before would appear under the current one; with it, a mismatch leaves
    // `result` empty and the page falls back to the loading or empty view.
    if (screen.grade && screen.detail && screen.grade->first == screen.detail->address) result = screen.grade->second;
    const GradeView view = grade_view(screen.grade_loading, result);
    loading_->setVisible(view == GradeView::loading);
    filler_->setVisible(view == GradeView::loading);
    none_->setVisible(view == GradeView::none || view == GradeView::no_keyword);
    for (QWidget* part : std::initializer_list<QWidget*>{score_, keyword_line_, peers_, note_, table_}) {
      part->setVisible(view == GradeView::grade);
    }
    // Reading result->related is valid here because grade_view returns `grade` just when there is
    // a result, and && stops before the read otherwise. Related terms are optional even in a full
    // grade, so this line has its own rule.
    related_->setVisible(view == GradeView::grade && !result->related.empty());
    // Three cases fill their one widget and return. Past the switch both `result` and its keyword
    // are known to be set, and the code below dereferences them without another check; a new view
    // must return here as well unless it guarantees the same.
    switch (view) {
      case GradeView::loading:
        loading_->setText(ui::tr_key("crawl.grade.loading"));
        set_tone(loading_, palette.muted_foreground, palette);
        return;
      case GradeView::none:
        none_->set(QStringLiteral("icons/circle-check.svg"), ui::tr_key("crawl.grade.none.title"),
                   ui::tr_key("crawl.grade.none.body"), palette);
        return;
      case GradeView::no_keyword:
        none_->set(QStringLiteral("icons/circle-check.svg"), ui::tr_key("crawl.grade.no_keyword.title"),
                   ui::tr_key("crawl.grade.no_keyword.body"), palette);
        return;
      case GradeView::grade: break;
    }
    score_->setText(ui::tr_key("crawl.grade.score", {arg("score", std::to_string(result->score))}));
    set_tone(score_, palette.foreground, palette);
    keyword_line_->setText(ui::tr_key("crawl.grade.keyword", {arg("keyword", *result->keyword)}));
    set_tone(keyword_line_, palette.foreground, palette);
    peers_->setText(
        ui::qtext(ui::tr_plural("crawl.grade.peers", result->peers, {arg("n", ui::format_count(result->peers))})));
    set_tone(peers_, palette.foreground, palette);
    if (!result->related.empty()) {
      std::string terms;
      for (const std::string& term : result->related) {
        if (!terms.empty()) terms += ", ";
        terms += term;
      }
      related_->setText(ui::tr_key("crawl.grade.related", {arg("terms", terms)}));
      set_tone(related_, palette.foreground, palette);
    }
    note_->setText(ui::tr_key("crawl.grade.indicative"));
    set_tone(note_, palette.muted_foreground, palette);
    std::vector<std::vector<std::string>> rows;
    for (const analysis::GradeCheck& check : result->checks) {
      // A status that is neither pass nor fail is shown as skipped, so a value added to the enum
      // later would fall under that label too.
      const char* outcome = check.status == analysis::CheckStatus::pass   ? "crawl.grade.pass"
                            : check.status == analysis::CheckStatus::fail ? "crawl.grade.fail"
                                                                          : "crawl.grade.skipped";
      rows.push_back({grade_check_label(check.id), ui::tr_str(outcome), std::to_string(check.weight), check.detail});
    }
    table_->set_rows(rows, rows.size(), palette);
  }

 private:
  QLineEdit* keyword_;
  QPushButton* run_;
  // The look the run button was last styled for. update_from compares it with the present one to
  // avoid styling again on each refresh.
  QString run_look_;
  QLabel* loading_;
  EmptyPanel* none_;
  QLabel* score_;
  QLabel* keyword_line_;
  QLabel* peers_;
  QLabel* related_;
  QLabel* note_;
  SimpleTable* table_;
  QWidget* filler_;
};

// Lists the bots that requested the URL, with a header line built from labels over the rows.
// Unlike the link tabs it uses no table widget, so the header cells hold their column widths
// themselves.
class BotHitsPage : public DetailPage {
 public:
  explicit BotHitsPage(QWidget* parent) : DetailPage(parent) {
    const ui::UiPalette palette = ui_palette();
    const EmptyOrBox parts = empty_or_box(this);
    none_ = parts.none;
    box_ = parts.box;
    QVBoxLayout* padded = padded_column(box_, palette);
    list_ = new QWidget(box_);
    auto* column = new QVBoxLayout(list_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(list_);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, ui::rem_px(palette, 0.25));
    line->setSpacing(0);
    // Widths in pixels, where 0 marks the column that takes what is left. The fixed ones add up to
    // 60 + 4 * 44 + 132 = 368, so in a list 500 px wide the bot's name gets 132 px. The array
    // needs as many entries as heads_.
    const int widths[] = {0, 60, 44, 44, 44, 44, 132};
    for (std::size_t i = 0; i < heads_.size(); ++i) {
      QLabel* cell = label_of(QString(), 0.75, palette.muted_foreground, palette, header, QFont::DemiBold);
      // The first and last columns hold text and are aligned left; the ones between hold counts
      // and are aligned right so their digits line up.
      cell->setAlignment((i == 0 || i == 6 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
      if (widths[i] > 0) {
        cell->setFixedWidth(widths[i]);
        // The last column is aligned left directly after one aligned right. Without this left
        // margin the two texts would touch.
        if (widths[i] == 132) cell->setContentsMargins(ui::rem_px(palette, 0.75), 0, 0, 0);
        line->addWidget(cell);
      } else {
        line->addWidget(cell, 1);
      }
      heads_[i] = cell;
    }
    column->addWidget(header);
    auto* rows = new QWidget(list_);
    rows->setObjectName(QStringLiteral("detail-bot-hits"));
    auto* rows_column = new QVBoxLayout(rows);
    rows_column->setContentsMargins(0, 0, 0, 0);
    rows_column->setSpacing(0);
    rows_.attach(rows_column);
    rows_box_ = rows;
    column->addWidget(rows);
    padded->addWidget(list_);
    padded->addStretch(1);
  }

  void update_from(CrawlScreen& screen, const ui::UiPalette& palette) override {
    const UrlDetailPanel& panel = *screen.detail->record;
    none_->setVisible(panel.bot_hits.empty());
    box_->setVisible(!panel.bot_hits.empty());
    if (panel.bot_hits.empty()) {
      none_->set(QStringLiteral("icons/bot.svg"), ui::tr_key("crawl.detail.bot_hits.empty.title"),
                 ui::tr_key("crawl.detail.bot_hits.empty.body"), palette);
      return;
    }
    // Must list as many texts as heads_ has labels, in the same order, since the loop below pairs
    // them by index.
    const QString texts[] = {ui::tr_key("crawl.logs.col.bot"), ui::tr_key("crawl.logs.bots.hits"), QStringLiteral("2xx"),
                             QStringLiteral("3xx"),            QStringLiteral("4xx"),              QStringLiteral("5xx"),
                             ui::tr_key("crawl.logs.bots.last")};
    for (std::size_t i = 0; i < heads_.size(); ++i) {
      heads_[i]->setText(texts[i]);
      set_tone(heads_[i], palette.muted_foreground, palette);
    }
    rows_.begin();
    for (std::size_t i = 0; i < panel.bot_hits.size(); ++i) {
      auto* row = rows_.place<BotHitRow>(QString::number(i), [&] { return new BotHitRow(palette, rows_box_); });
      row->show_hit(panel.bot_hits[i], palette);
    }
    rows_.end();
    // 500 px, unless a bot's name and badge need a little more to stay whole.
    list_->setMaximumWidth(QWIDGETSIZE_MAX);
    list_->setMaximumWidth(std::max(500, list_->minimumSizeHint().width()));
  }

 private:
  EmptyPanel* none_;
  QWidget* box_;
  QWidget* list_;
  std::array<QLabel*, 7> heads_{};
  QWidget* rows_box_;
  ui::RowPool rows_;
};

}  // namespace

// Finds the width of the widest property label in the current language. It is worked out on each
// call because a change of language changes every label.
float properties_label_width() {
  float widest = 0;
  for (const char* key : kPropertyLabels) {
    // The factor and the constant leave some slack, since the text width is an estimate and not a
    // measurement: an estimate of 150 becomes 150 * 1.06 + 4 = 163.
    widest = std::max(widest, ui::estimate_text_width(ui::tr_str(key), 14.0f) * 1.06f + 4.0f);
  }
  // Short labels still get a column of 130, and long ones stop at 240 so the values keep room. A
  // label wider than that wraps inside its DetailRow.
  return std::clamp(widest, 130.0f, 240.0f);
}

QColor property_status_colour(std::uint16_t status, const ui::UiPalette& palette) {
  return status_code_colour(status, palette);
}

// A similarity of 1.0 or more counts as exact, anything below as near. The fraction is shown as a
// percentage with one decimal, so 0.934 gives the near label with the figure 93.4.
std::string duplicate_value(const DuplicateRef& duplicate) {
  const char* kind = duplicate.similarity >= 1.0 ? "crawl.duplicates.exact" : "crawl.duplicates.near";
  return core::iri_form(duplicate.url) + " (" + ui::tr_str(kind) + ", " + one_decimal(duplicate.similarity * 100.0) + "%)";
}

// A number takes precedence over the text and goes through the number format. The test asks
// whether a number is present, not whether it is non-zero, so an imported 0 is shown as a value
// and not as the dash.
std::string imported_value_text(const service::ImportedValueRow& value) {
  if (value.number) return ui::format_decimal(*value.number);
  return value.value.empty() ? std::string(kDash) : value.value;
}

// Returns no value while the crawl has not yet counted inlinks, which is different from a count of
// 0. The inlinks tab then uses the number of links loaded so far as its total.
std::optional<std::uint64_t> shown_inlinks_total(const UrlDetailPanel& panel) {
  if (!store::has_figure(panel.link_figures, store::LinkFigure::inlinks)) return std::nullopt;
  return panel.inlinks_total;
}

// Gate for the link counts: a figure the crawl has not marked as known yields no value, even
// though the page record has a number in that field. Properties rows and tab badges both read
// through here, so they agree on when a count can be shown.
std::optional<std::uint64_t> shown_link_figure(const UrlDetailPanel& panel, store::LinkFigure figure) {
  if (!store::has_figure(panel.link_figures, figure)) return std::nullopt;
  const core::PageRecord& page = panel.record;
  switch (figure) {
    case store::LinkFigure::inlinks: return page.inlinks;
    case store::LinkFigure::unique_inlinks: return page.unique_inlinks;
    case store::LinkFigure::outlinks: return page.outlinks;
    case store::LinkFigure::external_outlinks: return page.external_outlinks;
    // The link score is not a whole count, so it yields no value here. property_rows reads it
    // directly, after its own has_figure check.
    case store::LinkFigure::link_score: break;
  }
  return std::nullopt;
}

// Tab 2 carries the inlinks and tab 3 the outlinks; other tabs have no badge. The numbers are
// those make_detail_page switches on, so renumbering tabs means changing both.
std::optional<std::uint64_t> detail_tab_badge(const UrlDetailPanel& panel, std::uint8_t tab) {
  std::optional<std::uint64_t> count;
  if (tab == 2) count = shown_link_figure(panel, store::LinkFigure::inlinks);
  if (tab == 3) count = shown_link_figure(panel, store::LinkFigure::outlinks);
  // Zero is turned into no badge. An optional without a value does not equal 0, so an unknown
  // count passes this test and is returned, still empty, by the next line.
  if (count == 0u) return std::nullopt;
  return count;
}

// Builds the rows in the order the Properties tab shows them. Nearly every row is present for each
// URL, with a dash where a value is missing; the redirect row, the duplicates and the plugin
// columns appear just when there is something to show.
std::vector<PropertyRow> property_rows(const UrlDetailPanel& panel) {
  const core::PageRecord& page = panel.record;
  const core::FetchResult& fetch = page.fetch;
  const std::optional<core::PageData>& data = page.data;
  std::vector<PropertyRow> rows;
  // `status` is set for the HTTP status row alone. It becomes the flag by which PropertiesPage
  // takes the colour from the status code instead of from the text.
  auto add = [&](const char* key, std::string value, bool status = false) {
    rows.push_back(PropertyRow{ui::tr_str(key), std::move(value), status});
  };
  add("crawl.detail.address", core::iri_form(page.url));
  add("crawl.detail.status", std::to_string(fetch.status) + " " + ui::page_status_text(page), true);
  add("crawl.detail.content_type", fetch.content_type ? *fetch.content_type : std::string(kDash));
  add("crawl.detail.size", ui::format_byte_size(fetch.size_bytes));
  add("crawl.detail.response_time", ui::tr_str("crawl.detail.ms", {arg("n", std::to_string(fetch.response_ms))}));
  std::string indexability = ui::tr_str(page.indexability == core::Indexability::indexable
                                            ? "ui.indexability.indexable"
                                            : "ui.indexability.non_indexable");
  if (page.indexability_reason) indexability += " (" + ui::indexability_reason_label(*page.indexability_reason) + ")";
  add("crawl.detail.indexability", indexability);
  // The depth is optional, and the test is for its presence. A start page at depth 0 therefore
  // shows 0, while an unknown depth shows the dash.
  add("crawl.detail.crawl_depth", page.depth ? std::to_string(*page.depth) : std::string(kDash));
  // The page's link figures as the grid's columns and the tabs' badges give
  // them, in the window's number format; "–" while the crawl has still to
  // count one, as in the grid.
  const auto figure_text = [&panel](store::LinkFigure figure) {
    const std::optional<std::uint64_t> n = shown_link_figure(panel, figure);
    return n ? ui::format_count(*n) : std::string(kDash);
  };
  add("crawl.detail.links",
      ui::tr_str("crawl.detail.links_value", {arg("inlinks", figure_text(store::LinkFigure::inlinks)),
                                              arg("outlinks", figure_text(store::LinkFigure::outlinks)),
                                              arg("external", figure_text(store::LinkFigure::external_outlinks))}));
  // Two conditions must hold for a score: the crawl has worked the figure out, and this page has
  // one. Testing the page's value alone could show a score before the crawl marks it as known.
  const bool rank_known = store::has_figure(panel.link_figures, store::LinkFigure::link_score);
  add("crawl.detail.link_score", rank_known && page.link_score ? one_decimal(*page.link_score) : std::string(kDash));
  if (!fetch.redirect_chain.empty()) {
    std::string hops;
    // Each hop is written with its own status and the address it led to. For hops A with 301 and B
    // with 302 and a final URL C, the text reads "301 → B, 302 → C"; A is left out because the
    // address row already gives the page.
    for (std::size_t i = 0; i < fetch.redirect_chain.size(); ++i) {
      const core::RedirectHop& hop = fetch.redirect_chain[i];
      // A hop leads to the URL that answered next; the last one to the final URL.
      std::string target = i + 1 < fetch.redirect_chain.size() ? fetch.redirect_chain[i + 1].url : fetch.final_url;
      // If the next URL is not recorded, the hop's own location value stands in for it. That is
      // the target as the hop gave it and has not been resolved against the hop's address.
      if (target.empty()) target = hop.location;
      if (!hops.empty()) hops += ", ";
      hops += std::to_string(hop.status) + " \u2192 " + core::iri_form(target);
    }
    add("crawl.detail.redirects_to", hops);
  }
  add("crawl.detail.title", first_or_dash(data, &core::PageData::titles));
  add("crawl.detail.title_width", page.title_px ? std::to_string(*page.title_px) + "px" : std::string(kDash));
  add("crawl.detail.meta_description", first_or_dash(data, &core::PageData::meta_descriptions));
  add("crawl.detail.h1", first_or_dash(data, &core::PageData::h1));
  add("crawl.detail.h2", first_or_dash(data, &core::PageData::h2));
  add("crawl.detail.canonical", core::iri_form(first_or_dash(data, &core::PageData::canonicals)));
  std::string robots = kDash;
  // Just the first robots value is shown when the page has several.
  if (data && !data->directives.meta_robots.empty()) robots = data->directives.meta_robots.front();
  add("crawl.detail.meta_robots", robots);
  add("crawl.detail.word_count", data ? ui::format_count(data->word_count) : std::string(kDash));
  add("crawl.detail.language", data && data->lang ? *data->lang : std::string(kDash));
  add("crawl.detail.in_sitemap", ui::tr_str(page.in_sitemap ? "crawl.detail.yes" : "crawl.detail.no"));
  // One row per duplicate, under the same label each time, so the label column can repeat.
  for (const DuplicateRef& duplicate : panel.duplicates) add("crawl.grid.duplicate_of", duplicate_value(duplicate));
  // Plugin columns bring a finished name and text, so they skip the translation done in `add` and
  // always come last.
  for (const ColumnText& column : panel.plugin_columns) rows.push_back(PropertyRow{column.name, column.text, false});
  return rows;
}

// Makes the cells for both link tabs. With target_mode each row names the link's target and has 7
// cells, the second being the target's status; without it the row names the source and has 6. The
// column lists in make_detail_page must follow the same order and count.
std::vector<std::vector<std::string>> link_row_cells(const std::vector<core::Link>& links, bool target_mode,
                                                     const std::map<std::string, std::uint16_t>& statuses) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(links.size());
  for (const core::Link& link : links) {
    std::vector<std::string> cells;
    cells.push_back(core::iri_form(target_mode ? link.to : link.from));
    if (target_mode) {
      // The status comes from a map keyed by the link's exact address, not by the readable form
      // shown in the first cell. A target missing from the map gets a dash.
      const auto it = statuses.find(link.to);
      cells.push_back(it == statuses.end() ? std::string(kDash) : std::to_string(it->second));
    }
    cells.push_back(link_kind_label(static_cast<std::uint8_t>(link.kind)));
    // A link without anchor text, such as one around an image, falls back to the alternative text.
    // With neither, the cell stays blank and no dash is shown.
    cells.push_back(!link.anchor.empty() ? link.anchor : link.alt.value_or(std::string()));
    cells.push_back(link_position_label(static_cast<std::uint8_t>(link.position)));
    cells.push_back(ui::tr_str(link.nofollow ? "crawl.link.nofollow" : "crawl.link.follow"));
    cells.push_back(path_type_label(static_cast<std::uint8_t>(link.path_type)));
    rows.push_back(std::move(cells));
  }
  return rows;
}

// Filters and formats in one pass, so the result can be shorter than `outlinks` or empty. Rows
// keep the order of the links, and an address linked twice gives two rows.
std::vector<std::vector<std::string>> asset_row_cells(const std::vector<core::Link>& outlinks,
                                                      const std::map<std::string, std::uint16_t>& statuses) {
  std::vector<std::vector<std::string>> rows;
  for (const core::Link& link : outlinks) {
    const auto kind = static_cast<std::uint8_t>(link.kind);
    // The range is tested on the number behind the kind, so it depends on the order of the enum in
    // core::Link. Inserting or moving a kind there changes which links count as assets.
    if (kind < 1 || kind > 4) continue;
    const auto it = statuses.find(link.to);
    rows.push_back({core::iri_form(link.to), it == statuses.end() ? std::string(kDash) : std::to_string(it->second),
                    link_kind_label(kind), link.alt.value_or(std::string()),
                    link_position_label(static_cast<std::uint8_t>(link.position))});
  }
  return rows;
}

SerpLimits serp_limits(bool mobile) { return mobile ? SerpLimits{580, 680, 380} : SerpLimits{561, 985, 640}; }

std::string serp_host(const std::string& url) {
  // The third part when split at "/": between the scheme's "//" and the next "/".
  std::size_t parts = 0;
  std::size_t start = 0;
  while (parts < 2) {
    const std::size_t slash = url.find('/', start);
    if (slash == std::string::npos) return {};
    start = slash + 1;
    ++parts;
  }
  const std::size_t end = url.find('/', start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Drops the first part, then keeps at most two of those that follow: "a › b › c › d" gives "b ›
// c". A text without the separator has one part and gives an empty result.
std::string serp_breadcrumb(const std::string& display_url) {
  const std::string separator = " \u203a ";
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = display_url.find(separator, start);
    parts.push_back(display_url.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    // Moves on by the separator's length in bytes, which is more than its three visible characters
    // because the arrow takes several bytes in UTF-8. find and substr count bytes too, so the
    // positions agree.
    start = at + separator.size();
  }
  std::string out;
  for (std::size_t i = 1; i < parts.size() && i <= 2; ++i) {
    if (!out.empty()) out += separator;
    out += parts[i];
  }
  return out;
}

// Above the limit is danger, under 35% of it is warning, and the rest is success. With a limit of
// 580, 581 is danger, 580 is still success, and 200 is a warning because the lower bound is 203.
QColor meter_colour(std::uint32_t px, std::uint32_t limit, const ui::UiPalette& palette) {
  if (px > limit) return palette.danger;
  if (static_cast<double>(px) < 0.35 * static_cast<double>(limit)) return palette.warning;
  return palette.success;
}

// Explains why a page has no source to show. The order of the tests is the order of causes: robots
// and redirect come before the choice between rendered and plain source, because for those two no
// source setting would help.
NoSourceText no_source_text(const core::PageRecord& page, bool rendered) {
  // The block can be recorded in two places, as a flag on the page or as the kind of the fetch
  // error. Either one is enough.
  const bool robots = page.blocked_by_robots ||
                      (page.fetch.error && page.fetch.error->first == core::FetchErrorKind::blocked_by_robots);
  if (robots) {
    // Keeping the page source changes nothing here: the page was never fetched.
    const TextArg args[] = {arg("choice", ui::tr_str("config.robots.behaviour.ignore")),
                            arg("section", ui::tr_str("config.section.robots"))};
    return {ui::tr_str("crawl.source.robots.title"), translate("crawl.source.robots.body", std::nullopt, args).str(),
            ui::tr_str("crawl.open_robots"), 3};
  }
  if (page.fetch.status >= 300 && page.fetch.status <= 399) {
    // A redirect answers with a Location and no page: no setting would keep one.
    std::string target;
    // Header names are compared without regard to case, as HTTP requires. The loop does not stop
    // at a match, so with several Location headers the last one is used.
    for (const auto& [name, value] : page.fetch.headers) {
      if (QString::fromStdString(name).compare(QStringLiteral("location"), Qt::CaseInsensitive) == 0) target = value;
    }
    if (!target.empty()) {
      const QUrl base(QString::fromStdString(page.url));
      // A Location may be relative, so it is resolved against the page's own address: "c" on a
      // page at "/a/b" becomes "/a/c". An absolute target comes through unchanged in meaning.
      target = base.resolved(QUrl(QString::fromStdString(target))).toString().toStdString();
    } else if (!page.fetch.redirect_chain.empty()) {
      // Used when the headers have no Location. The final URL is trusted as a target just when a
      // redirect chain was recorded; otherwise the text gets a dash.
      target = page.fetch.final_url;
    }
    const TextArg args[] = {arg("status", page.fetch.status),
                            arg("target", target.empty() ? std::string(kDash) : target)};
    return {ui::tr_str("crawl.source.redirect.title"),
            translate("crawl.source.redirect.body", std::nullopt, args).str(), std::string(), 0};
  }
  if (rendered) {
    return {ui::tr_str("crawl.source.rendered_none.title"), ui::tr_str("crawl.source.rendered_none.body"),
            ui::tr_str("crawl.open_rendering"), 2};
  }
  return {ui::tr_str("crawl.source.none.title"), ui::tr_str("crawl.source.none.body"),
          ui::tr_str("crawl.open_crawl_scope"), 0};
}

// Splits at the first semicolon, then the part before it at the first equals sign. "sid=ab=c;
// Path=/; Secure" gives the name "sid" and the value "ab=c  ·  Path=/; Secure". Without an equals
// sign the whole part becomes the name and the value holds the attributes, if there are any.
std::pair<std::string, std::string> cookie_row(const std::string& set_cookie) {
  const std::size_t semicolon = set_cookie.find(';');
  // Without a semicolon the position is npos, and substr then takes the whole string. The next
  // line needs its own test, since npos + 1 wraps to 0 and would return the cookie again as its
  // attributes.
  const std::string cookie = set_cookie.substr(0, semicolon);
  const std::string attributes = semicolon == std::string::npos ? std::string() : set_cookie.substr(semicolon + 1);
  const std::size_t equals = cookie.find('=');
  const std::string name(QString::fromStdString(cookie.substr(0, equals)).trimmed().toStdString());
  std::string value = equals == std::string::npos ? std::string() : cookie.substr(equals + 1);
  const std::string trimmed_attributes = QString::fromStdString(attributes).trimmed().toStdString();
  if (!trimmed_attributes.empty()) value += "  \u00b7  " + trimmed_attributes;
  return {name, value};
}

// The loading view is for a first run. While a new grade runs for a URL that already has one, the
// old result stays on show, and the disabled run button is the sign of work. A result without a
// keyword has its own empty state.
GradeView grade_view(bool running, const std::optional<analysis::ContentGrade>& result) {
  if (running && !result) return GradeView::loading;
  if (!result) return GradeView::none;
  if (!result->keyword) return GradeView::no_keyword;
  return GradeView::grade;
}

// Decides whether a cell gets a tooltip with its full text. A fixed column compares the estimated
// text width with its declared width less 16, so 74 px for a column of 90. A flexible column has
// no known width here, so more than 70 characters counts as long, counted in Unicode scalars and
// not in bytes.
bool cell_may_be_cut(std::string_view text, int width) {
  if (width > 0) return ui::estimate_text_width(text, 13.0f) > static_cast<float>(width - 16);
  return core::text::scalar_count(text) > 70;
}

namespace {
// The cells a fixed column widens for: names of kinds, positions and the
// like, never a sentence or an address.
constexpr qsizetype kShortWordCharacters = 24;
// The cell's padding on both sides, as the table's sheet draws it.
constexpr int kCellPadding = 20;
// The widest column that holds names (a kind, a position) rather than text.
constexpr int kNameColumnWidth = 120;
}  // namespace

// Builds an empty table with a footer line below it. Both get object names derived from `id`, so
// two tables under one parent need different ids to be told apart. Rows arrive through set_rows,
// which can be called any number of times.
SimpleTable::SimpleTable(const QString& id, std::vector<SimpleColumn> columns, const ui::UiPalette& palette,
                         QWidget* parent)
    : QWidget(parent), id_(id), columns_(std::move(columns)) {
  setObjectName(id);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::rem_px(palette, 0.25));
  table_ = new QTableWidget(0, static_cast<int>(columns_.size()), this);
  table_->setObjectName(id + QStringLiteral("-table"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->setShowGrid(false);
  table_->setWordWrap(false);
  table_->setTextElideMode(Qt::ElideRight);
  table_->verticalHeader()->setVisible(false);
  table_->verticalHeader()->setDefaultSectionSize(26);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QHeaderView* header = table_->horizontalHeader();
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setSectionsClickable(false);
  // The sheet before the labels and widths: the header measures its
  // sections in the sheet's font and padding.
  restyle(palette);
  // Also records the current locale, so the first set_rows does not set the columns a second time.
  set_columns();
  column->addWidget(table_, 1);
  footer_ = label_of(QString(), 0.75, palette.muted_foreground, palette, this);
  footer_->setObjectName(id + QStringLiteral("-truncated"));
  column->addWidget(footer_);
}

// Shows at most kSimpleTableRows of `rows`. `total` is the number that exists, which can be larger
// than what was passed in; the footer appears whenever it exceeds the rows on show, whichever of
// the two limits is the cause.
void SimpleTable::set_rows(const std::vector<std::vector<std::string>>& rows, std::uint64_t total,
                           const ui::UiPalette& palette) {
  restyle(palette);
  // Sets the labels again when the language has changed. This also puts the fixed columns back to
  // their declared widths, so the widening below starts afresh for words of another length.
  if (locale_ != current_locale()) set_columns();
  const std::size_t shown = std::min(rows.size(), kSimpleTableRows);
  // Cells change in place: the rows of a URL re-read while a crawl runs keep
  // the table's scroll position.
  table_->setRowCount(static_cast<int>(shown));
  for (std::size_t r = 0; r < shown; ++r) {
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      // A row shorter than the column list gives blank cells and is not read past its end. The
      // conditional yields a temporary string, and binding it to a const reference keeps it alive
      // for the rest of the loop body.
      const std::string& text = c < rows[r].size() ? rows[r][c] : std::string();
      QTableWidgetItem* item = table_->item(static_cast<int>(r), static_cast<int>(c));
      // Rows the table has just gained have no items yet. The new item belongs to the table after
      // setItem, which also deletes it when the row goes away.
      if (item == nullptr) {
        item = new QTableWidgetItem();
        table_->setItem(static_cast<int>(r), static_cast<int>(c), item);
      }
      const QString value = ui::qtext(text);
      if (item->text() != value) item->setText(value);
      const QString tip = cell_may_be_cut(text, columns_[c].width) ? value : QString();
      if (item->toolTip() != tip) item->setToolTip(tip);
      // The blank brush matters as much as the muted one: it removes the muting from a cell that
      // held a dash before and now holds a value, and the sheet's colour applies again.
      const QBrush foreground = text == kDash ? QBrush(palette.muted_foreground) : QBrush();
      if (item->foreground() != foreground) item->setForeground(foreground);
    }
  }
  // A fixed column of short words ("Hyperlink", "ハイパーリンク") takes the
  // width of its longest word on show rather than cutting it, as far as the
  // flexible column (the address) keeps a quarter of the table; it only
  // widens, so the columns stand still while a crawl adds rows.
  const QFontMetrics metrics(table_->font());
  QHeaderView* header = table_->horizontalHeader();
  int fixed = 0;
  bool flexible = false;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c].width == 0) flexible = true;
    else fixed += header->sectionSize(static_cast<int>(c));
  }
  // With a flexible column, a quarter of the visible width is kept for it. For the inlinks
  // columns, 90 + 200 + 80 + 70 + 110 = 550 are fixed, so a viewport of 1000 leaves 1000 - 250 -
  // 550 = 200 to hand out. A viewport of 600 gives -100, and the loop below does not run.
  int room = flexible ? table_->viewport()->width() - table_->viewport()->width() / 4 - fixed
                      : table_->viewport()->width() - fixed;
  for (std::size_t c = 0; c < columns_.size() && room > 0; ++c) {
    // The narrow columns of names; a wide one (an anchor text) stays as set.
    if (columns_[c].width == 0 || columns_[c].width > kNameColumnWidth) continue;
    const int now = header->sectionSize(static_cast<int>(c));
    int needed = now;
    for (std::size_t r = 0; r < shown; ++r) {
      // The item cannot be null: the loop above has created one for every column of each row on
      // show.
      const QString text = table_->item(static_cast<int>(r), static_cast<int>(c))->text();
      // Longer texts are passed over, so one unusual value cannot stretch a column meant for short
      // names; it is cut with an ellipsis instead.
      if (text.size() <= kShortWordCharacters) needed = std::max(needed, metrics.horizontalAdvance(text) + kCellPadding);
    }
    // Columns are served from left to right out of the same room. A column at 90 that needs 130
    // takes 40 of 200, which leaves 160 for the next; one that needs more than is left takes what
    // there is.
    const int wider = std::min(needed, now + room);
    if (wider > now) {
      header->resizeSection(static_cast<int>(c), wider);
      room -= wider - now;
    }
  }
  footer_->setVisible(total > shown);
  if (total > shown) {
    footer_->setText(ui::tr_key("crawl.grid.truncated", {arg("shown", ui::format_plain_integer(shown)),
                                                         arg("total", ui::format_count(total))}));
    set_tone(footer_, palette.muted_foreground, palette);
  }
}

// Does nothing while the look is unchanged. Setting a style sheet makes Qt style the widget again,
// which is too costly for every refresh of a running crawl.
void SimpleTable::restyle(const ui::UiPalette& palette) {
  const QString look = look_key(palette);
  if (look == look_) return;
  look_ = look;
  table_->setStyleSheet(QStringLiteral("QTableWidget { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; }"
                                       "QHeaderView::section { background: %4; color: %5; border: none;"
                                       " border-bottom: 1px solid %3; padding: 0 8px; font-weight: 500; }")
                            .arg(ui::css(palette.background), ui::css(palette.foreground), ui::css(palette.border),
                                 ui::css(palette.muted), ui::css(palette.muted_foreground)));
}

// Brings labels and widths to their declared state for the current language. Widths gained in
// set_rows are lost here, so it runs at construction and on a change of locale, not on each
// update.
void SimpleTable::set_columns() {
  locale_ = current_locale();
  QStringList labels;
  for (const SimpleColumn& c : columns_) labels << ui::tr_key(c.label_key);
  table_->setHorizontalHeaderLabels(labels);
  // The widths after the labels, which a header measures its sections by.
  QHeaderView* header = table_->horizontalHeader();
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c].width == 0) {
      header->setSectionResizeMode(static_cast<int>(c), QHeaderView::Stretch);
    } else {
      // Fixed mode stops the user from dragging the column but still allows resizeSection, which
      // set_rows relies on to widen it.
      header->setSectionResizeMode(static_cast<int>(c), QHeaderView::Fixed);
      header->resizeSection(static_cast<int>(c), columns_[c].width);
    }
  }
}

// Creates a table and fills it at once, for callers that do not need to update it later. As with
// other Qt widgets, the parent owns the result.
SimpleTable* simple_table(const QString& id, const std::vector<SimpleColumn>& columns,
                          const std::vector<std::vector<std::string>>& rows, std::uint64_t total,
                          const ui::UiPalette& palette, QWidget* parent) {
  auto* table = new SimpleTable(id, columns, palette, parent);
  table->set_rows(rows, total, palette);
  return table;
}

// Maps a tab number to a new page owned by `parent`. The page shows no data until its update_from
// runs. Number 0 has no case of its own, so it and any unknown number lead to the Properties page.
DetailPage* make_detail_page(std::uint8_t tab, CrawlScreen* screen, QWidget* parent) {
  switch (tab) {
    case 1: return make_serp_page(screen, parent);
    case 2:
      // Six columns, matching link_row_cells without target_mode. There is no status column
      // because each row names the page that links here and not a target.
      return new TablePage(QStringLiteral("inlinks"),
                           {{"crawl.grid.from", 0}, {"crawl.grid.type", 90}, {"crawl.grid.anchor_text", 200},
                            {"crawl.grid.position", 80}, {"crawl.grid.follow", 70}, {"crawl.grid.path_type", 110}},
                           [](const UrlDetailPanel& panel) {
                             // The links found so far, without a total the crawl has still to count.
                             return std::make_pair(link_row_cells(panel.inlinks, false, panel.link_status),
                                                   shown_inlinks_total(panel).value_or(panel.inlinks.size()));
                           },
                           parent);
    case 3:
      // Seven columns, one more than for inlinks, because target_mode adds the status after the
      // address. The flag passed in the function below and this list have to change together.
      return new TablePage(QStringLiteral("outlinks"),
                           {{"crawl.grid.to", 0}, {"crawl.grid.status", 70}, {"crawl.grid.type", 90},
                            {"crawl.grid.anchor_text", 200}, {"crawl.grid.position", 80}, {"crawl.grid.follow", 70},
                            {"crawl.grid.path_type", 110}},
                           [](const UrlDetailPanel& panel) {
                             // The outlinks total is passed straight on, without the check for a
                             // finished count that the inlinks go through above.
                             return std::make_pair(link_row_cells(panel.outlinks, true, panel.link_status),
                                                   panel.outlinks_total);
                           },
                           parent);
    case 4: return new GradePage(screen, parent);
    case 5: return new PhrasesPage(screen, parent);
    case 6: return new AssetsPage(parent);
    case 7: return new SchemaPage(parent);
    case 8: return new HeadersPage(parent);
    case 9: return make_source_page(screen, parent);
    case 10: return new BotHitsPage(parent);
    default: return new PropertiesPage(screen, parent);
  }
}

}  // namespace quarnel::app::screens
