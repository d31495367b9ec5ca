/*
 * Runs real servers and proxies as child processes on loopback ports. Each start function supplies
 * a callback that writes the program's configuration into a fresh temporary directory and returns
 * its arguments; launch_with_retries finds the program, picks the port and passes everything to
 * ExternalServer::launch. That call spawns the child and hands back a server object once the port
 * accepts connections, or an error holding the program's output. The object then owns both the
 * process and the directory, and stops the process group when destroyed. The programs must stay in
 * the foreground, because the spawned pid is the one watched and signalled.
 */
#include "testing/external_server.h"

#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/free_port.h"
#include "testing/program_run.h"

extern char** environ;

namespace quarnel::testing {
namespace {

// Lowercase hex of the digest `md` computes, whichever that is: 32 characters for MD5, 64 for
// SHA-256. The high half of each byte comes first, so 0x3f gives "3f".
std::string md5_hex(const std::string& text, const EVP_MD* md) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), out, &size, md, nullptr);
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < size; ++i) {
    hex += digits[out[i] >> 4];
    hex += digits[out[i] & 15];
  }
  return hex;
}

// Quoted for the configuration languages below (none of our values hold quotes).
std::string quoted(const std::filesystem::path& path) {
  return "\"" + path.string() + "\"";
}

// Servers that bind their port themselves can lose a race for it to another
// process; a few tries with fresh ports make that harmless.
template <class Prepare>
ExternalServer::Started launch_with_retries(const std::string& program, Prepare prepare) {
  // A program that is not installed fails at once, since another try cannot help. Any failed
  // launch, whatever its cause, is retried up to three times, and the last error is the one
  // reported.
  auto path = find_program(program);
  if (!path) return core::fail(program + " is not installed");
  std::string last_error;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Directory and port are new on each attempt, so no configuration or log of a failed try is
    // left for the next. `prepare` must run before the directory is moved into launch.
    auto dir = std::make_unique<TempDir>("quarnel-" + program);
    uint16_t port = free_port();
    std::vector<std::string> argv = prepare(*dir, port);
    argv.insert(argv.begin(), path->string());
    auto started = ExternalServer::launch(std::move(dir), std::move(argv), port);
    if (started) return started;
    last_error = started.error();
  }
  return core::fail(last_error);
}

}  // namespace

std::optional<std::filesystem::path> find_program(const std::string& program) {
  // A name with a slash is a path and is checked as it stands, without a search through PATH.
  if (program.find('/') != std::string::npos) {
    if (access(program.c_str(), X_OK) == 0) return std::filesystem::path(program);
    return std::nullopt;
  }
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  // The system directories come last, so PATH wins when both have the program. They are added
  // because servers are often installed there while an ordinary user's PATH leaves them out.
  path += ":/usr/sbin:/sbin:/usr/local/sbin";
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry, which a shell would read as the current directory, is skipped; an unset PATH
    // yields one from the leading colon.
    if (dir.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(dir) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Takes over `dir` and returns once `port` accepts connections, the child exits, or `wait` runs
// out. argv[0] is the program itself, and the output goes to output.log inside `dir`.
ExternalServer::Started ExternalServer::launch(std::unique_ptr<TempDir> dir,
                                               std::vector<std::string> argv, uint16_t port,
                                               std::chrono::milliseconds wait) {
  if (argv.empty()) return core::fail(std::string("no program to launch"));
  std::string log = (dir->path() / "output.log").string();
  auto spawned = spawn_logged(argv, log, true);
  if (!spawned) return core::fail("cannot start " + argv[0] + ": " + std::strerror(spawned.error()));
  const pid_t pid = *spawned;

  // Created before the wait, so that leaving this function by any path from here on also stops the
  // child.
  std::unique_ptr<ExternalServer> server(new ExternalServer(std::move(dir), pid, port));
  auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // Checked before the port: a child that has already exited must not pass for started because
    // another process answers on that port.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // The child has been reaped and its pid may be reused; zero keeps the destructor from
      // signalling it.
      server->pid_ = 0;
      return core::fail(argv[0] + " exited at start: " + server->output());
    }
    if (wait_for_port(port, std::chrono::milliseconds(0))) return server;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string output = server->output();
  server->stop();
  return core::fail(argv[0] + " did not accept connections on port " + std::to_string(port) +
                    ": " + output);
}

ExternalServer::~ExternalServer() {
  stop();
}

// Asks the process group to end with SIGTERM, then forces it with SIGKILL after three seconds.
// Calling it again does nothing, because pid_ is zero by then; the first check also matters since
// kill with 0 would signal the caller's own group.
void ExternalServer::stop() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int status = 0;
  // waitpid returns 0 only while the leader still runs; its pid or an error ends the loop.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Workers that outlived their leader.
  kill(-pid_, SIGKILL);
  pid_ = 0;
}

