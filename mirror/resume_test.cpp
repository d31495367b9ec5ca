// A mirror stopped at a bad moment and run again ends with the tree an
// uninterrupted run makes, byte for byte: a child process mirrors a site of
// awkward names and is killed (SIGKILL, no chance to tidy up) before its
// first state file, after a checkpoint with files saved since, or in the
// middle of the convert-links pass; then the same command runs to its end
// over what it left.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <map>
#include <thread>

#include <boost/asio/detached.hpp>

#include "mirror/engine_test_support.h"
#include "mirror/run_state.h"
#include "mirror/wget_parser.h"
#include "testing/fixture_server.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quarnel::mirror {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quarnel::testing::FixtureServer;
using quarnel::testing::Request;
using quarnel::testing::Response;
using quarnel::testing::TempDir;
using testing::read_file;

constexpr const char* kChildVariable = "QUARNEL_MIRROR_RESUME_CHILD";
constexpr int kPages = 400;
const char* const kLastModified = "Sun, 06 Nov 1994 08:49:37 GMT";

// The site: "/" and "/index.html" (one document), pages named only by their
// query (page.php?id=N, given .html by -E), a folder with its index linked
// both ways, style sheets and images behind queries, a redirect, srcset.
class Site {
 public:
  Site() {
    std::string home = "<!doctype html><title>home</title><link rel=stylesheet href=\"style.php?v=1\">"
                       "<a href=\"/index.html\">home again</a><a href=\"docs/\">docs</a>"
                       "<a href=\"/old\">moved</a>";
    for (int i = 0; i < kPages; i += 40) home += "<a href=\"page.php?id=" + std::to_string(i) + "\">p</a>";
    add("/", html(home));
    add("/index.html", html(home));
    add("/docs/", html("<a href=\"index.html\">self</a><a href=\"../page.php?id=1\">one</a>"));
    add("/docs/index.html", html("<a href=\"index.html\">self</a><a href=\"../page.php?id=1\">one</a>"));
    add("/style.php?v=1", Response::text(200, "body{background:url(img.php?i=bg)}", "text/css"));
    add("/img.php?i=bg", Response::text(200, "PNG-bg", "image/png"));
    for (int i = 0; i < kPages; ++i) {
      const std::string n = std::to_string(i);
      std::string page = "<html><head><link rel=stylesheet href=\"/style.php?v=1\"></head><body>";
      page += "<a href=\"page.php?id=" + std::to_string((i + 1) % kPages) + "\">next</a>";
      page += "<a href=\"/page.php?id=" + std::to_string((i * 7) % kPages) + "#top\">jump</a>";
      page += "<a href=\"/\">home</a><a href=\"docs/index.html\">docs</a>";
      page += "<img src=\"img.php?i=" + n + "\" srcset=\"img.php?i=" + n + "&amp;w=2 2x\">";
      page += std::string(300, ' ') + "</body></html>";
      add("/page.php?id=" + n, html(page));
      add("/img.php?i=" + n, Response::text(200, "PNG-" + n, "image/png"));
      add("/img.php?i=" + n + "&w=2", Response::text(200, "PNG2-" + n, "image/png"));
    }
    server_.set_fallback([this](const Request& request) { return answer(request); });
    server_.redirect("/old", 301, "/page.php?id=1");
  }

  std::string url(std::string_view path) const { return server_.url(path); }

  // Every answer from now on waits `delay` first.
  void slow_down(std::chrono::milliseconds delay) { delay_ = delay.count(); }
  // After `more` further answers, every request hangs (until the server stops).
  void hang_after(int more) {
    remaining_ = more;
    limited_ = true;
  }
  void open_up() {
    delay_ = 0;
    limited_ = false;
    bodies_ = 0;
  }
  // Answers with a body (200) since open_up.
  int bodies() const { return bodies_; }
  int answered() const { return answered_; }
  int hanging() const { return hanging_; }

 private:
  static Response html(std::string body) {
    Response r = Response::html(std::move(body));
    r.header("Last-Modified", kLastModified);
    return r;
  }
  void add(std::string target, Response response) {
    if (response.headers.empty() || response.headers.back().first != "Last-Modified") {
      response.header("Last-Modified", kLastModified);
    }
    routes_.emplace(std::move(target), std::move(response));
  }
  Response answer(const Request& request) {
    auto found = routes_.find(request.target);
    Response out = found == routes_.end() ? Response::empty(404) : found->second;
    if (found != routes_.end() && request.header("If-Modified-Since") == std::optional<std::string>(kLastModified)) {
      out = Response::empty(304);
    }
    if (limited_ && remaining_.fetch_sub(1) <= 0) {
      ++hanging_;
      out.header_delay = 1h;
      return out;
    }
    out.header_delay = std::chrono::milliseconds(delay_.load());
    ++answered_;
    if (out.status == 200) ++bodies_;
    return out;
  }

