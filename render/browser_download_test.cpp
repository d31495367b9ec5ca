/*
 * Drives `ensure_installed` through a real HTTP exchange with a loopback server and checks the
 * outcome from several sides: the result, the install on disk, the requests the server saw, the
 * reported phases and the log lines. A test builds a `DownloadSite`, adjusts its server, manager
 * or partial file, and then calls `run`, which blocks until the coroutine has finished. The
 * partial file and the manager live in the site, so a second `run` on the same site continues from
 * what the first left behind. The tables at the end check the header parsers, the URL builder and
 * the JSON form without a server.
 */
#include "render/browser_download.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <random>

#include "core/async/blocking_pool.h"
#include "core/async/test_runtime.h"
#include "render/base64.h"
#include "render/digest.h"
#include "render/test_support.h"
#include "testing/fixture_server.h"
#include "testing/free_port.h"
#include "testing/temp_dir.h"

namespace quarnel::render {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::FixtureServer;
using quarnel::testing::Request;
using quarnel::testing::Response;
using quarnel::testing::TempDir;
using testing::LogCapture;

// Has to equal what the manager's URL resolves to: `/cft/` comes from `base_url`, the rest from
// the pinned build's version, platform and archive name. Handlers and recorded requests are looked
// up by it, so a new pinned version must be entered here too.
constexpr std::string_view kArchivePath = "/cft/157.0.8103.38/linux64/chrome-linux64.zip";

// Writes the archive below `dir` and returns its bytes, so that the server can cut it at any
// offset. The `chrome` entry carries the mode of an executable regular file.
std::string fixture_zip(const TempDir& dir) {
  testing::ZipBuilder zip;
  zip.add("chrome-linux64/chrome", "#!/bin/sh\nexit 0\n", S_IFREG | 0755);
  // Enough filler that ranges and truncation have room.
  std::string filler;
  // The fixed seed gives the same filler on each run. Random bytes hardly compress, so the archive
  // stays near 20000 bytes or above, well past the offsets 500 to 1500 at which the tests cut it.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) filler += static_cast<char>(random() & 0xFF);
  zip.add("chrome-linux64/resources.pak", filler);
  const fs::path path = dir / "fixture.zip";
  EXPECT_TRUE(zip.write(path));
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads the first number and ignores the rest: `stoull` stops at the dash, so "bytes=1000-" gives
// 1000. A request without the header, or with another unit, gives none.
std::optional<std::uint64_t> range_start(const Request& request) {
  auto range = request.header("Range");
  if (!range || !range->starts_with("bytes=")) return std::nullopt;
  return std::stoull(range->substr(6));
}

// The loopback stand-in for the download site, with a fixture archive.
struct DownloadSite {
  // The declaration order matters: `archive` is initialised by writing a file into `dir`, which
  // must exist by then.
  TempDir dir;
  FixtureServer server;
  std::string archive = fixture_zip(dir);
  ChromiumManager manager;
  // Grows over several runs until a test clears it. The mutex covers reports that come from pool
  // threads; the tests read the list without it, after `run` has returned.
  std::vector<InstallProgress> reports;
  std::mutex reports_mutex;

  // The pinned record as the program builds it from its settings, here from
  // the figures of the fixture archive; its SHA-256 in capitals, as a
  // release page may print it.
  DownloadSite() {
    Digest md5(EVP_md5());
    md5.update(archive.data(), archive.size());
    const std::string size = std::to_string(archive.size());
    const std::string md5_hex = md5.hex();
    std::string sha256 = sha256_hex(archive);
    // With the capitals, a test that installs also shows that the letter case of the pinned digest
    // does not matter. The cast is needed because `toupper` is undefined for negative `char`
    // values.
    for (char& c : sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    manager = pinned_browser_build(dir / "root", {size, md5_hex, sha256}).value();
    // Set after the record is built, so that the requests go to the loopback server; the digests
    // and the size stay those of the fixture.
    manager.base_url = server.url("/cft/");
  }

  // Answers with the archive, honouring Range.
  static Response serve_archive(const std::string& archive, const Request& request) {
    // An open range runs to the end of the archive, and the last offset is inclusive: start 1000
    // of 2048 bytes gives "bytes 1000-2047/2048". The start must not exceed the archive's size, or
    // `substr` throws.
    if (auto start = range_start(request)) {
      Response r = Response::text(206, archive.substr(*start), "application/zip");
      r.header("Content-Range", "bytes " + std::to_string(*start) + "-" + std::to_string(archive.size() - 1) +
                                    "/" + std::to_string(archive.size()));
      return r;
    }
    return Response::text(200, archive, "application/zip");
  }
  void serve_ranges() {
    // The handler keeps its own copy of the archive, taken at this call; a later change to the
    // member would not be served.
    server.on(std::string(kArchivePath), [a = archive](const Request& r) { return serve_archive(a, r); });
  }

  fs::path part() const { return download_zip_path(manager); }
  void write_part(std::string_view bytes) {
    // An `ofstream` does not create directories and would fail silently without this. The
    // temporary stream is closed at the end of its statement, so the bytes are on disk before
    // `run` looks at them.
    fs::create_directories(part().parent_path());
    std::ofstream(part(), std::ios::binary) << bytes;
  }

  // With steps of 20 ms, four failing attempts pause for 20 + 40 + 60 = 120 ms instead of the 3 s
  // of the default timing.
  core::Result<fs::path, RenderError> run(DownloadTiming timing = {std::chrono::milliseconds(20)}) {
    core::async::testing::TestRuntime runtime(2);
    core::async::BlockingPool pool(2);
    std::optional<core::Result<fs::path, RenderError>> out;
    runtime.spawn([&]() -> boost::asio::awaitable<void> {
      out.emplace(co_await ensure_installed(
          manager,
          [this](const InstallProgress& p) {
            std::lock_guard lock(reports_mutex);
            reports.push_back(p);
          },
          pool, timing));
    });
    // Must drive the coroutine to its end: it fills `out` through a reference to this frame, and
    // reading an empty optional below would be undefined.
    runtime.run();
    return std::move(*out);
  }

  // Folds neighbouring equal phases into one, since the number of Downloading reports is not
  // fixed. A phase that comes back after another one is listed again, so a repeated step stays
  // visible.
  std::vector<InstallPhase> phases() {
    std::vector<InstallPhase> out;
    for (const auto& r : reports) {
      if (out.empty() || out.back() != r.phase) out.push_back(r.phase);
    }
    return out;
  }
  // One entry per request in order of arrival, none standing for a request without a range: {1000,
  // none} is a resume followed by a fresh start.
  std::vector<std::optional<std::uint64_t>> range_starts() const {
    std::vector<std::optional<std::uint64_t>> out;
    for (const Request& r : server.requests_for(kArchivePath)) out.push_back(range_start(r));
    return out;
  }
};

using Phases = std::vector<InstallPhase>;
// Finalizing exists in the enum but is not expected among the reports of a full run.
const Phases kFullRun = {InstallPhase::Resolving, InstallPhase::Downloading, InstallPhase::Verifying,
                         InstallPhase::Extracting, InstallPhase::Done};

TEST(EnsureInstalled, DownloadsVerifiesAndInstalls) {
  DownloadSite site;
  site.serve_ranges();
  auto exe = site.run();
  ASSERT_TRUE(exe) << exe.error().to_string();
  EXPECT_EQ(*exe, managed_browser_executable(site.manager));
  EXPECT_TRUE(is_managed_browser_installed(site.manager));
  EXPECT_FALSE(fs::exists(site.part()));
  EXPECT_EQ(site.phases(), kFullRun);
  // The marker holds the digest in the form `sha256_hex` gives, not in the capitals of the
  // manager's expected value.
  EXPECT_EQ(read_install_marker(site.manager)->sha256, sha256_hex(site.archive));
  const auto requests = site.server.requests_for(kArchivePath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), "Quarnel/" + std::string(core::program_version()));
  EXPECT_FALSE(requests[0].header("Range"));
  // The first Downloading report comes at once, the last one with all bytes.
  std::vector<InstallProgress> downloading;
  for (const auto& r : site.reports) {
    if (r.phase == InstallPhase::Downloading) downloading.push_back(r);
  }
  ASSERT_GE(downloading.size(), 2u);
  EXPECT_EQ(downloading.front().done, 0u);
  EXPECT_EQ(downloading.back().done, site.archive.size());
  EXPECT_EQ(downloading.back().total, site.archive.size());

  // Installed: the next run sends nothing and reports only Done.
  site.reports.clear();
  ASSERT_TRUE(site.run());
  EXPECT_EQ(site.phases(), Phases{InstallPhase::Done});
  EXPECT_EQ(site.server.requests_for(kArchivePath).size(), 1u);
}

TEST(EnsureInstalled, ResumesAPartialFileWithRange) {
  DownloadSite site;
  site.serve_ranges();
  // These are the offsets 0 to 999, so the next byte wanted is 1000. That the build installs
  // afterwards shows that both pieces were joined without a gap or overlap, as the SHA-256 would
  // not match otherwise.
  site.write_part(site.archive.substr(0, 1000));
  ASSERT_TRUE(site.run());
  EXPECT_EQ(site.range_starts(), (std::vector<std::optional<std::uint64_t>>{1000}));
  EXPECT_EQ(site.server.requests_for(kArchivePath)[0].header("Range"), "bytes=1000-");
  EXPECT_TRUE(is_managed_browser_installed(site.manager));
}

TEST(EnsureInstalled, AFullAnswerToARangeRewritesTheFile) {
  DownloadSite site;
  // This server ignores the range and sends the whole archive with a 200. The body must then
  // replace the partial file; appended to it, the size and the digests would be wrong. The single
  // request shows that no second attempt was needed.
  site.server.serve(std::string(kArchivePath), Response::text(200, site.archive, "application/zip"));
  site.write_part("garbage that does not belong to the archive");
  ASSERT_TRUE(site.run());
  EXPECT_EQ(site.range_starts().size(), 1u);
  EXPECT_TRUE(is_managed_browser_installed(site.manager));
}

TEST(EnsureInstalled, PartialFileOfTheExpectedSizeIsOnlyVerified) {
  DownloadSite site;
  // Nothing is left to ask for, so the file goes straight to verification and Downloading is
  // missing from the phases.
  site.write_part(site.archive);
  ASSERT_TRUE(site.run());
  EXPECT_EQ(site.server.request_count(), 0u);
  EXPECT_EQ(site.phases(), (Phases{InstallPhase::Resolving, InstallPhase::Verifying, InstallPhase::Extracting,
                                   InstallPhase::Done}));
}

TEST(EnsureInstalled, PartialFileLongerThanExpectedStartsOver) {
  DownloadSite site;
  site.serve_ranges();
  // Its beginning is right, but the surplus cannot be mended by a resume, so the request goes out
  // without a range.
  site.write_part(site.archive + "extra bytes");
  ASSERT_TRUE(site.run());
  EXPECT_EQ(site.range_starts(), (std::vector<std::optional<std::uint64_t>>{std::nullopt}));
}

TEST(EnsureInstalled, RangeNotSatisfiableDeletesAndRestarts) {
  DownloadSite site;
  site.server.serve_sequence(std::string(kArchivePath),
                             {Response::empty(416), Response::text(200, site.archive, "application/zip")});
  site.write_part(site.archive.substr(0, 500));
  LogCapture logs;
  ASSERT_TRUE(site.run());
  EXPECT_EQ(site.range_starts(), (std::vector<std::optional<std::uint64_t>>{500, std::nullopt}));
  EXPECT_EQ(logs.lines_with("partial download rejected by server; restarting").size(), 1u);
}

TEST(EnsureInstalled, UnusableContentRangeDeletesAndRestarts) {
  // Three ways to be unusable: a range that starts at 0 although 1000 was asked for, one without
  // offsets, and one with an end that is not a number.
  for (const std::string range : {"bytes 0-9999/10000", "bytes */10000", "bytes 1000-x/10000"}) {
    DownloadSite site;
    // The body holds the right bytes, so it is the header alone that causes the restart.
    Response bad = Response::text(206, site.archive.substr(1000), "application/zip");
    bad.header("Content-Range", range);
    site.server.serve_sequence(std::string(kArchivePath), {bad, Response::text(200, site.archive, "application/zip")});
    site.write_part(site.archive.substr(0, 1000));
    LogCapture logs;
    ASSERT_TRUE(site.run()) << range;
    EXPECT_EQ(site.range_starts(), (std::vector<std::optional<std::uint64_t>>{1000, std::nullopt})) << range;
    EXPECT_EQ(logs.lines_with("unexpected Content-Range; restarting").size(), 1u) << range;
  }
}

TEST(EnsureInstalled, UnknownTotalInContentRangeKeepsTheExpectedSize) {
  DownloadSite site;
  const std::string archive = site.archive;
  site.server.on(std::string(kArchivePath), [archive](const Request&) {
    Response r = Response::text(206, archive.substr(1000), "application/zip");
    // With "*" the server leaves the total open; the manager's expected size still tells when the
    // file is complete.
    r.header("Content-Range", "bytes 1000-" + std::to_string(archive.size() - 1) + "/*");
    return r;
  });
  site.write_part(site.archive.substr(0, 1000));
  ASSERT_TRUE(site.run());
  EXPECT_EQ(site.range_starts().size(), 1u);
}

TEST(EnsureInstalled, FourUnavailableAnswersRetryWithGrowingPauses) {
  DownloadSite site;
  site.server.serve(std::string(kArchivePath), Response::empty(503));
  LogCapture logs;
  auto result = site.run(DownloadTiming{});  // the real pauses: 0.5 s, 1 s, 1.5 s
  ASSERT_FALSE(result);
  const std::string url = site.server.url(kArchivePath);
  EXPECT_EQ(result.error().to_string(), "download failed: " + url + ": HTTP 503 Service Unavailable");
  EXPECT_EQ(render_cause(result.error()), RenderCause::download_status);
  EXPECT_EQ(result.error().http_status, 503);
  const auto warnings = logs.lines_with("chromium download attempt failed");
  // The last failure is logged too, although no pause follows it: four warnings, three pauses.
  ASSERT_EQ(warnings.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    // Attempts count from 0. The space after the number keeps "attempt=1" from matching a longer
    // number.
    EXPECT_NE(warnings[static_cast<std::size_t>(i)].find("attempt=" + std::to_string(i) + " "), std::string::npos);
    EXPECT_NE(warnings[static_cast<std::size_t>(i)].find("HTTP 503 Service Unavailable"), std::string::npos);
  }
  const auto requests = site.server.requests_for(kArchivePath);
  ASSERT_EQ(requests.size(), 4u);
  for (std::size_t i = 1; i < 4; ++i) {
    // Request i has to come at least i steps after the one before it: 500, 1000 and 1500 ms. The 5
    // ms allow for rounding of timers and clocks.
    EXPECT_GE(requests[i].received_at - requests[i - 1].received_at, std::chrono::milliseconds(500 * i) -
                                                                          std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(is_managed_browser_installed(site.manager));
}

TEST(EnsureInstalled, ARedirectIsRefusedAndNoneOfItsHeadersCount) {
  DownloadSite site;
  // The hop's own head would mislead if it stood for the archive's: its
  // length, a range that matches the resume offset and a server md5.
  Response hop = Response::text(302, "moved", "text/html");
  // The figures fit together: the five bytes of "moved" would be offsets 1000 to 1004 of 1005, a
  // believable continuation of the partial file.
  hop.header("Location", "/mirror/chrome-linux64.zip")
      .header("Content-Range", "bytes 1000-1004/1005")
      .header("x-goog-hash", "md5=" + base64_encode(std::string(16, 'x')));
  site.server.serve(std::string(kArchivePath), hop);
  const std::string archive = site.archive;
  // The target would serve the archive correctly, so a client that followed the redirect would
  // install the build and fail this test.
  site.server.on("/mirror/chrome-linux64.zip",
                 [archive](const Request& r) { return DownloadSite::serve_archive(archive, r); });
  site.write_part(site.archive.substr(0, 1000));
  LogCapture logs;
  auto result = site.run();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(),
            "download failed: " + site.server.url(kArchivePath) + ": HTTP 302 Found");
  EXPECT_EQ(logs.lines_with("HTTP 302 Found").size(), 4u);
  // The refusal is retried like another bad status, and the offset stays at 1000 because nothing
  // of the body was written.
  EXPECT_EQ(site.range_starts(), (std::vector<std::optional<std::uint64_t>>{1000, 1000, 1000, 1000}));
  EXPECT_TRUE(site.server.requests_for("/mirror/chrome-linux64.zip").empty());
  std::ifstream in(site.part(), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            site.archive.substr(0, 1000))
      << "kept as it was";
}

TEST(EnsureInstalled, TruncatedBodyIsResumedByTheNextAttempt) {
  DownloadSite site;
  Response cut = Response::text(200, site.archive.substr(0, 1500), "application/zip");
  // Announces the full length but sends 1500 bytes, so the client sees the transfer break off.
  cut.declared_length = site.archive.size();
  const std::string archive = site.archive;
  std::atomic<int> calls{0};
  site.server.on(std::string(kArchivePath), [&, archive](const Request& r) {
    if (calls++ == 0) return cut;
    return DownloadSite::serve_archive(archive, r);
  });
  LogCapture logs;
  ASSERT_TRUE(site.run());
  // The 1500 bytes received before the break stay in the partial file, and the second attempt goes
  // on from there.
  EXPECT_EQ(site.range_starts(), (std::vector<std::optional<std::uint64_t>>{std::nullopt, 1500}));
  EXPECT_EQ(logs.lines_with("attempt=0").size(), 1u);
  EXPECT_TRUE(is_managed_browser_installed(site.manager));
}

TEST(EnsureInstalled, BodyEndingBeforeTheExpectedSizeNamesTheCounts) {
  DownloadSite site;
  // No length announced: the connection's close ends the body early.
  Response cut = Response::text(200, site.archive.substr(0, 1200), "application/zip");
  cut.framing = Response::Framing::kClose;
  site.server.serve_sequence(std::string(kArchivePath), {cut, cut, cut, cut});
  LogCapture logs;
  auto result = site.run();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(), "download failed: connection closed after 1200 of " +
                                            std::to_string(site.archive.size()) + " bytes");
  EXPECT_EQ(render_cause(result.error()), RenderCause::unreachable);
  EXPECT_EQ(logs.lines_with("download attempt failed").size(), 4u);
  // Later requests ask for a range but get a 200, which rewrites the file from the start. It
  // therefore holds 1200 bytes after each attempt instead of growing to 2400.
  EXPECT_EQ(site.range_starts(), (std::vector<std::optional<std::uint64_t>>{std::nullopt, 1200, 1200, 1200}));
  EXPECT_TRUE(fs::exists(site.part())) << "kept to be resumed";
}

TEST(EnsureInstalled, WrongDigestsAreRefusedAndTheFileDeleted) {
  // `setup` runs on a fresh site before the download. `message` is just the start of the error
  // text, as the actual value follows it.
  struct Case {
    std::string name;
    void (*setup)(DownloadSite&);
    std::string message;
  };
  const Case cases[] = {
      {"server md5",
       [](DownloadSite& s) {
         Response r = Response::text(200, s.archive, "application/zip");
         // The letter x is byte 0x78, so sixteen of them read as "78" sixteen times in the
         // message. The manager's own MD5 stays correct; the mismatch comes from the server's
         // value.
         r.header("x-goog-hash", "crc32c=AAAAAA==, md5=" + base64_encode(std::string(16, 'x')));
         s.server.serve(std::string(kArchivePath), r);
       },
       "integrity check failed for md5 (server): expected 78787878787878787878787878787878, got "},
      {"sha256",
       [](DownloadSite& s) {
         s.serve_ranges();
         // Size and MD5 still match, so the check gets as far as the SHA-256, the last of the
         // three.
         s.manager.expected_sha256 = std::string(64, '0');
       },
       "integrity check failed for sha256: expected " + std::string(64, '0') + ", got "},
      {"size",
       [](DownloadSite& s) {
         s.server.serve(std::string(kArchivePath), Response::text(200, s.archive, "application/zip"));
         // Smaller than the archive, so the body is too long rather than cut short: that counts as
         // corrupt, not as a broken transfer to be resumed.
         s.manager.expected_size = 100;
       },
       "integrity check failed for size: expected 100, got "},
      {"md5",
       [](DownloadSite& s) {
         s.serve_ranges();
         s.manager.expected_md5 = std::string(32, 'f');
       },
       "integrity check failed for md5: expected ffffffffffffffffffffffffffffffff, got "},
  };
  for (const Case& c : cases) {
    DownloadSite site;
    c.setup(site);
    LogCapture logs;
    auto result = site.run();
    ASSERT_FALSE(result) << c.name;
    EXPECT_TRUE(result.error().to_string().starts_with(c.message)) << result.error().to_string();
    EXPECT_EQ(render_cause(result.error()), RenderCause::corrupt_download) << c.name;
    // A kept file of the expected size would be verified without a new request, so later runs
    // would fail on the same bytes again.
    EXPECT_FALSE(fs::exists(site.part())) << c.name;
    EXPECT_FALSE(is_managed_browser_installed(site.manager)) << c.name;
    EXPECT_EQ(logs.lines_with("download attempt failed").size(), 0u) << c.name << ": not retried";
  }
}

TEST(EnsureInstalled, AnUpperCaseExpectedMd5AndAServerMd5Match) {
  DownloadSite site;
  Digest md5(EVP_md5());
  md5.update(site.archive.data(), site.archive.size());
  const std::string hex = md5.hex();
  std::string raw;
  // The header carries Base64 of the 16 raw digest bytes, not of the 32 hexadecimal digits, so two
  // digits at a time become one byte: "90" gives 0x90.
  for (std::size_t i = 0; i < hex.size(); i += 2) raw.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  Response r = Response::text(200, site.archive, "application/zip");
  // The MD5 stands in the second header of that name, so looking at the first alone would miss it.
  r.header("x-goog-hash", "crc32c=AAAAAA==").header("x-goog-hash", "md5=" + base64_encode(raw));
  site.server.serve(std::string(kArchivePath), r);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  site.manager.expected_md5 = upper;
  ASSERT_TRUE(site.run());
}

TEST(EnsureInstalled, WithoutAPinnedSha256NothingIsFetched) {
  DownloadSite site;
  site.serve_ranges();
  site.manager.expected_sha256.reset();
  auto result = site.run();
  ASSERT_FALSE(result);
  // The missing digest is found before any transfer and reported as a failed install, not as a
  // failed download.
  EXPECT_TRUE(result.error().to_string().starts_with("install failed: no SHA-256 digest is pinned"));
  EXPECT_EQ(site.server.request_count(), 0u);
}

// A server nobody answers at is a cause of its own, after the retries.
TEST(EnsureInstalled, AServerThatCannotBeReachedSaysSo) {
  DownloadSite site;
  site.manager.base_url = "http://127.0.0.1:" + std::to_string(quarnel::testing::free_port()) + "/cft/";
  auto result = site.run();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, RenderErrorKind::Download);
  EXPECT_EQ(render_cause(result.error()), RenderCause::unreachable) << result.error().to_string();
  EXPECT_FALSE(is_managed_browser_installed(site.manager));
}

TEST(EnsureInstalled, AProxyTheClientCannotUseFailsAtOnce) {
  DownloadSite site;
  site.serve_ranges();
  site.manager.proxy = "ftp://proxy.test:21";
  LogCapture logs;
  auto result = site.run();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, RenderErrorKind::Download);
  // The proxy is checked before the first attempt, hence no warnings about attempts and a cause
  // other than `unreachable`.
  EXPECT_EQ(render_cause(result.error()), RenderCause::other);
  EXPECT_EQ(site.server.request_count(), 0u);
  EXPECT_TRUE(logs.lines_with("attempt failed").empty());
}

