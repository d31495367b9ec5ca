// llms.txt: a Markdown index of the site for AI assistants. The site's name
// as title, the home page's description as summary, a "Products" section
// and one section per top-level folder, each entry a link with its
// description, and the entries beyond the per-section limit under
// "Optional". Entry texts are escaped so every entry stays one list item
// with exactly one link.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/export_options/cards_export_options.h"
#include "core/json/value.h"
#include "export/cards/card_source.h"

namespace quarnel::exporting::cards {

// `markdown_names[i]` is the name the Markdown copy of `sources[i]` is
// written under (relative to the pages folder); used when the options link
// to the copies.
std::string llms_txt(const CardSources& sources, const core::CardsExportOptions& options,
                     const std::vector<std::string>& markdown_names);

// The JSON values of one block: the top value, or an array's elements; an
// object's @graph array is replaced by its elements (the object kept after
// them only when it has an @type). A block that does not parse gives none.
std::vector<core::json::Value> jsonld_nodes(std::string_view block);

// The address of a page's Markdown copy once the pages folder is published
// at the site's root: the page's origin, "/" and the written name,
// percent-encoded segment by segment.
std::string markdown_link_target(std::string_view url, std::string_view written_name);

}  // namespace quarnel::exporting::cards
