#include "app/screens/crawl/detail/detail_tabs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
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
#include "app/ui/tabular_figures.h"
#include "app/ui/text_width.h"
#include "app/ui/ui_text.h"
#include "core/text/unicode.h"

namespace quarnel::app::screens {

// Built in their own files: the tabs with inputs or a long view of their own.
QWidget* serp_tab(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent);
QWidget* source_tab(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent);

namespace {

constexpr const char* kPropertyLabels[] = {
    "crawl.detail.address",       "crawl.detail.status",        "crawl.detail.content_type",
    "crawl.detail.size",          "crawl.detail.response_time", "crawl.detail.indexability",
    "crawl.detail.crawl_depth",   "crawl.detail.links",         "crawl.detail.link_score",
    "crawl.detail.redirects_to",  "crawl.detail.title",         "crawl.detail.title_width",
    "crawl.detail.meta_description", "crawl.detail.h1",         "crawl.detail.h2",
    "crawl.detail.canonical",     "crawl.detail.meta_robots",   "crawl.detail.word_count",
    "crawl.detail.language",      "crawl.detail.in_sitemap",    "crawl.grid.duplicate_of"};

std::string one_decimal(double value) { return ui::format_decimal_places(value, 1); }

std::string first_or_dash(const std::optional<core::PageData>& data, const std::vector<std::string> core::PageData::*list) {
  if (!data || (*data.*list).empty()) return kDash;
  return (*data.*list).front();
}

QVBoxLayout* padded_column(QWidget* box, const ui::UiPalette& palette) {
  auto* column = new QVBoxLayout(box);
  const int pad = ui::rem_px(palette, 0.75);
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(ui::rem_px(palette, 0.5));
  return column;
}

QWidget* detail_row(const QString& label, const QString& value, int label_width, const QColor& value_colour,
                    const ui::UiPalette& palette, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, ui::rem_px(palette, 0.125), 0, ui::rem_px(palette, 0.125));
  line->setSpacing(ui::rem_px(palette, 0.75));
  QLabel* name = label_of(label, 0.8125, palette.muted_foreground, palette, row);
  name->setFixedWidth(label_width);
  name->setWordWrap(true);
  line->addWidget(name, 0, Qt::AlignTop);
  QLabel* shown = label_of(value, 0.8125, value_colour, palette, row);
  shown->setWordWrap(true);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  shown->setMinimumWidth(1);
  shown->setProperty("data", true);
  line->addWidget(shown, 1);
  return row;
}

QWidget* section_title(const QString& title, const ui::UiPalette& palette, QWidget* parent) {
  QLabel* heading = label_of(title, 0.75, palette.muted_foreground, palette, parent, QFont::DemiBold);
  heading->setContentsMargins(0, ui::rem_px(palette, 0.5), 0, ui::rem_px(palette, 0.125));
  return heading;
}

QWidget* properties_tab(CrawlScreen& screen, const UrlDetailPanel& panel, const ui::UiPalette& palette,
                        QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("url-details"));
  QVBoxLayout* column = padded_column(box, palette);
  column->setSpacing(0);
  const int width = static_cast<int>(std::lround(properties_label_width()));
  for (const PropertyRow& row : property_rows(panel)) {
    const QColor colour = row.status_tone ? property_status_colour(panel.record.fetch.status, palette)
                          : row.value == kDash ? palette.muted_foreground
                                               : palette.foreground;
    column->addWidget(detail_row(ui::qtext(row.label), ui::qtext(row.value), width, colour, palette, box));
  }
  if (!panel.findings.empty()) {
    column->addSpacing(ui::rem_px(palette, 0.75));
    const TitledCard findings = titled_card(QStringLiteral("icons/triangle-alert.svg"),
                                            ui::tr_key("crawl.detail.issues_on_url"), palette, box);
    findings.body->setSpacing(ui::rem_px(palette, 0.25));
    QPushButton* fix = ui::kit_button(QStringLiteral("fix-ai"), ui::tr_key("crawl.detail.fix_with_ai"),
                                      ui::ButtonStyle::Outline, palette, findings.card,
                                      QStringLiteral("icons/sparkles.svg"));
    QPointer<CrawlScreen> self(&screen);
    const std::string url = panel.record.url;
    QObject::connect(fix, &QPushButton::clicked, fix, [self, url, fix] {
      if (self) fix_with_ai_clicked(*self, url, fix->window());
    });
    findings.header->addWidget(fix);
    QWidget* window = parent != nullptr ? parent->window() : nullptr;
    QPointer<QWidget> owner(window);
    findings.body->addWidget(url_findings_rows(panel.findings, "", 1, panel.record.url,
                                               [self, owner](const std::string& id, const std::string& address) {
                                                 if (self) open_accept_dialog(*self, id, address, owner);
                                               },
                                               palette, findings.card));
    column->addWidget(findings.card);
  }
  if (!panel.imported.empty()) {
    column->addWidget(section_title(ui::tr_key("crawl.imported.detail"), palette, box));
    for (const service::ImportedValueRow& value : panel.imported) {
      const std::string text = imported_value_text(value);
      column->addWidget(detail_row(ui::qtext(value.source + " \u00b7 " + value.column), ui::qtext(text), width,
                                   text == kDash ? palette.muted_foreground : palette.foreground, palette, box));
    }
  }
  column->addStretch(1);
  return box;
}

