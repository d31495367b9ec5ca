// The MCP server against the reference server of the MCP project
// (@modelcontextprotocol/server-everything), both in one fresh network
// namespace (`unshare -rn`: that server listens on every interface and has
// no authentication). Over HTTP, wrk drives each with 64 connections on one
// session of revision 2025-11-25, alternating `ping` and one cheap tool call
// (our list_plugins, its echo); then CALLS sequential calls over standard
// input and output each; then our memory with SESSIONS sessions open.
//
//   DURATION  wrk's run time per server (default 5)
//   CALLS     sequential stdio calls per server (default 10000)
//   SESSIONS  sessions open when our memory is read (default 1000)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "core/json/json.h"
#include "testing/bench_peer.h"
#include "testing/bench_settings.h"
#include "testing/free_port.h"
#include "testing/oracle.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

extern char** environ;

using namespace quarnel;
namespace qt = quarnel::testing;
namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = core::json;
using tcp = asio::ip::tcp;

namespace {

// Heads the arguments of each qt::peer_unavailable call here. The code after those calls relies on
// them not returning: it goes on to dereference results that the failed check found empty.
constexpr const char* kBench = "mcp";
constexpr const char* kPeer = "server-everything";
// Sent both as protocolVersion in initialize and as the MCP-Protocol-Version header afterwards.
// The two have to agree within a session, so both are taken from this constant.
constexpr const char* kRevision = "2025-11-25";
// A fixed number will do because the bench has a network namespace to itself. The peer learns it
// through the PORT variable in its environment.
constexpr std::uint16_t kPeerPort = 3001;

// A file that cannot be opened reads as empty text, so main can poll serve.out before anything is
// in it and can quote an error file that may not exist.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A started program; with `piped`, its standard input and output are ours.
class Child {
 public:
  // When piped is set, out is not used and may be empty; standard error goes to the err file in
  // both modes. After a failed pipe or spawn pid_ stays -1, which started() reports, so callers
  // ask it before using the pipes.
  Child(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err, bool piped,
        const std::vector<std::string>& env = {}) {
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (piped) {
      // Close-on-exec keeps our ends out of the child; otherwise it would hold the write end of
      // its own input and never see that input end. The adddup2 copies on 0 and 1 do not carry the
      // flag, so they survive the exec.
      if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) return;
      posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
      posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // These copies are named variables because the spawn call takes bare char pointers: the
    // strings behind them have to live until it returns.
    std::vector<std::string> words = argv;
    const std::vector<char*> raw = qt::exec_pointers(words);
    std::vector<std::string> environment = qt::environment_with(env);
    const std::vector<char*> raw_env = qt::exec_pointers(environment);
    // The p variant searches PATH, which lets callers pass plain "node". On failure the content of
    // pid_ is unspecified, so it is set back to -1, or stop() could signal some other process.
    if (posix_spawnp(&pid_, raw[0], &actions, nullptr, raw.data(), raw_env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed on our side once it has its own copies. With its output's write
    // end still open here, read_line() would block for good after the child exits instead of
    // seeing the end of file.
    if (piped) {
      ::close(in_pipe[0]);
      ::close(out_pipe[1]);
      to_child_ = in_pipe[1];
      from_child_ = out_pipe[0];
    }
  }
  // Closing the pipes comes first, then a SIGKILL that a hung child cannot ignore. After an
  // earlier stop() the last step does nothing, because pid_ is already -1.
  ~Child() {
    if (to_child_ >= 0) ::close(to_child_);
    if (from_child_ >= 0) ::close(from_child_);
    stop(SIGKILL);
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Ends it (SIGINT first: our serve shuts down in its own order).
  void stop(int signal = SIGINT) {
    // Also the guard for a second call: once waitpid has reaped the child, its number may be given
    // to another process, so pid_ is cleared below and never signalled twice. The wait has no time
    // limit.
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // One message per line is the framing of the stdio transport, so the line itself must hold no
  // line break.
  bool write_line(const std::string& line) {
    std::string text = line + "\n";
    std::string_view rest = text;
    // A pipe may take only part of a long message, so the unwritten tail is offered again until
    // nothing is left.
    while (!rest.empty()) {
      auto n = ::write(to_child_, rest.data(), rest.size());
      if (n <= 0) return false;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Blocks until a whole line is there and returns it without its line break. One read may bring
  // several lines or half of one; what lies past the first break stays in buffer_ for the next
  // call. At end of file or on an error an unfinished last line is not returned.
  std::optional<std::string> read_line() {
    for (;;) {
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      char chunk[65536];
      auto n = ::read(from_child_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;
};

// What the drivers need to treat both servers alike. An empty token means that no Authorization
// header is sent; tool_call is JSON text pasted unchanged into the params of a tools/call request.
struct Server {
  std::string name;
  std::uint16_t port = 0;
  std::string token;  // none for the peer
  std::string tool_call;  // the params of its cheap tool call
};

// One keep-alive HTTP connection for the set-up requests.
class Connection {
 public:
  // Connects at once and throws when nobody listens, so the server has to be up already. The
  // Server is kept by reference and must outlive the connection.
  explicit Connection(const Server& server) : server_(server), stream_(context_) {
    stream_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.port));
  }
  struct Answer {
    int status = 0;
    std::string session;
    std::string body;
  };
  Answer post(const std::string& body, const std::string& session = "") {
    http::request<http::string_body> request{http::verb::post, "/mcp", 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(server_.port));
    request.set(http::field::content_type, "application/json");
    // The streamable HTTP transport wants clients to accept both forms. An answer may therefore be
    // plain JSON or an event stream, which is why callers search the body for text and do not
    // parse it.
    request.set(http::field::accept, "application/json, text/event-stream");
    if (!server_.token.empty()) request.set(http::field::authorization, "Bearer " + server_.token);
    // Only initialize goes out without a session; the server's answer to it carries the id that
    // later requests must repeat.
    if (!session.empty()) {
      request.set("Mcp-Session-Id", session);
      request.set("MCP-Protocol-Version", kRevision);
    }
    request.body() = body;
    // Sets Content-Length from the body, so it has to follow the assignment of the body.
    request.prepare_payload();
    http::write(stream_, request);
    http::response_parser<http::string_body> parser;
    // A larger answer makes the read throw instead of being cut short.
    parser.body_limit(16 * 1024 * 1024);
    // buffer_ is a member because a read may take in bytes beyond this response; they belong to
    // the next one on the same connection.
    http::read(stream_, buffer_, parser);
    Answer answer;
    answer.status = static_cast<int>(parser.get().result_int());
    if (auto it = parser.get().find("Mcp-Session-Id"); it != parser.get().end()) answer.session = std::string(it->value());
    answer.body = parser.get().body();
    return answer;
  }
  // A new initialized session's id; empty when the server refused.
  std::string open_session() {
    auto opened = post(std::string(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":")") +
                       kRevision + R"(","capabilities":{},"clientInfo":{"name":"bench","version":"0"}}})");
    if (opened.status != 200 || opened.session.empty()) return {};
    // The handshake ends with this notification, which has no id and gets no JSON-RPC result, so
    // its answer is not looked at.
    post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})", opened.session);
    return opened.session;
  }

 private:
  const Server& server_;
  asio::io_context context_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
};

// Tries a fresh socket every 50 ms for up to 30 seconds, since a socket whose connect failed is
// not used again. Success shows only that something listens, not that it answers MCP.
bool wait_for_port(std::uint16_t port) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    asio::io_context context;
    tcp::socket socket(context);
    boost::system::error_code error;
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
    if (!error) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The figures cover pings and tool calls together; p99_ms is the 99th percentile over that mix.
struct HttpFigures {
  double calls_per_second = 0;
  double p99_ms = 0;
  std::size_t calls = 0;
  std::size_t errors = 0;
};

// Escapes quotes and backslashes only, so the text must have no line break, which would end a Lua
// string in error. For example {"a":1} becomes "{\"a\":1}".
std::string lua_quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Opens a session, tries both calls once, writes a Lua script holding the session's headers, runs
// wrk with it and reads the line its done function prints. All of wrk's connections share that one
// session.
HttpFigures drive_with_wrk(const Server& server, const fs::path& folder, std::size_t seconds) {
  Connection connection(server);
  const std::string session = connection.open_session();
  if (session.empty()) qt::peer_unavailable(kBench, server.name + " did not open a session");
  // One call of each kind first: the figures must be of answers, not of errors.
  auto ping = connection.post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", session);
  auto tool = connection.post(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":)" + server.tool_call + "}",
                              session);
  if (ping.status != 200 || tool.status != 200 || tool.body.find("\"result\"") == std::string::npos) {
    qt::peer_unavailable(kBench, server.name + " did not answer ping and its tool call: " + tool.body);
  }
  // wrk runs request() in a separate Lua state per thread, so counter is per thread and tid keeps
  // the ids apart: the third request of thread 2 has the id "2-3" and, 3 being odd, is a tool
  // call. setup() runs in the main state, where next_thread counts on across threads.
  const fs::path script = folder / (server.name + ".lua");
  // The stream is a temporary, closed at the end of this statement, so the script is complete on
  // disk before wrk opens it.
  std::ofstream(script) << "local headers = {[\"Content-Type\"] = \"application/json\", "
                           "[\"Accept\"] = \"application/json, text/event-stream\", "
                           "[\"Mcp-Session-Id\"] = " << lua_quoted(session)
                        << ", [\"MCP-Protocol-Version\"] = " << lua_quoted(kRevision)
                        << (server.token.empty() ? "" : ", [\"Authorization\"] = " + lua_quoted("Bearer " + server.token))
                        << "}\n"
                           "local tool = " << lua_quoted(server.tool_call) << "\n"
                           "local threads = {}\n"
                           "local next_thread = 0\n"
                           "function setup(thread)\n"
                           "  next_thread = next_thread + 1\n"
                           "  thread:set(\"tid\", next_thread)\n"
                           "end\n"
                           "local counter = 0\n"
                           "function request()\n"
                           "  counter = counter + 1\n"
                           "  local id = '\"' .. tid .. '-' .. counter .. '\"'\n"
                           "  local body\n"
                           "  if counter % 2 == 0 then\n"
                           "    body = '{\"jsonrpc\":\"2.0\",\"id\":' .. id .. ',\"method\":\"ping\"}'\n"
                           "  else\n"
                           "    body = '{\"jsonrpc\":\"2.0\",\"id\":' .. id .. ',\"method\":\"tools/call\",\"params\":' .. tool .. '}'\n"
                           "  end\n"
                           "  return wrk.format(\"POST\", \"/mcp\", headers, body)\n"
                           "end\n"
                           "function done(summary, latency, requests)\n"
                           "  local e = summary.errors\n"
                           "  io.write(string.format(\"RESULT %d %d %.3f %d\\n\", summary.requests, summary.duration,\n"
                           "    latency:percentile(99) / 1000, e.connect + e.read + e.write + e.status + e.timeout))\n"
                           "end\n";
  // 64 connections over 4 threads make 16 for each. A request that takes longer than 10 seconds
  // counts as a timeout, which done() adds to the errors.
  auto run = qt::run_program({"wrk", "-t4", "-c64", "-d" + std::to_string(seconds) + "s", "--timeout", "10s",
                                   "-s", script.string(), "http://127.0.0.1:" + std::to_string(server.port) + "/mcp"});
  if (!run || run->exit_code != 0) {
    qt::peer_unavailable(kBench, "wrk failed against " + server.name + ": " + (run ? run->output : run.error()));
  }
  HttpFigures figures;
  auto at = run->output.find("RESULT ");
  if (at == std::string::npos) qt::peer_unavailable(kBench, "wrk printed no result: " + run->output);
  // 7 is the length of "RESULT ". The fields are read in the order done() prints them, so the two
  // have to change together.
  std::istringstream in(run->output.substr(at + 7));
  double duration_us = 0;
  in >> figures.calls >> duration_us >> figures.p99_ms >> figures.errors;
  // wrk reports microseconds: 500000 calls in 5000000 us are 5 seconds, hence 100000 calls/s. A
  // duration of zero gives 0 instead of a division by it.
  figures.calls_per_second = duration_us > 0 ? static_cast<double>(figures.calls) / (duration_us / 1e6) : 0;
  return figures;
}

// CALLS calls one after another, each answer read before the next call.
double drive_stdio(const std::string& name, const std::vector<std::string>& argv, const std::string& tool_call,
                   const fs::path& folder, std::size_t calls) {
  Child child(argv, {}, folder / (name + "-stdio.err"), true);
  if (!child.started()) qt::peer_unavailable(kBench, "cannot start " + argv.front());
  // Skips other lines, such as notifications or log output, until one carries the id. False means
  // an error answer or the end of the child's output. The marker "id":1 also fits "id":10, so
  // calls must stay one at a time.
  auto answer_to = [&](const std::string& id) -> bool {
    const std::string marker = "\"id\":" + id;
    while (auto line = child.read_line()) {
      if (line->find(marker) != std::string::npos) return line->find("\"result\"") != std::string::npos;
    }
    return false;
  };
  child.write_line(std::string(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":")") +
                   kRevision + R"(","capabilities":{},"clientInfo":{"name":"bench","version":"0"}}})");
  if (!answer_to("0")) qt::peer_unavailable(kBench, name + " over stdio did not initialize");
  child.write_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  // The clock starts after the handshake, which leaves the start-up time of the program out of the
  // rate.
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 1; i <= calls; ++i) {
    const std::string id = std::to_string(i);
    // The same mix as over HTTP: odd numbers call the tool, even ones ping. A failed write is not
    // checked here; it shows as a missing answer just below.
    child.write_line(i % 2 == 0 ? R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})"
                                : R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":)" +
                                      tool_call + "}");
    if (!answer_to(id)) qt::peer_unavailable(kBench, name + " over stdio did not answer call " + id);
  }
  return static_cast<double>(calls) / seconds_since(start);
}

