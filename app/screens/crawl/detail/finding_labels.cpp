/*
 * Joins the catalogue entry's tab header and filter label, each passed through
 * english_text_transform first, with one translated pattern, so the language decides their order
 * and the separator.
 */
#include "app/screens/crawl/detail/finding_labels.h"

#include "app/screens/crawl/filter_menu.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {

std::string finding_display_name(std::string_view finding_id) {
  const FilterEntry* entry = find_filter_entry(finding_id);
  if (entry == nullptr) return std::string(finding_id);
  return ui::tr_str("crawl.issues.name", {arg("tab", english_text_transform(tab_group_header(entry->tab))),
                                          arg("filter", english_text_transform(filter_entry_label(*entry)))});
}

}  // namespace quarnel::app::screens
