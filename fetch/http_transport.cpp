#include "fetch/http_transport.h"

#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <type_traits>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/async/wait_list.h"
#include "core/records/page_cut.h"
#include "core/text/ascii.h"
#include "fetch/content_decoder.h"
#include "fetch/header_text.h"
#include "fetch/send_error.h"

namespace quarnel::fetch {

namespace asio = boost::asio;

// What a streamed transfer shares with its reader. The list's mutex guards
// the fields; the transport's mutex is never taken under it.
struct BodyStream::Channel {
  core::async::WaitList waiters;
  std::string buffer;
  bool paused = false;  // the write callback refused data: resume on the next read
  bool done = false;
  std::optional<SendError> failure;
  std::weak_ptr<HttpTransport::Impl> impl;
  std::uint64_t id = 0;
};

namespace {

// A reader this far behind pauses the transfer.
constexpr std::size_t kStreamBuffer = 256 * 1024;
// Without a size limit, the most room taken at once on a server's word.
constexpr std::uint64_t kReservedBodyBytes = 8 * 1024 * 1024;
// All the header lines of a response: what curl reads of one line, so that
// a long line and many lines are refused alike, before curl's own limits
// (one line, three lines' worth in all) give other words.
constexpr std::uint64_t kMaxHeaderBytes = CURL_MAX_HTTP_HEADER;

std::once_flag g_curl_init;

// The waiting coroutine's completion handler, resumed on its own executor.
struct Completion {
  virtual ~Completion() = default;
  virtual void complete(TransportResponse response) = 0;
};

template <class H>
struct CompletionOf final : Completion {
  explicit CompletionOf(H h) : handler(std::move(h)) {}
  void complete(TransportResponse response) override {
    auto ex = asio::get_associated_executor(handler);
    asio::post(ex, [h = std::move(handler), r = std::move(response)]() mutable {
      std::move(h)(std::move(r));
    });
  }
  H handler;
};

struct StreamCompletion {
  virtual ~StreamCompletion() = default;
  virtual void complete(StreamedResponse response) = 0;
};

template <class H>
struct StreamCompletionOf final : StreamCompletion {
  explicit StreamCompletionOf(H h) : handler(std::move(h)) {}
  void complete(StreamedResponse response) override {
    auto ex = asio::get_associated_executor(handler);
    auto shared = std::make_shared<StreamedResponse>(std::move(response));
    asio::post(ex, [h = std::move(handler), shared]() mutable { std::move(h)(std::move(*shared)); });
  }
  H handler;
};

struct Transfer {
  std::uint64_t id = 0;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  TransportRequest request;
  TransportResponse response;
  std::unique_ptr<Completion> completion;
  std::unique_ptr<StreamCompletion> stream_completion;
  std::chrono::steady_clock::time_point start;
  char errbuf[CURL_ERROR_SIZE] = {};
  bool headers_done = false;
  std::shared_ptr<BodyStream::Channel> stream;  // a streamed transfer
  bool head_delivered = false;
  std::chrono::steady_clock::time_point last_activity;
  std::optional<asio::steady_timer> idle_timer;
  bool content_encoded = false;
  bool chunked = false;
  std::optional<std::uint64_t> content_length;
  bool decode = false;                      // undo the body's content codings
  std::unique_ptr<ContentDecoder> decoder;  // set when there are codings to undo
  std::uint64_t header_bytes = 0;  // of the response headers so far
  std::optional<SendError> body_failure;    // the bytes were not what their codings say

