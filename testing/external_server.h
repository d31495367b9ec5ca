// Real servers that tests and benchmarks start on loopback: each gets its
// own temporary folder for its configuration and log, a free port on
// 127.0.0.1, and is stopped (its whole process group) when the object goes.
//
//   auto server = start_nginx({.docroot = site.path()});
//   QUARNEL_NEEDS_SERVER(server, "nginx", "nginx-light");  // testing/oracle.h
//   fetch((*server)->url("/index.html"));
//
// A launcher fails with a message, never throws, when the program is not
// installed ("<program> is not installed") or does not come up (its output
// follows); tests skip only in the first case, and fail in the second.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "testing/temp_dir.h"

namespace quarnel::testing {

class ExternalServer {
 public:
  using Started = core::Result<std::unique_ptr<ExternalServer>, std::string>;

  // Runs argv[0] (a path or a name on PATH) with the rest of argv in the
  // process's own group, output to `dir`/output.log, and waits up to
  // `wait` until 127.0.0.1:`port` accepts connections.
  static Started launch(std::unique_ptr<TempDir> dir, std::vector<std::string> argv, uint16_t port,
                        std::chrono::milliseconds wait = std::chrono::seconds(10));

  ~ExternalServer();
  ExternalServer(const ExternalServer&) = delete;
  ExternalServer& operator=(const ExternalServer&) = delete;

  uint16_t port() const { return port_; }
  // "127.0.0.1:PORT"
  std::string host() const;
  // "http://127.0.0.1:PORT"
  std::string base_url() const;
  std::string url(std::string_view path_and_query) const;
  pid_t pid() const { return pid_; }
  // The folder holding the configuration, the log and whatever the server writes.
  const std::filesystem::path& dir() const { return dir_->path(); }
  // What the server wrote to standard output and error so far.
  std::string output() const;
  // Terminates the process group (SIGTERM, then SIGKILL after 3 s); idempotent.
  void stop();

 private:
  ExternalServer(std::unique_ptr<TempDir> dir, pid_t pid, uint16_t port)
      : dir_(std::move(dir)), pid_(pid), port_(port) {}
  std::unique_ptr<TempDir> dir_;
  pid_t pid_;
  uint16_t port_;
};

// The path of `program` on PATH (or as given when it holds a "/"), or none.
std::optional<std::filesystem::path> find_program(const std::string& program);

// lighttpd serving `docroot`; paths under `protected_prefix` need HTTP
// authentication by `method` ("digest" or "basic"). `algorithm` is "MD5"
// or "SHA-256" (digest only).
struct LighttpdOptions {
  std::filesystem::path docroot;
  std::string realm = "quarnel";
  std::string username = "user";
  std::string password = "secret";
  std::string protected_prefix = "/";
  std::string method = "digest";
  std::string algorithm = "MD5";
  // Writes dir()/access.log in lighttpd's default format (host, virtual
  // host, user, time, request, status, size, referrer, user agent).
  bool access_log = false;
};
ExternalServer::Started start_lighttpd(const LighttpdOptions& options);

// nginx serving `docroot` as static files, without ETags, with long
// keep-alive (for throughput benchmarks) and no access log unless asked.
struct NginxOptions {
  std::filesystem::path docroot;
  int worker_processes = 1;
  // Writes dir()/access.log in nginx's combined format, and dir()/times.log:
  // per request the time its answer was logged, in seconds to the
  // millisecond, and the request line.
  bool access_log = false;
  // ETags as nginx makes them (off by default: equal sizes and times of
  // generated files would give equal tags).
  bool etag = false;
  // More addresses the server answers on, each with the same port
  // ("127.0.0.2": a second host name for the same site).
  std::vector<std::string> also_listen{};
  // Directives added inside the server block; "@DIR@" stands for dir().
  std::string server_extra{};
  // With both set, the server speaks TLS with this certificate and key.
  std::filesystem::path tls_certificate{};
  std::filesystem::path tls_key{};
};
ExternalServer::Started start_nginx(const NginxOptions& options);

// tinyproxy as an HTTP proxy for loopback clients, with Basic proxy
// authentication when a username is set. It adds a Via header.
struct ProxyOptions {
  std::string username;  // empty: no authentication
  std::string password;
};
ExternalServer::Started start_tinyproxy(const ProxyOptions& options = {});

// A SOCKS5 proxy: microsocks (username/password authentication when set).
ExternalServer::Started start_microsocks(const ProxyOptions& options = {});
// A SOCKS4/SOCKS5 proxy: dante, without authentication.
ExternalServer::Started start_danted();

}  // namespace quarnel::testing
