// The updater's HTTP client: one per updater, built once, used by every
// check. Requests are blocking (a check runs on a thread of its own), follow
// redirects over http and https only (never from https down to http), and
// must end within their time limit, body included: 30 s for the manifest and
// its signature, 600 s for an installer. An answer from 400 to 599 is a
// failure, and so is a body longer than the caller allows: the transfer
// stops at the first byte past it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace quarnel::updater {

inline constexpr std::chrono::seconds kFetchLimit{30};
inline constexpr std::chrono::seconds kDownloadLimit{600};
// The feed's two files are a few kilobytes: a manifest with long release
// notes stays far below 1 MiB, a signature file is 90 bytes.
inline constexpr std::uint64_t kMaxManifestBytes = 1 << 20;
inline constexpr std::uint64_t kMaxSignatureBytes = 4096;

class HttpClient {
 public:
  // None when libcurl cannot be set up. `ca_file`, when given, holds the
  // certificates trusted instead of the system's (tests serve https on
  // loopback under a certificate of their own).
  static std::optional<HttpClient> build(std::string user_agent,
                                         std::optional<std::filesystem::path> ca_file = std::nullopt);

  const std::string& user_agent() const { return user_agent_; }

  // The whole body of at most `max_bytes`, or why not.
  core::Result<std::string, std::string> fetch_bytes(const std::string& url,
                                                     std::chrono::seconds limit = kFetchLimit,
                                                     std::uint64_t max_bytes = kMaxManifestBytes) const;

  // The body into `part`, which never grows past `max_bytes`. What the file
  // already holds is continued with a Range request; a server that answers
  // the whole file, refuses the range or answers another range makes the
  // download start again from its beginning. An interrupted transfer leaves
  // what arrived, to be continued; one that would pass `max_bytes` leaves
  // what fitted.
  // The updater passes the installer's declared size.
  core::Result<void, std::string> download(const std::string& url, const std::filesystem::path& part,
                                           std::chrono::seconds limit = kDownloadLimit,
                                           std::uint64_t max_bytes = UINT64_MAX) const;

 private:
  HttpClient(std::string user_agent, std::optional<std::filesystem::path> ca_file)
      : user_agent_(std::move(user_agent)), ca_file_(std::move(ca_file)) {}
  std::string user_agent_;
  std::optional<std::filesystem::path> ca_file_;
};

// "more than N bytes": the failure of an answer longer than allowed.
std::string too_long_text(const std::string& url, std::uint64_t max_bytes);

}  // namespace quarnel::updater
