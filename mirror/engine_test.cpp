// The engine's construction, its run loop, events, report and state file,
// against the scripted loopback server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "core/fs/injected_failures.h"
#include "mirror/engine_test_support.h"
#include "mirror/link_read_limit.h"
#include "mirror/run_state.h"
#include "testing/fixture_server.h"
#include "testing/temp_dir.h"

namespace quarnel::mirror {
namespace {

using quarnel::testing::FixtureServer;
using quarnel::testing::Response;
using quarnel::testing::TempDir;
using testing::file_tree;
using testing::mirror_once;
using testing::read_file;
using testing::RecordingSink;

MirrorOptions options_for(const std::string& url, const std::filesystem::path& dir) {
  MirrorOptions o = MirrorOptions::defaults();
  o.urls = {url};
  o.directory_prefix = dir;
  o.no_host_directories = true;
  o.tries = 2;
  o.waitretry = 0;
  return o;
}

// A page, its style sheet and image, a second page and a page outside.
// Each file carries an ETag, so a time-stamping rerun can tell it unchanged.
void serve_small_site(FixtureServer& server) {
  const auto tagged = [](Response r, std::string tag) {
    return r.header("ETag", "\"" + tag + "\"").header("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT");
  };
  server.serve("/", tagged(Response::html(R"(<html><head><link rel="stylesheet" href="/s.css"></head>
<body><img src="img/a.png"><a href="/p2.html">two</a><a href="http://other.test/x">out</a></body></html>)"), "i"));
  server.serve("/s.css", tagged(Response::text(200, "body{background:url(bg.png)}", "text/css"), "s"));
  server.serve("/bg.png", tagged(Response::text(200, "PNGBG", "image/png"), "b"));
  server.serve("/img/a.png", tagged(Response::text(200, "PNGA", "image/png"), "a"));
  server.serve("/p2.html", tagged(Response::html(R"(<a href="/">home</a><a href="/missing">gone</a>)"), "p"));
}

// The small site served and mirrored once with its requisites into "out";
// the options a rerun takes.
MirrorOptions mirror_small_site_once(FixtureServer& server, const TempDir& dir) {
  serve_small_site(server);
  MirrorOptions o = options_for(server.url("/"), dir / "out");
  o.mirror = true;
  o.page_requisites = true;
  mirror_once(o);
  return o;
}

TEST(NewMirrorEngine, RefusesWhatCannotBeBuilt) {
  TempDir dir;
  struct Case {
    std::function<void(MirrorOptions&)> change;
    std::string error;
  } cases[] = {
      {[](MirrorOptions& o) { o.urls.clear(); }, "config: no URL given"},
      {[](MirrorOptions& o) { o.urls = {"  "}; }, "invalid url: empty URL"},
      {[](MirrorOptions& o) { o.urls = {"mailto:x@host:8080"}; },
       "invalid url: 'mailto:x@host:8080' is not an http(s) URL"},
      {[](MirrorOptions& o) { o.headers = {"NoColon"}; },
       "config: invalid header \"NoColon\" (expected \"Name: value\")"},
      {[](MirrorOptions& o) { o.headers = {"Bad Name: x"}; }, "config: invalid header name \"Bad Name\": "},
      {[](MirrorOptions& o) { o.headers = {"X-A: a\x01"}; }, "config: invalid header value for \"X-A\": "},
      {[](MirrorOptions& o) { o.proxy = "ftp://u:secret@p:21"; },
       "config: invalid proxy \"ftp://u:[redacted]@p:21\": unsupported proxy scheme ftp"},
      {[](MirrorOptions& o) { o.accept_regex = "("; }, "config: invalid regex \"(\": "},
      {[](MirrorOptions& o) { o.user_agent = "a\nb"; }, "config: cannot build HTTP client: invalid user agent"},
      {[](MirrorOptions& o) { o.load_cookies = "/nonexistent/cookies.txt"; },
       "config: cannot read cookies /nonexistent/cookies.txt: "},
  };
  for (const Case& c : cases) {
    MirrorOptions o = options_for("http://127.0.0.1:1/", dir.path());
    c.change(o);
    auto engine = new_mirror_engine(o);
    ASSERT_FALSE(engine.ok()) << c.error;
    EXPECT_TRUE(engine.error().to_string().starts_with(c.error)) << engine.error().to_string();
  }
}

TEST(NewMirrorEngine, HeadersSeedsAndTheNormalisedCopy) {
  MirrorOptions o = MirrorOptions::defaults();
  o.urls = {" example.test/a/b "};
  o.headers = {"X-Note:  a:b ", "X-A: 1", "x-a: 2"};
  o.mirror = true;
  o.concurrency = 0;
  o.no_clobber = true;
  auto engine = new_mirror_engine(o);
  ASSERT_TRUE(engine.ok());
  EXPECT_EQ(engine->seeds.at(0).href(), "https://example.test/a/b");
  using H = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(engine->headers, (H{{"X-Note", "a:b"}, {"X-A", "2"}}));
  EXPECT_TRUE(engine->options.recursive);  // `mirror` alone recurses
  EXPECT_EQ(engine->options.concurrency, 1u);
  EXPECT_FALSE(engine->options.timestamping);  // no_clobber wins
  EXPECT_EQ(engine->client->settings().timeout_secs, 0u);
  EXPECT_EQ(engine->client->settings().connect_timeout, std::chrono::milliseconds(30000));
  EXPECT_EQ(engine->client->settings().idle_timeout, std::chrono::milliseconds(30000));
  o.timeout = 2.5;
  EXPECT_EQ(new_mirror_engine(o)->client->settings().idle_timeout, std::chrono::milliseconds(2500));
  o.timeout = 0;
  EXPECT_EQ(new_mirror_engine(o)->client->settings().connect_timeout, std::chrono::milliseconds(0));
}

TEST(RunMirror, RendererAskedForButMissingFailsBeforeAnything) {
  TempDir dir;
  MirrorOptions o = options_for("http://127.0.0.1:1/", dir / "out");
  o.use_renderer = true;
  auto engine = new_mirror_engine(o);
  ASSERT_TRUE(engine.ok());
  RecordingSink sink;
  auto run = testing::run_engine(*engine, sink);
  ASSERT_FALSE(run.result->ok());
  EXPECT_EQ(run.result->error().to_string(), "config: " + std::string(kNoRendererMessage));
  EXPECT_EQ(run_failure_cause(run.result->error()), FailureCause::other);
  EXPECT_TRUE(sink.events().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(RunMirror, RecursiveCopyWithRequisitesEventsAndReport) {
  FixtureServer server;
  serve_small_site(server);
  TempDir dir;
  MirrorOptions o = options_for(server.url("/"), dir / "out");
  o.recursive = true;
  o.page_requisites = true;
  RecordingSink sink;
  auto run = mirror_once(o, &sink);
  const MirrorReport& r = run.report();
  EXPECT_EQ(file_tree(dir / "out"),
            (std::vector<std::string>{".quarnel-mirror.json", "bg.png", "img/a.png", "index.html",
                                      "p2.html", "s.css"}));
  EXPECT_EQ(r.stop_reason, StopReason::completed);
  EXPECT_EQ(r.files_saved, 5u);
  EXPECT_EQ(r.files_failed, 1u);  // /missing
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(r.failures[0].error, "HTTP 404 Not Found");
  EXPECT_EQ(r.files_skipped, 1u);  // the other host
  EXPECT_EQ(r.root_index_path, dir / "out" / "index.html");
  EXPECT_EQ(r.state_file, dir / "out" / ".quarnel-mirror.json");
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / ".quarnel-parts"));

  auto events = sink.events();
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(std::holds_alternative<event::Started>(events.front()));
  EXPECT_EQ(std::get<event::Finished>(events.back()).stop_reason, StopReason::completed);
  EXPECT_EQ(sink.of<event::FileSaved>().size(), 5u);
  EXPECT_EQ(sink.of<event::Progress>().size(), 6u);  // one per download
  EXPECT_EQ(sink.of<event::Progress>().back().queued, 0u);
  EXPECT_EQ(sink.of<event::Skipped>().at(0).message, "different host (span_hosts is off)");

  auto state = read_state_text(read_file(dir / "out" / ".quarnel-mirror.json"));
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->finished);
  EXPECT_EQ(state->files.size(), 5u);
  EXPECT_TRUE(state->queue.empty());
}

// A document larger than the mirror reads for links is saved whole and
// read to the limit: a link within it is followed, one past it is not, and
// the report says which document was cut and where.
TEST(RunMirror, ALargeDocumentIsReadForLinksToTheLimitAndTheReportSaysSo) {
  FixtureServer server;
  const std::string page = "<html><body><a href=\"/early.html\">e</a><!--" + std::string(3000, 'x') +
                           "--><a href=\"/late.html\">l</a></body></html>";
  server.serve("/", Response::html(page));
  server.serve("/early.html", Response::html("early"));
  server.serve("/late.html", Response::html("late"));
  set_link_read_limit_for_testing(1024);
  TempDir dir;
  MirrorOptions o = options_for(server.url("/"), dir / "out");
  o.recursive = true;
  auto run = mirror_once(o);
  set_link_read_limit_for_testing(0);
  const MirrorReport& r = run.report();
  EXPECT_EQ(file_tree(dir / "out"), (std::vector<std::string>{".quarnel-mirror.json", "early.html", "index.html"}));
  EXPECT_EQ(read_file(dir / "out" / "index.html"), page);
  EXPECT_EQ(r.links_cut, (std::vector<FailureRecord>{
                             {server.url("/"), "links read from the first 1024 bytes of " +
                                                   std::to_string(page.size()) + " only"}}));
  EXPECT_EQ(r.files_failed, 0u);
}

// An answer refused for its size comes again the same: it is asked once,
// whatever the tries, and fails with the size and the limit.
TEST(RunMirror, AnAnswerRefusedForItsHeadersIsNotAskedAgain) {
  FixtureServer server;
  server.serve("/", Response::html("x").header("X-Big", std::string(1u << 20, 'h')));
  TempDir dir;
  MirrorOptions o = options_for(server.url("/"), dir / "out");
  o.tries = 3;
  auto run = mirror_once(o);
  const MirrorReport& r = run.report();
  EXPECT_EQ(server.requests_for("/").size(), 1u);
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_NE(r.failures[0].error.find("exceed the limit of 102400 bytes"), std::string::npos) << r.failures[0].error;
}

// An output folder opened beforehand is written through, also after its
// path was moved away and a link out put in its place.
TEST(RunMirror, AHeldOutputFolderIsWrittenWhateverTakesItsPath) {
  FixtureServer server;
  serve_small_site(server);
  TempDir dir;
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_directories(dir / "elsewhere");
  auto held = core::fs::ConfinedFolder::open(dir / "out");
  ASSERT_TRUE(held) << held.error().message;
  MirrorOptions o = options_for(server.url("/"), dir / "out");
  o.recursive = true;
  auto engine = new_mirror_engine(o);
  ASSERT_TRUE(engine) << engine.error().to_string();
  set_output_folder(*engine, std::move(*held));
  std::filesystem::rename(dir / "out", dir / "moved");
  std::filesystem::create_symlink(dir / "elsewhere", dir / "out");
  RecordingSink sink;
  auto run = testing::run_engine(*engine, sink);
  ASSERT_TRUE(run.result && *run.result) << (run.result ? run.result->error().to_string() : "no result");
  EXPECT_EQ(file_tree(dir / "moved"), (std::vector<std::string>{".quarnel-mirror.json", "bg.png", "img/a.png",
                                                                "index.html", "p2.html", "s.css"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
  EXPECT_EQ(run.report().output_dir, dir / "out");  // the name it was given
}

TEST(RunMirror, ARerunFetchesNothingUnchanged) {
  FixtureServer server;
  TempDir dir;
  const MirrorOptions o = mirror_small_site_once(server, dir);
  const auto first = read_file(dir / "out" / "index.html");
  server.clear_requests();
  auto again = mirror_once(o);
  EXPECT_EQ(again.report().files_saved, 0u);
  EXPECT_EQ(again.report().files_unchanged, 5u);
  EXPECT_EQ(read_file(dir / "out" / "index.html"), first);
}

// One entry of the state file that this version cannot read (a newer
// version's kind) costs only that entry: the others are read, and the file
// as it was is kept beside the new one before the run replaces it.
TEST(RunMirror, AStateEntryThatDoesNotReadCostsOnlyItself) {
  FixtureServer server;
  TempDir dir;
  const MirrorOptions o = mirror_small_site_once(server, dir);
  const auto state_file = dir / "out" / ".quarnel-mirror.json";
  auto doc = core::json::parse(read_file(state_file)).value();
  doc.as_object()["files"].as_array()[0].as_object()["kind"] = core::json::Value("future_kind");
  const std::string edited = core::json::serialize(doc);
  dir.write("out/.quarnel-mirror.json", edited);
  auto state = read_state_text(edited);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->files.size(), 4u);
  EXPECT_TRUE(state->finished);
  auto again = mirror_once(o);
  EXPECT_EQ(again.report().files_saved + again.report().files_unchanged, 5u);
  EXPECT_EQ(read_file(dir / "out" / ".quarnel-mirror.json.broken"), edited);
  EXPECT_EQ(read_state_text(read_file(state_file)).value().files.size(), 5u);
  // A file that does not read at all is kept the same way, an older copy
  // moving on rather than being replaced.
  dir.write("out/.quarnel-mirror.json", "{\"version\": 1, \"files\": [");
  mirror_once(o);
  EXPECT_EQ(read_file(dir / "out" / ".quarnel-mirror.json.broken"), "{\"version\": 1, \"files\": [");
  EXPECT_EQ(read_file(dir / "out" / ".quarnel-mirror.json.broken.1"), edited);
}

// "/" and "/index.html" are one document under one name, as in wget's copy:
// every link to either leads to it, and a time-stamping rerun asks for both
// conditionally.
TEST(RunMirror, AFolderAndItsDirectoryIndexAreOneFile) {
  FixtureServer server;
  const std::string home = R"(<a href="/index.html">home</a><a href="/docs/">docs</a>)";
  const auto page = [](std::string body) {
    return Response::html(std::move(body)).header("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT");
  };
  server.serve("/", page(home));
  server.serve("/index.html", page(home));
  server.serve("/docs/", page(R"(<a href="/">up</a><a href="index.html">self</a>)"));
  server.serve("/docs/index.html", page(R"(<a href="/">up</a><a href="index.html">self</a>)"));
  TempDir dir;
  MirrorOptions o = options_for(server.url("/"), dir / "out");
  o.mirror = true;
  o.convert_links = true;
  mirror_once(o);
  EXPECT_EQ(file_tree(dir / "out"),
            (std::vector<std::string>{".quarnel-mirror.json", "docs/index.html", "index.html"}));
  EXPECT_EQ(read_file(dir / "out" / "index.html"), R"(<a href="index.html">home</a><a href="docs/index.html">docs</a>)");
  EXPECT_EQ(read_file(dir / "out" / "docs/index.html"), R"(<a href="../index.html">up</a><a href="index.html">self</a>)");
  server.clear_requests();
  auto again = mirror_once(o);
  EXPECT_EQ(again.report().files_saved, 0u);
  EXPECT_EQ(again.report().files_unchanged, 4u);
  for (const char* path : {"/", "/index.html", "/docs/", "/docs/index.html"}) {
    const auto asked = server.requests_for(path);
    ASSERT_EQ(asked.size(), 1u) << path;
    EXPECT_TRUE(asked[0].header("If-Modified-Since")) << path;
  }
  EXPECT_EQ(file_tree(dir / "out").size(), 3u);
}

// A style sheet that declares no encoding is read in the encoding of the
// page that linked it: its url() in Shift_JIS names the image the page
// means, and the saved sheet's link is converted to that image's copy.
TEST(RunMirror, AStyleSheetWithoutACharsetIsReadInTheLinkingPagesEncoding) {
  FixtureServer server;
  const std::string nihon = "\x93\xFA\x96\x7B";  // 日本 in Shift_JIS
  server.serve("/", Response::text(200, "<link rel=stylesheet href=\"/css/plain.css\">" + nihon,
                                   "text/html; charset=Shift_JIS"));
  server.serve("/css/plain.css",
               Response::text(200, "a{background:url(/img/" + nihon + ".png)}", "text/css"));
  server.serve("/img/%E6%97%A5%E6%9C%AC.png", Response::text(200, "PNG", "image/png"));
  TempDir dir;
  MirrorOptions o = options_for(server.url("/"), dir / "out");
  o.page_requisites = true;
  o.convert_links = true;
  mirror_once(o);
  EXPECT_EQ(server.requests_for("/img/%E6%97%A5%E6%9C%AC.png").size(), 1u);
  EXPECT_TRUE(server.requests_for("/img/%E2%80%9C%C3%BA%E2%80%93%7B.png").empty());
  EXPECT_EQ(file_tree(dir / "out"),
            (std::vector<std::string>{".quarnel-mirror.json", "css/plain.css",
                                      "img/\xE6\x97\xA5\xE6\x9C\xAC.png", "index.html"}));
  EXPECT_EQ(read_file(dir / "out" / "css/plain.css"),
            "a{background:url(../img/%E6%97%A5%E6%9C%AC.png)}");
}

// One page is one file however its links spell its URL, as the crawl reads
// one URL: escapes of unreserved characters in either case and an empty
// query name the same page, fetched once, and every link to it converts to
// its one file.
TEST(RunMirror, EverySpellingOfAUrlIsOneFile) {
  FixtureServer server;
  server.serve("/", Response::html(R"(<a href="~t.html">1</a><a href="%7Et.html">2</a><a href="%7et.html">3</a>)"
                                   R"(<a href="sub/b.html?">4</a><a href="sub/b.html">5</a>)"));
  for (const char* path : {"/~t.html", "/%7Et.html", "/%7et.html"}) server.serve(path, Response::html("tilde"));
  server.serve("/sub/b.html", Response::html("b"));
  TempDir dir;
  MirrorOptions o = options_for(server.url("/"), dir / "out");
  o.recursive = true;
  o.convert_links = true;
  mirror_once(o);
  EXPECT_EQ(file_tree(dir / "out"),
            (std::vector<std::string>{".quarnel-mirror.json", "index.html", "sub/b.html", "~t.html"}));
  std::size_t asked = 0;
  for (const char* path : {"/~t.html", "/%7Et.html", "/%7et.html"}) asked += server.requests_for(path).size();
  EXPECT_EQ(asked, 1u);
  EXPECT_EQ(server.requests_for("/sub/b.html").size(), 1u);
  EXPECT_EQ(read_file(dir / "out" / "index.html"),
            R"(<a href="~t.html">1</a><a href="~t.html">2</a><a href="~t.html">3</a>)"
            R"(<a href="sub/b.html">4</a><a href="sub/b.html">5</a>)");
}

TEST(RunMirror, CancelledBeforeTheFirstPassKeepsTheQueue) {
  FixtureServer server;
  serve_small_site(server);
  TempDir dir;
  MirrorOptions o = options_for(server.url("/"), dir / "out");
  o.recursive = true;
  auto cancel = std::make_shared<CancelSignal>();
  cancel->cancel();
  RecordingSink sink;
  auto run = mirror_once(o, &sink, cancel);
  EXPECT_EQ(run.report().stop_reason, StopReason::cancelled);
  EXPECT_EQ(server.request_count(), 0u);
  auto state = read_state_text(read_file(dir / "out" / ".quarnel-mirror.json"));
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->finished);
  ASSERT_EQ(state->queue.size(), 1u);
  EXPECT_TRUE(state->queue[0].seed);
  EXPECT_TRUE(sink.of<event::Converting>().empty());
  EXPECT_FALSE(run.report().root_index_path);
}

// Three downloads stall; the cancel brings their items back to the front
// of the queue in URL order, and the next run fetches them.
TEST(RunMirror, CancelWhileDownloadsRunPutsThemBackInOrder) {
  // What the handler reads outlives the server, whose thread may still be
  // answering a stalled download when the test ends.
  Response stalled = Response::text(200, std::string(1000, 'x'));
  stalled.stall_after = 10;
  auto cancel = std::make_shared<CancelSignal>();
  std::atomic<int> started{0};
  FixtureServer server;
  TempDir dir;
  MirrorOptions o = options_for(server.url("/"), dir / "out");
  o.recursive = true;
  o.concurrency = 3;
  RecordingSink sink;
  server.on_prefix("/", [&](const quarnel::testing::Request& req) {
    if (req.path == "/") return Response::html(R"(<a href="/c">c</a><a href="/a">a</a><a href="/b">b</a><a href="/d">d</a>)");
    if (req.path == "/d") return Response::text(200, "d");
    if (req.path == "/robots.txt") return Response::empty(404);
    if (++started == 3) cancel->cancel();
    return stalled;
  });
  auto run = mirror_once(o, &sink, cancel);
  EXPECT_EQ(run.report().stop_reason, StopReason::cancelled);
  auto state = read_state_text(read_file(dir / "out" / ".quarnel-mirror.json"));
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->finished);
  std::vector<std::string> queued;
  for (const Item& item : state->queue) queued.push_back(item.url);
  EXPECT_EQ(queued, (std::vector<std::string>{server.url("/a"), server.url("/b"), server.url("/c"),
                                              server.url("/d")}));
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / ".quarnel-parts" ));
}

// A followed link that redirects into a path robots.txt disallows: the
// target is never requested, however it was reached.
TEST(RunMirror, ARedirectIntoADisallowedPathIsNotFollowed) {
  FixtureServer server;
  server.serve("/robots.txt", Response::text(200, "User-agent: *\nDisallow: /private\n"));
  server.serve("/", Response::html(R"(<a href="/go">go</a><a href="/open">open</a>)"));
  server.serve("/go", Response::empty(302).header("Location", "/private/x"));
  server.serve("/private/x", Response::text(200, "secret"));
  server.serve("/open", Response::text(200, "open"));
  TempDir dir;
  MirrorOptions o = options_for(server.url("/"), dir / "out");
  o.recursive = true;
  ASSERT_TRUE(o.robots);
  auto run = mirror_once(o);
  EXPECT_EQ(run.report().stop_reason, StopReason::completed);
  EXPECT_FALSE(server.requests_for("/go").empty());
  EXPECT_FALSE(server.requests_for("/open").empty());
  EXPECT_TRUE(server.requests_for("/private/x").empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "private" / "x"));
}

