// The fetcher tests' view of the shared fixture server: one handler for
// every request, header lookups by lower-case name, request counts by
// target.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/fixture_server.h"

namespace quarnel::fetch::testing {

using Reply = quarnel::testing::Response;

struct Request {
  std::string method, target;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (n == name) return v;
    }
    return {};
  }
  bool has(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (n == name) return true;
    }
    return false;
  }
};

inline Reply reply(int status, std::string body = {},
                   std::vector<std::pair<std::string, std::string>> headers = {}) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

class TestServer {
 public:
  using Handler = std::function<Reply(const Request&)>;

  explicit TestServer(Handler handler) {
    server_.set_fallback([handler = std::move(handler)](const quarnel::testing::Request& in) {
      return handler(convert(in));
    });
  }

  int port() const { return server_.port(); }
  std::string url(std::string_view path = "/") const {
    return server_.base_url() + std::string(path);
  }
  std::vector<Request> requests() const {
    std::vector<Request> out;
    for (const auto& r : server_.requests()) out.push_back(convert(r));
    return out;
  }
  size_t count(std::string_view target) const {
    size_t n = 0;
    for (const auto& r : server_.requests()) n += r.target == target;
    return n;
  }
  quarnel::testing::FixtureServer& fixture() { return server_; }

 private:
  static Request convert(const quarnel::testing::Request& in) {
    Request r{in.method, in.target, {}};
    for (const auto& [n, v] : in.headers) {
      std::string name = n;
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers.emplace_back(std::move(name), v);
    }
    return r;
  }

  quarnel::testing::FixtureServer server_;
};

}  // namespace quarnel::fetch::testing
