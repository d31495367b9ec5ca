/*
 * Builds inventory rows as steps of a walk over the crawl: anchor_rows takes one link, image_rows
 * one page record, and both write through the caller's RowVisit. The returned bool steers that
 * walk: true goes on, even when nothing was written, and false reports a write that did not go
 * through.
 */
#include "export/bulk/anchor_image_rows.h"

#include "core/text/unicode.h"
#include "export/export_helpers.h"

namespace quarnel::exporting {

const std::vector<std::string>& anchor_row_header() {
  static const std::vector<std::string> header = {"Source", "Destination",   "Anchor Text", "Alt Text",
                                                  "Follow", "Link Position", "Status Code"};
  return header;
}

const std::vector<std::string>& image_row_header() {
  static const std::vector<std::string> header = {
      "Source", "Image URL", "Alt Text",         "Alt Status",     "Alt Length",        "Title",
      "Width",  "Height",    "Background Image", "Srcset Entries", "Image Status Code", "Image Size (bytes)"};
  return header;
}

std::string_view alt_status(const std::optional<std::string>& alt) {
  if (!alt) return "Missing";
  // An alt of spaces alone counts as "Empty", the same as alt="".
  if (core::text::trim_white_space(*alt).empty()) return "Empty";
  return "Present";
}

bool anchor_rows(RowVisit& visit, const TargetMap& pages, const core::Link& link) {
  if (link.kind != core::LinkKind::hyperlink) return true;
  const auto target = pages.find(link.to);
  return visit.write(Row{Cell::TextOrEmpty(link.from), Cell::TextOrEmpty(link.to), Cell::TextOrEmpty(link.anchor),
                         optional_text_cell(link.alt), Cell::Bool(link_followed(link, &pages)),
                         Cell::TextOrEmpty(std::string(link_position_label(link.position))),
                         target != pages.end() ? Cell::Int(target->second.status) : Cell()});
}

bool image_rows(RowVisit& visit, const TargetMap& pages, ImageRowMode mode, const core::PageRecord& record) {
  if (!record.data) return true;
  for (const core::ImageRef& image : record.data->images) {
    const std::string_view status = alt_status(image.alt);
    // Drops images with real alt text, so both "Missing" and "Empty" ones remain in this mode.
    if (mode == ImageRowMode::without_alt && status == "Present") continue;
    // The image's src is resolved against its page before the lookup in the target map; if it
    // can't be resolved, the raw src is shown, so the image still gets its row.
    const std::string url = resolve_url(record.url, image.src).value_or(image.src);
    const auto fetched = pages.find(url);
    const bool crawled = fetched != pages.end();
    // The length is counted on the untrimmed alt, so a blank alt can read "Empty" beside a length
    // above 0, while a missing alt leaves the cell blank.
    Row row{Cell::TextOrEmpty(record.url),
            Cell::TextOrEmpty(url),
            optional_text_cell(image.alt),
            Cell::Text(std::string(status)),
            image.alt ? count_cell(char_count(*image.alt)) : Cell(),
            optional_text_cell(image.title),
            optional_text_cell(image.width),
            optional_text_cell(image.height),
            Cell::Bool(image.is_background),
            count_cell(image.srcset.size()),
            crawled ? Cell::Int(fetched->second.status) : Cell(),
            crawled ? count_cell(fetched->second.size) : Cell()};
    if (!visit.write(std::move(row))) return false;
  }
  return true;
}

}  // namespace quarnel::exporting
