#include "analysis/logs/log_import.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "core/compress/gzip_reader.h"
#include "core/config/crawl_config.h"
#include "core/encoding/utf8.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "core/url/url.h"
#include "core/url_utils/url_utils.h"

namespace quarnel::analysis {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBuffer = 8192;
// No server writes lines this long; a longer one (a file that is not a log,
// or a compressed stream that unpacks to one endless line) is dropped as it
// is read, so memory stays bounded whatever a file unpacks to.
constexpr std::size_t kMaxLineBytes = 1u << 20;
// What a dropped line is counted as: a text that no log format reads.
constexpr std::string_view kOverlongLine = "-";
constexpr std::size_t kKeptLines = 20;
constexpr std::uint64_t kCheckedLines = 1000;

constexpr std::string_view kFormatsAccepted =
    "accepted formats are Combined/Common Log Format (Apache, nginx) and W3C Extended (a "
    "#Fields: header, as written by IIS and CloudFront).";

using ImportResult = core::Result<void, AnalysisError>;

AnalysisError io_error(const fs::path& path, const std::error_code& code) {
  return AnalysisError::io(path.string() + ": " + code.message(), code);
}

// What a gzip file may still unpack to in one import; shared by its files.
struct UnpackBudget {
  std::optional<std::uint64_t> left;  // none: no cap
};

// Lines of a plain or gzip-compressed file through an 8 KiB buffer; a line
// ends at a line feed, which stays on it. A line longer than kMaxLineBytes
// comes back as kOverlongLine. Lines are cut by searching the buffer for the
// line feed, so a NUL byte (a log that a crash padded with zeros) stays
// inside its own line instead of joining it to the next. Gzip is told by
// the bytes, whatever the file is called, and read by the one gzip reader;
// its unpacked bytes are held to the import's budget, past which the rest
// of the file is not read and cut() says so.
class LineReader {
 public:
  // `source` is where the bytes come from (`path` names the file).
  static core::Result<std::unique_ptr<LineReader>, AnalysisError> open(const fs::path& path, const fs::path& source,
                                                                      UnpackBudget& budget) {
    std::unique_ptr<LineReader> reader(new LineReader(path, budget));
    reader->file_ = std::fopen(source.c_str(), "rb");
    if (reader->file_ == nullptr) {
      return core::fail(io_error(path, std::error_code(errno, std::generic_category())));
    }
    std::setvbuf(reader->file_, nullptr, _IONBF, 0);
    // The first bytes decide; they are the first the lines are read from.
    auto first = reader->read_raw();
    if (!first) return core::fail(std::move(first).error());
    if (core::compress::starts_as_gzip(reader->raw_)) reader->gzip_.emplace();
    return reader;
  }

  ~LineReader() {
    if (file_ != nullptr) std::fclose(file_);
  }

  // The gzip file unpacked past the budget: the lines read are its first part.
  bool cut() const { return cut_; }

  // False at the end of the file. While an over-long line is skipped the
  // cancel check is asked at every refill: a compressed stream can unpack to
  // gigabytes without a line feed.
  core::Result<bool, AnalysisError> next(std::string& line, const CancelledFn& is_cancelled) {
    line.clear();
    bool overlong = false;
    for (;;) {
      if (pos_ == out_.size()) {
        auto filled = refill();
        if (!filled) return core::fail(std::move(filled).error());
        if (!*filled) return finish(line, overlong);
        if (overlong && is_cancelled && is_cancelled()) {
          return core::fail(AnalysisError::other(std::string(kLogImportCancelled)));
        }
      }
      const char* start = out_.data() + pos_;
      const std::size_t available = out_.size() - pos_;
      const char* feed = static_cast<const char*>(std::memchr(start, '\n', available));
      const std::size_t take = feed != nullptr ? static_cast<std::size_t>(feed - start) + 1 : available;
      if (!overlong && line.size() + take > kMaxLineBytes) {
        overlong = true;
        line.clear();
      }
      if (!overlong) line.append(start, take);
      pos_ += take;
      if (feed != nullptr) return finish(line, overlong);
    }
  }