QWidget* links_tab(const UrlDetailPanel& panel, bool outlinks, const ui::UiPalette& palette, QWidget* parent) {
  if (outlinks) {
    return simple_table(QStringLiteral("outlinks"),
                        {{"crawl.grid.to", 0}, {"crawl.grid.status", 70}, {"crawl.grid.type", 90},
                         {"crawl.grid.anchor_text", 200}, {"crawl.grid.position", 80}, {"crawl.grid.follow", 70},
                         {"crawl.grid.path_type", 110}},
                        link_row_cells(panel.outlinks, true, panel.link_status), panel.outlinks_total, palette, parent);
  }
  return simple_table(QStringLiteral("inlinks"),
                      {{"crawl.grid.from", 0}, {"crawl.grid.type", 90}, {"crawl.grid.anchor_text", 200},
                       {"crawl.grid.position", 80}, {"crawl.grid.follow", 70}, {"crawl.grid.path_type", 110}},
                      link_row_cells(panel.inlinks, false, panel.link_status), panel.inlinks_total, palette, parent);
}

QWidget* phrases_tab(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent) {
  auto* box = new QWidget(parent);
  QVBoxLayout* column = padded_column(box, palette);
  auto* chooser = new QHBoxLayout();
  chooser->setSpacing(ui::rem_px(palette, 0.5));
  chooser->addWidget(label_of(ui::tr_key("crawl.ngrams.phrase_length"), 0.8125, palette.muted_foreground, palette, box));
  auto* select = new QComboBox(box);
  select->setObjectName(QStringLiteral("ngram-length"));
  select->addItems({ui::tr_key("crawl.ngrams.unigrams"), ui::tr_key("crawl.ngrams.bigrams"),
                    ui::tr_key("crawl.ngrams.trigrams")});
  select->setCurrentIndex(static_cast<int>(std::clamp<std::uint64_t>(screen.ngram_size, 1, 3) - 1));
  QPointer<CrawlScreen> self(&screen);
  QObject::connect(select, &QComboBox::activated, select, [self](int index) {
    if (self) self->set_ngram_size(static_cast<std::uint64_t>(index) + 1);
  });
  chooser->addWidget(select);
  chooser->addStretch(1);
  column->addLayout(chooser);
  std::vector<std::vector<std::string>> rows;
  for (const NgramRow& ngram : screen.detail->ngrams) rows.push_back({ngram.ngram, std::to_string(ngram.count)});
  const std::uint64_t total = rows.size();
  column->addWidget(simple_table(QStringLiteral("ngrams"), {{"crawl.grid.phrase", 0}, {"crawl.grid.count", 90}}, rows,
                                 total, palette, box),
                    1);
  return box;
}

