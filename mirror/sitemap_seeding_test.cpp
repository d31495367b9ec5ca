// Seeding from sitemaps and the robots rules of each origin, on the
// scripted loopback server.
#include <gtest/gtest.h>

#include <chrono>

#include "mirror/engine_test_support.h"
#include "mirror/sitemap.h"
#include "testing/compression.h"
#include "testing/fixture_server.h"
#include "testing/free_port.h"
#include "testing/temp_dir.h"

namespace quarnel::mirror {
namespace {

using quarnel::testing::FixtureServer;
using quarnel::testing::Response;
using quarnel::testing::TempDir;
using testing::mirror_once;

std::string index_of(const std::vector<std::string>& urls) {
  std::string xml = "<sitemapindex>";
  for (const auto& u : urls) xml += "<sitemap><loc>" + u + "</loc></sitemap>";
  return xml + "</sitemapindex>";
}

std::string urlset_of(const std::vector<std::string>& urls) {
  std::string xml = "<urlset>";
  for (const auto& u : urls) xml += "<url><loc>" + u + "</loc></url>";
  return xml + "</urlset>";
}

MirrorOptions seeded(const FixtureServer& server, const std::filesystem::path& dir) {
  MirrorOptions o = MirrorOptions::defaults();
  o.urls = {server.url("/")};
  o.directory_prefix = dir;
  o.use_sitemaps = true;
  o.robots = false;
  o.tries = 1;
  return o;
}

// Indexes are followed as deep as the crawl follows them; the one past that
// is fetched, not expanded, and said.
TEST(SeedFromSitemaps, RobotsLinesGzipAndNestingLimits) {
  FixtureServer server;
  server.serve("/", Response::html("<p>start</p>"));
  server.serve("/robots.txt", Response::text(200, "Sitemap: " + server.url("/s0.xml") + "\nSitemap: " +
                                                      server.url("/pages.xml.gz") + "\n"));
  server.serve("/s0.xml", Response::text(200, index_of({server.url("/s0.xml"), server.url("/s1.xml")}), "application/xml"));
  server.serve("/s2.xml", Response::text(200, index_of({server.url("/s3.xml"), server.url("/plain2.xml")}),
                                         "application/xml"));
  // s1 to s10 each list the next; s10 is ten levels down.
  for (int i = 1; i <= 10; ++i) {
    if (i == 2) continue;
    const std::string next = server.url("/s" + std::to_string(i + 1) + ".xml");
    server.serve("/s" + std::to_string(i) + ".xml", Response::text(200, index_of({next}), "application/xml"));
  }
  server.serve("/s11.xml", Response::text(200, urlset_of({server.url("/never")}), "application/xml"));
  server.serve("/plain2.xml", Response::text(200, urlset_of({server.url("/from-s2")}), "application/xml"));
  server.serve("/pages.xml.gz", Response::text(200, quarnel::testing::gzip_compress(urlset_of(
                                                        {server.url("/g1"), server.url("/"), server.url("/g1")})),
                                               "application/gzip"));
  for (const char* p : {"/g1", "/from-s2", "/never"}) server.serve(p, Response::text(200, p, "text/plain"));
  TempDir dir;
  auto run = mirror_once(seeded(server, dir.path()));
  EXPECT_EQ(server.requests_for("/robots.txt").size(), 1u);  // robots off, still read once
  EXPECT_EQ(server.requests_for("/s0.xml").size(), 1u);     // it lists itself
  EXPECT_EQ(server.requests_for("/s4.xml").size(), 1u);
  EXPECT_EQ(server.requests_for("/s10.xml").size(), 1u);
  EXPECT_EQ(server.requests_for("/s11.xml").size(), 0u);  // eleven levels down
  EXPECT_EQ(server.requests_for("/never").size(), 0u);
  EXPECT_EQ(server.requests_for("/from-s2").size(), 1u);
  EXPECT_EQ(server.requests_for("/g1").size(), 1u);  // listed twice
  EXPECT_EQ(server.requests_for("/").size(), 1u);    // the start URL, listed again
  EXPECT_EQ(run.report().files_saved, 3u);
  const std::vector<FailureRecord> said = {
      {server.url("/s10.xml"), "sitemap index nested deeper than 10 levels: the 1 sitemap(s) it lists were not read"}};
  EXPECT_EQ(run.report().links_cut, said);
}

// An index of more sitemaps than a few hundred is read whole, as the crawl
// reads it; a packed sitemap that unpacks to nothing is said.
TEST(SeedFromSitemaps, ALargeIndexIsReadWholeAndAnEmptyPackIsSaid) {
  FixtureServer server;
  server.serve("/", Response::html("<p>start</p>"));
  std::vector<std::string> sitemaps;
  for (int i = 0; i < 250; ++i) {
    const std::string n = std::to_string(i);
    sitemaps.push_back(server.url("/map" + n + ".xml"));
    server.serve("/map" + n + ".xml", Response::text(200, urlset_of({server.url("/page" + n)}), "application/xml"));
  }
  sitemaps.push_back(server.url("/empty.xml.gz"));
  server.serve("/empty.xml.gz", Response::text(200, quarnel::testing::gzip_compress(""), "application/gzip"));
  server.serve("/robots.txt", Response::text(200, "Sitemap: " + server.url("/index.xml") + "\n"));
  server.serve("/index.xml", Response::text(200, index_of(sitemaps), "application/xml"));
  server.serve("/sitemap.xml", Response::empty(404));
  server.set_fallback([](const quarnel::testing::Request& r) { return Response::text(200, r.path, "text/plain"); });
  TempDir dir;
  MirrorOptions o = seeded(server, dir.path());
  o.concurrency = 4;
  auto run = mirror_once(o);
  EXPECT_EQ(run.report().files_saved, 251u);  // the start page and every listed page
  const std::vector<FailureRecord> said = {{server.url("/empty.xml.gz"), "sitemap gzip: it unpacks to nothing"}};
  EXPECT_EQ(run.report().links_cut, said);
}

// A packed sitemap is read by the page decoder's rule: a URL of its second
// member is mirrored.
TEST(SeedFromSitemaps, PackedSitemapsReadEveryMember) {
  FixtureServer server;
  server.serve("/", Response::html("<p>start</p>"));
  server.serve("/robots.txt", Response::text(200, "Sitemap: " + server.url("/parts.xml.gz") + "\n"));
  server.serve("/parts.xml.gz",
               Response::text(200,
                              quarnel::testing::gzip_compress("<urlset><url><loc>" + server.url("/m1") + "</loc></url>") +
                                  quarnel::testing::gzip_compress("<url><loc>" + server.url("/m2") + "</loc></url></urlset>"),
                              "application/octet-stream"));
  for (const char* p : {"/m1", "/m2"}) server.serve(p, Response::text(200, p, "text/plain"));
  TempDir dir;
  testing::RecordingSink events;
  auto run = mirror_once(seeded(server, dir.path()), &events);
  EXPECT_EQ(server.requests_for("/m1").size(), 1u);
  EXPECT_EQ(server.requests_for("/m2").size(), 1u);
  EXPECT_TRUE(events.of<event::Skipped>().empty());
  EXPECT_TRUE(run.report().links_cut.empty());
}

// A sitemap read only in part gives the URLs of that part, and the run says
// so where the console shows it (the report's `links_cut`): a packed one
// whose stream stops short, one that unpacks past 64 MiB, and a body past
// 64 MiB, with its size.
TEST(SeedFromSitemaps, ASitemapReadInPartGivesItsPartAndIsSaid) {
  FixtureServer server;
  server.serve("/", Response::html("<p>start</p>"));
  const auto entries = [&](const std::string& name, int from, int to) {
    std::string xml;
    for (int i = from; i < to; ++i) xml += "<url><loc>" + server.url("/" + name + std::to_string(i)) + "</loc></url>";
    return xml;
  };
  // Five URLs, the last two behind filler the cut falls in.
  const auto sitemap = [&](const std::string& name, const std::string& filler) {
    return "<urlset>" + entries(name, 0, 3) + "<!--" + filler + "-->" + entries(name, 3, 5) + "</urlset>";
  };
  std::string noise;
  for (std::uint32_t x = 1; noise.size() < 200000; x = x * 1103515245u + 12345u) noise += char('a' + (x >> 16) % 26);
  const std::string broken = quarnel::testing::gzip_compress(sitemap("cut", noise));
  const std::string spaces(kMaxSitemapBytes, ' ');
  const std::string large = sitemap("big", spaces);
  server.serve("/robots.txt", Response::text(200, "Sitemap: " + server.url("/cut.xml.gz") + "\nSitemap: " +
                                                      server.url("/capped.xml.gz") + "\nSitemap: " +
                                                      server.url("/big.xml") + "\n"));
  server.serve("/cut.xml.gz", Response::text(200, broken.substr(0, broken.size() / 2), "application/gzip"));
  server.serve("/capped.xml.gz",
               Response::text(200, quarnel::testing::gzip_compress(sitemap("capped", spaces)), "application/gzip"));
  server.serve("/big.xml", Response::text(200, large, "application/xml"));
  server.serve("/sitemap.xml", Response::empty(404));
  server.set_fallback([](const quarnel::testing::Request& r) { return Response::text(200, r.path, "text/plain"); });
  TempDir dir;
  testing::RecordingSink events;
  auto run = mirror_once(seeded(server, dir.path()), &events);
  for (const char* name : {"cut", "capped", "big"}) {
    for (int i = 0; i < 5; ++i) {
      const std::string path = "/" + std::string(name) + std::to_string(i);
      EXPECT_EQ(server.requests_for(path).size(), i < 3 ? 1u : 0u) << path;
    }
  }
  const std::vector<FailureRecord> said = {
      {server.url("/cut.xml.gz"), "sitemap gzip: the compressed stream ends early"},
      {server.url("/capped.xml.gz"), "sitemap gzip: unpacked to more than 67108864 bytes; the rest was not read"},
      {server.url("/big.xml"), "sitemap read to its first 67108864 bytes of " + std::to_string(large.size()) +
                                   "; the URLs after them were not queued"}};
  EXPECT_EQ(run.report().links_cut, said);
  const auto skipped = events.of<event::Skipped>();
  ASSERT_EQ(skipped.size(), said.size());
  for (std::size_t i = 0; i < said.size(); ++i) {
    EXPECT_EQ(skipped[i].url, said[i].url);
    EXPECT_EQ(skipped[i].message, said[i].error);
  }
}

// A stop while sitemaps are read ends the run at once, however many are
// left: the request under way is given up and no sitemap after it is asked
// for. The first sitemap stops the run as it is asked for; its answer
// comes whole, or stalls after its headers for longer than the test runs.
TEST(SeedFromSitemaps, AStopWhileSitemapsAreReadEndsTheRunAtOnce) {
  for (const bool stalls : {true, false}) {
    FixtureServer server;
    auto cancel = std::make_shared<CancelSignal>();
    std::vector<std::string> sitemaps;
    for (int i = 0; i < 200; ++i) sitemaps.push_back(server.url("/map" + std::to_string(i) + ".xml"));
    server.serve("/robots.txt", Response::text(200, "Sitemap: " + server.url("/index.xml") + "\n"));
    server.serve("/index.xml", Response::text(200, index_of(sitemaps), "application/xml"));
    server.on("/map0.xml", [&server, cancel, stalls](const quarnel::testing::Request&) {
      cancel->cancel();
      Response answer = Response::text(200, urlset_of({server.url("/page0")}), "application/xml");
      if (stalls) answer.stall_after = 0;
      return answer;
    });
    server.set_fallback([&server](const quarnel::testing::Request& r) {
      if (r.path.ends_with(".xml")) return Response::text(200, urlset_of({server.url(r.path + ".page")}), "application/xml");
      return Response::text(200, r.path, "text/plain");
    });
    TempDir dir;
    MirrorOptions o = seeded(server, dir.path());
    o.timeout = 120;
    const auto started = std::chrono::steady_clock::now();
    auto run = mirror_once(o, nullptr, cancel);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(run.report().stop_reason, StopReason::cancelled) << stalls;
    EXPECT_EQ(server.requests_for("/map1.xml").size(), 0u) << stalls;
    EXPECT_EQ(server.requests_for("/").size(), 0u) << stalls;
    EXPECT_EQ(run.report().files_saved, 0u) << stalls;
    // Without a stop heeded the stalled answer would hold the run for its
    // whole timeout.
    EXPECT_LT(took, std::chrono::seconds(5)) << stalls;
  }
}

// A sitemap that could not be read at all is said with why, as the crawl
// says it: an error status, no answer, a redirect loop, a body that is
// empty or no sitemap. A missing one (404) is the usual answer at the
// guessed /sitemap.xml and is not.
TEST(SeedFromSitemaps, ASitemapThatCannotBeReadIsSaid) {
  FixtureServer server;
  server.serve("/", Response::html("<p>start</p>"));
  const std::string closed = "http://127.0.0.1:" + std::to_string(quarnel::testing::free_port()) + "/gone.xml";
  std::string robots;
  for (const std::string& listed : {server.url("/error.xml"), closed, server.url("/loop.xml"), server.url("/page.xml"),
                                    server.url("/blank.xml"), server.url("/missing.xml"), server.url("/good.xml")}) {
    robots += "Sitemap: " + listed + "\n";
  }
  server.serve("/robots.txt", Response::text(200, robots));
  server.serve("/error.xml", Response::text(500, "oops"));
  server.redirect("/loop.xml", 302, "/loop.xml");
  server.serve("/page.xml", Response::html("<p>no sitemap</p><loc>" + server.url("/from-page") + "</loc>"));
  server.serve("/blank.xml", Response::text(200, " \n", "application/xml"));
  server.serve("/good.xml", Response::text(200, urlset_of({server.url("/g")}), "application/xml"));
  for (const char* p : {"/g", "/from-page"}) server.serve(p, Response::text(200, p, "text/plain"));
  TempDir dir;
  auto run = mirror_once(seeded(server, dir.path()));
  EXPECT_EQ(server.requests_for("/g").size(), 1u);
  EXPECT_EQ(server.requests_for("/from-page").size(), 1u);  // what loc elements it holds still count
  const std::vector<FailureRecord>& said = run.report().links_cut;
  ASSERT_EQ(said.size(), 5u);
  EXPECT_EQ(said[0], (FailureRecord{server.url("/error.xml"), "sitemap not read: HTTP 500 Internal Server Error"}));
  EXPECT_EQ(said[1].url, closed);
  EXPECT_TRUE(said[1].error.starts_with("sitemap not read: ") && said[1].error.size() > 18) << said[1].error;
  EXPECT_EQ(said[2], (FailureRecord{server.url("/loop.xml"), "sitemap not read: more than 3 redirects"}));
  EXPECT_EQ(said[3], (FailureRecord{server.url("/page.xml"), "sitemap xml: neither <urlset> nor <sitemapindex> in it"}));
  EXPECT_EQ(said[4], (FailureRecord{server.url("/blank.xml"), "sitemap xml: it is empty"}));
}

// No more page URLs than the cap are queued, and reaching it is said only
// when a URL is left over.
TEST(SeedFromSitemaps, TheUrlCapQueuesUpToItAndSaysWhatItLeft) {
  FixtureServer server;
  server.serve("/", Response::html("<p>start</p>"));
  server.serve("/robots.txt", Response::text(200, "Sitemap: " + server.url("/a.xml") + "\nSitemap: " +
                                                      server.url("/b.xml") + "\n"));
  server.serve("/a.xml", Response::text(200, urlset_of({server.url("/a1"), server.url("/a2")}), "application/xml"));
  server.serve("/b.xml", Response::text(200, urlset_of({server.url("/b1"), server.url("/b2")}), "application/xml"));
  server.serve("/sitemap.xml", Response::empty(404));
  server.set_fallback([](const quarnel::testing::Request& r) { return Response::text(200, r.path, "text/plain"); });
  const struct {
    std::size_t cap;
    std::vector<FailureRecord> said;
  } cases[] = {
      {4, {}},
      {3, {{server.url("/b.xml"), "sitemap URL cap of 3 reached: 1 URL(s) of this sitemap and the sitemaps after it "
                                  "were not queued"}}},
      {2, {{server.url("/b.xml"), "sitemap URL cap of 2 reached: 2 URL(s) of this sitemap and the sitemaps after it "
                                  "were not queued"}}},
  };
  for (const auto& c : cases) {
    server.clear_requests();
    TempDir dir;
    auto engine = new_mirror_engine(seeded(server, dir.path()));
    ASSERT_TRUE(engine.ok());
    engine->sitemap_url_cap = c.cap;
    NoMirrorEvents none;
    auto run = testing::run_engine(*engine, none);
    ASSERT_TRUE(run.result && run.result->ok()) << c.cap;
    EXPECT_EQ(run.report().files_saved, 1 + c.cap) << c.cap;  // the start page and the URLs up to the cap
    EXPECT_EQ(server.requests_for("/b2").size(), c.cap >= 4 ? 1u : 0u) << c.cap;
    EXPECT_EQ(run.report().links_cut, c.said) << c.cap;
  }
}

TEST(LoadRobots, OneFetchPerOriginAndTheAgentName) {
  FixtureServer server;
  server.serve("/robots.txt", Response::text(200, "User-agent: Quarnel-Mirror\nDisallow: /no\n\n"
                                                  "User-agent: Custom\nDisallow: /custom\n"));
  server.serve("/", Response::html("<a href=\"/no\">n</a><a href=\"/custom\">c</a><a href=\"/yes\">y</a>"));
  for (const char* p : {"/no", "/custom", "/yes"}) server.serve(p, Response::text(200, p, "text/plain"));
  struct Case {
    std::string agent;
    std::vector<std::string> fetched, refused;
  } cases[] = {
      {"", {"/custom", "/yes"}, {"/no"}},
      {"Custom/2.0 (compatible)", {"/no", "/yes"}, {"/custom"}},
      {"Custom", {"/no", "/yes"}, {"/custom"}},
  };
  for (const Case& c : cases) {
    server.clear_requests();
    TempDir dir;
    MirrorOptions o = MirrorOptions::defaults();
    if (!c.agent.empty()) o.user_agent = c.agent;
    o.urls = {server.url("/")};
    o.directory_prefix = dir.path();
    o.recursive = true;
    o.concurrency = 3;
    mirror_once(o);
    EXPECT_EQ(server.requests_for("/robots.txt").size(), 1u) << c.agent;
    for (const auto& p : c.fetched) EXPECT_EQ(server.requests_for(p).size(), 1u) << c.agent << p;
    for (const auto& p : c.refused) EXPECT_EQ(server.requests_for(p).size(), 0u) << c.agent << p;
  }
}

TEST(LoadRobots, RedirectAndSizeLimits) {
  FixtureServer server;
  // Five redirects reach the file; a sixth would not.
  for (int i = 0; i < 5; ++i) {
    server.redirect("/r" + std::to_string(i), 302, "/r" + std::to_string(i + 1));
  }
  server.serve("/r5", Response::text(200, "User-agent: *\nDisallow: /no\n"));
  server.redirect("/robots.txt", 302, "/r1");  // with this one: five in all
  server.serve("/", Response::html("<a href=\"/no\">n</a>"));
  server.serve("/no", Response::text(200, "no", "text/plain"));
  TempDir dir;
  MirrorOptions o = MirrorOptions::defaults();
  o.urls = {server.url("/")};
  o.directory_prefix = dir.path();
  o.recursive = true;
  mirror_once(o);
  EXPECT_EQ(server.requests_for("/no").size(), 0u);
  // Over 1 MiB: read up to the parser's cap, as the crawl reads it, whether
  // its length is told before the body or not; its rules hold.
  const std::string huge = "User-agent: *\nDisallow: /no\n" + std::string(1024 * 1024, '#');
  for (const auto framing : {Response::Framing::kContentLength, Response::Framing::kChunked}) {
    Response robots = Response::text(200, huge);
    robots.framing = framing;
    server.serve("/robots.txt", robots);
    server.clear_requests();
    TempDir again;
    o.directory_prefix = again.path();
    mirror_once(o);
    EXPECT_EQ(server.requests_for("/no").size(), 0u) << static_cast<int>(framing);
    EXPECT_EQ(server.requests_for("/").size(), 1u) << static_cast<int>(framing);
  }
}

}  // namespace
}  // namespace quarnel::mirror
