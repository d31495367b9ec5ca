// The columns of exported tables and the text of every cell: the catalogue of
// the 147 built-in columns (fixed position, id, English header label, numeric
// flag), the columns made at export time (hreflang entries, custom searches,
// extractors and scripts, imported data and plug-in values), and the rule
// that turns one stored URL record into the cell of one column. Cells are
// typed; an empty text is always an Empty cell.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/records/page_record.h"
#include "export/table.h"
#include "store/link_figures.h"

namespace quarnel::exporting {

inline constexpr std::size_t kBuiltinColumnCount = 147;

namespace source {
struct Builtin {
  std::uint8_t index = 0;
  friend bool operator==(const Builtin&, const Builtin&) = default;
};
struct HreflangLang {
  std::size_t entry = 0;  // from 0
  friend bool operator==(const HreflangLang&, const HreflangLang&) = default;
};
struct HreflangUrl {
  std::size_t entry = 0;
  friend bool operator==(const HreflangUrl&, const HreflangUrl&) = default;
};
struct SearchHit {
  std::string name;
  friend bool operator==(const SearchHit&, const SearchHit&) = default;
};
struct ExtractedValues {
  std::string name;
  friend bool operator==(const ExtractedValues&, const ExtractedValues&) = default;
};
struct ScriptValue {
  std::string name;
  friend bool operator==(const ScriptValue&, const ScriptValue&) = default;
};
struct PluginValue {
  std::string plugin_id;
  std::string key;
  friend bool operator==(const PluginValue&, const PluginValue&) = default;
};
// One column of an imported data source.
struct ImportedValue {
  std::string source;
  std::string column;
  friend bool operator==(const ImportedValue&, const ImportedValue&) = default;
};
// A figure the crawl's analysis has not computed yet: every cell is empty,
// whatever the record holds in its place.
struct PendingFigure {
  friend bool operator==(const PendingFigure&, const PendingFigure&) = default;
};
}  // namespace source

using ColumnSource = std::variant<source::Builtin, source::HreflangLang, source::HreflangUrl,
                                  source::SearchHit, source::ExtractedValues, source::ScriptValue,
                                  source::PluginValue, source::ImportedValue, source::PendingFigure>;

struct Column {
  std::string id;
  std::string label;
  ColumnSource source;
  bool numeric = false;
  friend bool operator==(const Column&, const Column&) = default;
};

// A value a plug-in recorded for a URL, or one imported cell.
struct ValueCell {
  bool is_number = false;
  double number = 0;
  std::string text;
};

// The kinds of link a page loads as it shows: counted as insecure when
// fetched over plain HTTP from an HTTPS page.
inline constexpr std::array<core::LinkKind, 5> kLoadedResourceKinds = {
    core::LinkKind::image, core::LinkKind::css, core::LinkKind::js, core::LinkKind::media, core::LinkKind::iframe};

// What the crawl's link table holds of one page's links for the columns
// that show them: the first rel="next", rel="prev" and mobile-alternate
// target, and how many loaded resources go over plain HTTP.
struct TableLinks {
  std::string next;
  std::string prev;
  std::string mobile_alternate;
  std::uint32_t insecure_resources = 0;
};

// What every cell of one table may look up, built once per table.
struct ExportContext {
  std::unordered_map<std::string, std::uint32_t> finding_counts;  // by URL
  // plug-in id -> key -> URL -> value
  std::map<std::string, std::map<std::string, std::unordered_map<std::string, ValueCell>>> plugin_values;
  // URL -> (source, column) -> value
  std::unordered_map<std::string, std::map<std::pair<std::string, std::string>, ValueCell>> imported;
  std::uint64_t total = 0;  // read by the share column only
  // The crawl rendered its HTML pages in a browser: a record read back holds
  // no rendered HTML, so the rendered columns go by this.
  bool pages_rendered = false;
  // By source URL, for the pages whose record keeps no links (the crawler
  // keeps them in the link table); filled only when a column shows them.
  std::unordered_map<std::string, TableLinks> table_links;
};

struct BuiltinColumnInfo {
  std::string_view id;
  std::string_view label;
  bool numeric;
};
// The catalogue in its order.
const BuiltinColumnInfo& builtin_column_info(std::size_t index);
// The catalogue index of an id; none for an unknown one.
std::optional<std::uint8_t> builtin_column_index(std::string_view id);

// The column of catalogue entry `index` (0 to 145).
Column builtin_column(std::uint8_t index);

// Hreflang entry `number` (from 1): its language column, then its URL column.
Column hreflang_lang_column(std::size_t number);
Column hreflang_url_column(std::size_t number);

// Each built-in column of a link figure that `figures` lacks becomes a
// pending one: decided once for a table, so no cell asks again.
void mark_pending_figures(std::vector<Column>& columns, store::LinkFigures figures);

Cell cell_value(const Column& column, const core::PageRecord& record, const ExportContext& context);
// One cell per column, in column order.
Row row_cells(const std::vector<Column>& columns, const core::PageRecord& record,
              const ExportContext& context);

// The readability band of a Flesch reading-ease score.
std::string_view readability_band(double score);

}  // namespace quarnel::exporting