  // The headers of a streamed transfer go to its waiter; the body follows
  // through the channel.
  void deliver_head() {
    if (head_delivered || !stream_completion) return;
    head_delivered = true;
    StreamedResponse out;
    out.head.got_response = true;
    out.head.status = response.status;
    out.head.raw_headers = response.raw_headers;
    out.head.status_line = response.status_line;
    out.head.elapsed = std::chrono::steady_clock::now() - start;
    out.body = std::make_unique<BodyStream>(stream);
    auto done = std::move(stream_completion);
    done->complete(std::move(out));
  }
};

struct Socket {
  curl_socket_t fd = CURL_SOCKET_BAD;
  std::optional<asio::posix::stream_descriptor> descriptor;
  bool owned = false;  // opened by us, closed through curl's close callback
  int want = 0;        // CURL_POLL_IN / OUT / INOUT
  bool reading = false;
  bool writing = false;
};

}  // namespace

struct HttpTransport::Impl : std::enable_shared_from_this<HttpTransport::Impl> {
  asio::strand<asio::any_io_executor> strand;
  TransportSettings settings;
  CURLM* multi = nullptr;
  std::optional<asio::steady_timer> timer;
  // Curl's timer: the deadline it asked for, the one the wait is armed for
  // (each arming has a new generation), and whether an "at once" is posted.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::optional<std::chrono::steady_clock::time_point> armed;
  std::uint64_t timer_generation = 0;
  bool timeout_posted = false;
  std::unordered_map<curl_socket_t, std::shared_ptr<Socket>> sockets;
  std::vector<CURL*> idle_easy;
  std::unordered_map<CURL*, Transfer*> running;
  // Transfers whose waiter went away before they were started.
  std::unordered_set<std::uint64_t> cancelled_early;
  std::atomic<std::uint64_t> next_id{1};
  // Serialises every use of curl with shutdown, which may run on any thread.
  std::mutex mutex;
  bool closed = false;

  explicit Impl(asio::any_io_executor ex, TransportSettings s)
      : strand(asio::make_strand(ex)), settings(std::move(s)) {}

  ~Impl() { shutdown(); }

  void shutdown() {
    if (closed) return;
    closed = true;
    for (auto& [easy, t] : running) {
      curl_multi_remove_handle(multi, easy);
      finish(t, CURLE_ABORTED_BY_CALLBACK, /*shutting_down=*/true);
    }
    running.clear();
    for (CURL* e : idle_easy) curl_easy_cleanup(e);
    idle_easy.clear();
    if (multi) curl_multi_cleanup(multi);  // closes the cached connections through close_cb
    multi = nullptr;
    for (auto& [fd, s] : sockets) {
      if (s->descriptor) {
        if (s->owned) {
          boost::system::error_code ec;
          s->descriptor->close(ec);
        } else {
          s->descriptor->release();
        }
        s->descriptor.reset();
      }
    }
    sockets.clear();
    timer.reset();
  }

  // --- curl callbacks (called inside curl calls, under the mutex) ---

  static curl_socket_t open_cb(void* clientp, curlsocktype, curl_sockaddr* addr) {
    auto* self = static_cast<Impl*>(clientp);
    int fd = ::socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
    if (fd < 0) return CURL_SOCKET_BAD;
    auto s = std::make_shared<Socket>();
    s->fd = fd;
    s->owned = true;
    boost::system::error_code ec;
    s->descriptor.emplace(self->strand);
    s->descriptor->assign(fd, ec);
    if (ec) {
      ::close(fd);
      return CURL_SOCKET_BAD;
    }
    self->sockets[fd] = std::move(s);
    return fd;
  }

  static int close_cb(void* clientp, curl_socket_t fd) {
    auto* self = static_cast<Impl*>(clientp);
    auto it = self->sockets.find(fd);
    if (it == self->sockets.end()) return ::close(fd);
    auto s = it->second;
    self->sockets.erase(it);
    boost::system::error_code ec;
    if (s->descriptor) s->descriptor->close(ec);
    s->descriptor.reset();
    s->want = 0;
    return 0;
  }

  static int socket_cb(CURL*, curl_socket_t fd, int what, void* userp, void*) {
    auto* self = static_cast<Impl*>(userp);
    auto it = self->sockets.find(fd);
    if (what == CURL_POLL_REMOVE) {
      if (it != self->sockets.end()) {
        auto s = it->second;
        s->want = 0;
        if (!s->owned) {
          // A descriptor curl opened itself (the resolver's wake-up pipe):
          // stop watching it but leave closing to curl.
          self->sockets.erase(it);
          if (s->descriptor) {
            boost::system::error_code ec;
            s->descriptor->cancel(ec);
            s->descriptor->release();
            s->descriptor.reset();
          }
        } else if (s->descriptor) {
          boost::system::error_code ec;
          s->descriptor->cancel(ec);
        }
      }
      return 0;
    }
    std::shared_ptr<Socket> s;
    if (it == self->sockets.end()) {
      s = std::make_shared<Socket>();
      s->fd = fd;
      s->descriptor.emplace(self->strand);
      boost::system::error_code ec;
      s->descriptor->assign(fd, ec);
      if (ec) return -1;
      self->sockets[fd] = s;
    } else {
      s = it->second;
    }
    s->want = what;
    self->arm(s);
    return 0;
  }