QWidget* assets_tab(const UrlDetailPanel& panel, const ui::UiPalette& palette, QWidget* parent) {
  auto* box = new QWidget(parent);
  QVBoxLayout* column = padded_column(box, palette);
  if (panel.outlinks.size() < panel.outlinks_total) {
    QLabel* note = label_of(ui::tr_key("crawl.detail.assets_partial",
                                       {arg("shown", ui::format_count(panel.outlinks.size())),
                                        arg("total", ui::format_count(panel.outlinks_total))}),
                            0.75, palette.muted_foreground, palette, box);
    note->setWordWrap(true);
    column->addWidget(note);
  }
  const std::vector<std::vector<std::string>> rows = asset_row_cells(panel.outlinks, panel.link_status);
  column->addWidget(simple_table(QStringLiteral("resources"),
                                 {{"crawl.grid.resource", 0}, {"crawl.grid.status", 70}, {"crawl.grid.type", 100},
                                  {"crawl.grid.alt", 200}, {"crawl.grid.position", 100}},
                                 rows, rows.size(), palette, box),
                    1);
  return box;
}

QWidget* schema_tab(const UrlDetailPanel& panel, const ui::UiPalette& palette, QWidget* parent) {
  const std::optional<core::PageData>& data = panel.record.data;
  const bool summary = data && !data->structured.types.empty();
  const std::vector<UrlFindingLine> problems = url_finding_lines(panel.findings, "structured_data.", 0, false);
  if (problems.empty() && !summary) {
    return empty_state_box(QStringLiteral("icons/braces.svg"), ui::tr_key("crawl.structured.none.title"),
                           ui::tr_key("crawl.structured.none.body"), palette, parent);
  }
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("sd"));
  QVBoxLayout* column = padded_column(box, palette);
  column->setSpacing(ui::rem_px(palette, 0.75));
  if (!problems.empty()) {
    const TitledCard card = titled_card(QStringLiteral("icons/triangle-alert.svg"),
                                        ui::tr_key("crawl.structured.problems"), palette, box);
    card.body->addWidget(url_findings_rows(panel.findings, "structured_data.", 0, std::nullopt, {}, palette, card.card));
    column->addWidget(card.card);
  }
  if (summary) {
    std::string types;
    for (const std::string& type : data->structured.types) {
      if (!types.empty()) types += ", ";
      types += type;
    }
    const TitledCard card = titled_card(QStringLiteral("icons/braces.svg"),
                                        ui::tr_key("crawl.structured.types", {arg("types", types)}), palette, box);
    card.body->setSpacing(ui::rem_px(palette, 0.5));
    // The page's JSON-LD blocks as written; a page with microdata or RDFa
    // alone lists its types.
    const std::vector<std::string>& items =
        data->structured.json_ld.empty() ? data->structured.types : data->structured.json_ld;
    for (const std::string& item : items) {
      QLabel* line = label_of(ui::qtext(item), 0.75, palette.foreground, palette, card.card);
      QFont mono = line->font();
      mono.setFamily(palette.mono_family);
      line->setFont(mono);
      line->setWordWrap(true);
      line->setTextInteractionFlags(Qt::TextSelectableByMouse);
      card.body->addWidget(line);
    }
    column->addWidget(card.card);
  }
  column->addStretch(1);
  return box;
}

QWidget* kv_section(const char* title, const char* icon, const std::vector<std::pair<std::string, std::string>>& rows,
                    const std::optional<const char*>& none, const ui::UiPalette& palette, QWidget* parent) {
  std::vector<std::pair<QString, QString>> shown;
  for (const auto& [name, value] : rows) shown.emplace_back(ui::qtext(name), ui::qtext(value));
  QWidget* card = detail_kv_section(ui::qtext(icon), ui::tr_key(title), shown, palette, parent);
  if (rows.empty() && none) {
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    QLabel* text = label_of(ui::tr_key(*none), 0.75, palette.muted_foreground, palette, card);
    text->setContentsMargins(ui::rem_px(palette, 0.75), 0, ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.75));
    column->addWidget(text);
  }
  return card;
}

