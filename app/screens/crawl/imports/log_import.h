// The log-import dialog and its run: web-server access logs imported into
// the open crawl, with a choice of files or folders, a host and a format,
// the progress of the running import with its Cancel, and the summary of
// the import just made. The state lives in the screen's `log_import`; the
// import runs on the task runner and reports its progress through a cell
// behind a mutex and its cancellation through an atomic flag, both shared
// with the running import.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/screens/crawl/choice_menus.h"
#include "app/screens/crawl/crawl_screen.h"

namespace quarnel::app::screens {

enum class LogImportView : std::uint8_t { needs_crawl, progress, form, summary };
LogImportView log_import_view(const LogImportDialogState& state, bool crawl_open);

// "first – last" in local time, or "–" when either is missing.
std::string log_window_text(const service::LogImportSummary& summary);
// "W3C Extended", "Combined", any other name unchanged.
std::string log_format_display_name(std::string_view format_name);
std::string log_format_label(service::LogFormat format);
std::vector<CodedChoice> log_format_choices();
// The line on the import the crawl already holds.
std::string current_import_text(const service::LogImportResult& current);
// The summary's label and value rows, without the formats and readings blocks.
std::vector<std::pair<std::string, std::string>> log_summary_rows(const service::LogImportResult& result);
// The label of a recomputed finding: its filter label, or the id itself.
std::string reading_label(const std::string& finding_id);
// The count of a recomputed finding in the window's number format. "Never
// hit" needs a week of logs: over a shorter window its count says so rather
// than giving a 0 beside the bot hits' pages that no bot requested.
std::string reading_value(const service::LogImportResult& result, const std::string& finding_id, std::uint64_t count);
// "Reading <file> (<percent>%)" with the fraction unclamped.
std::string log_progress_text(float fraction, const std::string& file);
// The host of the first address that has one; none when none parses.
std::optional<std::string> host_of_address(const std::string& address);

// The operations of the screen.
void reset_log_import(CrawlScreen& screen);
void open_log_import(CrawlScreen& screen, QWidget* window);
void set_log_paths(CrawlScreen& screen, std::vector<std::string> paths);
void run_log_import(CrawlScreen& screen);
void cancel_log_import(CrawlScreen& screen);

}  // namespace quarnel::app::screens