 private:
  LineReader(fs::path path, UnpackBudget& budget) : path_(std::move(path)), budget_(budget) {}

  // The next block of the file's own bytes into raw_ (empty at its end).
  core::Result<void, AnalysisError> read_raw() {
    raw_.resize(kReadBuffer);
    const std::size_t n = std::fread(raw_.data(), 1, raw_.size(), file_);
    raw_.resize(n);
    raw_pos_ = 0;
    if (n == 0 && std::ferror(file_)) {
      return core::fail(io_error(path_, std::error_code(errno ? errno : EIO, std::generic_category())));
    }
    return {};
  }

  core::Failure<AnalysisError> gzip_failure(std::string_view reason) const {
    return core::fail(AnalysisError::io(path_.string() + ": gzip: " + std::string(reason)));
  }

  // Unpacks onto out_ at most `cap` bytes; false at the end of the stream.
  core::Result<bool, AnalysisError> unpack(std::size_t cap) {
    while (out_.size() < cap) {
      if (raw_pos_ == raw_.size() && !raw_end_) {
        if (auto read = read_raw(); !read) return core::fail(std::move(read).error());
        raw_end_ = raw_.empty();
      }
      std::string_view in(raw_.data() + raw_pos_, raw_.size() - raw_pos_);
      const std::size_t before = in.size();
      if (auto reason = gzip_->decode(in, out_, cap)) return gzip_failure(std::move(*reason));
      raw_pos_ += before - in.size();
      if (raw_end_ && raw_pos_ == raw_.size() && out_.size() < cap && !gzip_->has_pending_output()) {
        if (!gzip_->complete()) return gzip_failure(std::string(core::compress::kGzipEndsEarly));
        return !out_.empty();
      }
    }
    return true;
  }

  // False at the end of the file.
  core::Result<bool, AnalysisError> refill() {
    pos_ = 0;
    out_.clear();
    if (!gzip_) {
      if (raw_pos_ == raw_.size()) {
        if (auto read = read_raw(); !read) return core::fail(std::move(read).error());
      }
      out_.swap(raw_);
      raw_.clear();
      raw_pos_ = 0;
      return !out_.empty();
    }
    if (cut_) return false;
    std::size_t cap = kReadBuffer;
    if (budget_.left) cap = static_cast<std::size_t>(std::min<std::uint64_t>(cap, *budget_.left));
    if (cap == 0) {
      // The budget is spent: one byte more tells a cut from an end.
      auto more = unpack(1);
      if (!more) return core::fail(std::move(more).error());
      out_.clear();
      cut_ = *more;
      return false;
    }
    auto more = unpack(cap);
    if (!more) return core::fail(std::move(more).error());
    if (budget_.left) *budget_.left -= out_.size();
    return *more;
  }