  // Curl moves its one timer after nearly every socket action. A new wait
  // each time would cost a cancellation, an allocation and a system call to
  // reprogram the reactor, so the wait stays armed instead: a later deadline
  // is only noted (the wait then wakes early and waits again), an earlier one
  // arms it anew, and "at once" is a post.
  static int timer_cb(CURLM*, long timeout_ms, void* userp) {
    auto* self = static_cast<Impl*>(userp);
    if (!self->timer) return 0;
    if (timeout_ms < 0) {
      self->deadline.reset();
      return 0;
    }
    const auto now = std::chrono::steady_clock::now();
    self->deadline = now + std::chrono::milliseconds(timeout_ms);
    if (timeout_ms == 0) {
      if (!self->timeout_posted) {
        self->timeout_posted = true;
        asio::post(self->strand, [weak = self->weak_from_this()] {
          auto impl = weak.lock();
          if (!impl) return;
          std::lock_guard lock(impl->mutex);
          impl->timeout_posted = false;
          impl->on_timeout();
        });
      }
      return 0;
    }
    if (!self->armed || *self->armed > *self->deadline) self->arm_timer(*self->deadline);
    return 0;
  }

  void arm_timer(std::chrono::steady_clock::time_point at) {
    armed = at;
    const std::uint64_t generation = ++timer_generation;
    timer->expires_at(at);  // a wait still pending ends as cancelled and is ignored
    timer->async_wait(asio::bind_executor(
        strand, [weak = weak_from_this(), generation](boost::system::error_code ec) {
          if (ec) return;
          auto impl = weak.lock();
          if (!impl) return;
          std::lock_guard lock(impl->mutex);
          if (generation != impl->timer_generation) return;
          impl->armed.reset();
          impl->on_timeout();
        }));
  }

  // Tells curl its timeout has come, if it has; otherwise waits on for it.
  void on_timeout() {
    if (closed || !deadline) return;
    if (*deadline > std::chrono::steady_clock::now()) {
      if (!armed || *armed > *deadline) arm_timer(*deadline);
      return;
    }
    deadline.reset();  // curl sets the next one from inside the call
    int running = 0;
    curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
    collect();
  }

  // curl's callbacks are C: nothing is thrown through them. A transfer
  // whose bytes cannot be kept ends with the reason.
  static size_t header_cb(char* data, size_t size, size_t n, void* userp) {
    auto* t = static_cast<Transfer*>(userp);
    try {
      return header_line(t, data, size * n);
    } catch (const std::exception&) {
      t->body_failure = SendError{FetchErrorKind::other, "out of memory reading the response headers", false};
      return 0;
    }
  }