QWidget* headers_tab(const UrlDetailPanel& panel, const ui::UiPalette& palette, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("headers"));
  QVBoxLayout* column = padded_column(box, palette);
  column->setSpacing(ui::rem_px(palette, 0.75));
  const core::FetchResult& fetch = panel.record.fetch;
  column->addWidget(kv_section("crawl.headers.response", "icons/server.svg", fetch.headers, std::nullopt, palette, box));
  column->addWidget(
      kv_section("crawl.headers.request", "icons/arrow-up-right.svg", fetch.request_headers, std::nullopt, palette, box));
  std::vector<std::pair<std::string, std::string>> cookies;
  for (const std::string& cookie : fetch.cookies) cookies.push_back(cookie_row(cookie));
  column->addWidget(kv_section("crawl.detail_tab.cookies", "icons/cookie.svg", cookies, "crawl.cookies.none.title",
                               palette, box));
  column->addStretch(1);
  return box;
}

QWidget* grade_tab(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent) {
  auto* box = new QWidget(parent);
  QVBoxLayout* column = padded_column(box, palette);
  auto* controls = new QHBoxLayout();
  controls->setSpacing(ui::rem_px(palette, 0.5));
  auto* keyword = new QLineEdit(box);
  keyword->setObjectName(QStringLiteral("grade-keyword"));
  keyword->setPlaceholderText(ui::tr_key("crawl.grade.keyword_placeholder"));
  // 260 px, or what the placeholder needs to be read whole in this language.
  keyword->setFixedWidth(std::max(260, keyword->fontMetrics().horizontalAdvance(keyword->placeholderText()) + 24));
  keyword->setText(ui::qtext(screen.keyword_input));
  QPointer<CrawlScreen> self(&screen);
  QObject::connect(keyword, &QLineEdit::textChanged, keyword, [self](const QString& text) {
    if (self) self->keyword_input = text.toStdString();
  });
  QObject::connect(keyword, &QLineEdit::returnPressed, keyword, [self] {
    if (self) self->load_content_grade();
  });
  controls->addWidget(keyword);
  QPushButton* run = ui::kit_button(QStringLiteral("grade-run"),
                                    ui::tr_key(screen.grade_loading ? "crawl.grade.loading" : "crawl.grade.run"),
                                    ui::ButtonStyle::Outline, palette, box,
                                    screen.grade_loading ? QStringLiteral("icons/loader.svg") : QString());
  run->setEnabled(!screen.grade_loading);
  QObject::connect(run, &QPushButton::clicked, run, [self] {
    if (self) self->load_content_grade();
  });
  controls->addWidget(run);
  controls->addStretch(1);
  column->addLayout(controls);
  std::optional<analysis::ContentGrade> result;
  if (screen.grade && screen.detail && screen.grade->first == screen.detail->address) result = screen.grade->second;
  switch (grade_view(screen.grade_loading, result)) {
    case GradeView::loading:
      column->addWidget(label_of(ui::tr_key("crawl.grade.loading"), 0.8125, palette.muted_foreground, palette, box));
      column->addStretch(1);
      return box;
    case GradeView::none:
      column->addWidget(empty_state_box(QStringLiteral("icons/circle-check.svg"), ui::tr_key("crawl.grade.none.title"),
                                        ui::tr_key("crawl.grade.none.body"), palette, box),
                        1);
      return box;
    case GradeView::no_keyword:
      column->addWidget(empty_state_box(QStringLiteral("icons/circle-check.svg"),
                                        ui::tr_key("crawl.grade.no_keyword.title"),
                                        ui::tr_key("crawl.grade.no_keyword.body"), palette, box),
                        1);
      return box;
    case GradeView::grade: break;
  }
  QLabel* score = label_of(ui::tr_key("crawl.grade.score", {arg("score", std::to_string(result->score))}), 1.125,
                           palette.foreground, palette, box, QFont::DemiBold);
  score->setFont(ui::tabular_figures(score->font()));
  column->addWidget(score);
  column->addWidget(label_of(ui::tr_key("crawl.grade.keyword", {arg("keyword", *result->keyword)}), 0.8125,
                             palette.foreground, palette, box));
  column->addWidget(label_of(ui::qtext(ui::tr_plural("crawl.grade.peers", result->peers, {arg("n", ui::format_count(result->peers))})),
                             0.8125, palette.foreground, palette, box));
  if (!result->related.empty()) {
    std::string terms;
    for (const std::string& term : result->related) {
      if (!terms.empty()) terms += ", ";
      terms += term;
    }
    QLabel* related = label_of(ui::tr_key("crawl.grade.related", {arg("terms", terms)}), 0.8125, palette.foreground,
                               palette, box);
    related->setWordWrap(true);
    column->addWidget(related);
  }
  QLabel* note = label_of(ui::tr_key("crawl.grade.indicative"), 0.75, palette.muted_foreground, palette, box);
  note->setWordWrap(true);
  column->addWidget(note);
  std::vector<std::vector<std::string>> rows;
  for (const analysis::GradeCheck& check : result->checks) {
    const char* outcome = check.status == analysis::CheckStatus::pass   ? "crawl.grade.pass"
                          : check.status == analysis::CheckStatus::fail ? "crawl.grade.fail"
                                                                        : "crawl.grade.skipped";
    rows.push_back({grade_check_label(check.id), ui::tr_str(outcome), std::to_string(check.weight), check.detail});
  }
  column->addWidget(simple_table(QStringLiteral("grade"),
                                 {{"crawl.grade.col.check", 260}, {"crawl.grade.col.result", 100},
                                  {"crawl.grade.col.weight", 70}, {"crawl.grade.col.detail", 0}},
                                 rows, rows.size(), palette, box),
                    1);
  return box;
}

