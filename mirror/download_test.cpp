// One item's download against scripted answers: resuming, conditional
// requests, redirects, statuses, retries, size limits, credentials and the
// saved file's extras.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include <xxhash.h>

#include "core/http/http_date.h"
#include "fetch/http_auth.h"
#include "mirror/engine_test_support.h"
#include "mirror/run_state.h"
#include "testing/fixture_server.h"
#include "testing/free_port.h"
#include "testing/temp_dir.h"

namespace quarnel::mirror {
namespace {

using quarnel::testing::FixtureServer;
using quarnel::testing::Request;
using quarnel::testing::Response;
using quarnel::testing::TempDir;
using testing::file_tree;
using testing::mirror_once;
using testing::read_file;
using testing::RecordingSink;

MirrorOptions single(const std::string& url, const std::filesystem::path& dir) {
  MirrorOptions o = MirrorOptions::defaults();
  o.urls = {url};
  o.directory_prefix = dir;
  o.no_host_directories = true;
  o.tries = 3;
  o.waitretry = 0;
  return o;
}

std::string failure_of(const MirrorReport& r) { return r.failures.empty() ? "" : r.failures[0].error; }

// The part file of `path` on `server`, as the engine names it.
std::filesystem::path part_of(const std::filesystem::path& dir, const FixtureServer& server,
                              const std::string& path) {
  return dir / part_file_path(*core::Url::parse(server.url(path)));
}

// "2000*o 1500*N": a long text of runs of one letter, as a failure shows it.
std::string runs(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find_first_not_of(text[at], at);
    if (end == std::string_view::npos) end = text.size();
    if (!out.empty()) out += ' ';
    out += std::to_string(end - at) + "*" + text[at];
    at = end;
  }
  return out;
}

// A part file of `path` holding `bytes` of the version `validator` names.
void leave_part(const std::filesystem::path& dir, const FixtureServer& server, const std::string& path,
                std::string_view bytes, const PartValidator& validator) {
  std::filesystem::create_directories(part_of(dir, server, path).parent_path());
  std::ofstream(part_of(dir, server, path)) << bytes;
  const auto folder = core::fs::ConfinedFolder::open(dir).value();
  PartHash written;
  written.add(bytes);
  ASSERT_TRUE(write_part_validator(folder, part_file_path(*core::Url::parse(server.url(path))), validator, written));
}

TEST(PartFilePath, SixteenHexDigitsSharedByFragments) {
  auto a = core::Url::parse("http://h.test/a?q#one").value();
  auto b = core::Url::parse("http://h.test/a?q#two").value();
  const std::string name = part_file_path(a);
  EXPECT_EQ(name, part_file_path(b));
  EXPECT_TRUE(name.starts_with(".quarnel-parts/"));
  EXPECT_EQ(name.size(), std::string(".quarnel-parts/").size() + 16 + 5);
  EXPECT_EQ(part_file_name(""), "cbf29ce484222325.part");
}

TEST(Download, StatusesAndTheirOutcomes) {
  FixtureServer server;
  server.serve("/gone", Response::text(404, "nope"));
  server.serve("/no-location", Response::empty(301));
  server.serve("/teapot", Response::text(299, "odd but fine"));
  server.serve("/304", Response::empty(304));
  server.redirect("/loop", 302, "/loop2");
  server.redirect("/loop2", 302, "/loop");
  server.redirect("/away", 302, "http://elsewhere.test/x");
  server.serve("/to-away", Response::html(R"(<a href="/away">away</a>)"));
  struct Case {
    std::string path;
    std::function<void(MirrorOptions&)> change;
    std::string failed;   // the failure text, or empty
    std::string skipped;  // the Skipped message, or empty
    std::size_t requests;
  } cases[] = {
      {"/gone", nullptr, "HTTP 404 Not Found", "", 1},
      {"/no-location", nullptr, "HTTP 301 Moved Permanently", "", 1},
      {"/teapot", nullptr, "", "", 1},
      {"/304", nullptr, "unexpected 304 Not Modified", "", 1},
      {"/loop", nullptr, "", "redirect target " + server.url("/loop") + " already handled", 2},
      {"/loop", [](MirrorOptions& o) { o.max_redirects = 0; }, "too many redirects", "", 1},
      {"/loop", [](MirrorOptions& o) { o.follow_redirects = false; }, "",
       "redirect to /loop2 not followed", 1},
      // A start URL's redirect may change host; a link's may not.
      {"/to-away", [](MirrorOptions& o) { o.recursive = true; }, "",
       "redirect target http://elsewhere.test/x: different host (span_hosts is off)", 2},
  };
  for (const Case& c : cases) {
    TempDir dir;
    server.clear_requests();
    MirrorOptions o = single(server.url(c.path), dir.path());
    o.robots = false;
    if (c.change) c.change(o);
    RecordingSink sink;
    auto run = mirror_once(o, &sink);
    EXPECT_EQ(failure_of(run.report()), c.failed) << c.path;
    auto skipped = sink.of<event::Skipped>();
    EXPECT_EQ(skipped.empty() ? "" : skipped[0].message, c.skipped) << c.path;
    EXPECT_EQ(server.request_count(), c.requests) << c.path;
  }
}

// A failed file keeps its cause as a code beside its English message, with
// the server's status where it answered with one, for a front end to word;
// a retry names the same cause.
TEST(Download, AFailedFileKeepsItsCauseCode) {
  FixtureServer server;
  server.serve("/gone", Response::text(404, "nope"));
  server.serve("/busy", Response::text(503, "later"));
  server.serve("/304", Response::empty(304));
  server.redirect("/loop", 302, "/loop2");
  server.redirect("/loop2", 302, "/loop");
  Response short_body = Response::text(200, "only a part", "text/plain");
  short_body.declared_length = 1000;
  server.serve("/short", short_body);
  FixtureServer no_robots;
  no_robots.serve("/robots.txt", Response::text(503, "busy", "text/plain"));
  no_robots.serve("/", Response::html("<p>home</p>"));
  const std::string closed = "http://127.0.0.1:" + std::to_string(quarnel::testing::free_port()) + "/";
  const struct {
    const char* name;
    std::string url;
    bool robots;
    std::optional<std::string> cause;
    std::optional<std::uint32_t> status;
  } cases[] = {
      {"an error status", server.url("/gone"), false, "http_status", 404},
      {"a server error after its tries", server.url("/busy"), false, "http_status", 503},
      {"too many redirects", server.url("/loop"), false, "too_many_redirects", std::nullopt},
      {"a body cut short", server.url("/short"), false, "incomplete", std::nullopt},
      {"a closed port", closed, false, "refused", std::nullopt},
      {"a robots.txt without an answer", no_robots.url("/"), true, "robots_unreadable", std::nullopt},
      // A cause only the message says.
      {"an unexpected 304", server.url("/304"), false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MirrorOptions o = single(c.url, dir.path());
    o.robots = c.robots;
    o.recursive = c.robots;  // a lone start URL is fetched without asking robots.txt
    o.tries = 2;
    o.max_redirects = 0;
    RecordingSink sink;
    auto run = mirror_once(o, &sink);
    ASSERT_EQ(run.report().failures.size(), 1u);
    const FailureRecord& failure = run.report().failures[0];
    EXPECT_FALSE(failure.error.empty());
    EXPECT_EQ(failure.cause, c.cause) << failure.error;
    EXPECT_EQ(failure.status, c.status) << failure.error;
    EXPECT_EQ(failure.system_error, std::nullopt);
    for (const auto& retry : sink.of<event::Retrying>()) {
      EXPECT_EQ(retry.cause, c.cause) << retry.error;
      EXPECT_EQ(retry.status, c.status) << retry.error;
    }
  }
}

// A file error carries the system's number; a stored record without a
// cause reads back as it was written.
TEST(FailureRecord, TheCauseAndItsFiguresReadBack) {
  DownloadOutcome denied = DownloadOutcome::failed(
      AttemptError{"a.html: Permission denied", std::nullopt, false, std::error_code(EACCES, std::system_category())});
  const FailureRecord record = failure_record("https://s.test/a.html", denied);
  EXPECT_EQ(record.cause, "file_error");
  EXPECT_EQ(record.system_error, EACCES);
  EXPECT_EQ(record.status, std::nullopt);
  EXPECT_EQ(core::json::read_json<FailureRecord>(core::json::write_json(record)).value(), record);
  const auto older =
      core::json::read_json<FailureRecord>(R"({"url": "https://s.test/b", "error": "HTTP 404 Not Found"})");
  ASSERT_TRUE(older);
  EXPECT_EQ(*older, (FailureRecord{"https://s.test/b", "HTTP 404 Not Found"}));
  EXPECT_EQ(core::json::read_json<FailureRecord>(R"(["https://s.test/b", "HTTP 404 Not Found"])").value(), *older);
  // Written as before where there is no cause.
  EXPECT_EQ(core::json::write_json(*older), R"({"url":"https://s.test/b","error":"HTTP 404 Not Found"})");
  // An error page kept as the file is said by the record.
  const FailureRecord kept = failure_record("https://s.test/c", DownloadOutcome::failed_content_saved("HTTP 404", 404));
  EXPECT_TRUE(kept.content_saved);
  EXPECT_EQ(core::json::write_json(kept),
            R"({"url":"https://s.test/c","error":"HTTP 404","cause":"http_status","status":404,"content_saved":true})");
  EXPECT_EQ(core::json::read_json<FailureRecord>(core::json::write_json(kept)).value(), kept);
}

TEST(Download, RetriesOnlyWhatMayPassAndHonoursRetryAfter) {
  FixtureServer server;
  server.throttle("/busy", 503, "0", 2, Response::text(200, "at last"));
  server.serve("/broken", Response::text(500, "no"));
  server.serve("/missing", Response::text(404, "no").header("Retry-After", "1"));
  TempDir dir;
  MirrorOptions o = single(server.url("/busy"), dir / "a");
  o.robots = false;
  auto busy = mirror_once(o);
  EXPECT_EQ(busy.report().files_saved, 1u);
  EXPECT_EQ(server.requests_for("/busy").size(), 3u);

  o = single(server.url("/broken"), dir / "b");
  o.robots = false;
  o.tries = 3;
  RecordingSink broken_events;
  auto broken = mirror_once(o, &broken_events);
  EXPECT_EQ(failure_of(broken.report()), "HTTP 500 Internal Server Error");
  EXPECT_EQ(server.requests_for("/broken").size(), 3u);
  // Each pause before another try is announced, before the file's failure.
  const auto retries = broken_events.of<event::Retrying>();
  ASSERT_EQ(retries.size(), 2u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(retries[i].url, server.url("/broken"));
    EXPECT_EQ(retries[i].attempt, i + 1);
    EXPECT_EQ(retries[i].tries, 3u);
    EXPECT_EQ(retries[i].error, "HTTP 500 Internal Server Error");
  }
  const auto events = broken_events.events();
  const auto last_retry = std::find_if(events.rbegin(), events.rend(), [](const MirrorEvent& e) {
    return std::holds_alternative<event::Retrying>(e);
  });
  const auto failed = std::find_if(events.rbegin(), events.rend(), [](const MirrorEvent& e) {
    return std::holds_alternative<event::Failed>(e);
  });
  EXPECT_LT(failed - events.rbegin(), last_retry - events.rbegin());

  o = single(server.url("/missing"), dir / "c");
  o.robots = false;
  RecordingSink missing_events;
  mirror_once(o, &missing_events);
  EXPECT_EQ(server.requests_for("/missing").size(), 1u);
  EXPECT_TRUE(missing_events.of<event::Retrying>().empty());
}

// The wait a Retry-After asks for, whichever of its forms the server
// writes; without one the run's own back-off (waitretry) decides.
TEST(Download, ReadsEveryFormOfRetryAfter) {
  FixtureServer server;
  struct Case {
    std::optional<std::string> retry_after;
    std::chrono::milliseconds delay;
  } cases[] = {
      {std::nullopt, std::chrono::seconds(1)},
      {"2", std::chrono::seconds(2)},
      {"0.5", std::chrono::milliseconds(500)},
      {"Sun, 06 Nov 1994 08:49:37 GMT", std::chrono::milliseconds(0)},  // already past
      {"Sunday, 06-Nov-94 08:49:37 GMT", std::chrono::milliseconds(0)},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string path = "/busy" + std::to_string(i);
    server.throttle(path, 503, c.retry_after, 1, Response::text(200, "at last"));
    TempDir dir;
    MirrorOptions o = single(server.url(path), dir.path());
    o.robots = false;
    o.waitretry = 1;
    RecordingSink events;
    mirror_once(o, &events);
    const auto retries = events.of<event::Retrying>();
    ASSERT_EQ(retries.size(), 1u) << c.retry_after.value_or("none");
    EXPECT_EQ(retries[0].delay, c.delay) << c.retry_after.value_or("none");
  }
}

TEST(Download, ResumesAPartFileWithARange) {
  FixtureServer server;
  const std::string whole(200, 'z');
  std::vector<std::string> ranges;
  server.on("/f", [&](const Request& r) {
    ranges.push_back(r.header("Range").value_or(""));
    return Response::text(206, whole.substr(100), "application/octet-stream")
        .header("Content-Range", "bytes 100-199/200")
        .header("ETag", "\"v\"");
  });
  TempDir dir;
  MirrorOptions o = single(server.url("/f"), dir.path());
  o.robots = false;
  o.continue_download = true;
  leave_part(dir.path(), server, "/f", whole.substr(0, 100), {"\"v\"", std::nullopt, 200});
  auto run = mirror_once(o);
  EXPECT_EQ(ranges, std::vector<std::string>{"bytes=100-"});
  EXPECT_EQ(read_file(dir / "f"), whole);
  EXPECT_FALSE(std::filesystem::exists(dir / ".quarnel-parts"));
  auto state = read_state_text(read_file(dir / ".quarnel-mirror.json"));
  ASSERT_TRUE(state);
  EXPECT_EQ(state->files.at(0).remote_size, 200u);
}

// What a stopped run left in the parts folder and no run reads goes at the
// end of the next: a convert temporary always, a partial download of a URL
// no longer asked for unless downloads are continued.
TEST(Download, LeftoversOfAStoppedRunGoAtTheEnd) {
  FixtureServer server;
  server.serve("/f", Response::text(200, "whole", "text/plain"));
  for (const bool continuing : {false, true}) {
    SCOPED_TRACE(continuing ? "continuing" : "not continuing");
    TempDir dir;
    MirrorOptions o = single(server.url("/f"), dir.path());
    o.robots = false;
    o.continue_download = continuing;
    dir.write(".quarnel-parts/0123456789abcdef.part", "a partial download of another run");
    dir.write(".quarnel-parts/convert-2.undo.tmp", "half a rewritten document");
    auto run = mirror_once(o);
    ASSERT_TRUE(run.result && run.result->ok());
    EXPECT_EQ(read_file(dir / "f"), "whole");
    if (continuing) {
      EXPECT_EQ(file_tree(dir / ".quarnel-parts"), std::vector<std::string>{"0123456789abcdef.part"});
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / ".quarnel-parts"));
    }
  }
}

// A wrong Content-Range drops the part file and the retry starts again
// from the first byte.
TEST(Download, BadContentRangeStartsAgainFromTheFirstByte) {
  FixtureServer server;
  std::vector<std::string> ranges;
  server.on("/f", [&](const Request& r) {
    auto range = r.header("Range");
    ranges.push_back(range.value_or(""));
    if (range) return Response::text(206, "WRONG", "text/plain").header("Content-Range", "bytes 0-4/10");
    return Response::text(200, "0123456789", "text/plain");
  });
  TempDir dir;
  MirrorOptions o = single(server.url("/f"), dir.path());
  o.robots = false;
  o.continue_download = true;
  leave_part(dir.path(), server, "/f", "01234", {"\"v\"", std::nullopt, std::nullopt});
  mirror_once(o);
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=5-", ""}));
  EXPECT_EQ(read_file(dir / "f"), "0123456789");
}

// A complete local copy, recorded with a strong tag, moved aside to be
// continued comes back when the server's Content-Range is wrong, and the
// retry asks for the whole file. A copy that no record describes is not
// moved at all: nothing tells its version, and it is asked for whole.
TEST(Download, BadContentRangeRestoresAMovedLocalCopy) {
  FixtureServer server;
  server.serve("/f", Response::text(200, "old complete copy", "text/plain").header("ETag", "\"v\""));
  TempDir dir;
  MirrorOptions o = single(server.url("/f"), dir.path());
  o.robots = false;
  o.continue_download = true;
  o.tries = 2;
  ASSERT_EQ(mirror_once(o).report().files_saved, 1u);
  std::vector<std::string> ranges;
  server.on("/f", [&](const Request& r) {
    auto range = r.header("Range");
    ranges.push_back(range.value_or("") + "|" + r.header("If-Range").value_or(""));
    if (range) return Response::text(206, "WRONG", "text/plain").header("Content-Range", "bytes 0-4/10");
    return Response::text(500, "down");
  });
  auto run = mirror_once(o);
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=17-|\"v\"", "|"}));
  EXPECT_EQ(run.report().files_failed, 1u);
  EXPECT_EQ(read_file(dir / "f"), "old complete copy");  // not lost

  ranges.clear();
  std::filesystem::remove(dir / ".quarnel-mirror.json");
  (void)mirror_once(o);
  EXPECT_EQ(ranges, (std::vector<std::string>{"|", "|"}));
  EXPECT_EQ(read_file(dir / "f"), "old complete copy");
}

// A complete copy, recorded with a strong tag, moved aside to be continued:
// a 416 that proves its version and names its size says it is already
// fully retrieved; one that proves nothing has the file asked for whole.
TEST(Download, RangeNotSatisfiable) {
  struct Case {
    const char* name;
    Response refusal;
    std::string saved;
    std::vector<std::string> ranges;
  } cases[] = {
      {"of its version and size",
       Response::text(416, "").header("ETag", "\"v\"").header("Content-Range", "bytes */8"), "complete",
       {"bytes=8-"}},
      {"of its version, no size", Response::text(416, "").header("ETag", "\"v\""), "complete", {"bytes=8-"}},
      {"of another size", Response::text(416, "").header("ETag", "\"v\"").header("Content-Range", "bytes */5"),
       "complete, and more", {"bytes=8-", ""}},
      {"of no version", Response::text(416, ""), "complete, and more", {"bytes=8-", ""}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server;
    server.serve("/f", Response::text(200, "complete", "text/plain").header("ETag", "\"v\""));
    const std::filesystem::path out = dir / c.name;
    MirrorOptions o = single(server.url("/f"), out);
    o.robots = false;
    o.continue_download = true;
    ASSERT_EQ(mirror_once(o).report().files_saved, 1u);
    std::vector<std::string> ranges;
    server.on("/f", [&](const Request& r) {
      ranges.push_back(r.header("Range").value_or(""));
      if (r.header("Range")) return c.refusal;
      return Response::text(200, "complete, and more", "text/plain").header("ETag", "\"w\"");
    });
    RecordingSink sink;
    auto run = mirror_once(o, &sink);
    EXPECT_EQ(ranges, c.ranges);
    EXPECT_EQ(read_file(out / "f"), c.saved);
    if (c.ranges.size() == 1) {
      EXPECT_EQ(run.report().files_unchanged, 1u);
      EXPECT_EQ(sink.of<event::Skipped>().at(0).message, "file already fully retrieved");
    } else {
      EXPECT_EQ(run.report().files_saved, 1u);
    }
  }
  // A part file of our own: deleted and retried at once, without a range.
  FixtureServer server;
  std::vector<std::string> ranges;
  server.on("/g", [&](const Request& r) {
    ranges.push_back(r.header("Range").value_or(""));
    if (r.header("Range")) return Response::text(416, "");
    return Response::text(200, "whole", "text/plain");
  });
  MirrorOptions g = single(server.url("/g"), dir / "part");
  g.robots = false;
  g.continue_download = true;
  leave_part(dir / "part", server, "/g", "whole", {"\"v\"", std::nullopt, std::nullopt});
  mirror_once(g);
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=5-", ""}));
  EXPECT_EQ(read_file(dir / "part" / "g"), "whole");
}

TEST(Download, ServerIgnoringTheRangeRestartsTheFile) {
  FixtureServer server;
  server.serve("/f", Response::text(200, "0123456789", "text/plain"));
  TempDir dir;
  MirrorOptions o = single(server.url("/f"), dir.path());
  o.robots = false;
  o.continue_download = true;
  leave_part(dir.path(), server, "/f", "XXXX", {"\"v\"", std::nullopt, std::nullopt});
  mirror_once(o);
  EXPECT_EQ(read_file(dir / "f"), "0123456789");
  EXPECT_EQ(server.requests_for("/f").at(0).header("Range"), "bytes=4-");
  EXPECT_FALSE(std::filesystem::exists(dir / ".quarnel-parts"));
}

// A part file holds the first half of one version of a file; the file
// changed on the server (or did not), and the continuation asks for the
// rest of the version it holds (If-Range). Whatever the server makes of
// that, the file saved is one version, whole: a server that honours
// If-Range sends the new file whole, one that ignores it and sends the
// rest of the new version is caught by the validators of its answer, and
// the file is fetched again whole.
TEST(Download, AContinuationNeverJoinsTwoVersions) {
  const std::string old_file(4000, 'o');
  const std::string new_file = std::string(3000, 'n') + std::string(1500, 'N');
  const std::string same_size = std::string(2000, 's') + std::string(2000, 'S');
  enum class Server { honours_if_range, ignores_if_range, ignores_if_range_no_tags, ignores_range };
  struct Case {
    const char* name;
    Server server;
    bool changed;
    std::vector<std::string> requests;  // "Range|If-Range" of each request
    bool of_the_same_size = false;      // the change keeps the file's size
  } cases[] = {
      {"honours, unchanged", Server::honours_if_range, false, {"bytes=2000-|\"old\""}},
      {"honours, changed", Server::honours_if_range, true, {"bytes=2000-|\"old\""}},
      {"ignores If-Range, unchanged", Server::ignores_if_range, false, {"bytes=2000-|\"old\""}},
      {"ignores If-Range, changed", Server::ignores_if_range, true, {"bytes=2000-|\"old\"", "|"}},
      {"ignores If-Range, no tags, changed", Server::ignores_if_range_no_tags, true, {"bytes=2000-|\"old\"", "|"}},
      // Its answer names neither tag nor date, and the size proves nothing.
      {"ignores If-Range, no tags, changed to the same size", Server::ignores_if_range_no_tags, true,
       {"bytes=2000-|\"old\"", "|"}, true},
      {"ignores the range, changed", Server::ignores_range, true, {"bytes=2000-|\"old\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server;
    const std::string& now = !c.changed ? old_file : c.of_the_same_size ? same_size : new_file;
    const std::string tag = c.changed ? "\"new\"" : "\"old\"";
    const std::string date = c.changed ? "Mon, 07 Nov 1994 08:49:37 GMT" : "Sun, 06 Nov 1994 08:49:37 GMT";
    server.on("/f", [&](const Request& r) {
      const auto tagged = [&](Response out) {
        if (c.server == Server::ignores_if_range_no_tags) return out;
        return out.header("ETag", tag).header("Last-Modified", date);
      };
      const auto range = r.header("Range");
      const auto if_range = r.header("If-Range");
      const bool partial = range && c.server != Server::ignores_range &&
                           (c.server != Server::honours_if_range || !if_range || *if_range == tag);
      if (!partial) return tagged(Response::text(200, now, "application/octet-stream"));
      const std::size_t from = std::stoul(range->substr(6));
      return tagged(Response::text(206, now.substr(from), "application/octet-stream"))
          .header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(now.size() - 1) + "/" +
                                       std::to_string(now.size()));
    });
    TempDir dir;
    MirrorOptions o = single(server.url("/f"), dir.path());
    o.robots = false;
    o.continue_download = true;
    leave_part(dir.path(), server, "/f", old_file.substr(0, 2000),
               {"\"old\"", "Sun, 06 Nov 1994 08:49:37 GMT", old_file.size()});
    auto run = mirror_once(o);
    EXPECT_EQ(run.report().files_saved, 1u);
    EXPECT_EQ(runs(read_file(dir / "f")), runs(now));
    std::vector<std::string> sent;
    for (const Request& r : server.requests_for("/f")) {
      sent.push_back(r.header("Range").value_or("") + "|" + r.header("If-Range").value_or(""));
    }
    EXPECT_EQ(sent, c.requests);
    EXPECT_FALSE(std::filesystem::exists(dir / ".quarnel-parts"));
  }
}

// A body cut short leaves its part file with the version it holds beside
// it; the file changes on the server, and the next run saves the new file
// whole. A part file without its validator (one left by another program)
// is fetched afresh.
TEST(Download, ABodyCutShortIsContinuedOnlyAsTheSameVersion) {
  FixtureServer server;
  const std::string old_file(6000, 'o');
  Response cut = Response::text(200, old_file, "application/octet-stream");
  cut.header("ETag", "\"old\"");
  cut.chunk_bytes = 1000;
  cut.chunk_delay = std::chrono::milliseconds(30);
  cut.stall_after = 3000;
  server.serve("/f", cut);
  TempDir dir;
  MirrorOptions o = single(server.url("/f"), dir.path());
  o.robots = false;
  o.continue_download = true;
  o.tries = 1;
  o.timeout = 1;
  auto first = mirror_once(o);
  EXPECT_EQ(first.report().files_failed, 1u);
  const auto folder = core::fs::ConfinedFolder::open(dir.path()).value();
  const std::string part = part_file_path(*core::Url::parse(server.url("/f")));
  EXPECT_EQ(runs(read_file(dir / part)), runs(old_file.substr(0, 3000)));
  const auto described = read_part_validator(folder, part);
  ASSERT_TRUE(described);
  EXPECT_EQ(described->version, (PartValidator{"\"old\"", std::nullopt, 6000}));
  EXPECT_EQ(described->known_bytes, 3000u);

  const std::string new_file(5000, 'n');
  server.on("/f", [&](const Request& r) {
    // Honours the range, not If-Range: the validators of its answer tell.
    Response out = r.header("Range") ? Response::text(206, new_file.substr(3000), "application/octet-stream")
                                           .header("Content-Range", "bytes 3000-4999/5000")
                                     : Response::text(200, new_file, "application/octet-stream");
    return out.header("ETag", "\"new\"");
  });
  auto second = mirror_once(o);
  EXPECT_EQ(second.report().files_saved, 1u);
  EXPECT_EQ(runs(read_file(dir / "f")), runs(new_file));
  EXPECT_FALSE(std::filesystem::exists(dir / ".quarnel-parts"));

  // Left by another program: no validator, no range.
  server.clear_requests();
  std::filesystem::remove(dir / "f");
  std::filesystem::create_directories(dir / ".quarnel-parts");
  std::ofstream(dir / part) << new_file.substr(0, 100);
  (void)mirror_once(o);
  EXPECT_EQ(runs(read_file(dir / "f")), runs(new_file));
  EXPECT_FALSE(server.requests_for("/f").at(0).header("Range"));
}

// A part file is continued only while it is the one its validator was
// written beside: later writes only grow it and move its time on. Bytes
// of another version put there by another hand, of the same length, now or
// an hour older, are not joined to the rest of the version the validator
// names; the file comes whole instead. Bytes past what the validator
// recorded are not known to be the version's: they go, and the rest is
// asked for from where the record ends.
TEST(Download, APartFileItsValidatorDoesNotDescribeIsFetchedAfresh) {
  const std::string v1 = std::string(2000, 'a') + std::string(2000, 'b');
  using Touch = std::function<void(const std::filesystem::path&)>;
  struct Case {
    const char* name;
    Touch touch;        // what happens to the part file after its validator
    const char* range;  // what the continuation asks for; none: the file comes whole
  } cases[] = {
      {"grown by a later write", [&](const auto& p) { std::ofstream(p, std::ios::app) << v1.substr(2000, 500); },
       "bytes=2000-"},
      {"grown by other bytes", [](const auto& p) { std::ofstream(p, std::ios::app) << std::string(500, 'z'); },
       "bytes=2000-"},
      {"replaced by other bytes of the same length, now",
       [](const auto& p) { std::ofstream(p, std::ios::trunc) << std::string(2000, 'x'); }, nullptr},
      {"replaced by another version, an hour older",
       [](const auto& p) {
         std::ofstream(p, std::ios::trunc) << std::string(2000, 'x');
         std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
       },
       nullptr},
      {"one byte of it changed, now",
       [](const auto& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(1999);
         f.put('x');
       },
       nullptr},
      {"cut below what it held", [](const auto& p) { std::filesystem::resize_file(p, 1000); }, nullptr},
      // An older version's record vouched for the last 64 KiB only: whatever
      // it says, the part file comes whole.
      {"recorded by an older version",
       [](const auto& p) {
         const std::string held = read_file(p);
         char tail[20];
         std::snprintf(tail, sizeof tail, "%016llx",
                       static_cast<unsigned long long>(XXH3_64bits(held.data(), held.size())));
         std::ofstream(p.string() + std::string(kValidatorExtension), std::ios::trunc)
             << "ETag: \"v1\"\nTotal: 4000\nPart-Size: 2000\nPart-Modified: 0\nPart-Tail: " << tail << "\n";
       },
       nullptr},
      {"longer than the whole file", [&](const auto& p) { std::ofstream(p, std::ios::app) << v1 << "zz"; },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server;
    server.on("/f", [&](const Request& r) {
      const auto range = r.header("Range");
      if (!range || r.header("If-Range") != "\"v1\"") {
        return Response::text(200, v1, "application/octet-stream").header("ETag", "\"v1\"");
      }
      const std::size_t from = std::stoul(range->substr(6));
      if (from >= v1.size()) return Response::text(416, "").header("Content-Range", "bytes */4000");
      return Response::text(206, v1.substr(from), "application/octet-stream")
          .header("ETag", "\"v1\"")
          .header("Content-Range", "bytes " + std::to_string(from) + "-3999/4000");
    });
    TempDir dir;
    MirrorOptions o = single(server.url("/f"), dir.path());
    o.robots = false;
    o.continue_download = true;
    leave_part(dir.path(), server, "/f", v1.substr(0, 2000), {"\"v1\"", std::nullopt, v1.size()});
    c.touch(part_of(dir.path(), server, "/f"));
    auto run = mirror_once(o);
    EXPECT_EQ(run.report().files_saved, 1u);
    EXPECT_EQ(runs(read_file(dir / "f")), runs(v1));
    ASSERT_EQ(server.requests_for("/f").size(), 1u);
    EXPECT_EQ(server.requests_for("/f").at(0).header("Range").value_or("(none)"), c.range ? c.range : "(none)");
    EXPECT_FALSE(std::filesystem::exists(dir / ".quarnel-parts"));
  }
}

// A 3 MiB file of a strong entity tag whose body breaks off halfway: its
// part file is kept with its version. Rewritten afterwards with other bytes
// of the same length (its time now), or only its first mebibyte rewritten
// in place (its end, its size and its time kept), it is not continued: the
// rerun fetches the file afresh and saves the server's bytes. Left alone,
// it is continued from where the body broke off.
TEST(Download, APartFileRewrittenAfterItsLastPieceIsFetchedAfresh) {
  std::string whole;
  for (std::size_t i = 0; whole.size() < 3 * 1024 * 1024; ++i) whole += std::string(4096, static_cast<char>('a' + i % 26));
  enum class Change { rewritten, start_rewritten, left_alone };
  for (const Change change : {Change::rewritten, Change::start_rewritten, Change::left_alone}) {
    const bool rewritten = change != Change::left_alone;
    SCOPED_TRACE(change == Change::rewritten ? "rewritten" : change == Change::start_rewritten ? "start rewritten" : "left alone");
    FixtureServer server;
    bool cut = true;
    server.on("/big", [&](const Request& r) {
      const auto range = r.header("Range");
      if (range && r.header("If-Range") == "\"v1\"") {
        const std::size_t from = std::stoul(range->substr(6));
        return Response::text(206, whole.substr(from), "application/octet-stream")
            .header("ETag", "\"v1\"")
            .header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(whole.size() - 1) + "/" +
                                         std::to_string(whole.size()));
      }
      Response out = Response::text(200, whole, "application/octet-stream");
      out.header("ETag", "\"v1\"");
      if (std::exchange(cut, false)) {
        out.chunk_bytes = 64 * 1024;
        out.stall_after = 1605632;
      }
      return out;
    });
    TempDir dir;
    MirrorOptions o = single(server.url("/big"), dir.path());
    o.robots = false;
    o.continue_download = true;
    o.tries = 1;
    o.timeout = 1;
    EXPECT_EQ(mirror_once(o).report().files_failed, 1u);
    const std::filesystem::path part = part_of(dir.path(), server, "/big");
    ASSERT_EQ(std::filesystem::file_size(part), 1605632u);
    if (change == Change::rewritten) std::ofstream(part, std::ios::trunc | std::ios::binary) << std::string(1605632, 'X');
    if (change == Change::start_rewritten) {
      const auto time = std::filesystem::last_write_time(part);
      std::fstream(part, std::ios::in | std::ios::out | std::ios::binary) << std::string(1024 * 1024, 'X');
      std::filesystem::last_write_time(part, time);
      ASSERT_EQ(std::filesystem::file_size(part), 1605632u);
    }
    server.clear_requests();
    o.tries = 3;
    auto rerun = mirror_once(o);
    EXPECT_EQ(rerun.report().files_saved, 1u);
    const std::string got = read_file(dir / "big");
    EXPECT_TRUE(got == whole) << "begins " << runs(got.substr(0, 16384));
    ASSERT_FALSE(server.requests_for("/big").empty());
    EXPECT_EQ(server.requests_for("/big").at(0).header("Range").value_or("(none)"),
              rewritten ? "(none)" : "bytes=1605632-");
  }
}

// A part file that holds two pieces of one version keeps that version
// beside it, so the retry asks for the rest: a body cut after its second
// piece, and a continuation cut short again, which keeps the validator it
// was continued under. Each piece is sent only once the part file has the
// one before: the pieces the mirror sees are the pieces written.
TEST(Download, ABodyCutShortIsContinuedWhereItStopped) {
  std::string whole;
  for (char c = 'a'; c < 'g'; ++c) whole += std::string(1000, c);
  const PartValidator version{"\"v\"", std::nullopt, whole.size()};
  struct Case {
    const char* name;
    std::size_t left;                 // a part file left with its validator
    std::size_t first_answer;         // bytes of the first answer, in pieces of 1000, then cut
    std::vector<std::string> ranges;  // of each request
  } cases[] = {
      {"a body cut after its second piece", 0, 2000, {"", "bytes=2000-"}},
      {"a continuation cut short again", 1000, 1000, {"bytes=1000-", "bytes=2000-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server;
    TempDir dir;
    const std::filesystem::path part = part_of(dir.path(), server, "/f");
    server.on("/f", [&](const Request& r) {
      const auto range = r.header("Range");
      const std::size_t from = range ? std::stoul(range->substr(6)) : 0;
      const bool first = server.requests_for("/f").size() == 1;
      Response out = Response::text(from ? 206 : 200, whole.substr(from, first ? c.first_answer : std::string::npos),
                                    "application/octet-stream");
      out.header("ETag", "\"v\"");
      if (from) out.header("Content-Range", "bytes " + std::to_string(from) + "-5999/6000");
      if (first) {
        out.declared_length = whole.size() - from;
        out.chunk_bytes = 1000;
        out.paced_by = [&part, from](std::uint64_t written) {
          std::error_code ec;
          const auto size = std::filesystem::file_size(part, ec);
          return !ec && size >= from + written;
        };
      }
      return out;
    });
    MirrorOptions o = single(server.url("/f"), dir.path());
    o.robots = false;
    o.continue_download = true;
    if (c.left > 0) leave_part(dir.path(), server, "/f", whole.substr(0, c.left), version);
    auto run = mirror_once(o);
    EXPECT_EQ(run.report().files_saved, 1u);
    std::vector<std::string> ranges;
    for (const Request& r : server.requests_for("/f")) ranges.push_back(r.header("Range").value_or(""));
    EXPECT_EQ(ranges, c.ranges);
    EXPECT_EQ(runs(read_file(dir / "f")), runs(whole));
    EXPECT_FALSE(std::filesystem::exists(dir / ".quarnel-parts"));
  }
}

// Whether an answer is the version a part file holds: one decision for the
// continuation of a part file, the rest of a file that comes in pieces and
// a moved local copy taken for the server's whole file.
TEST(PartVersion, OnlyAStrongValidatorProvesIt) {
  const std::string monday = "Mon, 07 Nov 1994 08:49:37 GMT";
  const std::string monday_later = "Mon, 07 Nov 1994 08:49:38 GMT";
  const std::string monday_zoned = "Mon, 07 Nov 1994 09:49:37 +0100";
  const std::string tuesday = "Tue, 08 Nov 1994 08:49:37 GMT";
  const PartValidator tag{"\"a\"", std::nullopt, 100, std::nullopt};
  const PartValidator weak_tag{"W/\"a\"", std::nullopt, 100, std::nullopt};
  const PartValidator strong_date{std::nullopt, monday, 100, monday_later};
  const PartValidator weak_tag_strong_date{"W/\"a\"", monday, 100, monday_later};
  const PartValidator weak_date{std::nullopt, monday, 100, monday};        // sent in its own second
  const PartValidator undated{std::nullopt, monday, 100, std::nullopt};    // no Date: weak
  const PartValidator tag_and_weak_date{"\"a\"", monday, 100, monday};
  const PartValidator size_only{std::nullopt, std::nullopt, 100, std::nullopt};
  struct Case {
    const char* name;
    PartValidator stored;
    PartValidator answer;
    bool same;
  } cases[] = {
      {"equal strong tags", tag, {"\"a\"", std::nullopt, 100, std::nullopt}, true},
      {"equal strong tags, no size", tag, {"\"a\"", std::nullopt, std::nullopt, std::nullopt}, true},
      {"other tag", tag, {"\"b\"", std::nullopt, 100, std::nullopt}, false},
      {"tag missing", tag, {std::nullopt, std::nullopt, 100, std::nullopt}, false},
      {"equal tags, other size", tag, {"\"a\"", std::nullopt, 200, std::nullopt}, false},
      {"equal tags, other date", tag_and_weak_date, {"\"a\"", tuesday, 100, std::nullopt}, false},
      {"equal tags, weak date beside", tag_and_weak_date, {"\"a\"", monday, 100, std::nullopt}, true},
      {"equal weak tags", weak_tag, {"W/\"a\"", std::nullopt, 100, std::nullopt}, false},
      {"strong date, equal", strong_date, {std::nullopt, monday, 100, std::nullopt}, true},
      {"strong date, equal in another form", strong_date, {std::nullopt, monday_zoned, 100, std::nullopt}, true},
      {"strong date, other", strong_date, {std::nullopt, tuesday, 100, std::nullopt}, false},
      {"strong date, missing", strong_date, {std::nullopt, std::nullopt, 100, std::nullopt}, false},
      // A weak tag proves nothing, but one that differs still tells another version.
      {"strong date, equal weak tags", weak_tag_strong_date, {"W/\"a\"", monday, 100, std::nullopt}, true},
      {"strong date, other weak tag", weak_tag_strong_date, {"W/\"b\"", monday, 100, std::nullopt}, false},
      {"weak date, equal", weak_date, {std::nullopt, monday, 100, std::nullopt}, false},
      {"undated date, equal", undated, {std::nullopt, monday, 100, std::nullopt}, false},
      {"size alone, equal", size_only, {std::nullopt, std::nullopt, 100, std::nullopt}, false},
      {"nothing stored", {}, {"\"a\"", monday, 100, std::nullopt}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_part_version(c.stored, c.answer), c.same) << c.name;
  }
  // What is asked with the Range: what can prove the version, or nothing.
  EXPECT_EQ(if_range_value(tag), "\"a\"");
  EXPECT_EQ(if_range_value(tag_and_weak_date), "\"a\"");
  EXPECT_EQ(if_range_value(weak_tag_strong_date), monday);
  EXPECT_EQ(if_range_value(strong_date), monday);
  for (const PartValidator& v : {weak_tag, weak_date, undated, size_only}) EXPECT_FALSE(if_range_value(v));
  EXPECT_FALSE(last_modified_is_strong(monday, "not a date"));
  EXPECT_TRUE(last_modified_is_strong(monday, tuesday));
}

// A Last-Modified sent in its own second (the Date of its answer, or no
// Date at all) cannot tell that version from one made later in the same
// second: a body cut short under it is fetched again whole, with no Range,
// however the server now answers one. One sent a second later is a
// validator, and the rest of its version is asked for.
TEST(Download, APartFileUnderAWeakDateIsFetchedWhole) {
  const std::string modified = "Sun, 06 Nov 1994 08:49:37 GMT";
  const std::string old_file(6000, 'o');
  const std::string new_file = std::string(3000, 'n') + std::string(3000, 'N');  // the same size
  struct Case {
    const char* name;
    std::optional<std::string> date;  // of every answer
    std::string second_request;       // "Range|If-Range" of the next run's first request
    const std::string* saved;
  } cases[] = {
      {"the date of its answer", modified, "|", &new_file},
      {"no date", std::nullopt, "|", &new_file},
      {"a second later", "Sun, 06 Nov 1994 08:49:38 GMT", "bytes=3000-|" + modified, &old_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server;
    const auto dated = [&](Response out) {
      out.header("Last-Modified", modified);
      if (c.date) out.header("Date", *c.date);
      return out;
    };
    Response cut = dated(Response::text(200, old_file, "application/octet-stream"));
    cut.chunk_bytes = 1000;
    cut.chunk_delay = std::chrono::milliseconds(30);
    cut.stall_after = 3000;
    server.serve("/f", cut);
    TempDir dir;
    MirrorOptions o = single(server.url("/f"), dir.path());
    o.robots = false;
    o.continue_download = true;
    o.tries = 1;
    o.timeout = 1;
    EXPECT_EQ(mirror_once(o).report().files_failed, 1u);
    ASSERT_EQ(std::filesystem::file_size(part_of(dir.path(), server, "/f")), 3000u);

    // Changed within its second, or not at all; the range honoured and
    // If-Range not, so that only the mirror's own rule can tell.
    const std::string& now = c.saved == &old_file ? old_file : new_file;
    server.on("/f", [&](const Request& r) {
      if (!r.header("Range")) return dated(Response::text(200, now, "application/octet-stream"));
      return dated(Response::text(206, now.substr(3000), "application/octet-stream"))
          .header("Content-Range", "bytes 3000-5999/6000");
    });
    server.clear_requests();
    EXPECT_EQ(mirror_once(o).report().files_saved, 1u);
    EXPECT_EQ(runs(read_file(dir / "f")), runs(*c.saved));
    const Request first = server.requests_for("/f").at(0);
    EXPECT_EQ(first.header("Range").value_or("") + "|" + first.header("If-Range").value_or(""), c.second_request);
    EXPECT_FALSE(std::filesystem::exists(dir / ".quarnel-parts"));
  }
}

// A 206 that ends before the size it names is a piece of the file, not
// the file: the rest is asked for, piece after piece, each proven to be of
// the version begun, and only the whole file goes under its name. A piece
// that cannot be proven fails the file and leaves nothing at its name.
TEST(Download, AFileThatComesInPiecesIsSavedWhole) {
  constexpr std::size_t kSize = 10000, kPiece = 1000;
  std::string whole;
  for (std::size_t i = 0; i < kSize; ++i) whole += static_cast<char>('a' + (i / kPiece) % 26);
  const std::string changed(kSize, 'X');
  enum class First { part_file, piece, cut_body };
  struct Case {
    const char* name;
    First first;  // a part file left, a 206 to the plain GET, a 200 broken off
    bool continuing;
    std::optional<std::string> tag;  // of every answer
    std::size_t requests;
    std::string failed;       // empty: saved whole
    bool changes = false;     // the file changes on the server after its second piece
  } cases[] = {
      {"a part file continued", First::part_file, true, "\"v\"", 9, ""},
      {"a first answer in pieces", First::piece, false, "\"v\"", 10, ""},
      {"a first answer in pieces, continuing", First::piece, true, "\"v\"", 10, ""},
      {"a body broken off and continued", First::cut_body, true, "\"v\"", 8, ""},
      {"pieces that prove no version", First::piece, true, std::nullopt, 1,
       "incomplete partial content: 1000 of 10000 bytes"},
      {"pieces of another version", First::part_file, true, "\"v\"", 4, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server;
    std::atomic<int> asked{0};
    server.on("/f", [&](const Request& r) {
      const int answered = asked++;
      const bool now_changed = c.changes && answered >= 2;
      const std::string& file = now_changed ? changed : whole;
      const auto tagged = [&](Response out) {
        if (c.tag) out.header("ETag", now_changed ? "\"w\"" : *c.tag);
        return out;
      };
      const auto range = r.header("Range");
      if (!range && c.first == First::cut_body && answered == 0) {
        Response cut = tagged(Response::text(200, file, "application/octet-stream"));
        cut.chunk_bytes = kPiece;
        cut.chunk_delay = std::chrono::milliseconds(20);
        cut.stall_after = 3000;
        return cut;
      }
      if (!range && (c.first != First::piece || now_changed)) {
        return tagged(Response::text(200, file, "application/octet-stream"));
      }
      const std::size_t from = range ? std::stoul(range->substr(6)) : 0;
      const std::size_t to = std::min(from + kPiece, kSize) - 1;
      return tagged(Response::text(206, file.substr(from, to - from + 1), "application/octet-stream"))
          .header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" +
                                       std::to_string(kSize));
    });
    TempDir dir;
    MirrorOptions o = single(server.url("/f"), dir.path());
    o.robots = false;
    o.continue_download = c.continuing;
    o.tries = 1;
    if (c.first == First::cut_body) {
      o.tries = 2;
      o.timeout = 1;
    }
    if (c.first == First::part_file) {
      leave_part(dir.path(), server, "/f", whole.substr(0, kPiece), {*c.tag, std::nullopt, kSize});
    }
    auto run = mirror_once(o);
    EXPECT_EQ(failure_of(run.report()), c.failed);
    EXPECT_EQ(server.requests_for("/f").size(), c.requests);
    if (c.failed.empty()) {
      EXPECT_EQ(runs(read_file(dir / "f")), runs(c.changes ? changed : whole));
      EXPECT_FALSE(std::filesystem::exists(dir / ".quarnel-parts"));
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / "f"));
    }
    // Every request after the first asks for the rest of the version begun.
    for (const Request& r : server.requests_for("/f")) {
      if (r.header("Range")) {
        EXPECT_EQ(r.header("If-Range"), c.tag) << r.header("Range").value_or("");
      }
    }
  }
}

TEST(Download, SizeLimits) {
  FixtureServer server;
  server.serve("/known", Response::text(200, std::string(1500, 'k'), "text/plain"));
  Response chunked = Response::text(200, std::string(1500, 'c'), "text/plain");
  chunked.framing = Response::Framing::kChunked;
  server.serve("/chunked", chunked);
  TempDir dir;
  for (const char* path : {"/known", "/chunked"}) {
    MirrorOptions o = single(server.url(path), dir.path());
    o.robots = false;
    o.max_file_size = 1000;
    RecordingSink sink;
    auto run = mirror_once(o, &sink);
    EXPECT_EQ(run.report().files_skipped, 1u) << path;
    EXPECT_EQ(sink.of<event::Skipped>().at(0).message,
              std::string(path) == "/known" ? "1500 bytes exceeds max_file_size"
                                            : "exceeds max_file_size (1000 bytes)");
    EXPECT_FALSE(std::filesystem::exists(dir / (path + 1)));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / ".quarnel-parts"));
}

TEST(Download, TimestampingAsksConditionallyAndKeepsACurrentCopy) {
  FixtureServer server;
  std::vector<std::pair<std::string, std::string>> asked;
  server.on("/f", [&](const Request& r) {
    asked.emplace_back(r.header("If-Modified-Since").value_or(""), r.header("If-None-Match").value_or(""));
    if (r.header("If-None-Match") == "\"v1\"") return Response::empty(304);
    return Response::text(200, "body", "text/plain")
        .header("ETag", "\"v1\"")
        .header("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT");
  });
  TempDir dir;
  MirrorOptions o = single(server.url("/f"), dir.path());
  o.robots = false;
  o.timestamping = true;
  mirror_once(o);
  EXPECT_EQ(std::filesystem::last_write_time(dir / "f").time_since_epoch(),
            std::filesystem::file_time_type::clock::from_sys(
                std::chrono::sys_seconds(std::chrono::seconds(784111777)))
                .time_since_epoch());
  RecordingSink sink;
  auto again = mirror_once(o, &sink);
  EXPECT_EQ(again.report().files_unchanged, 1u);
  EXPECT_EQ(sink.of<event::Skipped>().at(0).message, "not modified (304)");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], std::make_pair(std::string("Sun, 06 Nov 1994 08:49:37 GMT"), std::string("\"v1\"")));
}

// A time-stamping mirror stopped after saving files that its state file
// does not record yet (killed before its first save, or between two): the
// rerun asks about each of them with If-Modified-Since from its
// modification time, the server's Last-Modified that the file was given
// when it was saved, and fetches none of them again.
TEST(Download, TimestampingAsksAboutFilesTheStateDoesNotRecord) {
  const std::string modified = "Sun, 06 Nov 1994 08:49:37 GMT";
  const std::map<std::string, Response> pages = {
      {"/", Response::html(R"(<link rel="stylesheet" href="style.css"><a href="a.html">a</a><a href="b/">b</a>)")},
      {"/a.html", Response::html(R"(<a href="b/">b</a>)")},
      {"/b/", Response::html(R"(<a href="../a.html">a</a>)")},
      {"/style.css", Response::text(200, "body{background:url(img.png)}", "text/css")},
      {"/img.png", Response::text(200, "PNG", "image/png")},
  };
  FixtureServer server;
  server.set_fallback([&](const Request& r) {
    auto page = pages.find(r.path);
    if (page == pages.end()) return Response::empty(404);
    const auto since = r.header("If-Modified-Since");
    if (since && core::http::parse_http_date(*since) >= core::http::parse_http_date(modified)) return Response::empty(304);
    Response out = page->second;
    return out.header("Last-Modified", modified);
  });
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> stop;  // what the stopped run left
  } cases[] = {
      {"before its first state save",
       [](const std::filesystem::path& out) { std::filesystem::remove(out / std::string(kStateFileName)); }},
      {"after a state save that recorded the start page only",
       [](const std::filesystem::path& out) {
         auto state = read_state_text(read_file(out / std::string(kStateFileName)));
         ASSERT_TRUE(state);
         std::erase_if(state->files, [](const FileEntry& e) { return e.path != "index.html"; });
         ASSERT_EQ(state->files.size(), 1u);
         ASSERT_TRUE(write_state_json(*state, out));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MirrorOptions o = single(server.url("/"), dir.path());
    o.robots = false;
    o.recursive = true;
    o.page_requisites = true;
    o.timestamping = true;
    auto first = mirror_once(o);
    ASSERT_EQ(first.report().files_saved, pages.size());
    // A folder that held nothing has no file that a record does not name.
    EXPECT_EQ(first.stats.unrecorded_looks, 0u);
    const auto saved = file_tree(dir.path());
    c.stop(dir.path());
    server.clear_requests();
    auto rerun = mirror_once(o);
    EXPECT_GT(rerun.stats.unrecorded_looks, 0u);
    EXPECT_EQ(rerun.report().files_saved, 0u);
    EXPECT_EQ(rerun.report().files_unchanged, pages.size());
    for (const Request& r : server.requests()) {
      EXPECT_EQ(r.header("If-Modified-Since"), modified) << r.path;
    }
    EXPECT_EQ(server.request_count(), pages.size());
    EXPECT_EQ(file_tree(dir.path()), saved);
    auto state = read_state_text(read_file(dir / std::string(kStateFileName)));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->files.size(), pages.size());
  }
}

TEST(Download, NoClobberSendsNothing) {
  FixtureServer server;
  server.serve("/f", Response::text(200, "new", "text/plain"));
  TempDir dir;
  dir.write("f", "mine");
  MirrorOptions o = single(server.url("/f"), dir.path());
  o.robots = false;
  o.no_clobber = true;
  RecordingSink sink;
  mirror_once(o, &sink);
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(read_file(dir / "f"), "mine");
  EXPECT_EQ(sink.of<event::Skipped>().at(0).message, "file already exists (no-clobber)");
}

// Credentials go to the start URL's scheme, host and port only.
TEST(Download, BasicCredentialsStayWithTheStartOrigin) {
  FixtureServer server, other;
  server.on("/", [&](const Request&) {
    return Response::html("<a href=\"" + other.url("/o") + "\">o</a><a href=\"/in\">in</a>");
  });
  server.serve("/in", Response::text(200, "in", "text/plain"));
  other.serve("/o", Response::text(200, "o", "text/plain"));
  TempDir dir;
  MirrorOptions o = single(server.url("/"), dir.path());
  o.robots = false;
  o.recursive = true;
  o.span_hosts = true;
  o.http_user = "user";
  o.http_password = "pw";
  o.headers = {"X-Extra: 1"};
  o.referer = "http://ref.test/";
  mirror_once(o);
  const std::string expected = fetch::basic_authorization("user", "pw");
  EXPECT_EQ(server.requests_for("/in").at(0).header("Authorization"), expected);
  EXPECT_EQ(server.requests_for("/in").at(0).header("X-Extra"), "1");
  EXPECT_EQ(server.requests_for("/in").at(0).header("Referer"), "http://ref.test/");
  EXPECT_EQ(server.requests_for("/in").at(0).header("Accept-Encoding"), "identity");
  EXPECT_FALSE(other.requests_for("/o").at(0).header("Authorization"));

  // An https start URL's password never travels over plain http.
  MirrorOptions tls = single("https://" + server.host() + "/", dir / "tls");
  tls.http_user = "user";
  tls.http_password = "pw";
  auto engine = new_mirror_engine(tls);
  ASSERT_TRUE(engine.ok());
  NoMirrorEvents none;
  boost::asio::io_context ctx;
  core::async::BlockingPool pool(1);
  auto transport = fetch::HttpTransport::create(ctx.get_executor(), {});
  RunState run(*engine, none, std::make_shared<CancelSignal>(), pool, ctx.get_executor(),
               std::move(*transport), core::fs::ConfinedFolder::create(dir / "tls").value());
  Item item;
  auto lines = build_mirror_request(run, *core::Url::parse(server.url("/in")), item).header_lines;
  for (const std::string& line : lines) EXPECT_FALSE(line.starts_with("Authorization")) << line;
}

TEST(Download, CookiesFromTheFileAndFromAnswers) {
  FixtureServer server;
  server.serve("/", Response::html("<a href=\"/next\">n</a>").header("Set-Cookie", "fresh=2; Path=/"));
  server.serve("/next", Response::text(200, "n", "text/plain"));
  TempDir dir;
  const auto cookies = dir.write("cookies.txt", "127.0.0.1\tFALSE\t/\tFALSE\t0\tloaded\t1\n");
  MirrorOptions o = single(server.url("/"), dir / "out");
  o.robots = false;
  o.recursive = true;
  o.load_cookies = cookies;
  mirror_once(o);
  EXPECT_EQ(server.requests_for("/").at(0).header("Cookie"), "loaded=1");
  const std::string next = server.requests_for("/next").at(0).header("Cookie").value_or("");
  EXPECT_NE(next.find("fresh=2"), std::string::npos) << next;
  o.no_cookies = true;
  o.directory_prefix = dir / "none";
  server.clear_requests();
  mirror_once(o);
  EXPECT_FALSE(server.requests_for("/next").at(0).header("Cookie"));
}

TEST(Download, ErrorContentAndSavedHeaders) {
  FixtureServer server;
  server.serve("/err", Response::html("<p>sorry</p>", 404));
  server.serve("/page.html", Response::html("<a href=\"x.html\">x</a>"));
  TempDir dir;
  MirrorOptions o = single(server.url("/err"), dir / "e");
  o.robots = false;
  o.content_on_error = true;
  RecordingSink sink;
  auto run = mirror_once(o, &sink);
  EXPECT_EQ(failure_of(run.report()), "HTTP 404 Not Found (content saved)");
  // The record says so beside its cause, for a front end to word.
  ASSERT_EQ(run.report().failures.size(), 1u);
  EXPECT_TRUE(run.report().failures[0].content_saved);
  EXPECT_EQ(run.report().failures[0].cause, "http_status");
  EXPECT_EQ(run.report().failures[0].status, 404u);
  EXPECT_EQ(read_file(dir / "e" / "err"), "<p>sorry</p>");
  EXPECT_EQ(sink.of<event::FileSaved>().size(), 1u);
  EXPECT_EQ(run.report().files_saved, 0u);

  o = single(server.url("/page.html"), dir / "h");
  o.robots = false;
  o.save_headers = true;
  o.recursive = true;
  mirror_once(o);
  const std::string saved = read_file(dir / "h" / "page.html");
  EXPECT_TRUE(saved.starts_with("HTTP/1.1 200 OK\r\n")) << saved;
  EXPECT_NE(saved.find("\r\n\r\n<a href"), std::string::npos);
  EXPECT_EQ(server.requests_for("/x.html").size(), 1u);  // links read past the block
}

TEST(Download, AcceptListKeepsOnlyMatchingFilesButFollowsPages) {
  FixtureServer server;
  server.serve("/", Response::html(R"(<a href="/a.pdf">a</a><a href="/list.html">l</a>)"));
  server.serve("/list.html", Response::html(R"(<a href="/b.pdf">b</a>)"));
  server.serve("/a.pdf", Response::text(200, "A", "application/pdf"));
  server.serve("/b.pdf", Response::text(200, "B", "application/pdf"));
  TempDir dir;
  MirrorOptions o = single(server.url("/"), dir.path());
  o.robots = false;
  o.recursive = true;
  o.accept = {"pdf"};
  auto run = mirror_once(o);
  EXPECT_EQ(file_tree(dir.path()), (std::vector<std::string>{".quarnel-mirror.json", "a.pdf", "b.pdf"}));
}

// A robots.txt that gives no answer, answers with a server error or breaks
// off leaves its rules unknown: nothing of the site is fetched, and each
// item fails, saying why (the site did not answer as it should; no rule of
// its own refused the file). The run's report lists them.
TEST(Download, ARobotsTxtWithoutAFileAnswerDisallowsTheSite) {
  Response broken = Response::text(200, "User-agent: *\nAllow: /\n", "text/plain");
  broken.declared_length = 1000;  // the connection closes after fewer bytes
  const struct {
    const char* name;
    Response robots;
    bool failed;
    const char* says;
  } cases[] = {
      {"no answer", Response::aborted(), true, "gave no answer"},
      {"503", Response::text(503, "busy", "text/plain"), true, "answered 503"},
      {"500", Response::text(500, "oops", "text/plain"), true, "answered 500"},
      {"a body that breaks off", broken, true, "broke off"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server;
    server.serve("/robots.txt", c.robots);
    server.serve("/", Response::html(R"(<a href="/a">a</a>)"));
    server.serve("/a", Response::text(200, "a", "text/plain"));
    TempDir dir;
    MirrorOptions o = single(server.url("/"), dir.path());
    o.recursive = true;
    RecordingSink sink;
    auto run = mirror_once(o, &sink);
    EXPECT_EQ(server.requests_for("/").size(), 0u);
    EXPECT_EQ(server.requests_for("/a").size(), 0u);
    bool said = false;
    if (c.failed) {
      for (const auto& f : sink.of<event::Failed>()) said |= f.error.find(c.says) != std::string::npos;
      EXPECT_EQ(run.report().files_failed, 1u);
      EXPECT_EQ(run.report().files_skipped, 0u);
      EXPECT_NE(failure_of(run.report()).find(c.says), std::string::npos) << failure_of(run.report());
    } else {
      for (const auto& s : sink.of<event::Skipped>()) said |= s.message.find(c.says) != std::string::npos;
    }
    EXPECT_TRUE(said);
  }
}

TEST(Download, RobotsRulesAndTheSeedRedirect) {
  FixtureServer server;
  server.serve("/robots.txt",
               Response::text(200, "User-agent: Quarnel-Mirror\nDisallow: /private\n", "text/plain"));
  server.redirect("/", 301, "/home/");
  server.serve("/home/", Response::html(R"(<a href="/private/x">p</a><a href="/home/ok">o</a>)"));
  server.serve("/home/ok", Response::text(200, "ok", "text/plain"));
  TempDir dir;
  MirrorOptions o = single(server.url("/"), dir.path());
  o.recursive = true;
  o.no_parent = true;
  RecordingSink sink;
  auto run = mirror_once(o, &sink);
  EXPECT_EQ(server.requests_for("/private/x").size(), 0u);
  EXPECT_EQ(server.requests_for("/robots.txt").size(), 1u);
  EXPECT_EQ(server.requests_for("/home/ok").size(), 1u);  // the target's folder became a root
  EXPECT_EQ(run.report().root_index_path, dir / "home" / "index.html");
  bool disallowed = false;
  for (const auto& s : sink.of<event::Skipped>()) disallowed |= s.message == "disallowed by robots.txt";
  EXPECT_TRUE(disallowed);
}

}  // namespace
}  // namespace quarnel::mirror