// Two hosts, one whose robots.txt does not answer until the other host's
// pages have all been downloaded (or, failing that, until a bound far past
// what the downloads take): the slow file holds its own host alone.
TEST(RunMirror, ASlowRobotsFileHoldsOnlyItsOwnHost) {
  std::mutex mutex;
  std::condition_variable changed;
  bool other_done = false;
  bool answered_after_other = false;
  FixtureServer slow;
  FixtureServer quick;
  slow.on("/robots.txt", [&](const quarnel::testing::Request&) {
    std::unique_lock lock(mutex);
    answered_after_other = changed.wait_for(lock, std::chrono::seconds(30), [&] { return other_done; });
    return Response::empty(404);
  });
  slow.serve("/", Response::text(200, "slow"));
  quick.serve("/robots.txt", Response::empty(404));
  quick.serve("/", Response::html(R"(<a href="/a">a</a><a href="/b">b</a>)"));
  quick.serve("/a", Response::html(R"(<a href="/c">c</a>)"));
  quick.serve("/b", Response::text(200, "b"));
  quick.on("/c", [&](const quarnel::testing::Request&) {
    {
      std::lock_guard lock(mutex);
      other_done = true;
    }
    changed.notify_all();
    return Response::text(200, "c");
  });
  TempDir dir;
  MirrorOptions o = options_for(slow.url("/"), dir / "out");
  o.urls.push_back(quick.url("/"));
  o.no_host_directories = false;
  o.recursive = true;
  o.concurrency = 4;
  auto run = mirror_once(o);
  EXPECT_EQ(run.report().stop_reason, StopReason::completed);
  EXPECT_TRUE(answered_after_other);
  for (const char* path : {"/", "/a", "/b", "/c"}) EXPECT_EQ(quick.requests_for(path).size(), 1u) << path;
  EXPECT_EQ(slow.requests_for("/").size(), 1u);
}

