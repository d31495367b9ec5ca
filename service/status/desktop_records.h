// The desktop backend's records that the service's background tasks fill: the
// notices and finished jobs the window turns into messages, the mirror of the
// shown crawl's state, the window's crawl-event messages, the copy of the
// download list and the browser-status cache. The backend owns them (behind a
// shared state the tasks reach only weakly) and the window reads them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "crawler/crawl_state.h"
#include "service/browser/browser_support.h"
#include "service/crawls/told_state.h"
#include "service/mirror/mirror_jobs.h"
#include "service/service_error.h"

namespace quarnel::service {

inline constexpr std::size_t kMaxWaitingNotices = 50;

// What a notice of the service's own tasks tells, for the window to word in
// its language; `text` is the window's words of a notice it made itself.
enum class NoticeKind : std::uint8_t {
  text,
  // A crawl failed: `subject` is its id, `cause` why.
  crawl_failed,
  // The managed browser was installed, or its installation failed (`cause`).
  browser_installed,
  browser_install_failed,
  // Pausing, resuming or stopping the shown crawl failed (`cause`).
  control_failed,
};

struct Notice {
  Notice() = default;
  Notice(bool error_in, std::string text_in, bool warning_in = false)
      : error(error_in), text(std::move(text_in)), warning(warning_in) {}

  bool error = false;
  std::string text;
  // Something went wrong and the job went on without it; not an error.
  bool warning = false;
  NoticeKind kind = NoticeKind::text;
  std::string subject;
  std::optional<ServiceError> cause;
  friend bool operator==(const Notice&, const Notice&) = default;
};

// A push while 50 or more notices wait drops the new one.
class NoticeQueue {
 public:
  void push(bool error, std::string text);
  void push_warning(std::string text);
  // A record the window words; an error when it has a cause.
  void push_record(NoticeKind kind, std::string subject, std::optional<ServiceError> cause);
  std::vector<Notice> take_all();
  std::size_t waiting() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Notice> notices_;
};

namespace finished {
struct Crawl {
  std::uint64_t crawled = 0;
  bool ok = false;
  friend bool operator==(const Crawl&, const Crawl&) = default;
};
struct Download {
  std::string site;
  std::uint64_t files = 0;
  bool ok = false;
  friend bool operator==(const Download&, const Download&) = default;
};
struct Schedule {
  std::string name;
  bool ok = false;
  bool regression = false;
  friend bool operator==(const Schedule&, const Schedule&) = default;
};
struct Browser {
  std::string error;  // empty on success
  bool ok = false;
  // The failure, with its cause for the window to word.
  std::optional<ServiceError> cause = std::nullopt;
  friend bool operator==(const Browser&, const Browser&) = default;
};
// The last two are the window's own jobs; the backend never queues them.
struct Export {
  std::string text;
  bool ok = false;
  friend bool operator==(const Export&, const Export&) = default;
};
struct Compare {
  bool ok = false;
  friend bool operator==(const Compare&, const Compare&) = default;
};
}  // namespace finished
using FinishedJob = std::variant<finished::Crawl, finished::Download, finished::Schedule, finished::Browser,
                                 finished::Export, finished::Compare>;

class FinishedJobs {
 public:
  void push(FinishedJob job);
  // Dropped while 50 or more wait.
  void push_bounded(FinishedJob job);
  std::vector<FinishedJob> take_all();

 private:
  std::mutex mutex_;
  std::vector<FinishedJob> jobs_;
};

struct CrawlStateMirror {
  std::mutex mutex;
  crawler::CrawlState state = crawler::CrawlState::idle;
  // The paused state of a crawl that no job runs (stopped_short).
  bool stopped = false;
  // What is told of the crawl (told_state.h): its outcome, whether its
  // analysis ran, its pages and errors.
  ToldState told;
  crawler::CrawlProgress progress;
  std::uint64_t memory_bytes = 0;
};

// A message on the window's crawl-event channel.
namespace window_message {
struct State {
  crawler::CrawlState state;
};
struct Progress {
  crawler::CrawlProgress progress;
};
}  // namespace window_message
using WindowMessage = std::variant<window_message::State, window_message::Progress>;

struct BrowserStatusCache {
  std::mutex mutex;
  std::optional<BrowserStatus> status;
  std::optional<std::chrono::steady_clock::time_point> refreshed;
  // The last installation's failure: its text and its cause.
  std::optional<ServiceError> last_install_error;
};

// The backend state the status task follows; the task holds it weakly.
struct DesktopBackendState {
  std::mutex mutex;
  std::optional<std::string> shown_crawl;  // the crawl the window shows
  std::vector<MirrorJob> download_list;
  std::uint64_t process_memory = 0;  // from the last system status

  CrawlStateMirror crawl_state;
  BrowserStatusCache browser;
  NoticeQueue notices;
  FinishedJobs finished_jobs;
  // The window's crawl-event channel; a message that cannot be delivered is dropped.
  std::function<void(WindowMessage)> send_to_window;
  // The backend's synchronisation of its schedule table with the settings.
  std::function<void()> sync_schedules;
};

}  // namespace quarnel::service
