// `mirror`: the wget translation and its quoting, the summary and exit codes
// against golden files (cli/testdata/mirror/; QUARNEL_UPDATE_GOLDEN=1
// rewrites them), and the built program on a loopback site: a clean and a
// failing mirror, the JSON record, Ctrl-C, and a kill in the middle.
#include "cli/commands/mirror_command.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "cli/commands/crawl_command.h"
#include "cli/testing/cli_run.h"
#include "cli/testing/crawled_site.h"
#include "cli/testing/site_fixture.h"
#include "core/json/json.h"
#include "mirror/state.h"
#include "testing/fixture_server.h"
#include "testing/offline_links.h"
#include "testing/temp_dir.h"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::FixtureServer;
using quarnel::testing::Request;
using quarnel::testing::Response;
using testing::DataDir;

TEST(ShellQuote, BareOnlyWhenEveryCharacterIsSafe) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://a.test/x-y_z.html", "https://a.test/x-y_z.html"},
      {"a=b@c%d+e,f:g", "a=b@c%d+e,f:g"},
      {"https://тест.рф/страница", "https://тест.рф/страница"},
      {"٣٤", "٣٤"},
      {"https://a.test/?q=1&r=2", "'https://a.test/?q=1&r=2'"},
      {"two words", "'two words'"},
      {"it's", "'it'\\''s'"},
      {"", "''"},
      {"\xff", "'\xff'"},
  };
  for (const auto& [word, quoted] : cases) EXPECT_EQ(shell_quote(word), quoted) << word;
}

TEST(WgetCommandLine, WordsInTheirOrder) {
  MirrorArgs a;
  a.mirror = a.page_requisites = a.convert_links = a.adjust_extension = a.no_parent = true;
  a.directory_prefix = "./site";
  a.urls = {"https://a.test/"};
  EXPECT_EQ(wget_command_line(a), "-m -p -k -E --no-parent -P ./site https://a.test/");

  MirrorArgs w;
  w.wget = "wget -r https://a.test/";
  EXPECT_EQ(wget_command_line(w), "wget -r https://a.test/ ");
  w.level = 3;
  EXPECT_EQ(wget_command_line(w), "wget -r https://a.test/ -l 3");

  MirrorArgs r;
  r.raw = {"--accept-regex", "\\.html$"};
  r.header = {"X-A: 1", "X-B: 2"};
  r.urls = {"https://a.test/?x=1"};
  EXPECT_EQ(wget_command_line(r),
            "--header 'X-A: 1' --header 'X-B: 2' --accept-regex '\\.html$' 'https://a.test/?x=1'");
  EXPECT_FALSE(wget_command_line(MirrorArgs{}));
}

TEST(WgetArgs, TranslationAndWhatHasNoWgetWord) {
  MirrorArgs a;
  a.urls = {"https://a.test/"};
  a.concurrency = 0;
  a.sitemaps = true;
  a.proxy = "http://proxy.test:3128";
  a.execute = {"robots=off"};
  auto t = wget_args(a);
  ASSERT_TRUE(t) << t.error().text();
  EXPECT_EQ(t->options.concurrency, 1u);
  EXPECT_TRUE(t->options.use_sitemaps);
  EXPECT_FALSE(t->options.robots);
  EXPECT_EQ(t->options.proxy, "http://proxy.test:3128");
  EXPECT_EQ(t->options.directory_prefix, fs::current_path());
  a.concurrency = 8;
  a.directory_prefix = "./site";
  EXPECT_EQ(wget_args(a)->options.concurrency, 8u);
  EXPECT_EQ(wget_args(a)->options.directory_prefix, "./site");

  EXPECT_EQ(wget_args(MirrorArgs{}).error().text(), kNothingToDownload);
  MirrorArgs flags_only;
  flags_only.recursive = true;
  EXPECT_EQ(wget_args(flags_only).error().text(), "config: no URL given");
  MirrorArgs open_quote;
  open_quote.wget = "wget 'x";
  EXPECT_EQ(wget_args(open_quote).error().text(), "unterminated single quote");
}

