/*
 * Turns crawled links into table rows for the export and supplies the texts shown in them. A
 * caller first runs build_target_map over the page records, then passes that map to link_row for
 * each link. The one map is read from both ends of a link: link_row looks up the destination for
 * its status, while link_followed looks up the source page for its robots directives. Without a
 * map, rows still come out, with default status cells and only the link's own nofollow flag
 * deciding "Follow".
 */
#include "export/link_rows.h"

#include "export/export_helpers.h"

namespace quarnel::exporting {

store::StoreResult<TargetMap> build_target_map(store::CrawlReader& reader) {
  TargetMap targets;
  auto walked = reader.all_page_records([&](const core::PageRecord& r) {
    // A record may have no page data, and such a page counts as not nofollow. The directive "none"
    // counts the same as nofollow.
    const bool nofollow = r.data && (r.data->directives.nofollow || r.data->directives.none);
    targets[r.url] = LinkTargetInfo{shown_status(r), r.is_internal, r.fetch.size_bytes, r.blocked_by_robots, nofollow};
    return true;
  });
  // A failed walk drops the partly filled map and hands on the error, so callers can't mistake
  // missing pages for uncrawled ones.
  if (!walked) return core::fail(std::move(walked).error());
  return targets;
}

std::string_view link_kind_label(core::LinkKind kind) {
  switch (kind) {
    case core::LinkKind::hyperlink: return "Hyperlink";
    case core::LinkKind::image: return "Image";
    case core::LinkKind::css: return "CSS";
    case core::LinkKind::js: return "JavaScript";
    case core::LinkKind::media: return "Media";
    case core::LinkKind::canonical: return "Canonical";
    case core::LinkKind::next: return "Next";
    case core::LinkKind::prev: return "Prev";
    case core::LinkKind::hreflang: return "Hreflang";
    case core::LinkKind::amp: return "AMP";
    case core::LinkKind::meta_refresh: return "Meta Refresh";
    case core::LinkKind::iframe: return "Iframe";
    case core::LinkKind::mobile_alt: return "Mobile Alternate";
    case core::LinkKind::sitemap: return "Sitemap";
    case core::LinkKind::redirect: return "Redirect";
  }
  // Reached only by a value outside the cases above; the switch has no default, so compilers can
  // warn when a new kind lacks a label.
  return "";
}

std::string_view path_type_label(core::PathType type) {
  switch (type) {
    case core::PathType::absolute: return "Absolute";
    case core::PathType::root_relative: return "Root Relative";
    case core::PathType::protocol_relative: return "Protocol Relative";
    case core::PathType::path_relative: return "Path Relative";
  }
  return "";
}

std::string_view link_position_label(core::LinkPosition position) {
  switch (position) {
    case core::LinkPosition::nav: return "Navigation";
    case core::LinkPosition::header: return "Header";
    case core::LinkPosition::content: return "Content";
    case core::LinkPosition::aside: return "Aside";
    case core::LinkPosition::footer: return "Footer";
    case core::LinkPosition::unknown: return "";
  }
  return "";
}

const std::vector<std::string>& link_row_header() {
  // Built once and shared by reference. The order must match the cells link_row writes, since
  // nothing else ties a title to its value.
  static const std::vector<std::string> header = {
      "Type",      "Source",        "Destination", "Anchor Text", "Alt Text", "Follow",       "Target",
      "Rel",       "Path Type",     "Link Position", "Status Code", "Status", "Rendered Only"};
  return header;
}

namespace {
// Keeps an absent attribute (default cell) apart from one that is present, whose text may be
// empty.
Cell optional_text(const std::optional<std::string>& text) {
  return text ? Cell::TextOrEmpty(*text) : Cell();
}
}  // namespace

bool link_followed(const core::Link& link, const TargetMap* pages) {
  if (link.nofollow) return false;
  // Page directives count for hyperlinks alone: an image on a nofollow page is still followed
  // unless its own flag says otherwise. A source page absent from the map counts as followed.
  if (link.kind != core::LinkKind::hyperlink || !pages) return true;
  auto it = pages->find(link.from);
  return it == pages->end() || !it->second.nofollow_page;
}

Row link_row(const core::Link& link, const TargetMap* targets) {
  // Stays null when there is no map or the destination isn't in it, which leaves both status cells
  // at their default.
  const LinkTargetInfo* info = nullptr;
  if (targets) {
    auto it = targets->find(link.to);
    if (it != targets->end()) info = &it->second;
  }
  Cell status_code;
  Cell status;
  if (info) {
    status_code = Cell::Int(info->status);
    // Status 0 gives "No Response" in the text cell, while the code cell still shows 0.
    status = info->status == 0 ? Cell::Text("No Response")
                               : Cell::TextOrEmpty(std::string(http_status_reason(info->status)));
  }
  return Row{Cell::Text(std::string(link_kind_label(link.kind))),
             Cell::TextOrEmpty(link.from),
             Cell::TextOrEmpty(link.to),
             Cell::TextOrEmpty(link.anchor),
             optional_text(link.alt),
             Cell::Bool(link_followed(link, targets)),
             optional_text(link.target),
             optional_text(link.rel),
             Cell::Text(std::string(path_type_label(link.path_type))),
             Cell::TextOrEmpty(std::string(link_position_label(link.position))),
             std::move(status_code),
             std::move(status),
             Cell::Bool(link.in_rendered_only)};
}

}  // namespace quarnel::exporting
