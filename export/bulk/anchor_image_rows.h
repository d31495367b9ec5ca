// Rows of the anchor and image inventories: every hyperlink with its anchor
// text, position and target status, and every image reference of every
// parsed page with its alt text and, when the crawl fetched it, its status
// and size.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/link.h"
#include "core/records/page_record.h"
#include "export/link_rows.h"
#include "export/reports/record_visitors.h"

namespace quarnel::exporting {

// "Source", "Destination", "Anchor Text", "Alt Text", "Follow",
// "Link Position", "Status Code".
const std::vector<std::string>& anchor_row_header();
// "Source", "Image URL", "Alt Text", "Alt Status", "Alt Length", "Title",
// "Width", "Height", "Background Image", "Srcset Entries",
// "Image Status Code", "Image Size (bytes)".
const std::vector<std::string>& image_row_header();

// "Missing" for an absent alt, "Empty" for one blank after trimming, else
// "Present".
std::string_view alt_status(const std::optional<std::string>& alt);

enum class ImageRowMode { all_images, without_alt };

bool anchor_rows(RowVisit& visit, const TargetMap& pages, const core::Link& link);
bool image_rows(RowVisit& visit, const TargetMap& pages, ImageRowMode mode, const core::PageRecord& record);

}  // namespace quarnel::exporting
