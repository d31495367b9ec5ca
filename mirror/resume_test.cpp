// A mirror stopped at a bad moment and run again ends with the tree an
// uninterrupted run makes, byte for byte: a child process mirrors a site of
// awkward names and is killed (SIGKILL, no chance to tidy up) before its
// first state file, after a checkpoint with files saved since, in the
// middle of the convert-links pass, or halfway through one of its writes
// into the output folder; then the same command runs to its end over what
// it left.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <thread>

#include <boost/asio/detached.hpp>

#include "core/http/http_date.h"
#include "mirror/engine_test_support.h"
#include "mirror/run_state.h"
#include "mirror/wget_parser.h"
#include "testing/fixture_server.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

// --- A kill in the middle of a write ----------------------------------------
//
// A child told so dies halfway through its Nth write into the output folder.
// The definitions below stand in for the C library's write, pwrite and
// writev in this test program (the program's own symbols come first) and
// pass every call straight to the kernel; only in an armed child do they
// count the writes whose file lies in the watched folder. The Nth passes on
// half its bytes, and the process is killed on the spot, leaving what a
// kill -9 at that instant leaves.
namespace {

struct KillPoint {
  std::atomic<bool> armed{false};
  std::atomic<long> left{0};
  std::string folder;  // with a final "/"
};
KillPoint kill_point;

// How many bytes of a write of `size` to pass on before dying; none: all.
std::optional<std::size_t> cut_before_kill(int fd, std::size_t size) {
  if (!kill_point.armed.load(std::memory_order_acquire)) return std::nullopt;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target);
  if (n <= 0 || std::string_view(target, static_cast<std::size_t>(n)).rfind(kill_point.folder, 0) != 0) {
    return std::nullopt;
  }
  if (kill_point.left.fetch_sub(1) != 1) return std::nullopt;
  return size / 2;
}

[[noreturn]] void die_now() {
  ::syscall(SYS_kill, ::getpid(), SIGKILL);
  for (;;) ::pause();
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  const auto cut = cut_before_kill(fd, size);
  if (!cut) return ::syscall(SYS_write, fd, bytes, size);
  (void)::syscall(SYS_write, fd, bytes, *cut);
  die_now();
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t size, off_t at) {
  const auto cut = cut_before_kill(fd, size);
  if (!cut) return ::syscall(SYS_pwrite64, fd, bytes, size, at);
  (void)::syscall(SYS_pwrite64, fd, bytes, *cut, at);
  die_now();
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t at) { return pwrite(fd, bytes, size, at); }

