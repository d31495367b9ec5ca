#include "fetch/response_headers.h"

#include <utility>

#include "core/text/ascii.h"
#include "fetch/header_text.h"

namespace quarnel::fetch {

namespace {

// "HTTP/1.1 200 OK", "HTTP/2 404": the three digits after the version.
long status_code(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  const std::string_view code = line.substr(space + 1, 3);
  if (code.size() != 3) return 0;
  long value = 0;
  for (char c : code) {
    if (!core::text::is_ascii_digit(c)) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

ResponseHeaders::ResponseHeaders(HeadFn on_head) : on_head_(std::move(on_head)) {}

void ResponseHeaders::attach(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &ResponseHeaders::on_line);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

std::size_t ResponseHeaders::on_line(char* data, std::size_t size, std::size_t count, void* self) {
  const std::size_t n = size * count;
  return static_cast<ResponseHeaders*>(self)->read_line(std::string_view(data, n)) ? n : 0;
}

bool ResponseHeaders::read_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    status_ = status_code(line);
    pairs_.clear();
    ended_ = false;
    return true;
  }
  if (ended_) return true;
  if (line.empty()) {
    if (status_ >= 100 && status_ < 200) return true;  // an interim answer: the real one follows
    ended_ = true;
    return !on_head_ || on_head_(*this);
  }
  if (line.front() == ' ' || line.front() == '\t') {
    // A folded line continues the field before it.
    if (!pairs_.empty()) {
      pairs_.back().second += ' ';
      pairs_.back().second += trim_http_space(line);
    }
    return true;
  }
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    pairs_.emplace_back(std::string(line.substr(0, colon)), std::string(trim_http_space(line.substr(colon + 1))));
  }
  return true;
}

std::optional<std::string> ResponseHeaders::value(std::string_view name) const {
  return header_value(pairs_, name);
}

std::vector<std::string> ResponseHeaders::values(std::string_view name) const {
  return header_values(pairs_, name);
}

}  // namespace quarnel::fetch
