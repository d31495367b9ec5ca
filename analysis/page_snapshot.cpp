/*
 * Reduces a stored page record to the few values kept for a comparison of crawls and files them in
 * a map under the page's URL. Texts and schema types are first brought into one form, so that mere
 * differences of spacing, order or repetition do not make two snapshots unequal.
 */
#include "analysis/page_snapshot.h"

#include <algorithm>

#include "analysis/redirect_chain.h"
#include "analysis/text_functions.h"

namespace quarnel::analysis {
namespace {

// The plain first entry, blank or not.
std::string first_collapsed(const std::vector<std::string>& texts) {
  return texts.empty() ? std::string() : collapse_whitespace(texts.front());
}

}  // namespace

bool snapshot_page(SnapshotMap& map, const core::PageRecord& page) {
  PageSnapshot s;
  if (page.data) {
    const core::PageData& data = *page.data;
    s.title = first_collapsed(data.titles);
    s.description = first_collapsed(data.meta_descriptions);
    s.h1 = first_collapsed(data.h1);
    s.schema_types = data.structured.types;
    std::sort(s.schema_types.begin(), s.schema_types.end());
    // std::unique drops only equal neighbours, so the sort must come first.
    s.schema_types.erase(std::unique(s.schema_types.begin(), s.schema_types.end()),
                         s.schema_types.end());
    s.word_count = data.word_count;
  }
  s.depth = page.depth;
  s.inlinks = page.inlinks;
  s.outlinks = page.outlinks;
  s.status = effective_status(page.fetch);
  s.indexability = static_cast<std::uint8_t>(core::indexability_number(page.indexability));
  // A second record of the same URL replaces the whole snapshot; no field of the earlier one is
  // merged in.
  map.insert_or_assign(page.url, std::move(s));
  return true;
}

}  // namespace quarnel::analysis