service::MirrorJob ended_job(service::MirrorJobStatus status, std::size_t failures,
                             mirror::StopReason stop = mirror::StopReason::completed) {
  service::MirrorJob job;
  job.id = "0123456789ab";
  job.status = status;
  mirror::MirrorReport r;
  r.stop_reason = stop;
  r.files_saved = 12;
  r.files_skipped = 4;
  r.files_unchanged = 3;
  r.files_failed = failures;
  r.bytes_downloaded = 1536;
  r.documents_converted = failures == 0 ? 5 : 0;
  r.duration_secs = 65;
  r.output_dir = "/srv/site";
  if (failures == 0) r.root_index_path = "/srv/site/a.test/index.html";
  for (std::size_t i = 0; i < failures; ++i) {
    r.failures.push_back({"https://a.test/p" + std::to_string(i), "HTTP 404 Not Found"});
  }
  job.report = r;
  return job;
}

std::string summary_text(const service::MirrorJob& job, bool interrupted = false) {
  MirrorSummary s = mirror_summary(job);
  std::string text = "exit " + std::to_string(mirror_exit_code(job, interrupted)) + "\n-- stdout\n";
  for (const auto& line : s.out) text += line + "\n";
  text += "-- stderr\n";
  for (const auto& line : s.err) text += line + "\n";
  return text;
}

TEST(MirrorSummary, LinesAndExitCodes) {
  using S = service::MirrorJobStatus;
  testing::expect_golden("mirror", "clean.txt", summary_text(ended_job(S::completed, 0)));
  testing::expect_golden("mirror", "three_failed.txt", summary_text(ended_job(S::completed, 3)));
  testing::expect_golden("mirror", "many_failed.txt", summary_text(ended_job(S::completed, 25)));
  testing::expect_golden("mirror", "quota.txt",
                         summary_text(ended_job(S::cancelled, 2, mirror::StopReason::quota_reached)));
  testing::expect_golden("mirror", "interrupted.txt",
                         summary_text(ended_job(S::cancelled, 0, mirror::StopReason::cancelled), true));
  service::MirrorJob failed;
  failed.status = S::failed;
  EXPECT_EQ(summary_text(failed), "exit 1\n-- stdout\n-- stderr\n");
  EXPECT_EQ(mirror_exit_code(ended_job(S::interrupted, 0), false), 130);
  // Stopped at its quota, as asked: 0 when every download it reached came,
  // 8 (above) when some failed, as for a run that completed.
  EXPECT_EQ(mirror_exit_code(ended_job(S::cancelled, 0, mirror::StopReason::quota_reached), false), 0);
}

void serve_site(FixtureServer& server) {
  server.serve("/", Response::html(R"(<a href="/a.html">a</a><img src="/i.png">)"));
  server.serve("/a.html", Response::html(R"(<a href="/">home</a><a href="/gone">gone</a>)"));
  server.serve("/i.png", Response::text(200, "PNG", "image/png"));
}