  // Whether a line was read; an over-long one is handed on as kOverlongLine.
  static bool finish(std::string& line, bool overlong) {
    if (overlong) line.assign(kOverlongLine);
    return overlong || !line.empty();
  }
  fs::path path_;
  UnpackBudget& budget_;
  std::FILE* file_ = nullptr;
  std::optional<core::compress::GzipInflater> gzip_;
  std::string raw_;  // the file's bytes not yet used
  std::size_t raw_pos_ = 0;
  bool raw_end_ = false;
  std::string out_;  // the bytes the lines are cut from
  std::size_t pos_ = 0;
  bool cut_ = false;
};

bool kept_extension(const fs::path& name) {
  const std::string file = name.filename().string();
  const std::size_t dot = file.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ext = core::text::ascii_lower(std::string_view(file).substr(dot + 1));
  return ext == "log" || ext == "txt" || ext == "gz";
}

core::Result<std::vector<fs::path>, AnalysisError> collect_files(const std::vector<fs::path>& paths) {
  std::vector<fs::path> files;
  for (const fs::path& path : paths) {
    // Links are followed, as the console's own expansion does: a folder of
    // links to the server's rotated logs is a folder of logs.
    std::error_code code;
    const fs::file_status status = fs::status(path, code);
    if (code || status.type() != fs::file_type::directory) {
      files.push_back(path);
      continue;
    }
    std::vector<fs::path> kept;
    fs::directory_iterator it(path, code);
    if (code) return core::fail(io_error(path, code));
    for (; it != fs::directory_iterator(); it.increment(code)) {
      if (code) return core::fail(io_error(path, code));
      std::error_code entry_code;
      const fs::file_status entry = fs::status(it->path(), entry_code);
      if (entry_code) continue;
      if (entry.type() == fs::file_type::regular && kept_extension(it->path())) {
        kept.push_back(it->path());
      }
    }
    if (code) return core::fail(io_error(path, code));
    if (kept.empty()) return core::fail(AnalysisError::other(no_log_file_in_folder_message(path)));
    std::sort(kept.begin(), kept.end());
    files.insert(files.end(), kept.begin(), kept.end());
  }
  if (files.empty()) return core::fail(AnalysisError::other(std::string(kNoLogFile)));
  return files;
}

struct Site {
  std::string start_url;
  std::string scheme;
  std::string host;
  std::string origin;
  core::CrawlConfig scope;
};

core::Result<Site, AnalysisError> site_of(std::string_view site_url,
                                          const std::optional<std::string>& host_override,
                                          const core::UrlRewrite& url_rewrite) {
  Site site;
  site.start_url = std::string(core::text::trim_white_space(site_url));
  auto parsed = core::Url::parse(site.start_url);
  if (!parsed) {
    return core::fail(AnalysisError::invalid_url(site.start_url + ": " +
                                                 std::string(core::message(parsed.error()))));
  }
  site.scheme = std::string(parsed->scheme());
  if (site.scheme != "http" && site.scheme != "https") {
    return core::fail(
        AnalysisError::invalid_url(site.start_url + ": " + site.scheme + " sites have no server logs"));
  }
  if (parsed->hostname().empty()) return core::fail(AnalysisError::invalid_url(site.start_url));
  std::string host;
  if (host_override && !core::text::trim_white_space(*host_override).empty()) {
    std::string_view text = *host_override;
    if (auto scheme_end = text.find("://"); scheme_end != std::string_view::npos) {
      text.remove_prefix(scheme_end + 3);
    }
    if (auto slash = text.find('/'); slash != std::string_view::npos) text = text.substr(0, slash);
    text = core::text::trim_white_space(text);
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    host = std::string(text);
  } else {
    host = std::string(parsed->hostname());
    if (!parsed->port().empty()) host += ":" + std::string(parsed->port());
  }
  if (host.empty()) {
    return core::fail(
        AnalysisError::invalid_url(site.start_url + ": no host to resolve log paths against"));
  }
  site.host = host;
  site.origin = site.scheme + "://" + host;
  site.scope.start_urls = {site.origin};
  site.scope.url_rewrite = url_rewrite;
  return site;
}

// One import over its files: the counters, the aggregation and the format
// state of the file being read.
class Import {
 public:
  Import(const Site& site, const CancelledFn& is_cancelled, std::optional<std::uint64_t> max_unpacked)
      : site_(site), is_cancelled_(is_cancelled), budget_{max_unpacked}, max_unpacked_(max_unpacked) {}