  std::map<std::string, Response> routes_;
  std::atomic<int> delay_{0};
  std::atomic<bool> limited_{false};
  std::atomic<int> remaining_{0};
  std::atomic<int> answered_{0};
  std::atomic<int> hanging_{0};
  std::atomic<int> bodies_{0};
  FixtureServer server_{FixtureServer::Options{8}};
};

std::vector<std::string> words_for(const Site& site, std::vector<std::string> extra, const fs::path& out) {
  std::vector<std::string> words{"-m", "-p", "-k", "-E", "-np"};
  words.insert(words.end(), extra.begin(), extra.end());
  words.insert(words.end(), {"-P", out.string(), site.url("/")});
  return words;
}

MirrorOptions options_of(const std::vector<std::string>& words) {
  auto flags = parse_wget_flags(words);
  EXPECT_TRUE(flags.ok()) << (flags.ok() ? "" : flags.error().to_string());
  if (!flags.ok()) return MirrorOptions::defaults();
  flags->options.concurrency = 2;
  return flags->options;
}

// Names and bytes of the mirrored tree, the engine's own files left out.
std::map<std::string, std::string> mirrored_tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const std::string& name : testing::file_tree(root)) {
    if (name == kStateFileName) continue;
    out.emplace(name, read_file(root / name));
  }
  return out;
}

// The child: one mirror run with the words of the file the variable names,
// on one pool thread (so the convert-links pass takes long enough to be
// caught); "converting" is written when that pass begins.
class ChildSink final : public MirrorEventSink {
 public:
  void emit(MirrorEvent event) override {
    if (std::holds_alternative<event::Converting>(event)) {
      std::fputs("converting\n", stdout);
      std::fflush(stdout);
    }
  }
};

TEST(ResumeChild, MirrorsWhatTheParentAsks) {
  const char* job = std::getenv(kChildVariable);
  if (!job) GTEST_SKIP() << "run by the resume tests in a child process";
  std::vector<std::string> words;
  std::ifstream in(job);
  for (std::string line; std::getline(in, line);) words.push_back(line);
  auto engine = new_mirror_engine(options_of(words));
  ASSERT_TRUE(engine.ok());
  boost::asio::io_context ctx;
  core::async::BlockingPool pool(1, "resume-child");
  ChildSink sink;
  auto body = [&]() -> boost::asio::awaitable<void> { (void)co_await run_mirror(*engine, sink, nullptr, pool); };
  boost::asio::co_spawn(ctx, body, boost::asio::detached);
  std::thread helper([&] { ctx.run(); });
  ctx.run();
  helper.join();
}

class Child {
 public:
  Child(const std::vector<std::string>& words, const fs::path& dir) : log_(dir / "child.log") {
    const fs::path job = dir / "child.job";
    std::ofstream out(job);
    for (const std::string& word : words) out << word << '\n';
    out.close();
    std::vector<std::string> argv{fs::read_symlink("/proc/self/exe").string(),
                                  "--gtest_filter=ResumeChild.MirrorsWhatTheParentAsks"};
    std::vector<std::string> env = quarnel::testing::environment_with({std::string(kChildVariable) + "=" + job.string()});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    auto args = quarnel::testing::exec_pointers(argv);
    auto vars = quarnel::testing::exec_pointers(env);
    EXPECT_EQ(posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), vars.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0) kill();
  }
  bool says(std::string_view text) const { return read_file(log_).find(text) != std::string::npos; }
  void stop() const { ::kill(pid_, SIGSTOP); }
  void resume() const { ::kill(pid_, SIGCONT); }
  void kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // Whether it ended by itself (it should not have, before the kill).
  bool ended() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
  }
  std::string log() const { return read_file(log_); }

 private:
  fs::path log_;
  pid_t pid_ = -1;
};

