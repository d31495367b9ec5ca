// The window's file-writing commands as background jobs: each shows its
// running toast, writes on the background executor through the backend and
// ends in one success or error toast and the finished-export notice.
#pragma once

#include <QPointer>
#include <array>
#include <atomic>
#include <memory>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/backend.h"
#include "app/exports/export_format.h"
#include "app/ui/toast.h"
#include "app/window/window_tasks.h"

namespace quarnel::app {

// The query of one URL-grid view. The backend exports a filter's rows, so
// search and sort travel with the request for the views that have them.
struct UrlQuery {
  std::string filter;
  std::string search;
  std::optional<std::pair<std::uint8_t, bool>> sort;
  // The grid's columns in their order when the view on screen is exported;
  // empty for a filter export, which writes the tab's own columns.
  std::vector<std::uint8_t> columns;
};

// The backend operations the jobs call, so the steps run against any backend.
struct ExportCalls {
  std::function<Failable<std::uint64_t>(const std::string& filter, const std::string& path)> export_tab;
  // The URL grid's view with its search and sort; empty: the tab export.
  std::function<Failable<std::uint64_t>(const UrlQuery& query, const std::string& path)> export_view;
  std::function<Failable<std::uint64_t>(const store::BrokenLinkQuery&, const std::string& path)> export_broken_links;
  std::function<Failable<ExportOutcome>(const core::BulkExport&, const std::string& path)> bulk_export;
  std::function<Failable<ExportOutcome>(const core::Report&, Format, const std::string& folder)> report;
  std::function<Failable<ExportOutcome>(const core::SitemapOptions&, const std::string& folder)> generate_sitemap;
};
ExportCalls export_calls(BackendHandle backend);

std::string_view job_running_key(JobKind kind);
std::string_view job_failed_key(JobKind kind);
// The hint of a format value; any value outside 0 to 4 is CSV's.
std::string export_format_hint_key(std::uint8_t format);

// The 30 tab keys in the order the all-tabs export writes them.
const std::array<std::string_view, 30>& all_tabs_order();
core::SitemapOptions sitemap_job_options(core::SitemapKind kind);

// The background steps.
JobResult run_tab_export(const ExportCalls& calls, const UrlQuery& query, const std::string& path);
JobResult run_broken_links_export(const ExportCalls& calls, const store::BrokenLinkQuery& query, const std::string& path);
JobResult run_bulk_export(const ExportCalls& calls, const core::BulkExport& which, const std::string& path);
JobResult run_reports(const ExportCalls& calls, const std::vector<core::Report>& reports, Format format,
                      const std::string& folder);
JobResult run_sitemap(const ExportCalls& calls, core::SitemapKind kind, const std::string& folder);
JobResult run_all_tabs_export(const ExportCalls& calls, Format format, const std::string& folder);

using ui::ToastSink;
// The finished-export notice: its text and whether the job succeeded.
using ExportNotice = std::function<void(const std::string& text, bool ok)>;
// Takes a toast on show away, by its text.
using ToastDismiss = std::function<void(const QString& text)>;

void apply_job_outcome(JobKind kind, const JobResult& outcome, const ToastSink& toast, const ExportNotice& notice);
// The AI-fix package's toast: the first written file, else the destination.
void apply_ai_fix_outcome(const std::string& destination, const Failable<std::vector<std::string>>& outcome,
                          const ToastSink& toast);

// Starts jobs for the root view that owns it; a gone root view drops outcomes.
class ExportJobs {
 public:
  // The job's "running" toast goes with `dismiss` when its outcome is told.
  ExportJobs(ExportCalls calls, QObject* root_view, ToastSink toast, ExportNotice notice, QThreadPool* executor,
             ToastDismiss dismiss = {});

  void start_tab_export_job(UrlQuery query, std::string path);
  void start_broken_links_export_job(store::BrokenLinkQuery query, std::string path);
  void start_bulk_export_job(core::BulkExport which, std::string path);
  void start_report_job(std::vector<core::Report> reports, Format format, std::string folder);
  void start_sitemap_job(core::SitemapKind kind, std::string folder);
  void start_all_tabs_export_job(Format format, std::string folder);

  // Jobs whose files are still being written (read on any thread).
  std::size_t running() const { return running_->load(); }

 private:
  void start(JobKind kind, std::function<JobResult(const ExportCalls&)> step);

  ExportCalls calls_;
  QPointer<QObject> root_view_;
  ToastSink toast_;
  ExportNotice notice_;
  QThreadPool* executor_;
  ToastDismiss dismiss_;
  std::shared_ptr<std::atomic<std::size_t>> running_ = std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace quarnel::app
