// Tab tables: the columns of each of the 30 tabs, the resolution of a filter
// text, which page records belong to a tab, and the streaming table of one
// tab or filter. The rows are read from the crawl when the table is written,
// one page record at a time; the reader must outlive the table.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/core_error.h"
#include "core/export_options/export_ids.h"
#include "core/result.h"
#include "export/column_catalogue.h"
#include "export/table.h"
#include "store/crawl_file.h"
#include "store/crawl_reader.h"

namespace quarnel::exporting {

std::string bot_hits_tab_filter_message(std::string_view filter);  // "the Bot hits tab has no filter '{}': ..."

// The fixed columns of a tab (the six base columns first, except for internal).
std::vector<Column> default_tab_columns(core::Tab tab);
// The fixed columns plus the custom result columns of the custom tabs and the
// imported columns of the internal tab.
store::StoreResult<std::vector<Column>> tab_columns(store::CrawlReader& reader, core::Tab tab);

namespace tab_filter {
struct None {};
struct FindingUrls {
  std::set<std::string> urls;
};
struct Quick {
  std::string name;
};
struct Nothing {};
}  // namespace tab_filter
using TabFilter = std::variant<tab_filter::None, tab_filter::FindingUrls, tab_filter::Quick, tab_filter::Nothing>;

// Yes or no for a known predicate name (already lower-case), none for an
// unknown one.
std::optional<bool> quick_filter_matches(std::string_view name, const core::PageRecord& record);
bool in_tab(core::Tab tab, const TabFilter& filter, const core::PageRecord& record);
bool filter_matches(const TabFilter& filter, const core::PageRecord& record);

// The table of a tab, or of one filter of it. Errors: the Config error of
// the Bot hits tab with a filter, and the crawl's read errors. `pages`, when
// given, is the crawl file whose page records `reader` hands out unchanged:
// the rows are then decoded from it on several threads.
core::Result<Table, core::CoreError> build_tab_table(store::CrawlReader& reader, core::Tab tab,
                                                     const std::optional<std::string>& filter,
                                                     store::CrawlFile* pages = nullptr);

}  // namespace quarnel::exporting