  static size_t header_line(Transfer* t, char* data, size_t len) {
    std::string_view line(data, len);
    if (t->headers_done) return len;  // trailers after a chunked body are not headers
    t->last_activity = std::chrono::steady_clock::now();
    // The headers of all the answers to one request (interim ones too)
    // are held to what curl takes of one line.
    t->header_bytes += len;
    if (t->header_bytes > kMaxHeaderBytes) {
      t->body_failure = SendError{FetchErrorKind::too_large,
                                  core::header_refused_message(t->header_bytes, kMaxHeaderBytes), false};
      return 0;
    }
    if (line.starts_with("HTTP/")) {
      // A new status line: an interim (1xx) answer's headers are dropped.
      std::string_view status = line;
      while (!status.empty() && (status.back() == '\n' || status.back() == '\r')) status.remove_suffix(1);
      t->response.status_line = std::string(status);
      t->response.raw_headers.clear();
      t->headers_done = false;
      t->content_encoded = false;
      t->chunked = false;
      t->content_length.reset();
      return len;
    }
    std::string_view trimmed = line;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) {
      trimmed.remove_suffix(1);
    }
    if (trimmed.empty()) {
      long code = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
      if (code >= 100 && code < 200) return len;
      t->headers_done = true;
      t->response.status = static_cast<std::uint16_t>(code);
      if (t->decode && t->content_encoded) {
        std::vector<std::string_view> codings;
        for (const auto& [name, value] : t->response.raw_headers) {
          if (name == "content-encoding") codings.push_back(value);
        }
        t->decoder = ContentDecoder::for_codings(codings);
      }
      if (t->stream) {
        t->deliver_head();
        return len;
      }
      std::uint64_t limit = t->request.max_body;
      if (t->content_length && !t->content_encoded && !t->chunked) t->response.announced_size = t->content_length;
      if (limit > 0 && !t->request.keep_start && t->response.announced_size && *t->response.announced_size > limit) {
        t->response.refused_size = *t->content_length;
        return 0;  // stop before the body
      }
      // A body of known size is read into room of that size: grown by
      // doubling, a page would take up to twice its size, copied each time.
      // The server's word is taken up to kReservedBodyBytes; the rest, if
      // it comes, grows the room as it does.
      if (t->content_length && !t->content_encoded && !t->chunked) {
        const std::uint64_t room = std::min<std::uint64_t>(*t->content_length, limit > 0 ? limit : kReservedBodyBytes);
        t->response.body.reserve(static_cast<std::size_t>(std::min(room, kReservedBodyBytes)));
      }
      return len;
    }
    if ((trimmed.front() == ' ' || trimmed.front() == '\t') && !t->response.raw_headers.empty()) {
      auto& last = t->response.raw_headers.back().second;
      last += ' ';
      last += trim_http_space(trimmed);
      return len;
    }
    size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos) return len;
    std::string name = core::text::ascii_lower(trim_http_space(trimmed.substr(0, colon)));
    std::string value(trim_http_space(trimmed.substr(colon + 1)));
    if (name == "content-length") {
      std::uint64_t v = 0;
      bool ok = !value.empty() && value.size() <= 19;
      for (char c : value) {
        if (c < '0' || c > '9') ok = false;
        else v = v * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (ok) t->content_length = v;
    } else if (name == "content-encoding") {
      std::string lower = core::text::ascii_lower(value);
      if (!lower.empty() && lower != "identity") t->content_encoded = true;
    } else if (name == "transfer-encoding") {
      t->chunked = true;
    }
    t->response.raw_headers.emplace_back(std::move(name), std::move(value));
    return len;
  }

  static int prereq_cb(void* clientp, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(clientp);
    t->last_activity = std::chrono::steady_clock::now();
    return CURL_PREREQFUNC_OK;
  }

  // --- the idle limit: the transfer ends when no byte came for that long,
  // not counting the time it was paused for a slow reader ---

  void arm_idle(Transfer* t, std::chrono::steady_clock::duration after) {
    t->idle_timer->expires_after(after);
    t->idle_timer->async_wait(asio::bind_executor(
        strand, [weak = weak_from_this(), id = t->id](boost::system::error_code ec) {
          if (ec) return;
          auto impl = weak.lock();
          if (!impl) return;
          std::lock_guard lock(impl->mutex);
          if (!impl->closed) impl->check_idle(id);
        }));
  }

  void check_idle(std::uint64_t id) {
    for (auto it = running.begin(); it != running.end(); ++it) {
      Transfer* t = it->second;
      if (t->id != id) continue;
      const auto limit = settings.idle_timeout;
      const auto now = std::chrono::steady_clock::now();
      bool paused = false;
      if (t->stream) {
        std::lock_guard lock(t->stream->waiters.mutex());
        paused = t->stream->paused;
      }
      if (paused) {
        t->last_activity = now;
        arm_idle(t, limit);
        return;
      }
      const auto silent = now - t->last_activity;
      if (silent < limit) {
        arm_idle(t, limit - silent);
        return;
      }
      CURL* easy = it->first;
      running.erase(it);
      curl_multi_remove_handle(multi, easy);
      std::snprintf(t->errbuf, sizeof t->errbuf, "no data for %.3g s",
                    std::chrono::duration<double>(limit).count());
      finish(t, CURLE_OPERATION_TIMEDOUT, false);
      return;
    }
  }

  // A reader took the bytes of a paused transfer: let curl go on.
  void resume(std::uint64_t id) {
    if (closed) return;
    for (auto& [easy, t] : running) {
      if (t->id != id) continue;
      curl_easy_pause(easy, CURLPAUSE_CONT);
      return;
    }
  }

  static size_t write_cb(char* data, size_t size, size_t n, void* userp) {
    auto* t = static_cast<Transfer*>(userp);
    try {
      return body_bytes(t, data, size * n);
    } catch (const std::exception&) {
      t->body_failure = SendError{FetchErrorKind::other, "out of memory reading the response body", false};
      return 0;
    }
  }