TEST(ParseContentRange, Forms) {
  // Spaces and plus signs are accepted, while the unit must be lower case and the total present.
  // 18446744073709551616 is 2^64, one more than the type holds, so it gives none. "9-1/2" parses
  // although it ends before it starts: the parser checks the form and leaves the sense of the
  // bounds to its caller.
  const std::pair<std::string, std::optional<ContentRange>> cases[] = {
      {"bytes 1000-2047/2048", ContentRange{1000, 2047, 2048}},
      {"  bytes   1000 - 2047 / * ", ContentRange{1000, 2047, std::nullopt}},
      {"bytes +5-+9/+10", ContentRange{5, 9, 10}},
      {"bytes */2048", std::nullopt},
      {"Bytes 0-1/2", std::nullopt},
      {"bytes 0-1", std::nullopt},
      {"bytes 0-1/x", std::nullopt},
      {"bytes 18446744073709551616-1/2", std::nullopt},
      {"bytes 9-1/2", ContentRange{9, 1, 2}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_content_range(text), expected) << text;
}

TEST(ServerMd5, FirstValueWithAnMd5PartDecides) {
  using H = std::vector<std::pair<std::string, std::string>>;
  const std::string md5_abc = "kAFQmDzST7DWlj99KOF/cg==";  // md5("abc")
  // Header names match in either case, and a value without an MD5 part is passed over. The first
  // value that has one settles the result: when its Base64 is broken the answer is none, even
  // though a good value follows.
  const std::pair<H, std::optional<std::string>> cases[] = {
      {{{"x-goog-hash", "crc32c=n03x6A==, md5=" + md5_abc}}, "900150983cd24fb0d6963f7d28e17f72"},
      {{{"X-Goog-Hash", "crc32c=n03x6A=="}, {"x-goog-hash", "md5=" + md5_abc}}, "900150983cd24fb0d6963f7d28e17f72"},
      {{{"x-goog-hash", "crc32c=n03x6A=="}}, std::nullopt},
      {{{"x-goog-hash", "md5=not base64!"}, {"x-goog-hash", "md5=" + md5_abc}}, std::nullopt},
      {{{"x-goog-hash", "md5=\x01"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& [headers, expected] : cases) EXPECT_EQ(server_md5_from_header(headers), expected);
}

TEST(BrowserDownloadUrl, JoinsBaseVersionPlatformAndArchive) {
  // The slashes at the end of the base collapse into one. The platform is an argument, so the
  // result does not depend on the machine running the test.
  EXPECT_EQ(browser_download_url(Platform::win64, "157.0.8103.38", "https://h/chrome-for-testing-public//"),
            "https://h/chrome-for-testing-public/157.0.8103.38/win64/chrome-win64.zip");
}

TEST(InstallProgressJson, KeysAndNull) {
  EXPECT_EQ(core::json::write_json(InstallProgress{InstallPhase::Downloading, 5, 10}),
            R"({"phase":"Downloading","done":5,"total":10})");
  // An unknown total is written as null, so the key is present in both forms.
  EXPECT_EQ(core::json::write_json(InstallProgress{InstallPhase::Done, 0, std::nullopt}),
            R"({"phase":"Done","done":0,"total":null})");
}

}  // namespace
}  // namespace quarnel::render
