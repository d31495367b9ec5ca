// The bodies of the URL detail panel's eleven tabs, set from the screen's
// fields for the loaded URL: Properties, Search preview, Inlinks, Outlinks,
// Content grade, Phrases, Assets, Schema, Headers, Source and Bot hits. Each
// is a page made once and updated in place. The pure pieces below (row
// texts, widths, meter colours) are what the pages show, tested without a
// window.
#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/screens/crawl/crawl_screen.h"
#include "app/ui/ui_palette.h"

class QLabel;
class QTableWidget;
#include "core/records/link.h"

namespace quarnel::app::screens {

inline constexpr const char* kDash = "\u2013";

class DetailPage;
// The page of detail tab `tab` (0 to 10).
DetailPage* make_detail_page(std::uint8_t tab, CrawlScreen* screen, QWidget* parent);

// --- Properties ---------------------------------------------------------------
// The label column: the widest of the 21 labels at 14 px × 1.06 + 4, 130 to 240 px.
float properties_label_width();
// One label and value row; `tone` 0 normal, 1 the status colour of `status`.
struct PropertyRow {
  std::string label;
  std::string value;
  bool status_tone = false;
  friend bool operator==(const PropertyRow&, const PropertyRow&) = default;
};
std::vector<PropertyRow> property_rows(const UrlDetailPanel& panel);
// The page's inlinks as the details show them, from the link rows: none
// while the crawl's analysis has still to count them (store/link_figures),
// as the grid's Inlinks column shows "–" then.
std::optional<std::uint64_t> shown_inlinks_total(const UrlDetailPanel& panel);
// A link figure of the page as the grid's column gives it (store/link_figures),
// none while the crawl has still to count it: the properties and the Inlinks
// and Outlinks badges say this one figure.
std::optional<std::uint64_t> shown_link_figure(const UrlDetailPanel& panel, store::LinkFigure figure);
// The badge of a detail tab: the Inlinks and Outlinks figures when known and
// not zero; no other tab carries one.
std::optional<std::uint64_t> detail_tab_badge(const UrlDetailPanel& panel, std::uint8_t tab);
// The status colour: 2xx success, 3xx the fourth accent, 4xx warning, 0 muted, else danger.
QColor property_status_colour(std::uint16_t status, const ui::UiPalette& palette);
std::string duplicate_value(const DuplicateRef& duplicate);
std::string imported_value_text(const service::ImportedValueRow& value);

// --- Links, assets, phrases --------------------------------------------------
std::vector<std::vector<std::string>> link_row_cells(const std::vector<core::Link>& links, bool target_mode,
                                                     const std::map<std::string, std::uint16_t>& statuses);
std::vector<std::vector<std::string>> asset_row_cells(const std::vector<core::Link>& outlinks,
                                                      const std::map<std::string, std::uint16_t>& statuses);

// --- Search preview -------------------------------------------------------------
struct SerpLimits {
  std::uint32_t title;
  std::uint32_t description;
  int card_width;
};
SerpLimits serp_limits(bool mobile);
// The text between "//" and the next "/"; empty without one.
std::string serp_host(const std::string& url);
// The display URL's second and third " › " parts.
std::string serp_breadcrumb(const std::string& display_url);
// Danger above the limit, warning below 35 % of it, success otherwise.
QColor meter_colour(std::uint32_t px, std::uint32_t limit, const ui::UiPalette& palette);

// --- Headers ----------------------------------------------------------------------
// Name and value of one Set-Cookie text; the attributes after "  ·  ".
std::pair<std::string, std::string> cookie_row(const std::string& set_cookie);

// --- Source -----------------------------------------------------------------------
// Why the Source tab has no HTML to show, and what it offers: robots.txt
// kept the page out (it was never fetched, whatever the crawl kept), or the
// page source was not kept (the rendered view: not rendered or not kept).
struct NoSourceText {
  std::string title;
  std::string body;
  std::string button;               // none: no setting would help
  std::uint8_t config_section = 0;  // the configuration section the button opens
  friend bool operator==(const NoSourceText&, const NoSourceText&) = default;
};
NoSourceText no_source_text(const core::PageRecord& page, bool rendered);

// --- Content grade ----------------------------------------------------------------
enum class GradeView : std::uint8_t { loading, none, no_keyword, grade };
GradeView grade_view(bool running, const std::optional<analysis::ContentGrade>& result);

// The table that lists at most 400 rows with a footer for the rest;
// a column of width 0 takes what the others leave.
struct SimpleColumn {
  const char* label_key;
  int width;
};
class SimpleTable : public QWidget {
 public:
  SimpleTable(const QString& id, std::vector<SimpleColumn> columns, const ui::UiPalette& palette,
              QWidget* parent = nullptr);
  // The rows in place: the table keeps its widget, its scroll position and
  // its column widths.
  void set_rows(const std::vector<std::vector<std::string>>& rows, std::uint64_t total, const ui::UiPalette& palette);

 private:
  void restyle(const ui::UiPalette& palette);
  // The header's labels in the interface language, then the widths.
  void set_columns();

  QString id_;
  std::vector<SimpleColumn> columns_;
  std::string locale_;
  QTableWidget* table_;
  QLabel* footer_;
  QString look_;
};
SimpleTable* simple_table(const QString& id, const std::vector<SimpleColumn>& columns,
                          const std::vector<std::vector<std::string>>& rows, std::uint64_t total,
                          const ui::UiPalette& palette, QWidget* parent);
inline constexpr std::size_t kSimpleTableRows = 400;
// Whether a cell's text may be cut, and so carries it whole as a tooltip: in
// a fixed column (width above 0) when its estimated width at 13 px passes
// the width less 16, in a flexible one past 70 characters.
bool cell_may_be_cut(std::string_view text, int width);

}  // namespace quarnel::app::screens