  static size_t body_bytes(Transfer* t, char* data, size_t len) {
    t->last_activity = std::chrono::steady_clock::now();
    if (t->stream) {
      auto& ch = *t->stream;
      std::lock_guard lock(ch.waiters.mutex());
      if (ch.buffer.size() >= kStreamBuffer) {
        ch.paused = true;  // curl keeps the bytes and offers them again on resume
        return CURL_WRITEFUNC_PAUSE;
      }
      if (t->decoder) {
        if (auto failure = t->decoder->feed({data, len}, ch.buffer)) {
          t->body_failure = std::move(failure);
          return 0;
        }
      } else {
        ch.buffer.append(data, len);
      }
      ch.waiters.wake_all_locked();
      return len;
    }
    std::uint64_t limit = t->request.max_body;
    if (t->decoder) {
      // One byte past the limit tells a body above it from one of exactly
      // its size; decoding stops there, however far the rest would inflate.
      auto& body = t->response.body;
      const std::size_t cap = limit > 0 && limit < SIZE_MAX ? static_cast<std::size_t>(limit) + 1 : SIZE_MAX;
      if (auto failure = t->decoder->feed({data, len}, body, cap)) {
        t->body_failure = std::move(failure);
        return 0;
      }
      if (limit > 0 && body.size() > limit) {
        body.resize(static_cast<std::size_t>(limit));
        t->response.cut = true;
        return 0;
      }
      return len;
    }
    if (limit > 0 && t->response.body.size() + len > limit) {
      t->response.body.append(data, static_cast<size_t>(limit - t->response.body.size()));
      t->response.cut = true;
      return 0;
    }
    t->response.body.append(data, len);
    return len;
  }

  // --- socket waits ---

  void arm(const std::shared_ptr<Socket>& s) {
    if (!s->descriptor) return;
    if ((s->want & CURL_POLL_IN) && !s->reading) wait(s, true);
    if ((s->want & CURL_POLL_OUT) && !s->writing) wait(s, false);
  }

  void wait(const std::shared_ptr<Socket>& s, bool read) {
    (read ? s->reading : s->writing) = true;
    auto type = read ? asio::posix::stream_descriptor::wait_read
                     : asio::posix::stream_descriptor::wait_write;
    s->descriptor->async_wait(
        type, asio::bind_executor(strand, [weak = weak_from_this(), s,
                                           read](boost::system::error_code ec) {
          auto impl = weak.lock();
          if (!impl) return;
          std::lock_guard lock(impl->mutex);
          (read ? s->reading : s->writing) = false;
          if (impl->closed || !s->descriptor) return;
          if (!ec) {
            impl->on_ready(s, read);
          } else {
            // Cancelled: curl may have asked for this socket again since.
            impl->arm(s);
          }
        }));
    // The reactor reports readiness edges; one that came before this wait
    // was queued would be lost, so look once more now that it is.
    pollfd p{s->fd, static_cast<short>(read ? POLLIN : POLLOUT), 0};
    if (::poll(&p, 1, 0) > 0) {
      asio::post(strand, [weak = weak_from_this(), s, read] {
        auto impl = weak.lock();
        if (!impl) return;
        std::lock_guard lock(impl->mutex);
        impl->on_ready(s, read);
      });
    }
  }

  void on_ready(const std::shared_ptr<Socket>& s, bool read) {
    if (closed || !s->descriptor) return;
    int flag = read ? CURL_POLL_IN : CURL_POLL_OUT;
    if (!(s->want & flag)) return;
    int running_handles = 0;
    curl_multi_socket_action(multi, s->fd, read ? CURL_CSELECT_IN : CURL_CSELECT_OUT,
                             &running_handles);
    collect();
    if (s->descriptor && (s->want & flag)) arm(s);
  }

  // --- transfers ---

