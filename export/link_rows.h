// Rows of the link exports: one row of 13 cells per link, with the status of
// its destination when the crawl fetched it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/records/link.h"
#include "export/table.h"
#include "store/crawl_reader.h"

namespace quarnel::exporting {

// What a link row needs to know about a crawled URL.
struct LinkTargetInfo {
  std::uint16_t status = 0;  // the shown status code
  bool is_internal = false;
  std::uint64_t size = 0;
  bool blocked_by_robots = false;
  bool nofollow_page = false;  // its robots directives (meta or header) say nofollow or none
  friend bool operator==(const LinkTargetInfo&, const LinkTargetInfo&) = default;
};
using TargetMap = std::unordered_map<std::string, LinkTargetInfo>;

// Every page record once; a later record of a URL replaces an earlier one.
store::StoreResult<TargetMap> build_target_map(store::CrawlReader& reader);

// "Type", "Source", "Destination", "Anchor Text", "Alt Text", "Follow",
// "Target", "Rel", "Path Type", "Link Position", "Status Code", "Status",
// "Rendered Only".
const std::vector<std::string>& link_row_header();
Row link_row(const core::Link& link, const TargetMap* targets);

// As the crawl follows links: a hyperlink is nofollow by its own rel or by
// its page's robots directives (the page is looked up in `pages`).
bool link_followed(const core::Link& link, const TargetMap* pages);

std::string_view link_kind_label(core::LinkKind kind);
std::string_view path_type_label(core::PathType type);
// Empty for an unknown position.
std::string_view link_position_label(core::LinkPosition position);

}  // namespace quarnel::exporting
