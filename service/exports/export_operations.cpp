/*
 * Runs the exports of an open crawl as coroutines of one shape: find the crawl, move what the work
 * needs into a closure, run that on the blocking pool and answer a ServiceResult. The operations
 * that take a Caller hand a writer to write_output, which settles where the output really goes;
 * the writer must use the target it is given, not the path that was asked for. run_exports goes
 * through a list of requests one at a time, calls those operations with paths it has chosen, and
 * shares one set of written paths over the run so that a repeated table name gets a suffix.
 */
#include "service/exports/export_operations.h"

#include <ctime>
#include <functional>
#include <set>

#include "export/data_exports.h"
#include "export/export_helpers.h"
#include "export/export_reader.h"
#include "export/file_names.h"
#include "export/format_name.h"
#include "export/output_file.h"
#include "export/page_files.h"
#include "export/reports/crawl_report_builders.h"
#include "export/runner/export_runner.h"
#include "export/sitemaps/sitemap_writer.h"
#include "service/runtime/blocking.h"
#include "service/crawls/crawl_handle.h"
#include "service/exports/held_output.h"
#include "store/crawl_file_io.h"

namespace quarnel::service {

namespace {

// An io error that carries a system error is built from that code but keeps the export's own
// message. One without a code, like any other kind, goes through from_core.
ServiceError from_export(const core::CoreError& error) {
  if (error.kind == core::CoreErrorKind::io && error.system_error) {
    ServiceError e = ServiceError::from_io(error.system_error);
    e.message = error.message;
    return e;
  }
  return ServiceError::from_core(error);
}

template <class T>
ServiceResult<T> from_export(core::Result<T, core::CoreError> result) {
  if (!result) return core::fail(from_export(result.error()));
  return std::move(*result);
}

using Writer = std::function<core::Result<ExportResult, core::CoreError>(const std::filesystem::path&)>;

// Runs `write` on `path` as it stands for the local user; for a remote
// caller on the held folder beneath the exports folder, answering the paths
// (and naming them in failures) as the caller gave them. Blocking.
ServiceResult<ExportResult> write_output_as_asked(const Service& service, const std::filesystem::path& path,
                                                  bool is_folder, Caller caller, const Writer& write) {
  // Every front end's folder goes through here: none named as an archive
  // is made.
  if (auto refused = is_folder ? export_folder_refusal(path) : std::nullopt) {
    return core::fail(ServiceError::invalid_input(std::move(*refused)));
  }
  // The local user's path goes to the writer unchanged, and the files and messages come back as
  // the writer gave them.
  if (caller == Caller::local_user) return from_export(write(path));
  // `held` has to outlive the write and the renaming below: it supplies the path written to and
  // the way back to the names the caller knows. A path that cannot be held, such as one outside
  // the exports folder, ends here before the writer runs.
  auto held = hold_output(service.data_dir() / "exports", path, is_folder);
  if (!held) return core::fail(std::move(held).error());
  auto written = from_export(write(held->write_path));
  if (!written) {
    // The writer knew only the held path, so its message may name that one; it is turned back
    // before the caller sees it.
    ServiceError error = std::move(written).error();
    error.message = held->shown_message(std::move(error.message));
    return core::fail(std::move(error));
  }
  // The same for the files: a tab asked for as exports/sub/internal.csv is answered under that
  // name, not under the path it was written through.
  for (std::filesystem::path& file : written->files) file = held->shown_path(file);
  return written;
}

// As write_output_as_asked, and names in the result the stored values the
// export passed over as damaged: the output lacks them, which its rows
// alone do not tell.
ServiceResult<ExportResult> write_output(const Service& service, const std::filesystem::path& path, bool is_folder,
                                         Caller caller, const Writer& write) {
  // Handed to no call: it gathers what is met while it is in scope, so it must be declared ahead
  // of the write.
  store::DamagedValues met;
  auto written = write_output_as_asked(service, path, is_folder, caller, write);
  if (written) {
    for (store::DamagedRecord& value : met.values()) {
      // A damaged value that still made it into the output is not reported. When the write fails
      // the whole list is dropped and the error stands alone.
      if (value.left_out) written->left_out.push_back(std::move(value));
    }
  }
  return written;
}

}  // namespace

std::optional<std::string> export_folder_refusal(const std::filesystem::path& folder) {
  return exporting::out_folder_refusal(folder, "the export", "its path");
}

Awaitable<ServiceResult<ExportResult>> export_tab(const Service& service, std::string crawl_id, core::Tab tab,
                                                  std::optional<std::string> filter, core::Format format,
                                                  std::filesystem::path path, bool csv_bom, Caller caller) {
  auto crawl = co_await service.find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  // The closure runs on the pool, so it owns what it uses: a copy of the service handle, the moved
  // arguments, and a shared pointer that keeps the crawl alive until the write is over.
  auto run = [service, crawl = std::move(*crawl), tab, filter = std::move(filter), format, path = std::move(path),
              csv_bom, caller]() -> ServiceResult<ExportResult> {
    CrawlHandle handle(service, crawl);
    // Capturing by reference is enough here, since write_output calls the writer before it
    // returns. `false` marks a single file, for which the folder-name refusal is not asked.
    return write_output(service, path, false, caller, [&](const std::filesystem::path& target) {
      return exporting::run_tab_export(handle, target, filter, tab, format, csv_bom);
    });
  };
  co_return co_await on_blocking_pool(service.blocking(), std::move(run));
}

Awaitable<ServiceResult<ExportResult>> bulk_export(const Service& service, std::string crawl_id,
                                                   core::BulkExport kind, std::filesystem::path path,
                                                   core::Format format, Caller caller) {
  auto crawl = co_await service.find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto run = [service, crawl = std::move(*crawl), kind = std::move(kind), path = std::move(path), format,
              caller]() -> ServiceResult<ExportResult> {
    CrawlHandle handle(service, crawl);
    // Made before the write and kept in this frame, because the writer below refers to it.
    exporting::CrawlReportBuilders builders(crawl->file);
    // The kind decides whether `path` is a folder or a file, and so whether an archive name is
    // refused: extracted_text to "s.tar" is refused, while a table kind's path is not put to that
    // test.
    return write_output(service, path, exporting::is_page_file_kind(kind.id), caller,
                        [&](const std::filesystem::path& target) {
                          return exporting::run_bulk_export(handle, builders, kind, target, format);
                        });
  };
  co_return co_await on_blocking_pool(service.blocking(), std::move(run));
}

Awaitable<ServiceResult<ExportResult>> run_report(const Service& service, std::string crawl_id, core::Report report,
                                                  std::filesystem::path folder, core::Format format,
                                                  Caller caller) {
  auto crawl = co_await service.find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto run = [service, crawl = std::move(*crawl), report = std::move(report), folder = std::move(folder), format,
              caller]() -> ServiceResult<ExportResult> {
    CrawlHandle handle(service, crawl);
    exporting::CrawlReportBuilders builders(crawl->file);
    // A report takes a folder whatever its kind and names the files in it itself, as orphan_pages
    // in csv gives orphan_pages.csv.
    return write_output(service, folder, true, caller, [&](const std::filesystem::path& target) {
      return exporting::run_report(handle, builders, report, target, format);
    });
  };
  co_return co_await on_blocking_pool(service.blocking(), std::move(run));
}

// Takes no Caller and does not pass through write_output: the package is written to `path` as
// given, and errors are converted by from_core directly.
Awaitable<ServiceResult<exporting::AiFixPackage>> export_ai_fix_bundle(const Service& service, std::string crawl_id,
                                                                      std::filesystem::path path) {
  auto crawl = co_await service.find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto run = [service, crawl = std::move(*crawl), path = std::move(path)]() -> ServiceResult<exporting::AiFixPackage> {
    CrawlHandle handle(service, crawl);
    auto package = exporting::export_ai_fix_bundle(handle, path);
    if (!package) return core::fail(ServiceError::from_core(package.error()));
    return std::move(*package);
  };
  co_return co_await on_blocking_pool(service.blocking(), std::move(run));
}

Awaitable<ServiceResult<ExportResult>> generate_sitemap(const Service& service, std::string crawl_id,
                                                        core::SitemapOptions options, std::filesystem::path folder,
                                                        Caller caller) {
  auto crawl = co_await service.find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto run = [service, crawl = std::move(*crawl), options = std::move(options), folder = std::move(folder),
              caller]() -> ServiceResult<ExportResult> {
    return write_output(
        service, folder, true, caller,
        [&](const std::filesystem::path& target) -> core::Result<ExportResult, core::CoreError> {
          // The sink below creates its files straight in `target`, so the folder has to be there
          // first.
          if (auto made = exporting::create_folders(target); !made) return core::fail(std::move(made).error());
          // The crawl file's own reader: plug-in findings and exclusions play
          // no part in sitemaps.
          store::CrawlFileIo reader(crawl->file);
          std::vector<std::filesystem::path> files;
          // Called with a file's name and its whole contents. An error returned from here is the
          // sink's answer to generate_sitemaps, which reports it as its own failure.
          const exporting::SitemapFileSink sink =
              [&](const std::string& name, const std::string& bytes) -> core::Result<void, core::CoreError> {
            auto file = exporting::OutputFile::create(target / name);
            if (!file) return core::fail(std::move(file).error());
            if (auto w = file->write(bytes); !w) return w;
            if (auto c = file->commit(); !c) return c;
            // Listed only after the commit, so that the result names no file whose write or commit
            // failed.
            files.push_back(target / name);
            return {};
          };
          auto summary = exporting::generate_sitemaps(reader, options, sink, std::nullopt, crawl->file.get());
          if (!summary) return core::fail(std::move(summary).error());
          // The sink refers to `files`, so the list is moved out only now that the generator has
          // finished. `rows` counts URLs, not files.
          return ExportResult{std::move(files), summary->urls};
        });
  };
  co_return co_await on_blocking_pool(service.blocking(), std::move(run));
}

// Goes over `dir` once from left to right and appends the values to a separate string, so inserted
// text is not expanded again: a crawl id that contained "{date}" would stay as it is. For c1 at
// 05:06:07 on 2026-03-04 local time, "out/{crawl}-{date}/{time}" becomes
// "out/c1-2026-03-04/050607".
std::string expand_export_dir(std::string_view dir, core::Timestamp now, std::string_view crawl_id) {
  // to_time_t takes the system clock's own duration, hence the cast from whatever precision
  // Timestamp has.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(now));
  std::tm local{};
  // Fills a buffer of this call's own, where localtime would share one between threads.
  localtime_r(&seconds, &local);
  char date[16];
  char time[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(time, sizeof time, "%H%M%S", &local);
  std::string out;
  for (std::size_t i = 0; i < dir.size();) {
    auto take = [&](std::string_view word, std::string_view value) {
      // substr cuts itself short at the end of `dir`, so an unfinished "{da" just compares
      // unequal. `i` is below the size here, so it does not throw.
      if (dir.substr(i, word.size()) != word) return false;
      out += value;
      i += word.size();
      return true;
    };
    // The first word that matches ends the test, and `i` already stands behind it.
    if (take("{date}", date) || take("{time}", time) || take("{crawl}", crawl_id)) continue;
    // Anything else is copied one character at a time, which leaves an unknown word such as
    // "{other}" as written.
    out += dir[i++];
  }
  return out;
}

namespace {

// The file or folder of an item inside its request's folder, named after
// its label as it reads (HTTP_status.csv, Screenshots).
std::filesystem::path item_path(const std::filesystem::path& folder, std::string_view label, core::Format format,
                                bool folder_item) {
  // The extension is added after this step, because sanitizing replaces dots too: tab Internal
  // with filter internal.html gives "Internal-internal_html", then ".csv".
  std::string name = exporting::sanitize_file_name(label);
  if (!folder_item) name += "." + std::string(exporting::format_extension(format));
  return folder / name;
}

// A tab entry is named after its tab, then "-" and the filter when it has one.
std::string tab_item_name(const core::TabExport& tab) {
  std::string name(core::tab_label(tab.tab));
  if (tab.filter) name += "-" + *tab.filter;
  return name;
}

// A file name not yet written in this run: the same name again gets "_2",
// "_3" and so on before its extension, so that no entry overwrites another
// (asking for link_graph and all_outlinks writes two files, not one twice).
std::filesystem::path unused_path(std::filesystem::path path, const std::set<std::filesystem::path>& used) {
  // Each try starts from the first name, so a third a.csv becomes a_3.csv and not a_2_3.csv. Only
  // this run's paths are compared; files already on disk from before are not looked for.
  const std::filesystem::path first = path;
  for (int n = 2; used.contains(path); ++n) {
    path = first.parent_path() / (first.stem().string() + "_" + std::to_string(n) + first.extension().string());
  }
  return path;
}

// Blocking, so run_exports calls it on the pool. One reader serves the whole preset. run_export
// answers the files alone, so a group adds 0 to the run's rows.
ServiceResult<ExportResult> run_group(const Service& service, std::shared_ptr<OpenCrawl> crawl,
                                      const core::ExportPreset& preset, const std::filesystem::path& folder) {
  CrawlHandle handle(service, crawl);
  auto reader = exporting::open_export_reader(handle);
  if (!reader) return core::fail(from_export(reader.error()));
  auto files = exporting::run_export(**reader, preset, folder, crawl->file.get());
  if (!files) return core::fail(from_export(files.error()));
  return ExportResult{std::move(*files), 0};
}

}  // namespace

// g++ 12 may destroy a temporary that is an argument of a co_await
// expression twice: every argument below is a named value, moved in.
Awaitable<ServiceResult<ExportResult>> run_exports(const Service& service, std::string crawl_id,
                                                   std::vector<core::ExportSpec> requests) {
  ExportResult total;
  std::set<std::filesystem::path> used;
  // One time for the whole list, so "{time}" names one folder in every entry.
  const core::Timestamp now = service.clock().now();
  for (core::ExportSpec& request : requests) {
    std::filesystem::path folder = expand_export_dir(request.dir, now, crawl_id);
    // Creating folders touches the disk and so goes to the pool as well. The folder is copied in,
    // since the branches below still need it; monostate stands for a success with nothing to tell.
    auto make_folder = [folder]() -> ServiceResult<std::monostate> {
      if (auto created = exporting::create_folders(folder); !created) return core::fail(from_export(created.error()));
      return std::monostate{};
    };
    auto made = co_await on_blocking_pool(service.blocking(), std::move(make_folder));
    if (!made) co_return core::fail(std::move(made).error());
    ServiceResult<ExportResult> done = ExportResult{};
    // A fresh copy for each entry: the branches move it away, while crawl_id is needed again in
    // the next round.
    std::string id = crawl_id;
    if (auto* tab = std::get_if<core::TabExport>(&request.kind)) {
      std::filesystem::path path =
          unused_path(item_path(folder, tab_item_name(*tab), request.format, false), used);
      std::optional<std::string> filter = tab->filter;
      // The caller is left at its default, local_user, so the entries of a list go directly to the
      // folders their requests name.
      done = co_await export_tab(service, std::move(id), tab->tab, std::move(filter), request.format, std::move(path),
                                 request.csv_bom);
    } else if (auto* bulk = std::get_if<core::BulkExport>(&request.kind)) {
      const bool folder_item = exporting::is_page_file_kind(bulk->id);
      std::filesystem::path path = item_path(folder, core::bulk_export_label(bulk->id), request.format, folder_item);
      // Only table files are renamed. A page-file set keeps the folder of its label, even when the
      // list asks for it twice.
      if (!folder_item) path = unused_path(std::move(path), used);
      core::BulkExport kind = *bulk;
      done = co_await bulk_export(service, std::move(id), std::move(kind), std::move(path), request.format);
    } else if (auto* report = std::get_if<core::Report>(&request.kind)) {
      core::Report kind = *report;
      done = co_await run_report(service, std::move(id), std::move(kind), folder, request.format);
    } else if (auto* sitemap = std::get_if<core::SitemapOptions>(&request.kind)) {
      core::SitemapOptions options = *sitemap;
      done = co_await generate_sitemap(service, std::move(id), std::move(options), folder);
    } else if (auto* preset = std::get_if<core::ExportPreset>(&request.kind)) {
      // run_group works on the crawl itself rather than its id, so the lookup that the other
      // operations do for themselves is done here.
      auto crawl = co_await service.find_crawl(crawl_id);
      if (!crawl) co_return core::fail(std::move(crawl).error());
      auto group = [service, crawl = std::move(*crawl), preset = *preset, folder]() {
        return run_group(service, crawl, preset, folder);
      };
      done = co_await on_blocking_pool(service.blocking(), std::move(group));
    } else if (auto* cards = std::get_if<core::CardsExportOptions>(&request.kind)) {
      core::CardsExportOptions options = *cards;
      auto files = co_await service.export_ai_files(std::move(id), std::move(options), folder);
      if (!files) co_return core::fail(std::move(files).error());
      // Answers the folder as the one entry and adds no rows; the files made inside it are not
      // listed.
      done = ExportResult{{folder}, 0};
    }
    // The total gathered so far is dropped with the error, so the caller is not told of the
    // entries that were written before it.
    if (!done) co_return core::fail(std::move(done).error());
    for (auto& file : done->files) {
      // Must come before the move on the next line, which empties `file`. The paths come from the
      // results, so the names that reports and sitemaps chose count as used too.
      used.insert(file);
      total.files.push_back(std::move(file));
    }
    total.rows += done->rows;
    // One entry still waiting for analysis marks the whole run as pending.
    total.analysis_pending = total.analysis_pending || done->analysis_pending;
  }
  co_return total;
}

}  // namespace quarnel::service