  void start(Transfer* t) {
    if (closed) {
      finish(t, CURLE_ABORTED_BY_CALLBACK, true);
      return;
    }
    if (cancelled_early.erase(t->id)) {
      finish(t, CURLE_ABORTED_BY_CALLBACK, false, true);
      return;
    }
    CURL* easy;
    if (!idle_easy.empty()) {
      easy = idle_easy.back();
      idle_easy.pop_back();
    } else {
      easy = new_easy();
      if (!easy) {
        finish(t, CURLE_OUT_OF_MEMORY, false);
        return;
      }
    }
    t->easy = easy;
    t->decode = settings.decode_content;
    for (const auto& line : t->request.header_lines) {
      curl_slist* next = curl_slist_append(t->headers, line.c_str());
      if (!next) {
        finish(t, CURLE_OUT_OF_MEMORY, false);
        return;
      }
      t->headers = next;
    }
    curl_easy_setopt(easy, CURLOPT_URL, t->request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms(t->request));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errbuf);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, t);
    t->start = std::chrono::steady_clock::now();
    t->last_activity = t->start;
    if (settings.timeout_secs == 0 && settings.idle_timeout.count() > 0) {
      t->idle_timer.emplace(strand);
      arm_idle(t, settings.idle_timeout);
    }
    running[easy] = t;
    CURLMcode mc = curl_multi_add_handle(multi, easy);
    if (mc != CURLM_OK) {
      running.erase(easy);
      finish(t, CURLE_FAILED_INIT, false);
    }
  }

  // The settings' time-out, or the request's shorter bound (0: none).
  long connect_timeout_ms(const TransportRequest& request) const {
    // Without an overall limit, the settings' own connection limit applies.
    const std::uint64_t settings_ms =
        settings.timeout_secs > 0
            ? std::min<std::uint64_t>(settings.timeout_secs, 1u << 30) * 1000
            : static_cast<std::uint64_t>(std::max<std::int64_t>(settings.connect_timeout.count(), 0));
    std::uint64_t ms = settings_ms;
    if (request.connect_timeout) {
      const auto bound = static_cast<std::uint64_t>(std::max<std::int64_t>(request.connect_timeout->count(), 1));
      ms = settings_ms == 0 ? bound : std::min(settings_ms, bound);
    }
    return static_cast<long>(std::min<std::uint64_t>(ms, 1ull << 40));
  }

  CURL* new_easy() {
    CURL* e = curl_easy_init();
    if (!e) return nullptr;
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    if (!settings.proxy.empty() || !settings.environment_proxy) {
      curl_easy_setopt(e, CURLOPT_PROXY, settings.proxy.c_str());
      // No proxy given: none at all, whatever the environment says.
      curl_easy_setopt(e, CURLOPT_NOPROXY, settings.proxy.empty() ? "*" : "");
    }
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING,
                     settings.decode_content ? settings.accept_encoding.c_str() : nullptr);
    // curl names the codings in the request; we undo them (ContentDecoder),
    // because curl's decoder takes a stream that stops before its end for a
    // whole one.
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
    if (!settings.verify_peer) {
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    if (settings.timeout_secs > 0) {
      long secs = static_cast<long>(std::min<std::uint64_t>(settings.timeout_secs, 1u << 30));
      curl_easy_setopt(e, CURLOPT_TIMEOUT, secs);
    } else {
      curl_easy_setopt(e, CURLOPT_TIMEOUT, 0L);
      if (settings.idle_timeout.count() > 0) {
        // The silence starts again once the connection stands.
        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Impl::prereq_cb);
      }
    }
    // A transfer that gives up on a name lookup leaves the resolver thread
    // behind instead of waiting for it: a resolver that never answers would
    // otherwise hold this loop, and every transfer on it, until the system's
    // own resolver time-out.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::header_cb);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::write_cb);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Impl::open_cb);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &Impl::close_cb);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, this);
    return e;
  }

  // The waiter of transfer `id` went away (its operation was cancelled): the
  // request is dropped at once instead of running to its timeout.
  void cancel(std::uint64_t id) {
    if (closed) return;
    for (auto it = running.begin(); it != running.end(); ++it) {
      if (it->second->id != id) continue;
      CURL* easy = it->first;
      Transfer* t = it->second;
      running.erase(it);
      curl_multi_remove_handle(multi, easy);
      finish(t, CURLE_ABORTED_BY_CALLBACK, false, true);
      return;
    }
    cancelled_early.insert(id);
  }

  void collect() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;
      CURLcode code = msg->data.result;
      auto it = running.find(easy);
      curl_multi_remove_handle(multi, easy);
      if (it == running.end()) continue;
      Transfer* t = it->second;
      running.erase(it);
      finish(t, code, false);
    }
  }

  void finish(Transfer* t, CURLcode code, bool shutting_down, bool cancelled = false) {
    std::unique_ptr<Transfer> owned(t);
    auto& r = t->response;
    r.elapsed = t->start.time_since_epoch().count() ? std::chrono::steady_clock::now() - t->start
                                                    : std::chrono::steady_clock::duration{};
    r.got_response = t->headers_done;
    bool ours = r.refused_size || r.cut;  // we stopped it on purpose
    if (shutting_down) {
      r.failure = SendError{FetchErrorKind::other, "request cancelled: fetcher shut down", false};
    } else if (cancelled) {
      r.failure = SendError{FetchErrorKind::other, "request cancelled", false};
    } else if (t->body_failure) {
      r.failure = std::move(t->body_failure);
    } else if (code == CURLE_OUT_OF_MEMORY && !t->headers_done && t->start.time_since_epoch().count() != 0) {
      // curl refuses a header line longer than it buffers with this code
      // and no word: the answer is too large, not the process short of memory.
      r.failure = SendError{FetchErrorKind::too_large,
                            core::header_refused_message(t->header_bytes + CURL_MAX_HTTP_HEADER + 1, kMaxHeaderBytes),
                            false};
    } else if (code != CURLE_OK && !ours) {
      long os_errno = 0;
      if (t->easy) curl_easy_getinfo(t->easy, CURLINFO_OS_ERRNO, &os_errno);
      std::string message;
      if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY) {
        message = "dns error: ";
      }
      message += curl_easy_strerror(code);
      if (t->errbuf[0]) {
        message += ": ";
        message += t->errbuf;
      }
      // curl's error text often ends with the system's own reason already
      // ("Recv failure: Connection reset by peer"): name it once.
      if (os_errno != 0) {
        const std::string_view reason = std::strerror(static_cast<int>(os_errno));
        if (!std::string_view(message).ends_with(reason)) {
          message += ": ";
          message += reason;
        }
      }
      std::optional<int> os_error;
      if (os_errno != 0) os_error = static_cast<int>(os_errno);
      r.failure = classify_send_error(redact_url_credentials(message), os_error,
                                      code == CURLE_OPERATION_TIMEDOUT);
    } else if (code == CURLE_OK && t->decoder) {
      r.failure = t->decoder->finish();
    }
    if (t->easy) {
      curl_easy_setopt(t->easy, CURLOPT_HTTPHEADER, nullptr);
      curl_easy_setopt(t->easy, CURLOPT_PRIVATE, nullptr);
      curl_easy_setopt(t->easy, CURLOPT_ERRORBUFFER, nullptr);
      if (closed) curl_easy_cleanup(t->easy);
      else idle_easy.push_back(t->easy);
    }
    curl_slist_free_all(t->headers);
    t->headers = nullptr;
    if (t->idle_timer) t->idle_timer->cancel();
    if (t->stream) {
      if (t->head_delivered) {
        auto& ch = *t->stream;
        std::lock_guard lock(ch.waiters.mutex());
        ch.done = true;
        ch.failure = r.failure;
        ch.waiters.wake_all_locked();
        return;
      }
      auto completion = std::move(t->stream_completion);
      StreamedResponse out;
      out.head = std::move(t->response);
      owned.reset();
      if (completion) completion->complete(std::move(out));
      return;
    }
    auto completion = std::move(t->completion);
    TransportResponse response = std::move(t->response);
    owned.reset();
    if (completion) completion->complete(std::move(response));
  }
};

