// Downloading and installing the managed browser build. The archive goes to
// one partial file below the install root, which is the only resume state:
// an attempt continues it with a Range request, retries follow growing
// pauses, and the finished file is accepted only when its SHA-256 matches
// the pinned build's (size and MD5 are checked as well when known).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/json/json.h"
#include "core/result.h"
#include "render/managed_browser.h"

namespace quarnel::core::async {
class BlockingPool;
}

namespace quarnel::render {

enum class InstallPhase : std::uint8_t { Resolving, Downloading, Verifying, Extracting, Finalizing, Done };

std::string_view install_phase_name(InstallPhase phase);

struct InstallProgress {
  InstallPhase phase = InstallPhase::Resolving;
  std::uint64_t done = 0;
  std::optional<std::uint64_t> total;
  friend bool operator==(const InstallProgress&, const InstallProgress&) = default;
};

// Called for every report, possibly from a blocking-pool thread; it must not
// block for long.
using InstallProgressFn = std::function<void(const InstallProgress&)>;

// The HTTP client settings of the download; `build_download_client` checks
// the proxy before any attempt.
struct DownloadClient {
  std::optional<std::string> proxy;
  std::string user_agent;
  std::chrono::seconds connect_timeout{30};
  std::chrono::seconds read_timeout{60};  // no data for this long fails the transfer
};

core::Result<DownloadClient, RenderError> build_download_client(const ChromiumManager& manager);

std::string browser_download_url(Platform platform, std::string_view version,
                                 std::string_view base_url);

struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::optional<std::uint64_t> total;  // absent for "*"
  friend bool operator==(const ContentRange&, const ContentRange&) = default;
};

// "bytes 1000-2047/2048" or "bytes 1000-2047/*"; none for anything else.
std::optional<ContentRange> parse_content_range(std::string_view value);

// The md5 of the first "x-goog-hash" value that carries one, as lower-case
// hexadecimal; none when no value has one or it is not Base64.
std::optional<std::string> server_md5_from_header(
    const std::vector<std::pair<std::string, std::string>>& headers);

// Size, then MD5, then SHA-256, each against the manager's expected value;
// the SHA-256 must be known.
core::Result<void, RenderError> check_digest(const ChromiumManager& manager, std::uint64_t size,
                                             std::string_view md5, std::string_view sha256);

// The managed executable's path, downloading and installing the build first
// when it is not installed. File work runs on `pool`.
boost::asio::awaitable<core::Result<std::filesystem::path, RenderError>> ensure_installed(
    ChromiumManager manager, InstallProgressFn progress, core::async::BlockingPool& pool);

// Timing of the retries, shortened by tests.
struct DownloadTiming {
  std::chrono::milliseconds retry_step{500};  // attempt n waits n steps
};
boost::asio::awaitable<core::Result<std::filesystem::path, RenderError>> ensure_installed(
    ChromiumManager manager, InstallProgressFn progress, core::async::BlockingPool& pool,
    DownloadTiming timing);

}  // namespace quarnel::render

namespace quarnel::core::json {

template <>
struct JsonEnum<render::InstallPhase> {
  static constexpr std::array<std::string_view, 6> names = {
      "Resolving", "Downloading", "Verifying", "Extracting", "Finalizing", "Done"};
};

template <>
struct JsonRecord<render::InstallProgress> {
  static RecordDesc<render::InstallProgress> describe();
};

}  // namespace quarnel::core::json
