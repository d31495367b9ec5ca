// ExternalLane: the checks of links to other sites, carried apart from the
// crawl workers. A worker that claims an external URL hands it over and
// claims its next URL at once, so the site's own pages never wait behind a
// host that is slow to resolve, to connect or to answer. The lane carries at
// most `width` URLs at once and each origin's URLs one after another (a host
// is looked up and tried once at a time, and the fetcher remembers one it
// found unreachable), taking the origins in turn. A handed-over URL stays in
// progress until it is carried; URLs still waiting at a stop stay in flight
// for the run to queue again.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "crawler/crawl_store.h"

namespace quarnel::crawler {

class ExternalLane {
 public:
  struct Item {
    std::string origin;
    FrontierUrl url;
  };

  explicit ExternalLane(std::size_t width) : width_(width == 0 ? 1 : width) {}

  // Never waits. True when the caller should start one more carrier, which
  // then takes its URLs with next().
  bool submit(std::string origin, FrontierUrl url);
  // The next URL for a carrier, or none: then the carrier ends (and no
  // longer counts). `stopping` ends it whatever is waiting.
  std::optional<Item> next(bool stopping);
  // The carrier finished a URL of `origin`; the origin's next URL may go.
  void done(const std::string& origin);
  // A carrier that ended without next() saying so (it failed).
  void abandon();
  // No carrier runs.
  bool idle() const;

  std::size_t width() const { return width_; }

 private:
  struct Origin {
    bool busy = false;   // a carrier holds one of its URLs
    bool ready = false;  // listed in ready_
    std::deque<FrontierUrl> waiting;
  };
  const std::size_t width_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Origin> origins_;
  std::deque<std::string> ready_;  // origins with a URL to carry and no carrier
  std::size_t running_ = 0;
};

// The external URLs carried at once: as many as the crawl has workers, and
// at least 128, since each is on a host of its own and a host that never
// answers its lookup costs nothing while it waits: 200 silent hosts at the
// 10 s external connect limit then take two rounds, not thirteen.
inline constexpr std::size_t kMinExternalLaneWidth = 128;
std::size_t external_lane_width(std::size_t threads);

}  // namespace quarnel::crawler
