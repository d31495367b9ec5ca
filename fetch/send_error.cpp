#include "fetch/send_error.h"

#include <cerrno>

#include "core/text/ascii.h"

namespace quarnel::fetch {

namespace {

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

SendError classify_send_error(std::string message, std::optional<int> os_error,
                              bool client_timeout) {
  std::string m = core::text::ascii_lower(message);
  auto make = [&](FetchErrorKind kind, bool retryable) {
    return SendError{kind, std::move(message), retryable};
  };
  // A request may time out though the server answered at once (this
  // process stopped a while, a moment of congestion): another try is worth it.
  if (client_timeout || os_error == ETIMEDOUT || contains(m, "timed out")) {
    return make(FetchErrorKind::timeout, true);
  }
  for (std::string_view word : {"dns error", "failed to lookup address", "name or service not known",
                                "nodename nor servname", "no address associated",
                                "name resolution"}) {
    if (contains(m, word)) return make(FetchErrorKind::dns, false);
  }
  if (os_error == ECONNREFUSED || contains(m, "connection refused")) {
    return make(FetchErrorKind::connection_refused, true);
  }
  for (std::string_view word :
       {"tls", "ssl", "certificate", "handshake", "invalidmessage", "openssl", "corrupt message"}) {
    if (contains(m, word)) return make(FetchErrorKind::tls, false);
  }
  return make(FetchErrorKind::other, true);
}

std::string redact_url_credentials(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    size_t scheme_end = text.find("://", pos);
    if (scheme_end == std::string_view::npos) break;
    size_t auth_start = scheme_end + 3;
    size_t auth_end = auth_start;
    while (auth_end < text.size() && text[auth_end] != '/' && text[auth_end] != '@' &&
           text[auth_end] != ' ' && text[auth_end] != '"' && text[auth_end] != '\'') {
      ++auth_end;
    }
    // Userinfo may itself hold '@' only percent-encoded, so the first '@'
    // before the path ends it.
    if (auth_end < text.size() && text[auth_end] == '@') {
      std::string_view userinfo = text.substr(auth_start, auth_end - auth_start);
      size_t colon = userinfo.find(':');
      out.append(text.substr(pos, auth_start - pos));
      if (colon != std::string_view::npos) {
        out.append(userinfo.substr(0, colon));
        out.append(":[redacted]");
      } else {
        out.append(userinfo);
      }
      out.push_back('@');
      pos = auth_end + 1;
    } else {
      out.append(text.substr(pos, auth_start - pos));
      pos = auth_start;
    }
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace quarnel::fetch
