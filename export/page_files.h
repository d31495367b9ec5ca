// The page-file exports: one file per page holding its saved HTML, rendered
// HTML, extracted text, Markdown copy or screenshot, named after its URL, and
// the (URL, file name) rows of the folder's index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/export_options/export_ids.h"
#include "core/records/page_record.h"
#include "export/output_file.h"
#include "export/table.h"

namespace quarnel::exporting {

struct PageFilesJob {
  core::BulkExportId kind = core::BulkExportId::saved_html;  // one of the five page-file kinds
  std::filesystem::path folder;
  std::vector<Row> index_rows;  // (URL, file name)
  std::uint64_t written = 0;
  std::uint64_t skipped = 0;
};

bool is_page_file_kind(core::BulkExportId kind);

// Writes the record's file when it has the kind's content (replacing a file
// of that name); counts it as skipped otherwise. A failed write ends the
// export with its Io error; files already written stay.
IoStatus page_file_step(PageFilesJob& job, const core::PageRecord& record);

// The Markdown copy of a page: its rendered HTML, else its body, else a
// heading and its text; none without content. Of a page cut for its size
// or nesting, as far as the cut, ending with the cut mark.
std::optional<std::string> page_markdown(const core::PageRecord& record);

// The HTML of a page as far as the crawl read it: of a page cut for its
// size or nesting, the part before the cut; `cut` says whether the page was
// cut. Every Markdown copy of a page converts this, and ends a cut one
// with end_with_cut_mark.
std::string_view html_as_read(const core::PageRecord& record, std::string_view html, bool* cut);
// A line break if needed, a blank line, then the cut mark on its own line.
void end_with_cut_mark(std::string& markdown);

}  // namespace quarnel::exporting