template <class F>
bool wait_until(F ready, std::chrono::seconds limit = 60s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::size_t recorded_files(const fs::path& out) {
  auto state = read_state_text(read_file(out / kStateFileName));
  return state ? state->files.size() : 0;
}

std::size_t documents_like(const std::map<std::string, std::string>& done, const fs::path& out) {
  std::size_t same = 0;
  for (const auto& [name, bytes] : done) {
    if (name.ends_with(".html") && fs::exists(out / name) && read_file(out / name) == bytes) ++same;
  }
  return same;
}

struct Moment {
  const char* name;
  std::vector<std::string> extra;  // wget words beside the common ones
  enum { before_first_state, after_a_checkpoint, converting } when;
};

class Resume : public ::testing::TestWithParam<Moment> {};

TEST_P(Resume, TheRerunEndsWithTheTreeOfAnUninterruptedRun) {
  const Moment& moment = GetParam();
  Site site;
  TempDir reference("mirror-whole"), dir("mirror-killed");
  const fs::path out = dir / "out";
  (void)testing::mirror_once(options_of(words_for(site, moment.extra, reference / "out")));
  const auto expected = mirrored_tree(reference / "out");
  ASSERT_GT(expected.size(), 2u * kPages);
  ASSERT_TRUE(expected.contains(site.url("/").substr(7) + "index.html"));

  const std::vector<std::string> words = words_for(site, moment.extra, out);
  Child child(words, dir.path());
  switch (moment.when) {
    case Moment::before_first_state:
      site.hang_after(60);
      ASSERT_TRUE(wait_until([&] { return site.hanging() >= 2; })) << child.log();
      std::this_thread::sleep_for(300ms);  // the last answers reach their files
      ASSERT_FALSE(fs::exists(out / kStateFileName));
      break;
    case Moment::after_a_checkpoint: {
      site.slow_down(5ms);
      ASSERT_TRUE(wait_until([&] { return fs::exists(out / kStateFileName); })) << child.log();
      const int at_checkpoint = site.answered();
      site.hang_after(40);
      ASSERT_TRUE(wait_until([&] { return site.hanging() >= 2; })) << child.log();
      std::this_thread::sleep_for(300ms);
      ASSERT_GE(site.answered(), at_checkpoint + 40);
      ASSERT_LT(recorded_files(out), testing::file_tree(out).size());  // saved since the state file
      break;
    }
    case Moment::converting: {
      ASSERT_TRUE(wait_until([&] { return child.says("converting"); })) << child.log();
      // Stopped and looked at until some documents are rewritten and some are not.
      std::size_t converted = 0;
      for (;;) {
        child.stop();
        converted = documents_like(expected, out);
        if (converted > 0 || child.ended()) break;
        child.resume();
        std::this_thread::sleep_for(1ms);
      }
      ASSERT_FALSE(child.ended()) << "the convert-links pass ended before it could be stopped";
      ASSERT_LT(converted, static_cast<std::size_t>(kPages));
      break;
    }
  }
  ASSERT_FALSE(child.ended()) << child.log();
  child.kill();

  site.open_up();
  testing::Run rerun = testing::mirror_once(options_of(words));
  ASSERT_TRUE(rerun.result && rerun.result->ok());
  EXPECT_EQ(rerun.report().stop_reason, StopReason::completed);
  EXPECT_EQ(rerun.report().files_failed, 0u);
  const auto got = mirrored_tree(out);
  for (const auto& [name, bytes] : expected) {
    auto it = got.find(name);
    if (it == got.end()) {
      ADD_FAILURE() << "missing " << name;
    } else if (it->second != bytes) {
      ADD_FAILURE() << "differs " << name << "\n  got:  " << it->second << "\n  want: " << bytes;
    }
  }
  for (const auto& [name, bytes] : got) {
    if (!expected.contains(name)) ADD_FAILURE() << "extra " << name;
  }
  // Stopped after its downloads, the mirror puts its documents back as they
  // were downloaded and asks for none of them again.
  if (moment.when == Moment::converting) {
    EXPECT_EQ(site.bodies(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    KilledAt, Resume,
    ::testing::Values(Moment{"BeforeTheFirstStateFile", {}, Moment::before_first_state},
                      Moment{"BeforeTheFirstStateFileContinuing", {"-c"}, Moment::before_first_state},
                      Moment{"AfterACheckpoint", {}, Moment::after_a_checkpoint},
                      Moment{"InTheConvertPass", {}, Moment::converting},
                      Moment{"InTheConvertPassWithBackups", {"--backup-converted"}, Moment::converting}),
    [](const ::testing::TestParamInfo<Moment>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel::mirror
