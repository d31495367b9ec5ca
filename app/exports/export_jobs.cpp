/*
 * Turns each file-writing command into a background job that ends in a line of text for the user.
 * The `start_*` methods wrap a `run_*` step in a closure and pass it to `start`, which shows the
 * running toast, counts the job and queues it. The step works only through `ExportCalls` and
 * returns a `JobResult`: a finished message on success, the bare error on failure.
 * `apply_job_outcome` then turns that result into a toast and a notice. The steps touch no window
 * state, so they can also be called directly with substitute calls.
 */
#include "app/exports/export_jobs.h"

#include <filesystem>
#include <system_error>

#include "app/screens/crawl/view_export.h"
#include "app/ui/number_format.h"
#include "app/ui/ui_text.h"

namespace quarnel::app {

namespace {

// The raw `n` picks the plural form while the grouped text is what the reader sees, so 1234
// appears as 1,234.
std::string rows_message(std::string_view key, std::uint64_t n, std::initializer_list<TextArg> more) {
  std::vector<TextArg> args;
  // The grouped count goes first, so it wins over the plain one the plural lookup adds.
  args.push_back(arg("n", ui::format_count(n)));
  args.insert(args.end(), more.begin(), more.end());
  return translate_plural(key, n, args).str();
}

// Leaves the count to the plural lookup, so 1234 stays 1234. The span only views the caller's
// braced list, which lives until the call's full expression ends.
std::string plain_message(std::string_view key, std::uint64_t n, std::initializer_list<TextArg> more) {
  return translate_plural(key, n, std::span<const TextArg>(more.begin(), more.size())).str();
}

// Carries the error text as it came; `apply_job_outcome` later puts it into the failure sentence
// for the job's kind.
JobResult failed(std::string error) { return {false, std::move(error)}; }

}  // namespace

// Each closure holds its own copy of the handle and dereferences it only when called, which
// happens on the background executor for jobs.
ExportCalls export_calls(BackendHandle backend) {
  ExportCalls calls;
  // The window's exports of a tab are written as its view export is: in the
  // window's language.
  calls.export_tab = [backend](const std::string& f, const std::string& p) {
    // With no search, no sort and an empty column list, the filter alone decides what is written.
    return screens::export_grid_view(*backend, GridQuery{f, "", std::nullopt}, {}, p);
  };
  calls.export_view = [backend](const UrlQuery& q, const std::string& p) {
    return screens::export_grid_view(*backend, GridQuery{q.filter, q.search, q.sort}, q.columns, p);
  };
  calls.export_broken_links = [backend](const store::BrokenLinkQuery& q, const std::string& p) {
    return backend->export_broken_links(q, p);
  };
  calls.bulk_export = [backend](const core::BulkExport& w, const std::string& p) { return backend->bulk_export(w, p); };
  calls.report = [backend](const core::Report& r, Format f, const std::string& d) { return backend->report(r, f, d); };
  calls.generate_sitemap = [backend](const core::SitemapOptions& o, const std::string& d) {
    return backend->generate_sitemap(o, d);
  };
  return calls;
}

// The switch has no default, so a compiler can warn when a new kind lacks a case; the final return
// answers for values outside the enum.
std::string_view job_running_key(JobKind kind) {
  switch (kind) {
    case JobKind::Export: return "app.job.export_running";
    case JobKind::Report: return "app.job.report_running";
    case JobKind::Sitemap: return "app.job.sitemap_running";
  }
  return "app.job.export_running";
}

std::string_view job_failed_key(JobKind kind) {
  switch (kind) {
    case JobKind::Export: return "app.job.export_failed";
    case JobKind::Report: return "app.job.report_failed";
    case JobKind::Sitemap: return "app.job.sitemap_failed";
  }
  return "app.job.export_failed";
}

std::string export_format_hint_key(std::uint8_t format) {
  static constexpr std::string_view kKeys[] = {"app.export.format.hint.csv", "app.export.format.hint.xlsx",
                                               "app.export.format.hint.json", "app.export.format.hint.ndjson",
                                               "app.export.format.hint.xml"};
  // The array order must follow the numeric format values, since the value is the index: 3 gives
  // the NDJSON hint, while 5 falls back to index 0.
  return translate(kKeys[format < 5 ? format : 0]).str();
}

// Each key serves twice in `run_all_tabs_export`, as the filter prefix and as the file name's
// stem. The array is static, so the returned reference and its views stay valid for the whole run.
const std::array<std::string_view, 30>& all_tabs_order() {
  static constexpr std::array<std::string_view, 30> kOrder = {
      "internal",    "external",        "security",   "response_codes", "url",           "page_titles",
      "meta_description", "meta_keywords", "h1",     "h2",             "content",       "images",
      "canonicals",  "directives",      "hreflang",   "javascript",     "links",         "amp",
      "structured_data", "social",      "sitemaps",   "mobile",         "performance",   "accessibility",
      "validation",  "custom_search",   "custom_extraction", "custom_js", "geo",         "logs"};
  return kOrder;
}

// Only the kind is set; the other options keep the defaults of `SitemapOptions`.
core::SitemapOptions sitemap_job_options(core::SitemapKind kind) {
  core::SitemapOptions options;
  options.kind = kind;
  return options;
}

JobResult run_tab_export(const ExportCalls& calls, const UrlQuery& query, const std::string& path) {
  // The view on screen is written as the grid shows it, whatever its search.
  const bool as_shown = !query.columns.empty() || !query.search.empty() || query.sort.has_value();
  // One of columns, search or sort is enough to choose the view export. A query with only a
  // filter, or calls without `export_view`, goes to `export_tab`, which receives the filter alone.
  auto rows = as_shown && calls.export_view ? calls.export_view(query, path) : calls.export_tab(query.filter, path);
  if (!rows) return failed(rows.error());
  return {true, rows_message("app.export.rows_done", *rows, {arg("path", path)})};
}

// The matching member of `calls` must be set: calling an empty `std::function` throws. Only
// `export_view` is tested before use.
JobResult run_broken_links_export(const ExportCalls& calls, const store::BrokenLinkQuery& query,
                                  const std::string& path) {
  auto rows = calls.export_broken_links(query, path);
  if (!rows) return failed(rows.error());
  return {true, rows_message("app.export.rows_done", *rows, {arg("path", path)})};
}

JobResult run_bulk_export(const ExportCalls& calls, const core::BulkExport& which, const std::string& path) {
  auto outcome = calls.bulk_export(which, path);
  if (!outcome) return failed(outcome.error());
  return {true, rows_message("app.export.rows_done", outcome->rows, {arg("path", path)})};
}

// Counts files, not rows, across the reports. An empty list succeeds with a count of 0.
JobResult run_reports(const ExportCalls& calls, const std::vector<core::Report>& reports, Format format,
                      const std::string& folder) {
  std::uint64_t files = 0;
  std::string notes;
  for (const core::Report& report : reports) {
    // The first failure ends the job; earlier files stay.
    auto outcome = calls.report(report, format, folder);
    if (!outcome) return failed(outcome.error());
    files += outcome->files.size();
    // The leading space separates a note from the text before it, as the notes are appended
    // straight after the translated sentence.
    for (const std::string& note : outcome->notes) notes += " " + note;
  }
  return {true, plain_message("app.export.reports_done", files, {arg("path", folder)}) + notes};
}

JobResult run_sitemap(const ExportCalls& calls, core::SitemapKind kind, const std::string& folder) {
  auto outcome = calls.generate_sitemap(sitemap_job_options(kind), folder);
  if (!outcome) return failed(outcome.error());
  return {true, plain_message("app.export.sitemaps_done", outcome->files.size(), {arg("path", folder)})};
}

JobResult run_all_tabs_export(const ExportCalls& calls, Format format, const std::string& folder) {
  std::uint64_t tabs = 0;
  std::uint64_t total = 0;
  for (std::string_view key : all_tabs_order()) {
    std::string stem(key);
    for (char& c : stem) {
      // Only the copy used for the file name changes: `response_codes` is written to
      // `quarnel-response-codes.csv`, but its filter stays `response_codes.all`.
      if (c == '_') c = '-';
    }
    const std::string path =
        (std::filesystem::path(folder) / ("quarnel-" + stem + "." + std::string(format_extension(format)))).string();
    auto rows = calls.export_tab(std::string(key) + ".all", path);
    // A failing tab ends the run at once, and files written for earlier tabs remain.
    if (!rows) return failed(rows.error());
    if (*rows > 0) {
      ++tabs;
      total += *rows;
    } else {
      // The error code overload keeps a failed removal from throwing, so a leftover empty file
      // doesn't fail the export.
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  }
  // Tabs with 10 and 1234 rows, the rest empty, give 2 tabs and a total of 1,244.
  return {true, plain_message("app.export.tabs_done", tabs, {arg("rows", ui::format_count(total)), arg("path", folder)})};
}

// `kind` matters only on failure, where it selects the sentence around the error. The toast comes
// before the notice, and either sink may be empty.
void apply_job_outcome(JobKind kind, const JobResult& outcome, const ToastSink& toast, const ExportNotice& notice) {
  const std::string text = outcome.ok ? outcome.text : ui::tr_str(job_failed_key(kind), {arg("err", outcome.text)});
  if (toast) toast(outcome.ok ? ui::ToastKind::Success : ui::ToastKind::Error, QString::fromStdString(text));
  if (notice) notice(text, outcome.ok);
}

void apply_ai_fix_outcome(const std::string& destination, const Failable<std::vector<std::string>>& outcome,
                          const ToastSink& toast) {
  if (!toast) return;
  if (!outcome) {
    toast(ui::ToastKind::Error, ui::tr_key("app.job.export_failed", {arg("err", outcome.error())}));
    return;
  }
  const std::string& path = outcome->empty() ? destination : outcome->front();
  toast(ui::ToastKind::Success, ui::tr_key("app.export.ai_fix_done", {arg("path", path)}));
}

// `root_view` is held in a `QPointer`, which becomes null when the object is destroyed. The
// executor is a plain pointer that isn't owned here, so the pool must stay alive while jobs are
// started.
ExportJobs::ExportJobs(ExportCalls calls, QObject* root_view, ToastSink toast, ExportNotice notice,
                       QThreadPool* executor, ToastDismiss dismiss)
    : calls_(std::move(calls)),
      root_view_(root_view),
      toast_(std::move(toast)),
      notice_(std::move(notice)),
      executor_(executor),
      dismiss_(std::move(dismiss)) {}

void ExportJobs::start(JobKind kind, std::function<JobResult(const ExportCalls&)> step) {
  // Without a root view nothing happens: no toast, no count and no file.
  if (!root_view_) return;
  // The text is fixed here and captured below because `dismiss` finds the toast by its text;
  // translating again later could give another string after a language change.
  const QString running_text = ui::tr_key(job_running_key(kind));
  if (toast_) toast_(ui::ToastKind::Warning, running_text);
  // Raised before the job is queued, so `running()` includes jobs still waiting for a thread.
  ++*running_;
  run_background_job(
      [calls = calls_, step = std::move(step), running = running_] {
        // Counted down when the step is over, whatever becomes of its answer.
        struct Done {
          std::atomic<std::size_t>& count;
          ~Done() { --count; }
        } done{*running};
        // The result is built before `done` is destroyed, so the count drops only after the step
        // has finished writing, also when it throws.
        return step(calls);
      },
      kind, root_view_.data(),
      [toast = toast_, notice = notice_, dismiss = dismiss_, running_text](JobKind k, JobResult r) {
        // The outcome takes the place of the job's "running" toast.
        if (dismiss) dismiss(running_text);
        apply_job_outcome(k, r, toast, notice);
      },
      executor_);
}

// Arguments are taken by value and moved into the step, since it runs after this call has
// returned. The other `start_*` methods do the same.
void ExportJobs::start_tab_export_job(UrlQuery query, std::string path) {
  start(JobKind::Export, [query = std::move(query), path = std::move(path)](const ExportCalls& c) {
    return run_tab_export(c, query, path);
  });
}

void ExportJobs::start_broken_links_export_job(store::BrokenLinkQuery query, std::string path) {
  start(JobKind::Export, [query = std::move(query), path = std::move(path)](const ExportCalls& c) {
    return run_broken_links_export(c, query, path);
  });
}

void ExportJobs::start_bulk_export_job(core::BulkExport which, std::string path) {
  start(JobKind::Export, [which = std::move(which), path = std::move(path)](const ExportCalls& c) {
    return run_bulk_export(c, which, path);
  });
}

void ExportJobs::start_report_job(std::vector<core::Report> reports, Format format, std::string folder) {
  start(JobKind::Report, [reports = std::move(reports), format, folder = std::move(folder)](const ExportCalls& c) {
    return run_reports(c, reports, format, folder);
  });
}

void ExportJobs::start_sitemap_job(core::SitemapKind kind, std::string folder) {
  start(JobKind::Sitemap, [kind, folder = std::move(folder)](const ExportCalls& c) { return run_sitemap(c, kind, folder); });
}

// Runs as an `Export` job, so it shares its running and failure texts with the single exports.
void ExportJobs::start_all_tabs_export_job(Format format, std::string folder) {
  start(JobKind::Export, [format, folder = std::move(folder)](const ExportCalls& c) {
    return run_all_tabs_export(c, format, folder);
  });
}

}  // namespace quarnel::app