  ImportResult read_file(const fs::path& path, const fs::path& source, LogFormat format) {
    file_ = FileState{};
    file_.format = format;
    file_.settled = format != LogFormat::automatic;
    path_ = path;
    auto reader = LineReader::open(path, source, budget_);
    if (!reader) return core::fail(std::move(reader).error());
    std::string raw;
    std::string line;
    for (;;) {
      auto more = (*reader)->next(raw, is_cancelled_);
      if (!more) return core::fail(std::move(more).error());
      if (!*more) break;
      if (is_cancelled_ && is_cancelled_()) {
        return core::fail(AnalysisError::other(std::string(kLogImportCancelled)));
      }
      line.clear();
      core::append_utf8_with_replacement(raw, line);
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      if (core::text::trim_white_space(line).empty()) continue;
      if (line.front() == '#') {
        if (line.size() >= 8 && line.starts_with("#Fields:")) {
          auto fields = read_w3c_fields(std::string_view(line).substr(8));
          if (!fields) return core::fail(AnalysisError::parse(w3c_header_message(path)));
          file_.fields = *fields;
          file_.format = LogFormat::w3c;
          file_.settled = true;
          file_.kept.clear();
        }
        continue;
      }
      if (!file_.settled) {
        file_.kept.push_back(line);
        if (file_.kept.size() == kKeptLines) {
          if (auto r = settle_by_trial(); !r) return r;
        }
        continue;
      }
      if (auto r = data_line(line); !r) return r;
    }
    if (!file_.settled && !file_.kept.empty()) {
      if (auto r = settle_by_trial(); !r) return r;
    }
    if (file_.lines > 0 && file_.parsed == 0) {
      return core::fail(AnalysisError::parse(no_readable_line_message(path)));
    }
    if (file_.lines > 0 && file_.lines < kCheckedLines && file_.unreadable * 2 > file_.lines) {
      return core::fail(AnalysisError::parse(mostly_unreadable_message(path)));
    }
    if (file_.settled) result_.files_read.emplace_back(path, file_.format);
    if ((*reader)->cut()) {
      // The budget is the import's: what this file unpacked to is past it.
      result_.warnings.push_back(path.string() + ": " + core::compress::gzip_cut_message(*max_unpacked_));
    }
    return {};
  }

  LogImport finish() {
    BotRows rows = bot_rows(bots_);
    result_.hits = std::move(rows.hits);
    result_.days = std::move(rows.days);
    result_.urls_capped = rows.urls_capped;
    return std::move(result_);
  }

  LogImport& result() { return result_; }

 private:
  struct FileState {
    LogFormat format = LogFormat::automatic;
    bool settled = false;
    std::optional<W3cFields> fields;
    std::vector<std::string> kept;
    std::uint64_t lines = 0, parsed = 0, unreadable = 0;
  };

  ImportResult settle_by_trial() {
    const bool any = std::any_of(file_.kept.begin(), file_.kept.end(), [](const std::string& l) {
      return parse_combined_line(l).has_value();
    });
    if (!any) return core::fail(AnalysisError::parse(not_a_server_log_message(path_)));
    file_.format = LogFormat::combined;
    file_.settled = true;
    std::vector<std::string> kept = std::move(file_.kept);
    file_.kept.clear();
    for (const std::string& l : kept) {
      if (auto r = data_line(l); !r) return r;
    }
    return {};
  }

  ImportResult data_line(const std::string& line) {
    ++result_.lines_read;
    ++file_.lines;
    auto counted = resolve_line(line);
    if (!counted) return counted;
    if (file_.lines == kCheckedLines && file_.unreadable > kCheckedLines / 2) {
      return core::fail(AnalysisError::parse(mostly_unreadable_message(path_)));
    }
    return {};
  }