TEST(RunMirror, QuotaStopsHandingOutWork) {
  FixtureServer server;
  server.serve("/", Response::html(R"(<a href="/a">a</a><a href="/b">b</a>)" + std::string(2000, ' ')));
  server.serve("/a", Response::text(200, "aaaa"));
  server.serve("/b", Response::text(200, "bbbb"));
  TempDir dir;
  MirrorOptions o = options_for(server.url("/"), dir / "out");
  o.recursive = true;
  o.quota = 100;
  auto run = mirror_once(o);
  EXPECT_EQ(run.report().stop_reason, StopReason::quota_reached);
  EXPECT_EQ(run.report().files_saved, 1u);
  // Reached exactly: the first file's bytes equal the quota, and nothing
  // more is fetched.
  TempDir exact_dir;
  const std::string first = R"(<a href="/a">a</a><a href="/b">b</a>)";
  server.serve("/exact", Response::html(first));
  MirrorOptions exact = options_for(server.url("/exact"), exact_dir / "out");
  exact.recursive = true;
  exact.quota = first.size();
  auto exact_run = mirror_once(exact);
  EXPECT_EQ(exact_run.report().stop_reason, StopReason::quota_reached);
  EXPECT_EQ(exact_run.report().files_saved, 1u);
  // The quota reached with nothing left is a completed run.
  TempDir dir2;
  MirrorOptions single = options_for(server.url("/a"), dir2 / "out");
  single.quota = 1;
  EXPECT_EQ(mirror_once(single).report().stop_reason, StopReason::completed);
}

