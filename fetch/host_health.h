// HostHealth: what the fetcher learned this run about hosts that cannot be
// reached. A host that does not resolve or refuses connections, or one that
// never answered a request and let it time out (a host that accepts and then
// stays silent), gets its failure cached for a few minutes: its later URLs get
// the same error at once instead of each waiting for its own DNS lookup,
// connection attempt, retries or timeout. A host that has answered once is
// never taken for stalled by a later timeout: one slow page is not a dead site.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "fetch/fetch_records.h"

namespace quarnel::fetch {

class HostHealth {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::minutes kRemembered{5};

  // The cached failure of `key` (a host_key), if one is still remembered.
  std::optional<SendError> known_failure(const std::string& key, Clock::time_point now = Clock::now());
  // The host answered a request (any status).
  void answered(const std::string& key);
  // A request to the host failed after its retries; kept when it says the
  // host is unreachable.
  void failed(const std::string& key, const SendError& error, Clock::time_point now = Clock::now());

 private:
  struct State {
    bool answered = false;
    std::optional<SendError> failure;
    Clock::time_point until{};
  };
  std::mutex mutex_;
  std::unordered_map<std::string, State> hosts_;
};

}  // namespace quarnel::fetch