// robots.txt is read by one rule wherever it is asked: a server error, a
// body that breaks off and a file past the read cap whose start disallows
// everything keep the crawl and `mirror -r` from the site alike; a 4xx is a
// site without robots.txt, which the mirror says when it is not a plain 404.
TEST(RobotsTxt, TheCrawlAndTheMirrorReadItByOneRule) {
  std::string oversized = "User-agent: *\nDisallow: /\n";
  while (oversized.size() <= 1024 * 1024 + 1) oversized += "# a long robots.txt line of comment text\n";
  Response broken = Response::text(200, "User-agent: *\nAllow: /\n", "text/plain");
  broken.declared_length = 1000;  // the connection closes after fewer bytes
  const struct {
    const char* name;
    Response robots;
    bool disallowed;
    std::string mirror_says;  // on standard error
  } cases[] = {
      {"503", Response::text(503, "busy", "text/plain"), true, "answered 503"},
      {"a body that breaks off", broken, true, "broke off"},
      {"over 1 MiB, disallowing everything at its top", Response::text(200, oversized, "text/plain"), true, ""},
      {"404", Response::empty(404), false, ""},
      {"403", Response::text(403, "no", "text/plain"), false,
       "answered 403: the site is treated as without robots.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server;
    serve_site(server);
    server.serve("/robots.txt", c.robots);
    DataDir data;
    const auto crawl = data.run({"crawl", server.url("/"), "--threads", "1"});
    EXPECT_EQ(crawl.exit_code, c.disallowed ? kExitReachedNoPage : 0) << crawl.err;
    if (c.disallowed) {
      EXPECT_NE(crawl.err.find("robots.txt of "), std::string::npos) << crawl.err;
    }

    quarnel::testing::TempDir out;
    const std::size_t asked = server.requests_for("/").size();
    const auto mirror = data.run({"mirror", "-r", "-P", out.path().string(), server.url("/")});
    EXPECT_EQ(server.requests_for("/").size() - asked, c.disallowed ? 0u : 1u);
    EXPECT_EQ(server.requests_for("/a.html").size(), c.disallowed ? 0u : 2u);
    if (!c.mirror_says.empty()) {
      EXPECT_NE(mirror.err.find(c.mirror_says), std::string::npos) << mirror.err;
    }
  }
}

// A mirror none of whose downloads came did not do what it was asked,
// however its queue ended: a host that gives no answer, and a site whose
// robots.txt answers with a server error (nothing of it is fetched). It
// exits 8 and says why; --json tells the same outcome with its reason.
TEST(MirrorCommand, AMirrorWhoseDownloadsFailedExitsEightSayingWhy) {
  FixtureServer busy;
  busy.serve("/robots.txt", Response::text(503, "busy", "text/plain"));
  busy.serve("/", Response::html(R"(<a href="/a">a</a>)"));
  const struct {
    const char* name;
    std::string url;
    std::string says;
  } cases[] = {
      {"a dead host", "http://127.0.0.1:1/", "gave no answer"},
      {"robots.txt answers 503", busy.url("/"), "robots.txt of http://127.0.0.1:" + std::to_string(busy.port()) +
                                                     " answered 503"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataDir data;
    quarnel::testing::TempDir out;
    auto run = data.run({"mirror", "-r", "-t", "1", "-P", out.path().string(), c.url});
    EXPECT_EQ(run.exit_code, 8) << run.err;
    EXPECT_NE(run.err.find("error: its download failed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("failed: " + c.url + " (disallowed: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;

    auto json = data.run({"--json", "--quiet", "mirror", "-r", "-t", "1", "-P", out.path().string(), c.url});
    EXPECT_EQ(json.exit_code, 8) << json.err;
    auto parsed = core::json::parse(json.out);
    ASSERT_TRUE(parsed) << json.out;
    const core::json::Object& record = parsed->as_object();
    // The told state, as MCP's: failed.
    EXPECT_EQ(record.find("status")->as_string(), "failed");
    EXPECT_EQ(record.find("outcome")->as_string(), "every_download_failed");
    EXPECT_NE(record.find("reason")->as_string().find(c.says), std::string::npos) << json.out;
  }
  EXPECT_EQ(busy.requests_for("/").size(), 0u);
}

// A mirror that reached nothing, because its start URL was not to be
// fetched, did not do what it was asked: robots.txt disallows everything,
// or the start URL redirects off the web to an address no download takes
// (a start URL redirected to another host is followed, as wget follows it).
// It exits 1 with the reason, as the crawl of the same site fails; --json
// tells it failed with it.
TEST(MirrorCommand, AMirrorThatReachedNothingFailsWithTheReason) {
  FixtureServer closed;
  closed.serve("/robots.txt", Response::text(200, "User-agent: *\nDisallow: /\n", "text/plain"));
  closed.serve("/", Response::html(R"(<a href="/a">a</a>)"));
  FixtureServer moved;
  moved.serve("/robots.txt", Response::empty(404));
  moved.redirect("/", 301, "ftp://files.test/site/");
  const struct {
    const char* name;
    std::string url;
    std::string says;
  } cases[] = {
      {"robots.txt disallows everything", closed.url("/"),
       "error: nothing could be reached: " + closed.url("/") + ": disallowed by robots.txt"},
      {"the start URL redirects off the site", moved.url("/"),
       "error: nothing could be reached: " + moved.url("/") + ": redirect target ftp://files.test/site/: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataDir data;
    quarnel::testing::TempDir out;
    auto run = data.run({"mirror", "-r", "-t", "1", "-P", out.path().string(), c.url});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;

    auto json = data.run({"--json", "--quiet", "mirror", "-r", "-t", "1", "-P", out.path().string(), c.url});
    EXPECT_EQ(json.exit_code, 1) << json.err;
    auto parsed = core::json::parse(json.out);
    ASSERT_TRUE(parsed) << json.out;
    const core::json::Object& record = parsed->as_object();
    EXPECT_EQ(record.find("status")->as_string(), "failed");
    EXPECT_EQ(record.find("outcome")->as_string(), "nothing_reached");
    EXPECT_NE(record.find("reason")->as_string().find(c.says.substr(7)), std::string::npos) << json.out;
  }
  EXPECT_EQ(closed.requests_for("/").size(), 0u);
}

// Stopped at its quota, as asked, a mirror is told completed in --json, as
// MCP tells it.
TEST(MirrorCommand, AQuotaStopIsToldCompleted) {
  FixtureServer server;
  serve_site(server);
  server.serve("/a.html", Response::html(std::string(4096, 'a') + R"(<a href="/b.html">b</a>)"));
  server.serve("/b.html", Response::html("b"));
  DataDir data;
  quarnel::testing::TempDir out;
  auto json = data.run({"--json", "--quiet", "mirror", "-r", "-Q", "1", "-P", out.path().string(), server.url("/")});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  auto parsed = core::json::parse(json.out);
  ASSERT_TRUE(parsed) << json.out;
  const core::json::Object& record = parsed->as_object();
  EXPECT_EQ(record.find("status")->as_string(), "completed");
  EXPECT_EQ(record.find("outcome")->as_string(), "quota_reached");
}

// Every number a mirror takes has one bound, refused with it where it is
// given, before any job exists.
TEST(MirrorCommand, ANumberPastItsBoundIsRefusedNamingTheBound) {
  const struct {
    std::vector<std::string> words;
    std::string says;
  } cases[] = {
      {{"-w", "1e18"}, "wait must be from 0 to 86400 seconds (got \"1e18\")"},
      {{"--waitretry", "2d"}, "waitretry must be from 0 to 86400 seconds (got \"2d\")"},
      {{"-Q", "1e309"}, "quota must be from 0 to 1125899906842624 bytes (got \"1e309\")"},
      {{"--limit-rate", "1e309"}, "limit-rate must be from 0 to 1125899906842624 bytes per second (got \"1e309\")"},
      {{"--concurrency", "65"}, "--concurrency must be from 0 to 64 (got 65)"},
      {{"--wget", "wget -T 1w"}, "timeout must be from 0 to 86400 seconds (got \"1w\")"},
  };
  DataDir data;
  for (const auto& c : cases) {
    std::vector<std::string> words{"mirror"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.push_back("http://127.0.0.1:1/");
    auto run = data.run(words);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(data.dir / "mirrors.json"));
}

TEST(MirrorCommand, AMirrorOfALoopbackSite) {
  FixtureServer server;
  serve_site(server);
  DataDir data;
  quarnel::testing::TempDir out;
  auto run = data.run({"mirror", "-m", "-p", "-k", "-E", "-np", "-P", out.path().string(), server.url("/")});
  EXPECT_EQ(run.exit_code, 8) << run.err;
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  std::string stdout_text = std::regex_replace(run.out, std::regex(R"(duration     \S+)"), "duration     (t)");
  stdout_text = testing::replace_all(stdout_text, out.path().string(), "(out)");
  stdout_text = testing::replace_all(stdout_text, host, "(host)");
  testing::expect_golden("mirror", "program_out.txt", stdout_text);
  EXPECT_NE(run.err.find("mirroring into " + out.path().string()), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("failed: " + server.url("/gone") + " (HTTP 404 Not Found)"), std::string::npos);
  EXPECT_EQ(testing::read_whole(out / host / "index.html"), R"(<a href="a.html">a</a><img src="i.png">)");

  // The JSON record alone on standard output; --quiet silences the rest.
  auto json = data.run({"--json", "--quiet", "mirror", "-np", "-P", out.path().string(), server.url("/i.png")});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  auto record = core::json::read_json<service::MirrorJob>(json.out);
  ASSERT_TRUE(record) << json.out;
  EXPECT_EQ(record->status, service::MirrorJobStatus::completed);
  EXPECT_EQ(json.err, "");
}

// The sample site of `make demo`, mirrored for offline use: every link of
// every saved page and style sheet reaches a saved file or stays absolute.
TEST(MirrorCommand, TheDemoSiteBrowsesOffline) {
  quarnel::testing::SiteSpec spec;
  spec.pages = 60;
  testing::ServedSite site(spec);
  DataDir data;
  quarnel::testing::TempDir out;
  auto run = data.run({"mirror", "-m", "-p", "-k", "-E", "-np", "-P", out.path().string(), site.url("/")});
  EXPECT_EQ(run.exit_code, 8) << run.err;  // the site links to missing pages
  const fs::path host = out / ("127.0.0.1:" + std::to_string(site.server.port()));
  for (const std::string& page : site.manifest.pages) {
    const std::string local = page == "/" ? "index.html" : page.substr(1);
    EXPECT_TRUE(fs::exists(host / local) || fs::exists(host / (local + ".html"))) << page;
  }
  EXPECT_TRUE(fs::exists(host / "css/site.css"));
  EXPECT_EQ(quarnel::testing::dangling_offline_links(out.path()), std::vector<std::string>{});
}

TEST(MirrorCommand, FirstInterruptStopsTheJobAndResumesLater) {
  FixtureServer server;
  server.serve("/", Response::html(R"(<a href="/a">a</a><a href="/b">b</a><a href="/c">c</a>)"));
  std::atomic<bool> slow{true};
  const auto page = [&](const Request&) {
    Response r = Response::text(200, std::string(200, 'x'), "text/plain");
    if (slow) r.header_delay = std::chrono::milliseconds(10000);
    return r;
  };
  for (const char* p : {"/a", "/b", "/c"}) server.on(p, page);
  DataDir data;
  quarnel::testing::TempDir out;
  const std::vector<std::string> args{"mirror", "-r", "-e", "robots=off", "-P", out.path().string(), server.url("/")};
  testing::CliProcess first(data.with(args));
  while (server.requests_for("/a").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  first.signal(SIGINT);
  auto stopped = first.wait();
  EXPECT_EQ(stopped.exit_code, 130) << stopped.err;
  EXPECT_NE(stopped.err.find("interrupt received: stopping"), std::string::npos);
  EXPECT_NE(stopped.out.find("saved        1 file(s)"), std::string::npos) << stopped.out;
  slow = false;
  auto again = data.run(args);
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(server.requests_for("/").size(), 1u);  // the resumed run goes on from its queue
  for (const char* p : {"a", "b", "c"}) {
    EXPECT_TRUE(fs::exists(out / ("127.0.0.1:" + std::to_string(server.port())) / p)) << p;
  }
}

// Killed without a chance to save its end, the mirror resumes from its last
// checkpoint: the pages recorded there are not fetched again.
TEST(MirrorCommand, ResumesAfterAKill) {
  FixtureServer server;
  std::string links;
  for (int i = 0; i < 40; ++i) links += "<a href=\"/p" + std::to_string(i) + "\">p</a>";
  server.serve("/", Response::html(links));
  std::atomic<bool> hold{true};
  server.on_prefix("/p", [&](const Request& r) {
    // While held, pages come slowly and the last one not at all: the kill
    // always finds the run under way, after its first checkpoint.
    Response page = Response::text(200, r.path, "text/plain");
    if (hold) page.header_delay = std::chrono::milliseconds(r.path == "/p39" ? 20000 : 100);
    return page;
  });
  DataDir data;
  quarnel::testing::TempDir out;
  const std::vector<std::string> args{"mirror", "-r", "-e", "robots=off", "-P", out.path().string(), server.url("/")};
  testing::CliProcess first(data.with(args));
  const fs::path state = out / ".quarnel-mirror.json";
  std::optional<mirror::State> saved;
  while (!saved || saved->files.size() < 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (fs::exists(state)) {
      auto read = core::json::read_json<mirror::State>(testing::read_whole(state));
      if (read) saved = *read;
    }
  }
  first.signal(SIGKILL);
  first.wait();
  std::set<std::string> recorded;
  for (const auto& file : saved->files) recorded.insert(file.url);
  hold = false;
  server.clear_requests();
  auto again = data.run(args);
  EXPECT_EQ(again.exit_code, 0) << again.err;
  for (const auto& request : server.requests()) {
    EXPECT_FALSE(recorded.contains(server.url(request.target))) << request.target << " fetched again";
  }
  for (int i = 0; i < 40; ++i) {
    EXPECT_TRUE(fs::exists(out / ("127.0.0.1:" + std::to_string(server.port())) / ("p" + std::to_string(i)))) << i;
  }
}

// The files a mirror left below `root`, the state file aside.
std::map<std::string, std::string> mirrored_files(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file() && e.path().filename() != ".quarnel-mirror.json") {
      out.emplace(fs::relative(e.path(), root).string(), testing::read_whole(e.path()));
    }
  }
  return out;
}

// Two mirrors started from the console into one folder, or into folders of
// which one holds the other (the second into the host folder the first
// writes into, or into the folder around the first's): the second is
// refused at once, naming the running one's process, and the first ends
// whole, with the tree of a run that had the folder to itself.
TEST(MirrorCommand, ASecondMirrorIntoTheSameOrANestedFolderIsRefused) {
  FixtureServer server;
  std::string links;
  for (int i = 0; i < 10; ++i) links += "<a href=\"/p" + std::to_string(i) + "\">p</a>";
  server.serve("/", Response::html(links));
  std::atomic<bool> hold{false};
  server.on_prefix("/p", [&](const Request& r) {
    while (hold && r.path == "/p3") std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return Response::text(200, "page " + r.path, "text/plain");
  });
  DataDir data;
  quarnel::testing::TempDir reference;
  const auto args = [&](const fs::path& folder) {
    return std::vector<std::string>{"mirror", "-r", "-e", "robots=off", "-P", folder.string(), server.url("/")};
  };
  ASSERT_EQ(data.run(args(reference.path())).exit_code, 0);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    const char* name;
    const char* first;   // below the test's folder
    std::string second;  // likewise, spelled as a user might
  } cases[] = {
      {"the same folder", "out", "out"},
      {"the host folder the first writes into", "out", "out/" + host + "/"},
      {"the folder around the first's", "around/out", "around/out/.."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quarnel::testing::TempDir dir;
    const fs::path first_folder = dir / c.first;
    const fs::path second_folder = dir / c.second;
    hold = true;
    server.clear_requests();
    testing::CliProcess first(data.with(args(first_folder)));
    while (server.requests_for("/p3").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    testing::CliProcess racing(data.with(args(second_folder)));
    // Refused, it ends without a request; let in, it asks for the start page.
    for (siginfo_t info{}; server.requests_for("/").size() < 2;) {
      if (::waitid(P_PID, static_cast<id_t>(racing.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == racing.pid()) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    hold = false;
    auto second = racing.wait();
    EXPECT_EQ(server.requests_for("/").size(), 1u);
    EXPECT_EQ(second.exit_code, 1) << second.err;
    // Named as the job keeps it: without the trailing separator.
    const fs::path kept = second_folder.filename().empty() ? second_folder.parent_path() : second_folder;
    EXPECT_NE(second.err.find("the folder " + kept.string() + " is in use by another mirror (pid " +
                              std::to_string(first.pid()) + ")"),
              std::string::npos)
        << second.err;
    auto done = first.wait();
    EXPECT_EQ(done.exit_code, 0) << done.err;
    EXPECT_EQ(mirrored_files(first_folder), mirrored_files(reference.path()));
  }
}

// On a small file system that fills up, the mirror ends at once, saying
// why and where, with a non-zero exit; nothing is asked for twice. With
// room made, the next run completes with the tree of an uninterrupted
// one. The file system is mounted in a mount namespace of this test's
// own child, so it lives and dies with that child.
constexpr const char* kSmallDiskVariable = "QUARNEL_TEST_SMALL_DISK";

TEST(MirrorCommand, AFullDiskEndsTheMirrorAtOnce) {
  const char* small_disk = std::getenv(kSmallDiskVariable);
  if (!small_disk) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    quarnel::testing::TempDir disk, logs;
    const std::string log = (logs / "child.log").string();
    std::vector<std::string> argv{fs::read_symlink("/proc/self/exe").string(),
                                  "--gtest_filter=MirrorCommand.AFullDiskEndsTheMirrorAtOnce"};
    std::vector<std::string> env =
        quarnel::testing::environment_with({std::string(kSmallDiskVariable) + "=" + disk.path().string()});
    auto args = quarnel::testing::exec_pointers(argv);
    auto vars = quarnel::testing::exec_pointers(env);
    const std::string where = disk.path().string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(70);
      if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
      // Private first: a mount below a shared one would show in ours too.
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
      if (::mount("quarnel-small", where.c_str(), "tmpfs", 0, "size=1m") != 0) ::_exit(77);
      ::execve(args[0], args.data(), vars.data());
      ::_exit(71);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace of our own here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::read_whole(log);
    return;
  }

  FixtureServer server;
  constexpr int kPages = 40;
  std::string links;
  for (int i = 0; i < kPages; ++i) links += "<a href=\"/p" + std::to_string(i) + "\">p</a>";
  server.serve("/", Response::html(links));
  server.on_prefix("/p", [](const Request& r) {
    return Response::text(200, r.path + std::string(64 * 1024, 'x'), "text/plain");
  });
  DataDir data;
  quarnel::testing::TempDir reference;
  const fs::path out = fs::path(small_disk) / "out";
  const auto args = [&](const fs::path& folder) {
    return std::vector<std::string>{"mirror", "-r", "-e", "robots=off", "-P", folder.string(), server.url("/")};
  };
  ASSERT_EQ(data.run(args(reference.path())).exit_code, 0);
  server.clear_requests();

  testing::CliProcess full(data.with(args(out)));
  // A guard, not the measure: without an end the run would retry for many minutes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(full.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == full.pid()) {
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      full.signal(SIGKILL);
      ADD_FAILURE() << "the mirror on a full disk did not end";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto ended = full.wait();
  EXPECT_EQ(ended.exit_code, 1) << ended.err;
  EXPECT_NE(ended.err.find("error: the mirror stopped: cannot write to the output folder: " + out.string() + "/"),
            std::string::npos)
      << ended.err;
  EXPECT_NE(ended.err.find("No space left on device"), std::string::npos) << ended.err;
  std::set<std::string> asked;
  for (const auto& request : server.requests()) EXPECT_TRUE(asked.insert(request.target).second) << request.target;
  EXPECT_LT(asked.size(), static_cast<std::size_t>(kPages));

  ASSERT_EQ(::mount(nullptr, small_disk, nullptr, MS_REMOUNT, "size=64m"), 0) << std::strerror(errno);
  auto rerun = data.run(args(out));
  EXPECT_EQ(rerun.exit_code, 0) << rerun.err;
  EXPECT_EQ(mirrored_files(out), mirrored_files(reference.path()));
}

}  // namespace
}  // namespace quarnel::cli
