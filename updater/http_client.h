// The updater's HTTP client: one per updater, built once, used by every
// check. Requests are blocking (a check runs on a thread of its own), follow
// redirects over http and https only, and must end within their time limit,
// body included: 30 s for the manifest and its signature, 600 s for an
// installer. An answer from 400 to 599 is a failure.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace quarnel::updater {

inline constexpr std::chrono::seconds kFetchLimit{30};
inline constexpr std::chrono::seconds kDownloadLimit{600};

class HttpClient {
 public:
  // None when libcurl cannot be set up.
  static std::optional<HttpClient> build(std::string user_agent);

  const std::string& user_agent() const { return user_agent_; }

  // The whole body (no size limit: the feed's two files are small), or why not.
  core::Result<std::string, std::string> fetch_bytes(const std::string& url,
                                                     std::chrono::seconds limit = kFetchLimit) const;

  // The body into `part`. What the file already holds is continued with a
  // Range request; a server that answers the whole file, refuses the range
  // or answers another range makes the download start again from its
  // beginning. An interrupted transfer leaves what arrived, to be continued.
  core::Result<void, std::string> download(const std::string& url, const std::filesystem::path& part,
                                           std::chrono::seconds limit = kDownloadLimit) const;

 private:
  explicit HttpClient(std::string user_agent) : user_agent_(std::move(user_agent)) {}
  std::string user_agent_;
};

}  // namespace quarnel::updater
