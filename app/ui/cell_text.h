// The text of every URL-grid column for one page record, and the status,
// resource and redirect texts shown beside them. Pure functions of the
// record and the current UI language; an absent value gives the empty text,
// never a placeholder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/page_cut.h"
#include "core/records/page_record.h"
#include "core/records/redirect_hop.h"
#include "store/link_opportunities.h"

namespace quarnel::app::ui {

// `column` is a URL-grid column id, 0 to 61.
std::string format_cell_value(const core::PageRecord& record, std::uint8_t column);
// A cut at the page size limit in the window's language: the cut column's
// text and the cut finding's detail alike.
std::string page_cut_text(const core::PageCut& cut);
// The columns that hold an address (the page's, its canonical, its redirect
// target): shown in their IRI form, exported exact.
bool is_address_column(std::uint8_t column);
// The number behind a numeric column's text (counts, lengths, sizes, times,
// scores), for files that keep numbers as numbers; none for a text column
// or an absent value.
std::optional<double> cell_number(const core::PageRecord& record, std::uint8_t column);
std::string page_status_text(const core::PageRecord& record);
std::string resource_type_text(core::ResourceType type);
std::string redirect_type_label(const core::RedirectHop& hop);
// The translated label of a stored non-indexability reason, or the text.
std::string indexability_reason_label(std::string_view reason);
// The label a plug-in finding key ("plugin.<id>.<rule>") has in the
// translation tables, or none.
std::optional<std::string> plugin_key_label(std::string_view key);
// The cells of the link-opportunity table: target, keyword, anchor, source,
// via redirect (yes or no), context.
std::string yes_no_text(const store::LinkOpportunity& opportunity, std::uint8_t column);

}  // namespace quarnel::app::ui
