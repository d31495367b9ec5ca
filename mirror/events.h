// What one mirror run tells the outside world: the events handed to its sink
// while it runs, and the report it returns. Every event of a run comes from
// the run's own task, one at a time, after the step that caused it has let
// go of the engine lock; the report counts only that run.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json/json.h"

namespace quarnel::mirror {

enum class StopReason : std::uint8_t { completed, cancelled, quota_reached };

struct FailureRecord {
  std::string url;
  std::string error;
  // Why, as its code (failure_cause.h) for a front end to word, with the
  // server's status or the system's error number where it has one; none in
  // a record of a cause only `error` says, and in records kept before.
  std::optional<std::string> cause = std::nullopt;
  std::optional<std::uint32_t> status = std::nullopt;
  std::optional<std::int64_t> system_error = std::nullopt;
  // An error page that the options asked to keep was saved as the file.
  bool content_saved = false;
  // Keys of mirrors.json this version does not know, written back by its
  // next save.
  core::json::Object unknown_keys{};
  friend bool operator==(const FailureRecord&, const FailureRecord&) = default;
};

inline constexpr std::size_t kKeptStartSkips = 10;

struct MirrorReport {
  StopReason stop_reason = StopReason::completed;
  std::uint64_t files_saved = 0;
  std::uint64_t files_skipped = 0;
  std::uint64_t files_unchanged = 0;
  std::uint64_t files_failed = 0;
  std::uint64_t bytes_downloaded = 0;
  std::uint64_t documents_converted = 0;
  double duration_secs = 0;
  std::vector<FailureRecord> failures;
  // Documents larger than the mirror reads for links (mirror/link_read_limit.h):
  // saved whole, their links read to the limit; and sitemaps whose URLs were
  // read only in part (mirror/sitemap.h). `error` says so.
  std::vector<FailureRecord> links_cut;
  // Start URLs the run never got to, each with why (robots.txt disallows
  // it, it redirects off the site), the first kKeptStartSkips of them: with
  // nothing saved, kept or failed, the run reached nothing.
  std::vector<FailureRecord> start_skipped;
  std::filesystem::path output_dir;
  std::optional<std::filesystem::path> root_index_path;
  std::filesystem::path state_file;
  // As FailureRecord's.
  core::json::Object unknown_keys{};
  friend bool operator==(const MirrorReport&, const MirrorReport&) = default;
};

namespace event {
struct Started {
  std::vector<std::string> urls;
  std::filesystem::path output_dir;
  friend bool operator==(const Started&, const Started&) = default;
};
struct FileSaved {
  std::string url;
  std::filesystem::path path;
  std::uint64_t bytes = 0;
  friend bool operator==(const FileSaved&, const FileSaved&) = default;
};
struct Skipped {
  std::string url;
  std::string message;
  friend bool operator==(const Skipped&, const Skipped&) = default;
};
struct Failed {
  std::string url;
  std::string error;
  friend bool operator==(const Failed&, const Failed&) = default;
};
// A download attempt failed with an error worth another try: sent before the
// pause, so a front end can say why the run seems to stand still. `tries` is
// the option's limit (0: no limit); `attempt` the attempt that failed.
struct Retrying {
  std::string url;
  std::uint32_t attempt = 0;
  std::uint32_t tries = 0;
  std::chrono::milliseconds delay{0};
  std::string error;
  // The error's cause code and figures, as a FailureRecord keeps them.
  std::optional<std::string> cause = std::nullopt;
  std::optional<std::uint32_t> status = std::nullopt;
  std::optional<std::int64_t> system_error = std::nullopt;
  friend bool operator==(const Retrying&, const Retrying&) = default;
};
struct Progress {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t queued = 0;
  friend bool operator==(const Progress&, const Progress&) = default;
};
struct Converting {
  std::uint64_t documents = 0;
  friend bool operator==(const Converting&, const Converting&) = default;
};
struct Finished {
  StopReason stop_reason = StopReason::completed;
  friend bool operator==(const Finished&, const Finished&) = default;
};
}  // namespace event

using MirrorEvent = std::variant<event::Started, event::FileSaved, event::Skipped, event::Failed,
                                 event::Progress, event::Converting, event::Finished, event::Retrying>;

// The receiver of a run's events. Called synchronously, never under the
// engine lock; it must not block.
class MirrorEventSink {
 public:
  virtual ~MirrorEventSink() = default;
  virtual void emit(MirrorEvent event) = 0;
};

// A sink that drops everything.
class NoMirrorEvents final : public MirrorEventSink {
 public:
  void emit(MirrorEvent) override {}
};

}  // namespace quarnel::mirror

namespace quarnel::core::json {
template <>
struct JsonEnum<mirror::StopReason> {
  static constexpr std::array<std::string_view, 3> names = {"completed", "cancelled",
                                                            "quota_reached"};
};
template <>
struct JsonRecord<mirror::FailureRecord> {
  static constexpr auto unknown_members = &mirror::FailureRecord::unknown_keys;
  static constexpr bool unknown_members_in_files_only = true;
  static RecordDesc<mirror::FailureRecord> describe();
};
template <>
struct JsonRecord<mirror::MirrorReport> {
  static constexpr auto unknown_members = &mirror::MirrorReport::unknown_keys;
  static constexpr bool unknown_members_in_files_only = true;
  static RecordDesc<mirror::MirrorReport> describe();
};
}  // namespace quarnel::core::json