QWidget* bot_hits_tab(const UrlDetailPanel& panel, const ui::UiPalette& palette, QWidget* parent) {
  if (panel.bot_hits.empty()) {
    return empty_state_box(QStringLiteral("icons/bot.svg"), ui::tr_key("crawl.detail.bot_hits.empty.title"),
                           ui::tr_key("crawl.detail.bot_hits.empty.body"), palette, parent);
  }
  auto* box = new QWidget(parent);
  QVBoxLayout* outer = padded_column(box, palette);
  auto* list = new QWidget(box);
  list->setMaximumWidth(500);
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(list);
  auto* line = new QHBoxLayout(header);
  line->setContentsMargins(0, 0, 0, ui::rem_px(palette, 0.25));
  line->setSpacing(0);
  struct Head {
    QString text;
    int width;
    bool right;
  };
  const Head heads[] = {{ui::tr_key("crawl.logs.col.bot"), 0, false},   {ui::tr_key("crawl.logs.bots.hits"), 60, true},
                        {QStringLiteral("2xx"), 44, true},              {QStringLiteral("3xx"), 44, true},
                        {QStringLiteral("4xx"), 44, true},              {QStringLiteral("5xx"), 44, true},
                        {ui::tr_key("crawl.logs.bots.last"), 132, false}};
  for (const Head& head : heads) {
    QLabel* cell = label_of(head.text, 0.75, palette.muted_foreground, palette, header, QFont::DemiBold);
    cell->setAlignment((head.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (head.width > 0) {
      cell->setFixedWidth(head.width);
      if (head.width == 132) cell->setContentsMargins(ui::rem_px(palette, 0.75), 0, 0, 0);
      line->addWidget(cell);
    } else {
      line->addWidget(cell, 1);
    }
  }
  column->addWidget(header);
  auto* rows = new QWidget(list);
  rows->setObjectName(QStringLiteral("detail-bot-hits"));
  auto* rows_column = new QVBoxLayout(rows);
  rows_column->setContentsMargins(0, 0, 0, 0);
  rows_column->setSpacing(0);
  for (const store::BotHit& hit : panel.bot_hits) rows_column->addWidget(bot_hit_row(hit, palette, rows));
  column->addWidget(rows);
  // 500 px, unless a bot's name and badge need a little more to stay whole.
  list->setMaximumWidth(std::max(500, list->minimumSizeHint().width()));
  outer->addWidget(list);
  outer->addStretch(1);
  return box;
}

}  // namespace

float properties_label_width() {
  float widest = 0;
  for (const char* key : kPropertyLabels) {
    widest = std::max(widest, ui::estimate_text_width(ui::tr_str(key), 14.0f) * 1.06f + 4.0f);
  }
  return std::clamp(widest, 130.0f, 240.0f);
}

QColor property_status_colour(std::uint16_t status, const ui::UiPalette& palette) {
  return status_code_colour(status, palette);
}

std::string duplicate_value(const DuplicateRef& duplicate) {
  const char* kind = duplicate.similarity >= 1.0 ? "crawl.duplicates.exact" : "crawl.duplicates.near";
  return duplicate.url + " (" + ui::tr_str(kind) + ", " + one_decimal(duplicate.similarity * 100.0) + "%)";
}

std::string imported_value_text(const service::ImportedValueRow& value) {
  if (value.number) return ui::format_decimal(*value.number);
  return value.value.empty() ? std::string(kDash) : value.value;
}

std::vector<PropertyRow> property_rows(const UrlDetailPanel& panel) {
  const core::PageRecord& page = panel.record;
  const core::FetchResult& fetch = page.fetch;
  const std::optional<core::PageData>& data = page.data;
  std::vector<PropertyRow> rows;
  auto add = [&](const char* key, std::string value, bool status = false) {
    rows.push_back(PropertyRow{ui::tr_str(key), std::move(value), status});
  };
  add("crawl.detail.address", page.url);
  add("crawl.detail.status", std::to_string(fetch.status) + " " + ui::page_status_text(page), true);
  add("crawl.detail.content_type", fetch.content_type ? *fetch.content_type : std::string(kDash));
  add("crawl.detail.size", ui::format_byte_size(fetch.size_bytes));
  add("crawl.detail.response_time", ui::tr_str("crawl.detail.ms", {arg("n", std::to_string(fetch.response_ms))}));
  std::string indexability = ui::tr_str(page.indexability == core::Indexability::indexable
                                            ? "ui.indexability.indexable"
                                            : "ui.indexability.non_indexable");
  if (page.indexability_reason) indexability += " (" + ui::indexability_reason_label(*page.indexability_reason) + ")";
  add("crawl.detail.indexability", indexability);
  add("crawl.detail.crawl_depth", page.depth ? std::to_string(*page.depth) : std::string(kDash));
  // The counts of the Inlinks and Outlinks tabs: the link rows themselves,
  // there from the crawl on, where the page's own figures wait for the
  // analysis at the crawl's end.
  add("crawl.detail.links",
      ui::tr_str("crawl.detail.links_value", {arg("inlinks", std::to_string(panel.inlinks_total)),
                                              arg("outlinks", std::to_string(panel.outlinks_total)),
                                              arg("external", std::to_string(page.external_outlinks))}));
  add("crawl.detail.link_score", page.link_score ? one_decimal(*page.link_score) : std::string(kDash));
  if (!fetch.redirect_chain.empty()) {
    std::string hops;
    for (std::size_t i = 0; i < fetch.redirect_chain.size(); ++i) {
      const core::RedirectHop& hop = fetch.redirect_chain[i];
      // A hop leads to the URL that answered next; the last one to the final URL.
      std::string target = i + 1 < fetch.redirect_chain.size() ? fetch.redirect_chain[i + 1].url : fetch.final_url;
      if (target.empty()) target = hop.location;
      if (!hops.empty()) hops += ", ";
      hops += std::to_string(hop.status) + " \u2192 " + target;
    }
    add("crawl.detail.redirects_to", hops);
  }
  add("crawl.detail.title", first_or_dash(data, &core::PageData::titles));
  add("crawl.detail.title_width", page.title_px ? std::to_string(*page.title_px) + "px" : std::string(kDash));
  add("crawl.detail.meta_description", first_or_dash(data, &core::PageData::meta_descriptions));
  add("crawl.detail.h1", first_or_dash(data, &core::PageData::h1));
  add("crawl.detail.h2", first_or_dash(data, &core::PageData::h2));
  add("crawl.detail.canonical", first_or_dash(data, &core::PageData::canonicals));
  std::string robots = kDash;
  if (data && !data->directives.meta_robots.empty()) robots = data->directives.meta_robots.front();
  add("crawl.detail.meta_robots", robots);
  add("crawl.detail.word_count", data ? ui::format_count(data->word_count) : std::string(kDash));
  add("crawl.detail.language", data && data->lang ? *data->lang : std::string(kDash));
  add("crawl.detail.in_sitemap", ui::tr_str(page.in_sitemap ? "crawl.detail.yes" : "crawl.detail.no"));
  for (const DuplicateRef& duplicate : panel.duplicates) add("crawl.grid.duplicate_of", duplicate_value(duplicate));
  for (const ColumnText& column : panel.plugin_columns) rows.push_back(PropertyRow{column.name, column.text, false});
  return rows;
}

std::vector<std::vector<std::string>> link_row_cells(const std::vector<core::Link>& links, bool target_mode,
                                                     const std::map<std::string, std::uint16_t>& statuses) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(links.size());
  for (const core::Link& link : links) {
    std::vector<std::string> cells;
    cells.push_back(target_mode ? link.to : link.from);
    if (target_mode) {
      const auto it = statuses.find(link.to);
      cells.push_back(it == statuses.end() ? std::string(kDash) : std::to_string(it->second));
    }
    cells.push_back(link_kind_label(static_cast<std::uint8_t>(link.kind)));
    cells.push_back(!link.anchor.empty() ? link.anchor : link.alt.value_or(std::string()));
    cells.push_back(link_position_label(static_cast<std::uint8_t>(link.position)));
    cells.push_back(ui::tr_str(link.nofollow ? "crawl.link.nofollow" : "crawl.link.follow"));
    cells.push_back(path_type_label(static_cast<std::uint8_t>(link.path_type)));
    rows.push_back(std::move(cells));
  }
  return rows;
}