  ImportResult resolve_line(const std::string& line) {
    std::optional<LogLine> parsed;
    if (file_.format == LogFormat::w3c) {
      if (!file_.fields) return core::fail(AnalysisError::parse(std::string(kW3cLineBeforeHeader)));
      parsed = parse_w3c_line(line, *file_.fields);
    } else {
      parsed = parse_combined_line(line);
    }
    if (!parsed) return unreadable();
    std::string text;
    if (parsed->path.find("://") != std::string::npos) {
      text = parsed->path;
    } else if (!parsed->host || parsed->host->empty() || *parsed->host == "-") {
      text = site_.origin + parsed->path;
    } else if (parsed->host->find("://") != std::string::npos) {
      std::string_view host = *parsed->host;
      while (!host.empty() && host.back() == '/') host.remove_suffix(1);
      text = std::string(host) + parsed->path;
    } else {
      text = site_.scheme + "://" + *parsed->host + parsed->path;
    }
    auto url = core::url_utils::normalize_url(std::nullopt, text, site_.scope);
    if (!url || !*url) return unreadable();
    ++result_.lines_parsed;
    ++file_.parsed;
    if (!core::url_utils::is_internal_url(**url, site_.scope)) {
      ++result_.other_host_lines;
      return {};
    }
    std::optional<std::string_view> agent;
    if (parsed->user_agent) agent = *parsed->user_agent;
    // The window is that of the kept bot requests, not of every line.
    if (record_bot_hit(bots_, result_.bot_lines, **url, agent, parsed->time, parsed->status,
                       parsed->bytes)) {
      result_.first = result_.first ? std::min(*result_.first, parsed->time) : parsed->time;
      result_.last = result_.last ? std::max(*result_.last, parsed->time) : parsed->time;
    }
    return {};
  }

  ImportResult unreadable() {
    ++result_.lines_unreadable;
    ++file_.unreadable;
    return {};
  }

  const Site& site_;
  const CancelledFn& is_cancelled_;
  UnpackBudget budget_;
  std::optional<std::uint64_t> max_unpacked_;
  FileState file_;
  fs::path path_;
  BotAggregation bots_;
  LogImport result_;
};

}  // namespace

std::string no_log_file_in_folder_message(const fs::path& folder) {
  return "log import: no .log, .txt or .gz file in " + folder.string();
}
std::string w3c_header_message(const fs::path& file) {
  return "log import: " + file.string() +
         ": the #Fields: header needs at least date, time, cs-uri-stem and sc-status";
}
std::string not_a_server_log_message(const fs::path& file) {
  return "log import: " + file.string() + " is not a server log Quarnel can read; " +
         std::string(kFormatsAccepted) +
         " Export the log in one of these formats, or pass the format explicitly.";
}
std::string mostly_unreadable_message(const fs::path& file) {
  return "log import: more than half of the first " + std::to_string(kCheckedLines) +
         " lines of " + file.string() + " could not be read; " + std::string(kFormatsAccepted) +
         " Check that the whole file is one log format.";
}
std::string no_readable_line_message(const fs::path& file) {
  return "log import: no line of " + file.string() + " could be read as a server log; " +
         std::string(kFormatsAccepted) + " Check the file and its format.";
}

core::Result<LogImport, AnalysisError> parse_access_logs(
    const std::vector<fs::path>& paths, std::string_view site_url,
    const std::optional<std::string>& host, LogFormat format, const core::UrlRewrite& url_rewrite,
    const LogProgressFn& progress, const CancelledFn& is_cancelled, const std::vector<fs::path>& sources,
    std::optional<std::uint64_t> max_unpacked_bytes) {
  auto files = sources.empty() ? collect_files(paths) : core::Result<std::vector<fs::path>, AnalysisError>(paths);
  if (!files) return core::fail(std::move(files).error());
  auto site = site_of(site_url, host, url_rewrite);
  if (!site) return core::fail(std::move(site).error());

  Import import(*site, is_cancelled, max_unpacked_bytes);
  import.result().files = *files;
  import.result().host = site->host;
  const std::size_t n = files->size();
  for (std::size_t i = 0; i < n; ++i) {
    const fs::path& file = (*files)[i];
    if (progress) progress(static_cast<float>(i) / static_cast<float>(n), file.string());
    if (is_cancelled && is_cancelled()) {
      return core::fail(AnalysisError::other(std::string(kLogImportCancelled)));
    }
    if (auto r = import.read_file(file, sources.empty() ? file : sources.at(i), format); !r) {
      return core::fail(std::move(r).error());
    }
  }
  if (progress) progress(1.0f, "");
  return import.finish();
}

}  // namespace quarnel::analysis