double resident_mib(pid_t pid) {
  std::istringstream status(slurp("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    // The kernel gives this figure in kB: from "VmRSS: 20480 kB" the text after the six characters
    // of the key is read as 20480, which makes 20.0 MiB. Without such a line the result is 0.
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Everything runs in a network namespace of its own, where the peer's
  // listener on every interface reaches nobody else.
  if (!std::getenv("QUARNEL_MCP_BENCH_INSIDE")) {
    // Set before the exec so that the second start of this program inherits it and goes on below
    // instead of calling unshare again. The flag -r maps our user to root in the new namespace,
    // which the ip command needs.
    setenv("QUARNEL_MCP_BENCH_INSIDE", "1", 1);
    std::vector<char*> args{const_cast<char*>("unshare"), const_cast<char*>("-rn"), argv[0]};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp("unshare", args.data());
    // Reached only when the exec failed, since a successful one replaces this process.
    qt::peer_unavailable(kBench, "cannot run unshare -rn (a network namespace of our own)");
  }
  // A new network namespace starts with its loopback interface down, and every connection here
  // goes to 127.0.0.1.
  if (std::system("ip link set lo up") != 0) qt::peer_unavailable(kBench, "cannot bring up loopback");

  const std::size_t seconds = qt::env_number("DURATION", 5, 1, 3600);
  const std::size_t calls = qt::env_number("CALLS", 10000, 10, 10000000);
  const std::size_t sessions = qt::env_number("SESSIONS", 1000, 1, 4000);
  const fs::path everything =
      qt::npm_global_modules() / "@modelcontextprotocol" / "server-everything" / "dist" / "index.js";
  if (!fs::exists(everything)) {
    qt::peer_unavailable(kBench, qt::missing_oracle_message(
                                          kPeer, qt::npm_install("@modelcontextprotocol/server-everything@2026.8.31")));
  }

  // Declared before both servers and so destroyed after them: they write their output files in
  // this folder until they end.
  qt::TempDir dir("quarnel-mcp-bench");
  const fs::path data = dir.path() / "data";
  fs::create_directories(data);
  std::ofstream(data / "settings.json") << R"({"cli":{"enabled":true}})";
  const std::string cli = QUARNEL_CLI_PATH;

  // Output goes to a file because serve prints a JSON record there once it is up; the loop below
  // polls for it to learn the address and, thanks to --show-token, the token.
  Child ours({cli, "--data-dir", data.string(), "--json", "--quiet", "serve", "--port",
              std::to_string(quarnel::testing::free_port()), "--no-scheduler",
              "--show-token"},
             dir.path() / "serve.out", dir.path() / "serve.err", false);
  Child theirs({"node", everything.string(), "streamableHttp"}, dir.path() / "peer.out", dir.path() / "peer.err",
               false, {"PORT=" + std::to_string(kPeerPort)});
  std::optional<json::Value> record;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!record && std::chrono::steady_clock::now() < deadline) {
    const std::string out = slurp(dir.path() / "serve.out");
    // The file may be read while it is half written, so a text is parsed only when it ends like a
    // finished record, and is polled again when parsing fails.
    if (out.ends_with("}\n")) {
      if (auto parsed = json::parse(out)) record = std::move(*parsed);
    }
    if (!record) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!record) qt::peer_unavailable(kBench, "quarnel-cli serve did not start: " + slurp(dir.path() / "serve.err"));
  const std::string url = record->as_object().find("mcp_url")->as_string();
  Server our_server{"quarnel", static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1))),
                    record->as_object().find("mcp_token")->as_string(), R"({"name":"list_plugins","arguments":{}})"};
  Server peer_server{kPeer, kPeerPort, "", R"({"name":"echo","arguments":{"message":"hi"}})"};
  // No start-up record is read from the peer, so its open port is the sign that it is ready.
  if (!wait_for_port(kPeerPort)) qt::peer_unavailable(kBench, "server-everything did not listen: " + slurp(dir.path() / "peer.err"));

  // One server after the other, so that the two loads do not compete for the processor.
  const HttpFigures our_http = drive_with_wrk(our_server, dir.path(), seconds);
  const HttpFigures peer_http = drive_with_wrk(peer_server, dir.path(), seconds);
  std::printf("http, 64 connections, %zu s: quarnel %.0f calls/s p99 %.2f ms (%zu errors), %s %.0f calls/s p99 %.2f ms (%zu errors)\n",
              seconds, our_http.calls_per_second, our_http.p99_ms, our_http.errors, kPeer, peer_http.calls_per_second,
              peer_http.p99_ms, peer_http.errors);
  // Checked after the printout, so the error counts are still seen when the run ends here.
  if (our_http.errors > 0 || peer_http.errors > 0) qt::peer_unavailable(kBench, "wrk saw failed calls");

  // Our memory with many sessions open at once.
  const double before = resident_mib(ours.pid());
  {
    // The session id travels in a header, so one connection can open them all. The block closes
    // that connection before memory is read again. The session wrk used was opened earlier and is
    // part of both readings.
    Connection connection(our_server);
    for (std::size_t i = 0; i < sessions; ++i) {
      if (connection.open_session().empty()) qt::peer_unavailable(kBench, "session " + std::to_string(i) + " refused");
    }
  }
  const double after = resident_mib(ours.pid());
  std::printf("memory: %.1f MiB with %zu sessions open (%.1f MiB before)\n", after, sessions, before);
  // Has to end before the stdio run, which starts the same program on the same data folder.
  ours.stop();
  theirs.stop();

  const double our_stdio = drive_stdio("quarnel", {cli, "--data-dir", data.string(), "--quiet", "mcp"},
                                       our_server.tool_call, dir.path(), calls);
  const double peer_stdio = drive_stdio(kPeer, {"node", everything.string(), "stdio"}, peer_server.tool_call,
                                        dir.path(), calls);
  std::printf("stdio, %zu sequential calls: quarnel %.0f calls/s, %s %.0f calls/s\n", calls, our_stdio, kPeer,
              peer_stdio);
  // The ratio is given the two HTTP rates; the stdio figure does not enter it.
  std::printf("mcp: %.0f calls/s, p99 %.2f ms, stdio %.0f calls/s, ratio %.2f vs server-everything\n",
              our_http.calls_per_second, our_http.p99_ms, our_stdio,
              qt::measured_ratio(kBench, kPeer, our_http.calls_per_second, peer_http.calls_per_second));
  return 0;
}