core::Result<std::unique_ptr<HttpTransport>, std::string> HttpTransport::create(
    asio::any_io_executor executor, TransportSettings settings) {
  std::call_once(g_curl_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const std::size_t count = std::max<std::size_t>(settings.multi_handles, 1);
  // The idle connections are shared out with the requests.
  const long per_shard = std::max(1L, (std::max(1L, settings.max_connections) + static_cast<long>(count) - 1) /
                                          static_cast<long>(count));
  std::vector<std::shared_ptr<Impl>> shards;
  shards.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto impl = std::make_shared<Impl>(executor, settings);
    impl->multi = curl_multi_init();
    if (!impl->multi) return core::fail(std::string("curl_multi_init failed"));
    impl->timer.emplace(impl->strand);
    curl_multi_setopt(impl->multi, CURLMOPT_SOCKETFUNCTION, &Impl::socket_cb);
    curl_multi_setopt(impl->multi, CURLMOPT_SOCKETDATA, impl.get());
    curl_multi_setopt(impl->multi, CURLMOPT_TIMERFUNCTION, &Impl::timer_cb);
    curl_multi_setopt(impl->multi, CURLMOPT_TIMERDATA, impl.get());
    curl_multi_setopt(impl->multi, CURLMOPT_MAXCONNECTS, per_shard);
    shards.push_back(std::move(impl));
  }
  return std::unique_ptr<HttpTransport>(new HttpTransport(std::move(shards)));
}

