#include "export/tab_export.h"

#include "export/export_reader.h"
#include "export/output_file.h"
#include "export/tab_table.h"
#include "export/table_writer.h"

namespace quarnel::exporting {

core::Result<ExportResult, core::CoreError> run_tab_export(ExportCrawl& crawl, const std::filesystem::path& path,
                                                           const std::optional<std::string>& filter,
                                                           core::Tab tab, Format format, bool csv_bom) {
  auto reader = open_export_reader(crawl);
  if (!reader) return core::fail(std::move(reader).error());
  if (auto made = create_parent_folders(path); !made) return core::fail(std::move(made).error());
  // The export reader hands out the crawl file's page records unchanged, so
  // the rows may be decoded straight from the file.
  const std::shared_ptr<store::CrawlFile> file = crawl.file();
  auto table = build_tab_table(**reader, tab, filter, file.get());
  if (!table) return core::fail(std::move(table).error());
  WriteOptions options;
  options.csv_bom = csv_bom;
  auto written = write_table(path, format, *table, options);
  if (!written) return core::fail(std::move(written).error());
  return ExportResult{{path}, written->rows};
}

}  // namespace quarnel::exporting