// A site of pages linking each other, for runs that are stopped or
// raced: "/" links every page, each page its image.
void serve_pages(FixtureServer& server, int pages) {
  std::string home;
  for (int i = 0; i < pages; ++i) home += "<a href=\"/p" + std::to_string(i) + ".html\">p</a>";
  server.serve("/", Response::html(home));
  for (int i = 0; i < pages; ++i) {
    const std::string n = std::to_string(i);
    server.serve("/p" + n + ".html", Response::html("<a href=\"/\">home</a><img src=\"/i" + n + ".png\"><p>page " + n));
    server.serve("/i" + n + ".png", Response::text(200, "PNG" + n, "image/png"));
  }
}

// The tree a run left, the engine's own files aside.
std::map<std::string, std::string> mirrored(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  for (const std::string& name : file_tree(root)) {
    if (name != kStateFileName) out.emplace(name, read_file(root / name));
  }
  return out;
}

// One mirror per output folder, also within one process: a second run
// into a folder another holds is refused before it does anything, naming
// the holder; the first ends whole.
TEST(RunMirror, ASecondRunIntoAHeldFolderIsRefused) {
  FixtureServer server;
  serve_pages(server, 12);
  std::atomic<bool> hold{false};
  server.on("/p5.html", [&](const quarnel::testing::Request&) {
    while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return Response::html(R"(<a href="/">home</a><img src="/i5.png"><p>page 5)");
  });
  TempDir dir;
  MirrorOptions o = options_for(server.url("/"), dir / "out");
  o.recursive = true;
  o.page_requisites = true;
  o.robots = false;
  MirrorOptions reference = o;
  reference.directory_prefix = dir / "reference";
  (void)mirror_once(reference);
  hold = true;
  server.clear_requests();

  std::optional<testing::Run> first;
  std::thread running([&] { first = mirror_once(o); });
  while (server.requests_for("/p5.html").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  auto engine = new_mirror_engine(o);
  ASSERT_TRUE(engine.ok());
  RecordingSink sink;
  std::atomic<bool> second_ended{false};
  testing::Run second;
  std::thread racing([&] {
    second = testing::run_engine(*engine, sink);
    second_ended = true;
  });
  // Refused, it ends without a request; let in, it asks for the start page.
  while (!second_ended && server.requests_for("/").size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  hold = false;
  racing.join();
  running.join();
  EXPECT_EQ(server.requests_for("/").size(), 1u);
  ASSERT_TRUE(second.result && !second.result->ok());
  EXPECT_EQ(second.result->error().to_string(),
            "the folder " + (dir / "out").string() + " is in use by another mirror (pid " +
                std::to_string(::getpid()) + ")");
  EXPECT_TRUE(sink.events().empty());
  ASSERT_TRUE(first && first->result && first->result->ok());
  EXPECT_EQ(first->report().files_failed, 0u);
  EXPECT_EQ(mirrored(dir / "out"), mirrored(dir / "reference"));
  // Once the first has ended the folder is free.
  EXPECT_TRUE(mirror_once(o).result->ok());
}

// A write into the output folder that fails for want of room (a full disk
// or a used-up quota), or on a read-only or failing file system, ends the
// run at once, while downloading and while converting links: nothing is
// retried, nothing more is fetched, and the error names the cause and the
// path. Once the folder takes writes again, the next run ends with the
// tree of an uninterrupted one.
TEST(RunMirror, AFailingOutputFolderEndsTheRunAtOnce) {
  struct Case {
    int error;
    bool converting;  // else after a few files
  } cases[] = {{ENOSPC, false}, {EDQUOT, false}, {EROFS, false}, {EIO, false}, {ENOSPC, true}};
  constexpr int kPages = 30;
  FixtureServer server;
  serve_pages(server, kPages);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(std::strerror(c.error)) + (c.converting ? ", converting" : ""));
    TempDir dir;
    MirrorOptions o = options_for(server.url("/"), dir / "reference");
    o.recursive = true;
    o.page_requisites = true;
    o.convert_links = true;
    o.robots = false;
    o.tries = 3;
    (void)mirror_once(o);
    o.directory_prefix = dir / "out";
    server.clear_requests();

    RecordingSink sink;
    int saved = 0;
    sink.on_event = [&](const MirrorEvent& e) {
      const bool now = c.converting ? std::holds_alternative<event::Converting>(e)
                                    : std::holds_alternative<event::FileSaved>(e) && ++saved == 5;
      if (now) core::fs::inject_fs_failure(core::fs::FsCall::write, c.error);
    };
    auto engine = new_mirror_engine(o);
    ASSERT_TRUE(engine.ok());
    auto run = testing::run_engine(*engine, sink);
    core::fs::inject_fs_failure(core::fs::FsCall::write, 0);
    ASSERT_TRUE(run.result);
    ASSERT_FALSE(run.result->ok()) << "the run went on";
    const std::string error = run.result->error().to_string();
    EXPECT_TRUE(error.starts_with("io: " + std::string(kOutputFailedPrefix) + (dir / "out").string() + "/"))
        << error;
    EXPECT_TRUE(error.ends_with(std::string(": ") + std::strerror(c.error))) << error;
    // A front end is told the folder is the cause, and the system's reason.
    EXPECT_EQ(run_failure_cause(run.result->error()), FailureCause::output_unwritable);
    EXPECT_EQ(core::portable_error_number(run.result->error().system_error), c.error);
    EXPECT_TRUE(sink.of<event::Failed>().empty());
    EXPECT_TRUE(sink.of<event::Retrying>().empty());
    ASSERT_FALSE(sink.events().empty());
    EXPECT_EQ(std::get<event::Finished>(sink.events().back()).stop_reason, StopReason::cancelled);
    std::set<std::string> asked;
    for (const auto& request : server.requests()) EXPECT_TRUE(asked.insert(request.target).second) << request.target;
    if (!c.converting) {
      EXPECT_LT(asked.size(), 12u);  // 5 saved, the failed one, those under way
    }

    auto rerun = mirror_once(o);
    EXPECT_EQ(rerun.report().stop_reason, StopReason::completed);
    EXPECT_EQ(rerun.report().files_failed, 0u);
    EXPECT_EQ(mirrored(dir / "out"), mirrored(dir / "reference"));
  }
}