std::string ExternalServer::host() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string ExternalServer::base_url() const {
  return "http://" + host();
}

std::string ExternalServer::url(std::string_view path_and_query) const {
  return base_url() + std::string(path_and_query);
}

// Reads whatever the log holds at the moment, so it works while the server runs and after stop().
// A log that cannot be opened gives an empty string.
std::string ExternalServer::output() const {
  std::ifstream in(dir_->path() / "output.log", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes both credential files whatever the method; `auth.backend` selects the one that counts.
// The htdigest line stores the digest of "user:realm:password", so the realm in `auth.require` has
// to be the same one or no login would match.
ExternalServer::Started start_lighttpd(const LighttpdOptions& options) {
  return launch_with_retries("lighttpd", [&](const TempDir& dir, uint16_t port) {
    bool sha256 = options.algorithm == "SHA-256";
    std::string hash = md5_hex(options.username + ":" + options.realm + ":" + options.password,
                               sha256 ? EVP_sha256() : EVP_md5());
    dir.write("htdigest", options.username + ":" + options.realm + ":" + hash + "\n");
    dir.write("htpasswd", options.username + ":" + options.password + "\n");
    // Only the exact value "basic" selects the plain password file; any other method uses
    // htdigest.
    std::string backend = options.method == "basic" ? "plain" : "htdigest";
    std::string config =
        "server.modules = (\"mod_auth\", \"mod_authn_file\"" +
        std::string(options.access_log ? ", \"mod_accesslog\"" : "") + ")\n" +
        (options.access_log ? "accesslog.filename = " + quoted(dir.path() / "access.log") + "\n"
                            : "") +
        "server.bind = \"127.0.0.1\"\n"
        "server.port = " + std::to_string(port) + "\n"
        "server.document-root = " + quoted(options.docroot) + "\n"
        "server.errorlog = " + quoted(dir.path() / "error.log") + "\n"
        "server.pid-file = " + quoted(dir.path() / "lighttpd.pid") + "\n"
        // Refused credentials are answered at once, not after lighttpd's delay.
        "server.feature-flags = (\"auth.delay-invalid-creds\" => \"disable\")\n"
        "index-file.names = (\"index.html\")\n"
        "mimetype.assign = (\".html\" => \"text/html\", \".txt\" => \"text/plain\", "
        "\".css\" => \"text/css\", \".js\" => \"application/javascript\", "
        "\".xml\" => \"application/xml\")\n"
        "auth.backend = \"" + backend + "\"\n"
        "auth.backend.htdigest.userfile = " + quoted(dir.path() / "htdigest") + "\n"
        "auth.backend.plain.userfile = " + quoted(dir.path() / "htpasswd") + "\n"
        "auth.require = ( \"" + options.protected_prefix + "\" => ( \"method\" => \"" +
        options.method + "\", \"realm\" => \"" + options.realm +
        "\", \"require\" => \"valid-user\"" +
        (options.method == "digest" ? ", \"algorithm\" => \"" + options.algorithm + "\"" : "") +
        " ) )\n";
    dir.write("lighttpd.conf", config);
    // -D keeps lighttpd in the foreground. If it detached, launch would see its child exit and
    // report a failed start.
    return std::vector<std::string>{"-D", "-f", (dir.path() / "lighttpd.conf").string()};
  });
}

namespace {

std::string also_listen(const std::vector<std::string>& hosts, uint16_t port) {
  std::string out;
  for (const std::string& host : hosts) out += "    listen " + host + ":" + std::to_string(port) + ";\n";
  return out;
}

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced again
// and the loop ends. `from` must not be empty, as an empty string is found at every position.
std::string replace_all_text(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

// Keeps the pid file, logs and temporary paths inside the server's own directory, so several
// instances can run side by side. A non-empty `tls_key` is what switches TLS on. `server_extra`
// lands inside the server block, with @DIR@ standing for that directory.
ExternalServer::Started start_nginx(const NginxOptions& options) {
  return launch_with_retries("nginx", [&](const TempDir& dir, uint16_t port) {
    std::string d = dir.path().string();
    std::string config =
        "daemon off;\n"
        "master_process on;\n" +
        std::string(geteuid() == 0 ? "user root;\n" : "") +
        "worker_processes " + std::to_string(options.worker_processes) + ";\n"
        "pid " + d + "/nginx.pid;\n"
        "error_log " + d + "/error.log warn;\n"
        "events { worker_connections 4096; }\n"
        "http {\n" +
        (options.access_log ? "  log_format times '$msec \"$request\"';\n"
                              "  access_log " + d + "/access.log combined;\n"
                              "  access_log " + d + "/times.log times;\n"
                            : std::string("  access_log off;\n")) +
        "  etag " + std::string(options.etag ? "on" : "off") + ";\n"
        "  keepalive_requests 1000000;\n"
        "  keepalive_timeout 65;\n"
        "  client_body_temp_path " + d + "/body;\n"
        "  proxy_temp_path " + d + "/proxy;\n"
        "  fastcgi_temp_path " + d + "/fastcgi;\n"
        "  uwsgi_temp_path " + d + "/uwsgi;\n"
        "  scgi_temp_path " + d + "/scgi;\n"
        "  types { text/html html; text/plain txt; text/css css; application/javascript js; "
        "application/xml xml; image/png png; application/pdf pdf; application/gzip gz; }\n"
        "  default_type application/octet-stream;\n"
        "  server {\n"
        "    listen 127.0.0.1:" + std::to_string(port) + (options.tls_key.empty() ? "" : " ssl") + ";\n" +
        also_listen(options.also_listen, port) +
        (options.tls_key.empty() ? std::string()
                                 : "    ssl_certificate " + options.tls_certificate.string() +
                                       ";\n    ssl_certificate_key " + options.tls_key.string() + ";\n") +
        "    root " + options.docroot.string() + ";\n" +
        replace_all_text(options.server_extra, "@DIR@", d) +
        "  }\n"
        "}\n";
    dir.write("nginx.conf", config);
    // -e names the error log on the command line as well, because nginx opens one before it has
    // read the configuration.
    return std::vector<std::string>{"-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"};
  });
}

ExternalServer::Started start_tinyproxy(const ProxyOptions& options) {
  return launch_with_retries("tinyproxy", [&](const TempDir& dir, uint16_t port) {
    std::string config =
        "Port " + std::to_string(port) + "\n"
        "Listen 127.0.0.1\n"
        "Timeout 60\n"
        "MaxClients 200\n"
        "Allow 127.0.0.1\n"
        "LogLevel Info\n"
        "DisableViaHeader No\n" +
        std::string(geteuid() == 0 ? "User root\nGroup root\n" : "") +
        (options.username.empty()
             ? ""
             : "BasicAuth " + options.username + " " + options.password + "\n");
    dir.write("tinyproxy.conf", config);
    return std::vector<std::string>{"-d", "-c", (dir.path() / "tinyproxy.conf").string()};
  });
}

// microsocks takes its settings as arguments, so no configuration file is written; the user and
// password options are passed together or not at all.
ExternalServer::Started start_microsocks(const ProxyOptions& options) {
  return launch_with_retries("microsocks", [&](const TempDir&, uint16_t port) {
    std::vector<std::string> args = {"-i", "127.0.0.1", "-p", std::to_string(port)};
    if (!options.username.empty()) {
      args.insert(args.end(), {"-u", options.username, "-P", options.password});
    }
    return args;
  });
}

ExternalServer::Started start_danted() {
  return launch_with_retries("danted", [&](const TempDir& dir, uint16_t port) {
    std::string config =
        "logoutput: stderr\n"
        "internal: 127.0.0.1 port = " + std::to_string(port) + "\n"
        "external: 127.0.0.1\n"
        "socksmethod: none\n"
        "clientmethod: none\n" +
        std::string(geteuid() == 0 ? "user.privileged: root\nuser.unprivileged: root\n" : "") +
        "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
        "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: connect }\n";
    dir.write("danted.conf", config);
    return std::vector<std::string>{"-f", (dir.path() / "danted.conf").string(), "-N", "1",
                                    "-p", (dir.path() / "danted.pid").string()};
  });
}

}  // namespace quarnel::testing