std::vector<std::vector<std::string>> asset_row_cells(const std::vector<core::Link>& outlinks,
                                                      const std::map<std::string, std::uint16_t>& statuses) {
  std::vector<std::vector<std::string>> rows;
  for (const core::Link& link : outlinks) {
    const auto kind = static_cast<std::uint8_t>(link.kind);
    if (kind < 1 || kind > 4) continue;
    const auto it = statuses.find(link.to);
    rows.push_back({link.to, it == statuses.end() ? std::string(kDash) : std::to_string(it->second),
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

std::string serp_breadcrumb(const std::string& display_url) {
  const std::string separator = " \u203a ";
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = display_url.find(separator, start);
    parts.push_back(display_url.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + separator.size();
  }
  std::string out;
  for (std::size_t i = 1; i < parts.size() && i <= 2; ++i) {
    if (!out.empty()) out += separator;
    out += parts[i];
  }
  return out;
}

QColor meter_colour(std::uint32_t px, std::uint32_t limit, const ui::UiPalette& palette) {
  if (px > limit) return palette.danger;
  if (static_cast<double>(px) < 0.35 * static_cast<double>(limit)) return palette.warning;
  return palette.success;
}

std::pair<std::string, std::string> cookie_row(const std::string& set_cookie) {
  const std::size_t semicolon = set_cookie.find(';');
  const std::string cookie = set_cookie.substr(0, semicolon);
  const std::string attributes = semicolon == std::string::npos ? std::string() : set_cookie.substr(semicolon + 1);
  const std::size_t equals = cookie.find('=');
  const std::string name(QString::fromStdString(cookie.substr(0, equals)).trimmed().toStdString());
  std::string value = equals == std::string::npos ? std::string() : cookie.substr(equals + 1);
  const std::string trimmed_attributes = QString::fromStdString(attributes).trimmed().toStdString();
  if (!trimmed_attributes.empty()) value += "  \u00b7  " + trimmed_attributes;
  return {name, value};
}

GradeView grade_view(bool running, const std::optional<analysis::ContentGrade>& result) {
  if (running && !result) return GradeView::loading;
  if (!result) return GradeView::none;
  if (!result->keyword) return GradeView::no_keyword;
  return GradeView::grade;
}

bool cell_may_be_cut(std::string_view text, int width) {
  if (width > 0) return ui::estimate_text_width(text, 13.0f) > static_cast<float>(width - 16);
  return core::text::scalar_count(text) > 70;
}

QWidget* simple_table(const QString& id, const std::vector<SimpleColumn>& columns,
                      const std::vector<std::vector<std::string>>& rows, std::uint64_t total,
                      const ui::UiPalette& palette, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(id);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::rem_px(palette, 0.25));
  const std::size_t shown = std::min(rows.size(), kSimpleTableRows);
  auto* table = new QTableWidget(static_cast<int>(shown), static_cast<int>(columns.size()), box);
  table->setObjectName(id + QStringLiteral("-table"));
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setFocusPolicy(Qt::NoFocus);
  table->setShowGrid(false);
  table->setWordWrap(false);
  table->setTextElideMode(Qt::ElideRight);
  table->verticalHeader()->setVisible(false);
  table->verticalHeader()->setDefaultSectionSize(26);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QHeaderView* header = table->horizontalHeader();
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setSectionsClickable(false);
  table->setStyleSheet(QStringLiteral("QTableWidget { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; }"
                                      "QHeaderView::section { background: %4; color: %5; border: none;"
                                      " border-bottom: 1px solid %3; padding: 0 8px; font-weight: 500; }")
                           .arg(ui::css(palette.background), ui::css(palette.foreground), ui::css(palette.border),
                                ui::css(palette.muted), ui::css(palette.muted_foreground)));
  QStringList labels;
  for (const SimpleColumn& c : columns) labels << ui::tr_key(c.label_key);
  table->setHorizontalHeaderLabels(labels);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].width == 0) {
      header->setSectionResizeMode(static_cast<int>(c), QHeaderView::Stretch);
    } else {
      header->setSectionResizeMode(static_cast<int>(c), QHeaderView::Fixed);
      header->resizeSection(static_cast<int>(c), columns[c].width);
    }
  }
  for (std::size_t r = 0; r < shown; ++r) {
    for (std::size_t c = 0; c < columns.size() && c < rows[r].size(); ++c) {
      auto* item = new QTableWidgetItem(ui::qtext(rows[r][c]));
      if (cell_may_be_cut(rows[r][c], columns[c].width)) item->setToolTip(item->text());
      if (rows[r][c] == kDash) item->setForeground(palette.muted_foreground);
      table->setItem(static_cast<int>(r), static_cast<int>(c), item);
    }
  }
  column->addWidget(table, 1);
  if (total > shown) {
    QLabel* footer = label_of(ui::tr_key("crawl.grid.truncated", {arg("shown", ui::format_plain_integer(shown)),
                                                                 arg("total", ui::format_count(total))}),
                              0.75, palette.muted_foreground, palette, box);
    footer->setObjectName(id + QStringLiteral("-truncated"));
    column->addWidget(footer);
  }
  return box;
}

