// Reading the server access logs of a log import: the files and folders are
// expanded, each file's format is settled (Combined, W3C, or recognised from
// its first lines), every line is attributed to a URL of the crawled site
// under the crawl's normalisation, and the known bots' lines are aggregated.
// Pure reading: nothing is written, and a failed import gives no result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/logs/access_log.h"
#include "analysis/logs/known_bots.h"
#include "core/config/url_rewrite.h"
#include "core/core_error.h"
#include "core/result.h"

namespace quarnel::analysis {

// The error of the on-demand analyses: the kind decides the shown prefix.
using AnalysisError = core::CoreError;

struct LogImport {
  std::vector<std::filesystem::path> files;
  std::string host;
  std::vector<std::pair<std::filesystem::path, LogFormat>> files_read;
  std::uint64_t lines_read = 0;
  std::uint64_t lines_parsed = 0;
  std::uint64_t lines_unreadable = 0;
  std::uint64_t bot_lines = 0;
  std::uint64_t other_host_lines = 0;
  std::optional<LogTime> first, last;
  bool urls_capped = false;
  // What the reader left unread and why (a gzip file cut at the cap), one
  // sentence each, for the caller to show.
  std::vector<std::string> warnings;
  std::vector<BotHitRow> hits;
  std::vector<BotDayRow> days;
};

using LogProgressFn = std::function<void(float fraction, std::string_view label)>;
using CancelledFn = std::function<bool()>;

// Folders give their .log, .txt and .gz files (not recursively, sorted by
// path); anything else is read as a file, packed or not as its bytes say. `site_url` is the crawl's first
// start URL, `host` an optional override of the host that relative request
// paths belong to.
// `sources`, when not empty, holds for each of `paths` (files then, not
// folders) where its bytes come from: files opened and checked once, by
// their descriptors. Gzip is told by a file's bytes; `max_unpacked_bytes`,
// when given, is what all of an import's gzip files may unpack to together:
// past it the rest is not read, and `warnings` names the file cut.
core::Result<LogImport, AnalysisError> parse_access_logs(
    const std::vector<std::filesystem::path>& paths, std::string_view site_url,
    const std::optional<std::string>& host, LogFormat format, const core::UrlRewrite& url_rewrite,
    const LogProgressFn& progress, const CancelledFn& is_cancelled,
    const std::vector<std::filesystem::path>& sources = {},
    std::optional<std::uint64_t> max_unpacked_bytes = std::nullopt);

// The messages of a failed import.
inline constexpr std::string_view kLogImportCancelled = "log import cancelled";
inline constexpr std::string_view kNoLogFile = "log import: no file to read";
inline constexpr std::string_view kW3cLineBeforeHeader =
    "log import: W3C data line before any #Fields: header; keep the header line or choose the "
    "Combined format";
std::string no_log_file_in_folder_message(const std::filesystem::path& folder);
std::string w3c_header_message(const std::filesystem::path& file);
std::string not_a_server_log_message(const std::filesystem::path& file);
std::string mostly_unreadable_message(const std::filesystem::path& file);
std::string no_readable_line_message(const std::filesystem::path& file);

}  // namespace quarnel::analysis
