#include "export/page_files.h"

#include "core/text/unicode.h"
#include "export/export_helpers.h"
#include "export/markdown.h"
#include "parse/charset.h"

namespace quarnel::exporting {

bool is_page_file_kind(core::BulkExportId kind) {
  return kind == core::BulkExportId::saved_html || kind == core::BulkExportId::rendered_html ||
         kind == core::BulkExportId::extracted_text || kind == core::BulkExportId::markdown_copy ||
         kind == core::BulkExportId::screenshots;
}

std::optional<std::string> page_markdown(const core::PageRecord& record) {
  const core::FetchResult& f = record.fetch;
  if (f.rendered_html && !f.rendered_html->empty()) return html_to_markdown(*f.rendered_html);
  if (!record.data) return std::nullopt;
  // The fetched HTML read in the charset the crawl read it in.
  if (!f.body.empty()) return html_to_markdown(parse::decode_fetched_body(f).text);
  std::string text;
  const auto& d = *record.data;
  const std::vector<std::string>& heading = d.h1.empty() ? d.titles : d.h1;
  if (!heading.empty()) text += "# " + heading.front() + "\n\n";
  text += d.text + "\n";
  if (core::text::trim_white_space(text).empty()) return std::nullopt;
  return text;
}

IoStatus page_file_step(PageFilesJob& job, const core::PageRecord& record) {
  std::optional<std::string> content;
  std::string_view extension;
  const core::FetchResult& f = record.fetch;
  auto bytes = [](const core::Bytes& b) { return std::string(b.begin(), b.end()); };
  switch (job.kind) {
    case core::BulkExportId::saved_html:
      if (!f.body.empty()) content = bytes(f.body);
      extension = "html";
      break;
    case core::BulkExportId::rendered_html:
      content = f.rendered_html;
      extension = "html";
      break;
    case core::BulkExportId::extracted_text:
      if (record.data && !record.data->text.empty()) content = record.data->text;
      extension = "txt";
      break;
    case core::BulkExportId::markdown_copy:
      content = page_markdown(record);
      extension = "md";
      break;
    case core::BulkExportId::screenshots:
      if (f.screenshot_png) content = bytes(*f.screenshot_png);
      extension = "png";
      break;
    default: break;
  }
  if (!content) {
    ++job.skipped;
    return {};
  }
  const std::string name = page_file_name(record.url, extension);
  auto file = OutputFile::create(job.folder / name);
  if (!file) return core::fail(std::move(file).error());
  if (auto w = file->write(*content); !w) return w;
  if (auto c = file->commit(); !c) return c;
  job.index_rows.push_back({Cell::TextOrEmpty(record.url), Cell::Text(name)});
  ++job.written;
  return {};
}

}  // namespace quarnel::exporting