HttpTransport::~HttpTransport() {
  for (auto& impl : shards_) {
    std::lock_guard lock(impl->mutex);
    impl->shutdown();
  }
}

namespace {

// A named initiation rather than a lambda inside a co_await expression: g++ 12
// destroys such lambda temporaries twice.
template <bool Stream>
struct StartTransfer {
  std::shared_ptr<HttpTransport::Impl> impl;
  template <class Handler>
  void operator()(Handler handler, TransportRequest request) const {
    auto* t = new Transfer;
    t->id = impl->next_id.fetch_add(1);
    t->request = std::move(request);
    if constexpr (Stream) {
      t->stream = std::make_shared<BodyStream::Channel>();
      t->stream->impl = impl;
      t->stream->id = t->id;
    }
    auto slot = asio::get_associated_cancellation_slot(handler);
    if (slot.is_connected()) {
      // Holds only the id: a late signal for a finished transfer finds nothing.
      slot.assign([weak = std::weak_ptr<HttpTransport::Impl>(impl), id = t->id](
                      asio::cancellation_type) {
        auto owner = weak.lock();
        if (!owner) return;
        asio::post(owner->strand, [owner, id] {
          std::lock_guard lock(owner->mutex);
          owner->cancel(id);
        });
      });
    }
    if constexpr (Stream) {
      t->stream_completion = std::make_unique<StreamCompletionOf<Handler>>(std::move(handler));
    } else {
      t->completion = std::make_unique<CompletionOf<Handler>>(std::move(handler));
    }
    asio::post(impl->strand, [impl = impl, t] {
      std::lock_guard lock(impl->mutex);
      impl->start(t);
    });
  }
};

}  // namespace

asio::awaitable<TransportResponse> HttpTransport::perform(TransportRequest request) {
  const std::size_t shard = next_shard_.fetch_add(1, std::memory_order_relaxed) % shards_.size();
  return asio::async_initiate<decltype(asio::use_awaitable), void(TransportResponse)>(
      StartTransfer<false>{shards_[shard]}, asio::use_awaitable, std::move(request));
}

asio::awaitable<StreamedResponse> HttpTransport::open(TransportRequest request) {
  request.max_body = 0;
  const std::size_t shard = next_shard_.fetch_add(1, std::memory_order_relaxed) % shards_.size();
  return asio::async_initiate<decltype(asio::use_awaitable), void(StreamedResponse)>(
      StartTransfer<true>{shards_[shard]}, asio::use_awaitable, std::move(request));
}

BodyStream::~BodyStream() {
  if (!channel_) return;
  {
    std::lock_guard lock(channel_->waiters.mutex());
    if (channel_->done) return;
  }
  auto owner = channel_->impl.lock();
  if (!owner) return;
  asio::post(owner->strand, [owner, id = channel_->id] {
    std::lock_guard lock(owner->mutex);
    owner->cancel(id);
  });
}

asio::awaitable<BodyStream::Piece> BodyStream::next() {
  Channel* ch = channel_.get();
  // Named: g++ 12 destroys temporaries inside a co_await expression twice.
  std::function<bool()> ready = [ch] { return !ch->buffer.empty() || ch->done; };
  co_await ch->waiters.wait(std::move(ready));
  Piece piece;
  bool resume = false;
  {
    std::lock_guard lock(ch->waiters.mutex());
    piece.bytes.swap(ch->buffer);
    resume = std::exchange(ch->paused, false);
    if (piece.bytes.empty() && ch->done) {
      piece.end = true;
      piece.failure = ch->failure;
    }
  }
  if (resume) {
    if (auto owner = ch->impl.lock()) {
      asio::post(owner->strand, [owner, id = ch->id] {
        std::lock_guard lock(owner->mutex);
        owner->resume(id);
      });
    }
  }
  co_return piece;
}

}  // namespace quarnel::fetch