QWidget* detail_tab_content(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent) {
  if (screen.detail && !screen.detail->record) {
    return empty_state_box(QStringLiteral("icons/loader.svg"), ui::tr_key("crawl.detail.loading"),
                           ui::qtext(screen.detail->address), palette, parent);
  }
  if (!screen.detail) {
    return empty_state_box(QStringLiteral("icons/mouse-pointer-click.svg"), ui::tr_key("crawl.detail.none.title"),
                           ui::tr_key("crawl.detail.none.body"), palette, parent);
  }
  const UrlDetailPanel& panel = *screen.detail->record;
  switch (screen.detail_tab) {
    case 1: return serp_tab(screen, palette, parent);
    case 2: return links_tab(panel, false, palette, parent);
    case 3: return links_tab(panel, true, palette, parent);
    case 4: return grade_tab(screen, palette, parent);
    case 5: return phrases_tab(screen, palette, parent);
    case 6: return assets_tab(panel, palette, parent);
    case 7: return schema_tab(panel, palette, parent);
    case 8: return headers_tab(panel, palette, parent);
    case 9: return source_tab(screen, palette, parent);
    case 10: return bot_hits_tab(panel, palette, parent);
    default: return properties_tab(screen, panel, palette, parent);
  }
}

}  // namespace quarnel::app::screens
