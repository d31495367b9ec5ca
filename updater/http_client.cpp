/*
 * Fetches small answers into memory and large ones into a partial file that a later call can
 * continue, both through libcurl's blocking easy interface. Both paths build their handle in one
 * place and then install their own write callback. The callbacks count bytes and stop the transfer
 * by returning 0, leaving the reason in a state object on the caller's stack. libcurl reports such
 * a stop as an error of its own, so after the transfer the state object is consulted before the
 * libcurl code.
 */
#include "updater/http_client.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "core/text/ascii.h"
#include "fetch/response_headers.h"
#include "render/browser_download.h"

namespace quarnel::updater {
namespace {

using Easy = std::unique_ptr<CURL, void (*)(CURL*)>;

bool is_https(std::string_view url);

// The caller owns `error_text`, which must hold CURL_ERROR_SIZE characters and outlive the handle,
// since libcurl keeps the pointer; the option strings it copies. The result is null when libcurl
// gives no handle.
Easy new_request(const std::string& url, const std::string& user_agent, std::chrono::seconds limit,
                 const std::optional<std::filesystem::path>& ca_file, char* error_text) {
  Easy h(curl_easy_init(), &curl_easy_cleanup);
  if (!h) return h;
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count() * 1000));
  // Keeps libcurl from using signals for its timeouts, which do not suit a program with several
  // threads.
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h.get(), CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  // What was asked over https is never fetched in clear text, wherever a
  // redirect points.
  curl_easy_setopt(h.get(), CURLOPT_REDIR_PROTOCOLS_STR, is_https(url) ? "https" : "http,https");
  if (ca_file) curl_easy_setopt(h.get(), CURLOPT_CAINFO, ca_file->c_str());
  curl_easy_setopt(h.get(), CURLOPT_ERRORBUFFER, error_text);
  return h;
}

// A declared length past the cap ends the transfer before its body.
void cap_declared_length(CURL* h, std::uint64_t max_bytes) {
  // curl_off_t is signed, so UINT64_MAX would turn into -1; a cap that large sets no limit here.
  // libcurl also reads 0 as no limit, and then append_body still stops at the first byte.
  if (max_bytes < static_cast<std::uint64_t>(INT64_MAX)) {
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  }
}

// libcurl does not fill the buffer for every error, so the callers zero it first and an empty one
// falls back to the general text for the code.
std::string transport_error(CURLcode code, const char* error_text) {
  return error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code));
}

bool is_https(std::string_view url) {
  return url.size() >= 8 && core::text::ascii_iequals(url.substr(0, 8), "https://");
}

struct CappedBody {
  std::string bytes;
  std::uint64_t max_bytes = 0;
  bool too_long = false;
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* out) {
  auto& body = *static_cast<CappedBody*>(out);
  const std::size_t n = size * count;
  // `bytes` never exceeds `max_bytes`, so the subtraction cannot wrap. With a cap of 4096 and 4000
  // bytes held, a chunk of 96 is taken and one of 97 stops the transfer with nothing of it added.
  if (n > body.max_bytes - body.bytes.size()) {
    body.too_long = true;
    return 0;  // stops the transfer
  }
  body.bytes.append(data, n);
  return n;
}

// One download attempt into the partial file.
struct Transfer {
  const std::filesystem::path& part;
  std::uint64_t max_bytes = UINT64_MAX;
  std::uint64_t offset = 0;
  std::uint64_t written = 0;  // by this attempt
  bool too_long = false;
  // The callback captures `this`, so a Transfer must stay where it was built: a copy or a move
  // would leave the callback pointing at the old object.
  fetch::ResponseHeaders head{[this](const fetch::ResponseHeaders&) { return on_head(); }};
  std::FILE* file = nullptr;
  bool restart = false;  // the server did not continue at `offset`
  std::string failure{};

  bool on_head() {
    const long status = head.status();
    // The heads of followed redirects carry no body of ours.
    if (status >= 300 && status < 400) return true;
    // Also the usual answer when the partial file is already complete: with 1000 of 1000 bytes
    // held, "bytes=1000-" asks for nothing that exists. The file is then fetched afresh.
    if (status == 416) {
      restart = true;
      return false;
    }
    if (status >= 400) {
      failure = "HTTP " + std::to_string(status);
      return false;
    }
    if (status == 206) {
      const auto value = head.value("content-range");
      const auto range = value ? render::parse_content_range(*value) : std::nullopt;
      // Appending is right only if the range begins exactly where the file ends; any other start
      // would leave a gap or repeat bytes.
      if (!range || range->first != offset) {
        restart = true;
        return false;
      }
      file = std::fopen(part.c_str(), "ab");
    } else {
      // Clearing `offset` lets the cap count from the first byte again. Opening with "wb" here,
      // not at the first body byte, empties the old file even when the new body is empty.
      offset = 0;  // the whole file came back
      file = std::fopen(part.c_str(), "wb");
    }
    if (file == nullptr) {
      failure = part.string() + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    // No file is open if the head was refused or was a redirect's, so body bytes arriving then end
    // the transfer.
    if (t.file == nullptr) return 0;
    // The cap covers the earlier attempts' bytes too. With a cap of 100, an offset of 40 and 50
    // written, a chunk of 16 has room for 10: those are stored and the transfer stops.
    if (n > t.max_bytes - t.offset - t.written) {
      // What fits is kept, so that the length check names the fault.
      const std::size_t fits = static_cast<std::size_t>(t.max_bytes - t.offset - t.written);
      if (std::fwrite(data, 1, fits, t.file) == fits) t.written += fits;
      t.too_long = true;
      return 0;
    }
    if (std::fwrite(data, 1, n, t.file) != n) {
      t.failure = t.part.string() + ": " + std::strerror(errno);
      return 0;
    }
    t.written += n;
    return n;
  }
};

}  // namespace

