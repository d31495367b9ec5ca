// A minimal blocking HTTP client over libcurl's easy interface, for testing
// the test servers themselves (the product's fetcher is tested elsewhere).
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

#include "testing/fixture_server.h"

namespace quarnel::testing {

// `code` tells whether the transfer worked, not what the server answered: a 404 normally still
// gives CURLE_OK. `status` stays 0 when no response arrived.
struct CurlReply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  HeaderList headers;  // of the last response

  std::optional<std::string> header(std::string_view name) const {
    return find_header(headers, name);
  }
};

// Owns one easy handle for its whole life, so options and reusable connections carry over from one
// request to the next. Copying is deleted because two owners would clean up the same handle.
class CurlClient {
 public:
  CurlClient() : handle_(curl_easy_init()) {}
  ~CurlClient() { curl_easy_cleanup(handle_); }
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  // Options apply to every later request of this client.
  template <class T>
  CurlClient& set(CURLoption option, T value) {
    // curl_easy_setopt is variadic and converts nothing, so T must be the type the option expects:
    // a numeric option takes 1L, not 1.
    curl_easy_setopt(handle_, option, value);
    return *this;
  }

  CurlReply get(const std::string& url) {
    CurlReply reply;
    curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &write_body);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &write_header);
    curl_easy_setopt(handle_, CURLOPT_HEADERDATA, &reply);
    // "*" bypasses every proxy, including one named by the environment. After proxy(), the empty
    // list overrides any no_proxy variable, so requests to loopback go through the proxy as well.
    curl_easy_setopt(handle_, CURLOPT_NOPROXY, proxy_set_ ? "" : "*");
    reply.code = curl_easy_perform(handle_);
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
  }

  CurlClient& proxy(const std::string& url) {
    proxy_set_ = true;
    curl_easy_setopt(handle_, CURLOPT_PROXY, url.c_str());
    return *this;
  }

 private:
  // curl aborts the transfer when a callback returns a count other than the one it was given.
  static size_t write_body(char* data, size_t size, size_t count, void* user) {
    static_cast<CurlReply*>(user)->body.append(data, size * count);
    return size * count;
  }
  static size_t write_header(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<CurlReply*>(user);
    std::string_view line(data, size * count);
    // Redirects and interim responses bring several header blocks; clearing at each status line
    // leaves just the last one.
    if (line.starts_with("HTTP/")) {
      reply->headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      auto value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
        value.remove_suffix(1);
      }
      reply->headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return size * count;
  }

  CURL* handle_;
  bool proxy_set_ = false;
};

}  // namespace quarnel::testing