// A start URL the run never got to is kept with its cause, for a front end
// to word the reason a run reached nothing in its own language.
TEST(MirrorEngine, AStartUrlSkippedIsKeptWithItsCause) {
  FixtureServer server;
  server.serve("/robots.txt", Response::text(200, "User-agent: *\nDisallow: /closed\n"));
  server.serve("/closed", Response::html("closed"));
  server.redirect("/moved", 301, "/elsewhere");
  server.redirect("/away", 301, "ftp://files.test/site/");
  server.serve("/large", Response::html(std::string(100, 'x')));
  const struct {
    const char* path;
    bool follow_redirects;
    std::uint64_t max_file_size;
    const char* cause;
  } cases[] = {
      {"/closed", true, 0, "robots_disallowed"},
      {"/moved", false, 0, "redirect_not_followed"},
      {"/away", true, 0, "redirect_refused"},
      {"/large", true, 10, "too_large"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    MirrorOptions o = options_for(server.url(c.path), dir.path());
    o.recursive = true;
    o.follow_redirects = c.follow_redirects;
    o.max_file_size = c.max_file_size;
    auto run = mirror_once(o);
    ASSERT_EQ(run.report().start_skipped.size(), 1u) << c.path;
    const FailureRecord& skip = run.report().start_skipped.front();
    EXPECT_EQ(skip.url, server.url(c.path));
    EXPECT_EQ(skip.cause, c.cause) << skip.error;
    EXPECT_FALSE(skip.error.empty());
  }
}

}  // namespace
}  // namespace quarnel::mirror