std::string too_long_text(const std::string& url, std::uint64_t max_bytes) {
  return url + ": the answer is longer than " + std::to_string(max_bytes) + " bytes";
}

std::optional<HttpClient> HttpClient::build(std::string user_agent, std::optional<std::filesystem::path> ca_file) {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::nullopt;
  return HttpClient(std::move(user_agent), std::move(ca_file));
}

core::Result<std::string, std::string> HttpClient::fetch_bytes(const std::string& url, std::chrono::seconds limit,
                                                               std::uint64_t max_bytes) const {
  char error_text[CURL_ERROR_SIZE] = {0};
  Easy h = new_request(url, user_agent_, limit, ca_file_, error_text);
  if (!h) return core::fail(std::string("could not create an HTTP request"));
  CappedBody body;
  body.max_bytes = max_bytes;
  cap_declared_length(h.get(), max_bytes);
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &append_body);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &body);
  const CURLcode code = curl_easy_perform(h.get());
  // Comes before the general check, because a stop by append_body would otherwise be reported as a
  // mere write error.
  if (body.too_long || code == CURLE_FILESIZE_EXCEEDED) return core::fail(too_long_text(url, max_bytes));
  if (code != CURLE_OK) return core::fail(transport_error(code, error_text));
  long status = 0;
  curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400 && status <= 599) return core::fail(url + ": HTTP " + std::to_string(status));
  return std::move(body.bytes);
}

core::Result<void, std::string> HttpClient::download(const std::string& url, const std::filesystem::path& part,
                                                     std::chrono::seconds limit, std::uint64_t max_bytes) const {
  // A refused continuation starts once more from the first byte.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::error_code ec;
    std::uint64_t offset = 0;
    // A missing file sets `ec` and leaves the offset at 0, which means a plain request without a
    // Range header.
    if (const auto size = std::filesystem::file_size(part, ec); !ec) offset = size;
    char error_text[CURL_ERROR_SIZE] = {0};
    Easy h = new_request(url, user_agent_, limit, ca_file_, error_text);
    if (!h) return core::fail(std::string("could not create an HTTP request"));
    Transfer transfer{part};
    transfer.max_bytes = max_bytes;
    transfer.offset = offset;
    transfer.head.attach(h.get());
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &transfer);
    // libcurl does not copy the header list, so its owner has to live until the transfer is over.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> range(nullptr, &curl_slist_free_all);
    if (offset > 0) {
      const std::string header = "Range: bytes=" + std::to_string(offset) + "-";
      range.reset(curl_slist_append(nullptr, header.c_str()));
      curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, range.get());
    }
    const CURLcode code = curl_easy_perform(h.get());
    bool closed = true;
    if (transfer.file != nullptr) {
      // Buffered bytes may reach the disk only now, so a full disk can show up here first. fclose
      // stands left of && so that it runs even after a failed flush.
      closed = std::fflush(transfer.file) == 0;
      closed = std::fclose(transfer.file) == 0 && closed;
    }
    // A restart goes first, since the refused head may also have left an error in `code`. With the
    // file removed, the second attempt finds no size and asks for the whole body.
    if (transfer.restart) {
      std::filesystem::remove(part, ec);
      if (ec) return core::fail(part.string() + ": " + ec.message());
      continue;
    }
    if (!transfer.failure.empty()) return core::fail(std::move(transfer.failure));
    if (transfer.too_long) return core::fail(too_long_text(url, max_bytes));
    if (code != CURLE_OK) return core::fail(transport_error(code, error_text));
    if (!closed) return core::fail(part.string() + ": " + std::strerror(errno));
    // A redirect status that was not followed, such as 304, can end without a libcurl error though
    // no file was opened.
    if (const long status = transfer.head.status(); status < 200 || status >= 300) {
      return core::fail(url + ": no answer with a body (HTTP " + std::to_string(status) + ")");
    }
    return {};
  }
  // Reached when both attempts asked for a restart, for instance when 416 answers even the request
  // without a range.
  return core::fail(url + ": the server does not continue the partial download");
}

}  // namespace quarnel::updater
