// The export operations on an open crawl: one tab (or filter) to a file, a
// bulk data set, a report, sitemaps, and a list of export requests (the
// exports after a crawl or a scheduled run). Each looks the crawl up, does
// its file and database work on the blocking pool and answers a
// ServiceError for every failure; files written before a failure stay.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/export_options/export_spec.h"
#include "core/records/timestamp.h"
#include "export/ai_fix.h"
#include "export/tab_export.h"
#include "service/service.h"

namespace quarnel::service {

using exporting::ExportResult;

// The refusal of an export folder named as a compressed file or an archive
// (exporting::out_folder_refusal); none for any other name. Every export
// that makes a folder checks it, whichever front end asked.
std::optional<std::string> export_folder_refusal(const std::filesystem::path& folder);

// A remote caller's output (file or folder) must lie in the data
// directory's exports folder and is written through that folder's opening
// (service/held_output.h); the paths answered are the ones it named.
Awaitable<ServiceResult<ExportResult>> export_tab(const Service& service, std::string crawl_id, core::Tab tab,
                                                  std::optional<std::string> filter, core::Format format,
                                                  std::filesystem::path path, bool csv_bom = false,
                                                  Caller caller = Caller::local_user);

// A table kind writes `path`; a page-file kind makes `path` a folder.
Awaitable<ServiceResult<ExportResult>> bulk_export(const Service& service, std::string crawl_id,
                                                   core::BulkExport kind, std::filesystem::path path,
                                                   core::Format format, Caller caller = Caller::local_user);

// The stored health record is brought up to date first; `rows` is 0.
Awaitable<ServiceResult<ExportResult>> run_report(const Service& service, std::string crawl_id, core::Report report,
                                                  std::filesystem::path folder, core::Format format,
                                                  Caller caller = Caller::local_user);

// `rows` is the number of URLs listed.
Awaitable<ServiceResult<ExportResult>> generate_sitemap(const Service& service, std::string crawl_id,
                                                        core::SitemapOptions options, std::filesystem::path folder,
                                                        Caller caller = Caller::local_user);

// The AI-fix package of an open crawl: one archive at `path`.
Awaitable<ServiceResult<exporting::AiFixPackage>> export_ai_fix_bundle(const Service& service, std::string crawl_id,
                                                                      std::filesystem::path path);

// {date} ("%Y-%m-%d"), {time} ("%H%M%S", both local) and {crawl} in an
// export folder.
std::string expand_export_dir(std::string_view dir, core::Timestamp now, std::string_view crawl_id);

// Each request in order: its folder expanded and created, its item written
// there in its format (a tab or bulk table to the file named after its
// label, a page-file set to the sub-folder of that name, a report, a
// sitemap or a group of tables). One result with every file written and
// the total rows; the first failure ends the run.
Awaitable<ServiceResult<ExportResult>> run_exports(const Service& service, std::string crawl_id,
                                                   std::vector<core::ExportSpec> requests);

}  // namespace quarnel::service