extern "C" ssize_t writev(int fd, const struct iovec* parts, int count) {
  std::size_t size = 0;
  for (int i = 0; i < count; ++i) size += parts[i].iov_len;
  const auto cut = cut_before_kill(fd, size);
  if (!cut) return ::syscall(SYS_writev, fd, parts, count);
  std::vector<iovec> head;
  std::size_t left = *cut;
  for (int i = 0; i < count && left > 0; ++i) {
    const std::size_t take = std::min(parts[i].iov_len, left);
    head.push_back({parts[i].iov_base, take});
    left -= take;
  }
  (void)::syscall(SYS_writev, fd, head.data(), static_cast<int>(head.size()));
  die_now();
}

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
// "download:N" or "convert:N": the child dies in its Nth write into the
// output folder, counted from its start or from the convert-links pass.
constexpr const char* kKillVariable = "QUARNEL_MIRROR_KILL_AT_WRITE";
constexpr int kPages = 400;
const char* const kLastModified = "Sun, 06 Nov 1994 08:49:37 GMT";
const char* const kNewLastModified = "Mon, 07 Nov 1994 08:49:37 GMT";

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
      page += "<p>";
      for (int w = 0; w < 12; ++w) page += "lorem ipsum dolor sit amet consectetur " + n + " ";
      page += "</p></body></html>";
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
  // From now on every page has a longer text and a later Last-Modified (an
  // update of the site); style sheets and images stay as they were.
  void publish_new_pages() { new_pages_ = true; }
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
  // As servers answer it: not modified when the date given is not earlier
  // than the file's, whatever file the client holds under it.
  static bool not_modified_since(const std::optional<std::string>& since, const char* modified) {
    if (!since) return false;
    const auto given = core::http::parse_http_date(*since);
    return given && *given >= *core::http::parse_http_date(modified);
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
    const char* modified = kLastModified;
    if (found != routes_.end() && new_pages_ && request.target.starts_with("/page.php")) {
      modified = kNewLastModified;
      for (std::size_t at = 0; (at = out.body.find("amet ", at)) != std::string::npos; at += 10) {
        out.body.insert(at + 5, "sed: ");
      }
      for (auto& [name, value] : out.headers) {
        if (name == "Last-Modified") value = modified;
      }
    }
    if (found != routes_.end() && not_modified_since(request.header("If-Modified-Since"), modified)) {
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
  std::atomic<bool> new_pages_{false};
  FixtureServer server_{FixtureServer::Options{8}};
};

std::vector<std::string> words_for(const Site& site, std::vector<std::string> extra, const fs::path& out) {
  std::vector<std::string> words{"-m", "-p", "-k", "-E", "-np"};
  words.insert(words.end(), extra.begin(), extra.end());
  words.insert(words.end(), {"-P", out.string(), site.url("/")});
  return words;
}

MirrorOptions options_of(const std::vector<std::string>& words, std::uint32_t concurrency = 2) {
  auto flags = parse_wget_flags(words);
  EXPECT_TRUE(flags.ok()) << (flags.ok() ? "" : flags.error().to_string());
  if (!flags.ok()) return MirrorOptions::defaults();
  flags->options.concurrency = concurrency;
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

// The child: one mirror run with the words of the file the variable names
// (the first line is the concurrency), on one pool thread (so the
// convert-links pass takes long enough to be caught); "converting" is
// written when that pass begins, and a convert kill point is armed then.
class ChildSink final : public MirrorEventSink {
 public:
  explicit ChildSink(long kill_when_converting) : kill_when_converting_(kill_when_converting) {}
  void emit(MirrorEvent event) override {
    if (std::holds_alternative<event::Converting>(event)) {
      std::fputs("converting\n", stdout);
      std::fflush(stdout);
      if (kill_when_converting_ > 0) {
        kill_point.left = kill_when_converting_;
        kill_point.armed.store(true, std::memory_order_release);
      }
    }
  }

 private:
  long kill_when_converting_;
};

TEST(ResumeChild, MirrorsWhatTheParentAsks) {
  const char* job = std::getenv(kChildVariable);
  if (!job) GTEST_SKIP() << "run by the resume tests in a child process";
  std::vector<std::string> words;
  std::ifstream in(job);
  std::string concurrency;
  std::getline(in, concurrency);
  for (std::string line; std::getline(in, line);) words.push_back(line);
  const MirrorOptions options = options_of(words, static_cast<std::uint32_t>(std::stoul(concurrency)));
  long kill_when_converting = 0;
  if (const char* at = std::getenv(kKillVariable)) {
    const std::string_view point(at);
    const std::size_t colon = point.find(':');
    ASSERT_NE(colon, std::string_view::npos) << point;
    kill_point.folder = fs::weakly_canonical(fs::absolute(options.directory_prefix)).string() + "/";
    const long n = std::stol(std::string(point.substr(colon + 1)));
    if (point.substr(0, colon) == "convert") {
      kill_when_converting = n;
    } else {
      kill_point.left = n;
      kill_point.armed.store(true, std::memory_order_release);
    }
  }
  auto engine = new_mirror_engine(options);
  ASSERT_TRUE(engine.ok());
  boost::asio::io_context ctx;
  core::async::BlockingPool pool(1, "resume-child");
  ChildSink sink(kill_when_converting);
  auto body = [&]() -> boost::asio::awaitable<void> { (void)co_await run_mirror(*engine, sink, nullptr, pool); };
  boost::asio::co_spawn(ctx, body, boost::asio::detached);
  std::thread helper([&] { ctx.run(); });
  ctx.run();
  helper.join();
}

class Child {
 public:
  Child(const std::vector<std::string>& words, const fs::path& dir, std::uint32_t concurrency = 2,
        std::vector<std::string> more_env = {})
      : log_(dir / "child.log") {
    const fs::path job = dir / "child.job";
    std::ofstream out(job);
    out << concurrency << '\n';
    for (const std::string& word : words) out << word << '\n';
    out.close();
    std::vector<std::string> argv{fs::read_symlink("/proc/self/exe").string(),
                                  "--gtest_filter=ResumeChild.MirrorsWhatTheParentAsks"};
    more_env.push_back(std::string(kChildVariable) + "=" + job.string());
    std::vector<std::string> env = quarnel::testing::environment_with(more_env);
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
  // After it ended: whether by SIGKILL (its kill point), and reaped.
  bool was_killed() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return false;
    pid_ = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  std::string log() const { return read_file(log_); }

 private:
  fs::path log_;
  pid_t pid_ = -1;
};

void expect_tree(const std::map<std::string, std::string>& expected, const fs::path& out) {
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
}

// The run after a kill ends whole, with `expected` in `out`.
void expect_rerun_ends_with(const MirrorOptions& options, const std::map<std::string, std::string>& expected,
                            const fs::path& out) {
  testing::Run rerun = testing::mirror_once(options);
  ASSERT_TRUE(rerun.result && rerun.result->ok());
  EXPECT_EQ(rerun.report().stop_reason, StopReason::completed);
  EXPECT_EQ(rerun.report().files_failed, 0u);
  expect_tree(expected, out);
}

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
  expect_rerun_ends_with(options_of(words), expected, out);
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

// A time-stamping mirror killed after a checkpoint, many pages saved and
// recorded; the pages change on the server; the rerun asks about every
// file again, also those the killed run saved, and ends with the new text
// everywhere: the tree of a fresh mirror of the changed site.
struct Stamped {
  const char* name;
  std::vector<std::string> words;  // before -P
};

class KilledTimestamping : public ::testing::TestWithParam<Stamped> {};

TEST_P(KilledTimestamping, TheRerunFetchesWhatChangedMeanwhile) {
  Site site;
  TempDir reference("mirror-changed"), dir("mirror-killed");
  const fs::path out = dir / "out";
  const auto with_folder = [&](const fs::path& folder) {
    std::vector<std::string> words = GetParam().words;
    words.insert(words.end(), {"-P", folder.string(), site.url("/")});
    return words;
  };
  site.slow_down(10ms);
  Child child(with_folder(out), dir.path());
  ASSERT_TRUE(wait_until([&] { return recorded_files(out) >= 100; })) << child.log();
  site.hang_after(0);
  ASSERT_TRUE(wait_until([&] { return site.hanging() >= 2; })) << child.log();
  ASSERT_FALSE(child.ended()) << child.log();
  child.kill();

  site.open_up();
  site.publish_new_pages();
  (void)testing::mirror_once(options_of(with_folder(reference / "out")));
  const auto expected = mirrored_tree(reference / "out");
  ASSERT_GT(expected.size(), 2u * kPages);
  expect_rerun_ends_with(options_of(with_folder(out)), expected, out);
}

INSTANTIATE_TEST_SUITE_P(
    Rerun, KilledTimestamping,
    ::testing::Values(Stamped{"Mirror", {"-m", "-p", "-k", "-E", "-np"}},
                      Stamped{"TimestampingRecursive", {"-N", "-r", "-l", "inf", "-p", "-E", "-np"}}),
    [](const ::testing::TestParamInfo<Stamped>& info) { return std::string(info.param.name); });

// Killed halfway through one write into the output folder: a page's body,
// a style sheet or image, the state file, a document rewritten by the
// convert-links pass, its backup or its undo record, whatever that write
// is. Every file then under its own name is whole: as downloaded, as
// converted, or as it was before the run. The rerun ends with the
// uninterrupted tree, with time-stamping (where the server answers 304 for
// every file the rerun finds) and without; so does an update of a finished
// mirror killed the same way, when the site has new pages.
struct WriteKill {
  const char* name;
  std::vector<std::string> words;  // the mirror's words before -P
  const char* at;                  // the kill point, as kKillVariable takes it
  std::uint32_t concurrency;
  bool update = false;  // over a finished mirror of the site, after its pages changed
};

const std::vector<std::string> kTimestamping{"-m", "-p", "-k", "-E", "-np"};
const std::vector<std::string> kEveryTime{"-r", "-l", "inf", "-p", "-k", "-E", "-np"};
const std::vector<std::string> kWithBackups{"-m", "-p", "-k", "--backup-converted", "-E", "-np"};
const std::vector<std::string> kContinuing{"-m", "-c", "-p", "-k", "-E", "-np"};

// The words less the convert-links ones: the tree as downloaded.
std::vector<std::string> unconverted(std::vector<std::string> words) {
  std::erase_if(words, [](const std::string& w) { return w == "-k" || w == "--backup-converted"; });
  return words;
}

// Every file of `out` but the engine's own holds what one of `wholes` holds
// under its name (a backup what the first holds under the document's).
void expect_every_file_whole(const fs::path& out, const std::vector<std::map<std::string, std::string>>& wholes) {
  for (const std::string& name : testing::file_tree(out)) {
    if (name == kStateFileName || name == kStateTempFileName || name.starts_with(std::string(kPartsFolderName) + "/")) {
      continue;
    }
    const std::string bytes = read_file(out / name);
    const std::string base = name.ends_with(".orig") ? name.substr(0, name.size() - 5) : name;
    bool whole = false;
    for (const auto& tree : wholes) {
      auto it = tree.find(name.ends_with(".orig") ? base : name);
      whole = whole || (it != tree.end() && it->second == bytes);
    }
    EXPECT_TRUE(whole) << "not whole: " << name << "\n  holds: " << bytes;
  }
}

class KilledMidWrite : public ::testing::TestWithParam<WriteKill> {};

TEST_P(KilledMidWrite, EveryFileIsWholeAndTheRerunEndsWithTheTreeOfAnUninterruptedRun) {
  const WriteKill& kill = GetParam();
  Site site;
  TempDir reference("mirror-whole"), dir("mirror-killed");
  const fs::path out = dir / "out";
  const auto with_folder = [&](std::vector<std::string> words, const fs::path& folder) {
    words.insert(words.end(), {"-P", folder.string(), site.url("/")});
    return words;
  };
  const std::vector<std::string> words = with_folder(kill.words, out);
  std::vector<std::map<std::string, std::string>> wholes;
  if (kill.update) {
    (void)testing::mirror_once(options_of(words, kill.concurrency));
    wholes.push_back(mirrored_tree(out));  // the tree before the update
    site.publish_new_pages();
  }
  (void)testing::mirror_once(options_of(with_folder(kill.words, reference / "converted"), kill.concurrency));
  (void)testing::mirror_once(options_of(with_folder(unconverted(kill.words), reference / "downloaded"), kill.concurrency));
  const auto expected = mirrored_tree(reference / "converted");
  ASSERT_GT(expected.size(), 2u * kPages);
  wholes.insert(wholes.begin(), mirrored_tree(reference / "downloaded"));
  wholes.push_back(expected);

  Child child(words, dir.path(), kill.concurrency, {std::string(kKillVariable) + "=" + kill.at});
  ASSERT_TRUE(wait_until([&] { return child.ended(); }, 120s)) << child.log();
  ASSERT_TRUE(child.was_killed()) << "the child ended before its kill point\n" << child.log();
  expect_every_file_whole(out, wholes);

  expect_rerun_ends_with(options_of(words, kill.concurrency), expected, out);
}

INSTANTIATE_TEST_SUITE_P(
    At, KilledMidWrite,
    ::testing::Values(WriteKill{"TheFirstWrite", kTimestamping, "download:1", 1},
                      WriteKill{"TheSecondWrite", kTimestamping, "download:2", 8},
                      WriteKill{"AnEarlyWrite", kTimestamping, "download:150", 1},
                      WriteKill{"AWriteHalfwayThrough", kTimestamping, "download:700", 8},
                      WriteKill{"ALateWrite", kTimestamping, "download:1150", 2},
                      WriteKill{"AnEarlyWriteEveryTime", kEveryTime, "download:150", 1},
                      WriteKill{"AWriteHalfwayThroughEveryTime", kEveryTime, "download:700", 8},
                      WriteKill{"AnEarlyWriteContinuing", kContinuing, "download:150", 1},
                      WriteKill{"AWriteHalfwayThroughContinuing", kContinuing, "download:700", 8},
                      WriteKill{"TheFirstConvertWrite", kTimestamping, "convert:1", 1},
                      WriteKill{"TheSecondConvertWrite", kTimestamping, "convert:2", 1},
                      WriteKill{"AConvertWrite", kTimestamping, "convert:100", 8},
                      WriteKill{"AnUndoRecord", kTimestamping, "convert:101", 2},
                      WriteKill{"ALateConvertWrite", kTimestamping, "convert:600", 2},
                      WriteKill{"AConvertWriteEveryTime", kEveryTime, "convert:2", 1},
                      WriteKill{"ALaterConvertWriteEveryTime", kEveryTime, "convert:100", 2},
                      WriteKill{"AConvertWriteWithBackups", kWithBackups, "convert:3", 1},
                      WriteKill{"ALateConvertWriteWithBackups", kWithBackups, "convert:250", 2},
                      WriteKill{"AnUpdatedPage", kTimestamping, "download:5", 1, true},
                      WriteKill{"AnUpdatedPageLater", kTimestamping, "download:120", 8, true},
                      WriteKill{"AnUpdatedPageEveryTime", kEveryTime, "download:60", 2, true},
                      WriteKill{"AConvertWriteOfAnUpdate", kTimestamping, "convert:2", 1, true}),
    [](const ::testing::TestParamInfo<WriteKill>& info) { return std::string(info.param.name); });

// A large file continued with -c, the run killed halfway through one of
// its writes, with no chance to record its part file as it left it: the
// rerun goes on from the part file's last record, the bytes after it
// dropped. A part file rewritten since with other bytes of the same length
// (its time now) is not the one recorded: the rerun fetches the file
// afresh. Either way the file is the server's, byte for byte.
TEST(KilledContinuing, ThePartFileGoesOnOnlyAsItsLastRecordFoundIt) {
  std::string whole;
  for (std::size_t i = 0; whole.size() < 12 * 1024 * 1024; ++i) whole += std::string(4096, static_cast<char>('a' + i % 26));
  for (const bool rewritten : {false, true}) {
    SCOPED_TRACE(rewritten ? "rewritten" : "as the kill left it");
    FixtureServer server;
    server.on("/big.bin", [&](const Request& r) {
      const auto range = r.header("Range");
      Response out = Response::text(200, whole, "application/octet-stream");
      if (range && r.header("If-Range") == "\"v1\"") {
        const std::size_t from = std::stoul(range->substr(6));
        out = Response::text(206, whole.substr(from), "application/octet-stream");
        out.header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(whole.size() - 1) + "/" +
                                        std::to_string(whole.size()));
      } else {
        // Each piece on its own, so the child writes one at a time.
        out.chunk_bytes = 64 * 1024;
        out.chunk_delay = 20ms;
      }
      out.header("ETag", "\"v1\"");
      return out;
    });
    TempDir dir("mirror-killed");
    const fs::path out = dir / "out";
    const std::vector<std::string> words{"-c", "-nH", "-e", "robots=off", "-P", out.string(), server.url("/big.bin")};
    Child child(words, dir.path(), 1, {std::string(kKillVariable) + "=download:100"});
    ASSERT_TRUE(wait_until([&] { return child.ended(); }, 60s)) << child.log();
    ASSERT_TRUE(child.was_killed()) << "the child ended before its kill point\n" << child.log();
    const fs::path part = out / part_file_path(*core::Url::parse(server.url("/big.bin")));
    ASSERT_TRUE(fs::exists(part));
    const std::uint64_t left = fs::file_size(part);
    ASSERT_GT(left, 1024u * 1024u);
    ASSERT_LT(left, whole.size());
    if (rewritten) std::ofstream(part, std::ios::trunc | std::ios::binary) << std::string(left, 'X');
    server.clear_requests();

    testing::Run rerun = testing::mirror_once(options_of(words, 1));
    EXPECT_EQ(rerun.report().files_saved, 1u);
    const std::string got = read_file(out / "big.bin");
    EXPECT_EQ(got.size(), whole.size());
    EXPECT_TRUE(got == whole) << "the saved file differs from the server's";
    ASSERT_FALSE(server.requests_for("/big.bin").empty());
    const auto range = server.requests_for("/big.bin").front().header("Range");
    if (rewritten) {
      EXPECT_FALSE(range) << *range;
    } else {
      // From a record short of what the part file held (at least one piece
      // was written after it), made after the first mebibyte: the part
      // file is recorded as it grows, not only at its start.
      ASSERT_TRUE(range);
      EXPECT_LT(std::stoull(range->substr(6)), left);
      EXPECT_GE(std::stoull(range->substr(6)), 1024u * 1024u);
    }
  }
}

}  // namespace
}  // namespace quarnel::mirror
