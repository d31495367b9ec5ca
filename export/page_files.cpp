#include "export/page_files.h"

#include "core/records/page_cut.h"
#include "core/text/unicode.h"
#include "core/url/url.h"
#include "export/export_helpers.h"
#include "export/markdown.h"
#include "parse/charset.h"

namespace quarnel::exporting {

bool is_page_file_kind(core::BulkExportId kind) {
  return kind == core::BulkExportId::saved_html || kind == core::BulkExportId::rendered_html ||
         kind == core::BulkExportId::extracted_text || kind == core::BulkExportId::markdown_copy ||
         kind == core::BulkExportId::screenshots;
}

namespace {

// The HTML as far as the crawl read it (a page cut for its size or its
// nesting is converted as far as the cut, not parsed whole again), its
// Markdown ending with the cut mark when it was cut.
std::string markdown_as_read(const core::PageRecord& record, std::string_view html, core::Encoding encoding) {
  bool cut = false;
  // A link stays as the page wrote it, its query in the page's encoding, so
  // that read against the page it is the link the crawl followed; on a page
  // that names a <base href> it is resolved against that base, read against
  // the page's URL, as the crawl resolved it.
  MarkdownOptions options;
  if (auto url = core::Url::parse(record.url)) options.base_url = std::move(*url);
  options.links_as_written = true;
  options.document_encoding = encoding;
  std::string markdown = html_to_markdown(html_as_read(record, html, &cut), options);
  if (cut) end_with_cut_mark(markdown);
  return markdown;
}

}  // namespace

std::string_view html_as_read(const core::PageRecord& record, std::string_view html, bool* cut) {
  const core::PageData* d = record.data ? &*record.data : nullptr;
  *cut = d && core::cut_short(*d);
  for (const std::optional<std::uint64_t>& at : {d ? d->size_cut_at : std::nullopt, d ? d->nesting_cut_at : std::nullopt}) {
    if (at && *at < html.size()) {
      html = core::text::utf8_prefix(html, static_cast<std::size_t>(*at));
      *cut = true;
    }
  }
  return html;
}

void end_with_cut_mark(std::string& markdown) {
  if (!markdown.empty() && markdown.back() != '\n') markdown += '\n';
  markdown += "\n" + std::string(core::kExtractionCutMark) + "\n";
}

std::optional<std::string> page_markdown(const core::PageRecord& record) {
  const core::FetchResult& f = record.fetch;
  if (f.rendered_html && !f.rendered_html->empty()) {
    return markdown_as_read(record, *f.rendered_html, parse::fetched_body_encoding(f));
  }
  if (!record.data) return std::nullopt;
  // The fetched HTML read in the charset the crawl read it in.
  if (!f.body.empty()) {
    const parse::DecodedHtml decoded = parse::decode_fetched_body(f);
    return markdown_as_read(record, decoded.text, decoded.encoding);
  }
  std::string text;
  const auto& d = *record.data;
  const std::vector<std::string>& heading = d.h1.empty() ? d.titles : d.h1;
  if (!heading.empty()) text += "# " + heading.front() + "\n\n";
  text += d.text + "\n";
  if (core::text::trim_white_space(text).empty()) return std::nullopt;
  // The stored text of a cut page stops at the cut too, and says so.
  if (core::cut_short(d)) end_with_cut_mark(text);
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
