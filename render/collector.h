// The page-event collector: while one page renders, it applies the tab's
// CDP events (network requests, responses, lifecycle, console, exceptions,
// log entries) to one CollectorState, and intercepts requests through the
// Fetch domain to refuse blocked resource kinds and to add the crawl's
// Authorization header to requests of the page's own origin. The page render
// polls the state while it waits and takes the records out at the end.
//
// Events reach the collector in arrival order on the connection's reader;
// each is applied in one locked section, and the lock is never held while
// waiting for the browser.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/async/notifier.h"
#include "core/json/value.h"
#include "core/result.h"
#include "render/cdp_tab.h"
#include "render/render_options.h"
#include "render/render_records.h"

namespace quarnel::render {

struct LifecycleEvent {
  std::string frame_id;
  std::string loader_id;
  std::string name;
};

struct DocumentResponse {
  std::string frame_id;  // empty when the event had none
  std::string url;
  std::uint16_t status = 0;
};

// The Authorization header the collector adds to the page origin's requests.
struct AuthHeader {
  std::string origin;  // scheme://host[:port]
  std::string value;   // "Basic " + Base64(user:password)
};

struct CollectorState {
  CollectorState(std::uint64_t max_requests, std::uint64_t max_console_messages, bool capture_requests)
      : max_requests(max_requests), max_console_messages(max_console_messages), capture_requests(capture_requests) {}

  // Told after every lifecycle event and every finished or failed load, so
  // that a wait for the page wakes at once instead of at its next poll.
  core::async::Notifier changed;

  std::mutex mutex;  // guards everything below

  std::vector<RequestRecord> requests;  // in first-seen order
  std::vector<ConsoleMessage> console;
  std::vector<PageError> page_errors;
  std::vector<LifecycleEvent> lifecycle;
  std::vector<DocumentResponse> documents;
  std::optional<std::string> main_frame_id;
  std::optional<std::chrono::steady_clock::time_point> last_activity;
  std::unordered_map<std::string, std::size_t> request_index;  // newest record of each id
  std::unordered_set<std::string> in_flight;
  std::unordered_set<std::string> in_flight_documents;
  std::unordered_set<std::string> blocked_ids;
  const std::uint64_t max_requests;
  const std::uint64_t max_console_messages;
  const bool capture_requests;

  // The caller holds `mutex` for these.
  bool document_loading() const;
  bool load_fired(std::string_view loader_id) const;
  std::vector<RequestRecord> take_requests();
  // Applies one event (every kind but Fetch.requestPaused).
  void apply(std::string_view method, const core::json::Value& params);
};

// The collector attached to a tab; stop() (or the destructor) detaches it.
class CollectorAttachment {
 public:
  CollectorAttachment() = default;
  explicit CollectorAttachment(CdpTab tab) : tab_(std::move(tab)) {}
  CollectorAttachment(CollectorAttachment&& other) noexcept : tab_(std::move(other.tab_)) { other.tab_.reset(); }
  CollectorAttachment& operator=(CollectorAttachment&& other) noexcept;
  ~CollectorAttachment() { stop(); }
  void stop();

 private:
  std::optional<CdpTab> tab_;
};

boost::asio::awaitable<core::Result<CollectorAttachment, RenderError>> collect_page_events(
    const CdpTab& tab, std::shared_ptr<CollectorState> state, const std::vector<BlockedResourceKind>& blocked_kinds,
    std::optional<AuthHeader> auth_header);

// The CDP resource type names a collector knows; anything else reads "Other".
std::string_view resource_type_name(std::string_view cdp_type);

// The text up to the first line feed (a carriage return before it
// dropped), without trailing white space.
std::string first_line(std::string_view text);

}  // namespace quarnel::render
