/*
 * Checks the WARC writer by reading back the files it produces, first with the helpers here and
 * then with outside tools. The page tests open a writer in a temporary folder, write what
 * sample_fetch and sample_page return and compare the file with the expected text. record_heads
 * walks a plain file by its declared lengths and so checks the framing as it goes, while
 * gunzip_all turns a gz file back into the plain form. Sample values are repeated literally in the
 * expectations, so both must change together.
 */
#include "render/warc_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <regex>

#include "core/json/json.h"
#include "render/digest.h"
#include "testing/oracle.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quarnel::render {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::TempDir;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string
// rather than an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every gzip member of `data`, decompressed one after another.
std::string gunzip_all(const std::string& data, int* members = nullptr) {
  std::string out;
  std::size_t pos = 0;
  int count = 0;
  while (pos < data.size()) {
    z_stream s{};
    // With 16 added to the window bits zlib accepts gzip framing only, so a zlib or raw deflate
    // stream fails.
    inflateInit2(&s, 15 + 16);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + pos));
    s.avail_in = static_cast<uInt>(data.size() - pos);
    char buffer[65536];
    int status;
    // Each pass drains up to 64 KiB. Z_OK means there may be more to do; Z_STREAM_END marks the
    // end of this member, not of the file.
    do {
      s.next_out = reinterpret_cast<Bytef*>(buffer);
      s.avail_out = sizeof buffer;
      status = inflate(&s, Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - s.avail_out);
    } while (status == Z_OK);
    EXPECT_EQ(status, Z_STREAM_END);
    // total_in covers this member's header, data and trailer, so the sum lands on the first byte
    // of the next member.
    pos += s.total_in;
    inflateEnd(&s);
    ++count;
    // Without this exit, a damaged member that consumed nothing would be tried again at the same
    // position for good.
    if (status != Z_STREAM_END) break;
  }
  if (members) *members = count;
  return out;
}

// Record headers in the order written, each record's header block.
std::vector<std::string> record_heads(const std::string& warc) {
  // Steps by the declared length and does not search for the next version line, so a wrong
  // Content-Length shows up as a failed expectation.
  std::vector<std::string> heads;
  std::size_t pos = 0;
  while (pos < warc.size()) {
    const std::size_t end = warc.find("\r\n\r\n", pos);
    const std::string head = warc.substr(pos, end - pos);
    heads.push_back(head);
    std::smatch m;
    // The head stops at the first blank line, so this finds the record's own length and not that
    // of an HTTP message inside the block.
    EXPECT_TRUE(std::regex_search(head, m, std::regex("Content-Length: (\\d+)")));
    const std::size_t length = std::stoull(m[1]);
    // A head ending at 300 with a block of 100 bytes puts the closing line breaks at 404 and the
    // next record at 408.
    EXPECT_EQ(warc.substr(end + 4 + length, 4), "\r\n\r\n");
    pos = end + 8 + length;
    EXPECT_TRUE(pos == warc.size() || warc.compare(pos, 8, "WARC/1.1") == 0);
  }
  return heads;
}

// Takes write_page through its redirect, exchange, DOM and screenshot steps. Tests that need less
// clear or replace fields on their copy.
core::FetchResult sample_fetch() {
  core::FetchResult f;
  f.url = "http://example.test:8080/start";
  f.final_url = "http://example.test:8080/a/page?q=1&r=2#frag";
  f.status = 200;
  // Two of these six should reach the record; the other four are framing headers in mixed letter
  // case. 999 does not match the body, so a copied length would be noticed.
  f.headers = {{"Content-Type", "text/html"},
               {"X-Evil", "one\r\nInjected: yes"},
               {"Transfer-Encoding", "chunked"},
               {"content-length", "999"},
               {"CONNECTION", "keep-alive"},
               {"Content-Encoding", "gzip"}};
  // The three credential values differ, so a failed search tells which one got through.
  f.request_headers = {{"User-Agent", "Quarnel"},
                       {"Authorization", "Basic dXNlcjpwYXNz"},
                       {"Cookie", "session=secret"},
                       {"Proxy-Authorization", "Basic cHJveHk6cHc="}};
  const std::string body = "<html><body>fetched</body></html>";
  f.body.assign(body.begin(), body.end());
  f.redirect_chain = {{"http://example.test:8080/start", 301, "/middle"},
                      {"http://example.test:8080/middle", 302, "/a/page?q=1&r=2"}};
  f.rendered_html = "<html><body>rendered é</body></html>";
  // The writer copies screenshot bytes without looking at them, so four bytes are enough.
  f.screenshot_png = core::Bytes{0x89, 'P', 'N', 'G'};
  return f;
}

// The JSON text expected in RecordsOfARenderedPage repeats these values. The four timings differ,
// so swapped fields would be noticed.
RenderedPage sample_page() {
  RenderedPage page;
  page.final_url = "http://example.test:8080/a/page?q=1&r=2#frag";
  page.document_status = 200;
  page.requests = {{"http://example.test:8080/a/page?q=1&r=2", "GET", "Document", 200, "text/html", false, {}, false, 120,
                    "http://example.test:8080/a/page?q=1&r=2"}};
  page.console = {{ConsoleLevel::warning, ConsoleSource::console, "careful", {}, {}, {}}};
  page.timings = {1, 2, 3, 4};
  return page;
}

TEST(WarcWriter, GzipOnlyForAGzExtension) {
  // The last three hold gz where it must not count: after a leading dot, in a folder's name and in
  // a name without a dot.
  const std::pair<std::string, bool> cases[] = {
      {"a.warc.gz", true}, {"a.warc.GZ", true}, {"a.warc", false}, {".gz", false}, {"dir.gz/a.warc", false}, {"gz", false}};
  for (const auto& [path, gzip] : cases) EXPECT_EQ(is_gzip_path(path), gzip) << path;
}

TEST(WarcWriter, SyntheticStatusLinesNameOnlyTheirCodes) {
  EXPECT_EQ(warc_reason_phrase(308), "Permanent Redirect");
  EXPECT_EQ(warc_reason_phrase(503), "Service Unavailable");
  EXPECT_EQ(warc_reason_phrase(504), "Unknown");  // registered, but not among the named codes
  EXPECT_EQ(warc_reason_phrase(299), "Unknown");
}

TEST(WarcWriter, WarcinfoFirstAndTheRecordLayout) {
  TempDir dir;
  auto writer = WarcWriter::create(dir / "sub" / "job.warc");
  ASSERT_TRUE(writer);
  // Read while the writer is still open, so this relies on create flushing the warcinfo record
  // before it returns.
  const std::string text = read_file(dir / "sub" / "job.warc");
  const std::string block =
      "software: Quarnel/" + std::string(core::program_version()) + "\r\nformat: WARC File Format 1.1\r\nWARC-Filename: job.warc\r\n";
  // The 4 and the [89ab] pin the version and variant digits of the id. Digest and length are
  // worked out from the expected block, not taken from the file.
  const std::regex layout(
      "WARC/1\\.1\r\nWARC-Type: warcinfo\r\nWARC-Record-ID: <urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
      "[0-9a-f]{12}>\r\nWARC-Date: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\r\nWARC-Block-Digest: sha256:" +
      sha256_hex(block) + "\r\nContent-Type: application/warc-fields\r\nContent-Length: " + std::to_string(block.size()) +
      "\r\n\r\n");
  std::smatch m;
  // match_continuous ties the match to the first byte, so nothing may come before the version
  // line; the next check covers all that follows the headers.
  ASSERT_TRUE(std::regex_search(text, m, layout, std::regex_constants::match_continuous)) << text;
  EXPECT_EQ(text.substr(m.length()), block + "\r\n\r\n");
  EXPECT_EQ((*writer)->records_written(), 1u);
}

TEST(WarcWriter, RecordsOfARenderedPage) {
  TempDir dir;
  auto writer = WarcWriter::create(dir / "job.warc");
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->write_page(sample_fetch(), sample_page()));
  const std::string warc = read_file(dir / "job.warc");
  const auto heads = record_heads(warc);
  ASSERT_EQ(heads.size(), 8u);  // warcinfo, 2 hops, request, response, dom, screenshot, metadata
  // The request stands before its response, at indexes 3 and 4, and the three derived records
  // follow. The checks below rely on these positions.
  const char* types[] = {"warcinfo", "response", "response", "request", "response", "conversion", "conversion", "metadata"};
  for (std::size_t i = 0; i < heads.size(); ++i) {
    EXPECT_NE(heads[i].find(std::string("WARC-Type: ") + types[i] + "\r\n"), std::string::npos) << heads[i];
  }
  EXPECT_NE(heads[1].find("WARC-Target-URI: http://example.test:8080/start\r\n"), std::string::npos);
  // The sample gives no phrase for a hop, so the text after the code comes from
  // warc_reason_phrase.
  EXPECT_NE(warc.find("HTTP/1.1 301 Moved Permanently\r\nLocation: /middle\r\nContent-Length: 0\r\n\r\n"), std::string::npos);
  EXPECT_NE(warc.find("HTTP/1.1 302 Found\r\nLocation: /a/page?q=1&r=2\r\nContent-Length: 0\r\n\r\n"), std::string::npos);

  // The request: path and query, no fragment, a Host with the port, and no
  // credential in the clear.
  EXPECT_NE(warc.find("GET /a/page?q=1&r=2 HTTP/1.1\r\nHost: example.test:8080\r\nUser-Agent: Quarnel\r\n"), std::string::npos);
  // The whole file is searched, so a credential that ended up in any other record would fail the
  // test too.
  EXPECT_EQ(warc.find("dXNlcjpwYXNz"), std::string::npos);
  EXPECT_EQ(warc.find("session=secret"), std::string::npos);
  EXPECT_EQ(warc.find("cHJveHk6cHc="), std::string::npos);
  // The scheme stays readable; what follows it is masked.
  EXPECT_NE(warc.find("Authorization: Basic [redacted]\r\n"), std::string::npos);

  // The response: framing headers gone, line breaks removed from values.
  const std::string body = "<html><body>fetched</body></html>";
  // The two halves of X-Evil run together into one value, and the length is 33, the size of the
  // body.
  EXPECT_NE(warc.find("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Evil: oneInjected: yes\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body),
            std::string::npos);
  EXPECT_EQ(warc.find("chunked"), std::string::npos);
  EXPECT_EQ(warc.find("Content-Length: 999"), std::string::npos);

  // Request and response are tied together; the derived records refer to the response.
  std::smatch id;
  // Ids are random, so the response's id has to be read from the file before the links to it can
  // be checked.
  ASSERT_TRUE(std::regex_search(heads[4], id, std::regex("WARC-Record-ID: (<urn:uuid:[^>]+>)")));
  EXPECT_NE(heads[3].find("WARC-Concurrent-To: " + id[1].str()), std::string::npos);
  for (std::size_t i = 5; i < 8; ++i) EXPECT_NE(heads[i].find("WARC-Refers-To: " + id[1].str()), std::string::npos);
  EXPECT_NE(heads[5].find("WARC-Profile: " + std::string(kRenderedDomProfile)), std::string::npos);
  EXPECT_NE(heads[5].find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  EXPECT_NE(heads[6].find("WARC-Profile: " + std::string(kScreenshotProfile)), std::string::npos);
  EXPECT_NE(heads[7].find("Content-Type: application/json"), std::string::npos);
  // Compared as literal text, which makes key order and compact form part of the test.
  EXPECT_NE(warc.find(R"({"final_url":"http://example.test:8080/a/page?q=1&r=2#frag","js_redirect":false,)"
                      R"("document_status":200,"requests":[{"url":)"),
            std::string::npos);
  EXPECT_NE(warc.find(R"("console":[{"level":"warning","source":"console","text":"careful","url":null,"line":null,)"
                      R"("column":null}],"js_errors":[],"timings":{"navigation_ms":1,"load_ms":2,"wait_ms":3,"total_ms":4}})"),
            std::string::npos);
}

TEST(WarcWriter, APageWithoutAResponseGetsNoExchangeAndNoReferences) {
  TempDir dir;
  auto writer = WarcWriter::create(dir / "job.warc");
  ASSERT_TRUE(writer);
  // The status is left at its default, which takes write_page past the exchange. Three records
  // remain: warcinfo, the DOM and the metadata, which is written even for an empty RenderedPage.
  core::FetchResult f;
  f.url = "http://example.test/x";
  f.rendered_html = "<p>x</p>";
  ASSERT_TRUE((*writer)->write_page(f, RenderedPage{}));
  const auto heads = record_heads(read_file(dir / "job.warc"));
  ASSERT_EQ(heads.size(), 3u);
  for (const auto& head : heads) EXPECT_EQ(head.find("WARC-Refers-To"), std::string::npos);
}

TEST(WarcWriter, AnExistingHostHeaderIsNotRepeated) {
  TempDir dir;
  auto writer = WarcWriter::create(dir / "job.warc");
  ASSERT_TRUE(writer);
  core::FetchResult f = sample_fetch();
  f.redirect_chain.clear();
  // The lower-case name shows that the search for Host ignores case. The expected text runs up to
  // the blank line, so an added Host line would break the match.
  f.request_headers = {{"host", "given.test"}};
  ASSERT_TRUE((*writer)->write_page(f, sample_page()));
  const std::string warc = read_file(dir / "job.warc");
  EXPECT_NE(warc.find("GET /a/page?q=1&r=2 HTTP/1.1\r\nhost: given.test\r\n\r\n"), std::string::npos);
}

TEST(WarcWriter, GzipMembersDecompressToThePlainForm) {
  TempDir dir;
  auto plain = WarcWriter::create(dir / "job.warc");
  auto packed = WarcWriter::create(dir / "job.warc.gz");
  ASSERT_TRUE(plain && packed);
  ASSERT_TRUE((*plain)->write_page(sample_fetch(), sample_page()));
  ASSERT_TRUE((*packed)->write_page(sample_fetch(), sample_page()));
  int members = 0;
  const std::string unpacked = gunzip_all(read_file(dir / "job.warc.gz"), &members);
  // One member for each of the eight records that the plain file holds.
  EXPECT_EQ(members, 8);
  // Ids and dates differ between the two files; the layout does not.
  auto normalise = [](std::string s) {
    s = std::regex_replace(s, std::regex("<urn:uuid:[^>]+>"), "<id>");
    s = std::regex_replace(s, std::regex("WARC-Date: [^\r]+"), "WARC-Date: d");
    return std::regex_replace(s, std::regex("WARC-Filename: job.warc(.gz)?"), "WARC-Filename: f");
  };
  std::string plain_text = read_file(dir / "job.warc");
  // The warcinfo blocks name different files, so their digests differ too.
  auto strip_info = [](const std::string& s) { return s.substr(s.find("WARC/1.1", 1)); };
  // Searching from index 1 passes over the version line at the very start and finds the second
  // record's, so warcinfo is cut off on both sides.
  EXPECT_EQ(normalise(strip_info(unpacked)), normalise(strip_info(plain_text)));
}

TEST(WarcWriter, AFullDiskIsAnError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Opening /dev/full works, but writing to it fails. The small warcinfo record fits in the stdio
  // buffer, so the error appears when create flushes.
  auto writer = WarcWriter::create("/dev/full");
  ASSERT_FALSE(writer);
  EXPECT_EQ(writer.error(), std::make_error_code(std::errc::no_space_on_device));
}

// The outside readers: warcio (index and cdx-index), node-warc, and the
// digests recomputed with Python's hashlib.
class WarcReaders : public ::testing::Test {
 protected:
  // No result from run_program and a non-zero exit both give no value; the second also puts the
  // tool's output into the test's failure message.
  static std::optional<std::string> run(const std::vector<std::string>& argv) {
    auto run = quarnel::testing::run_program(argv);
    if (!run) return std::nullopt;
    if (run->exit_code != 0) {
      ADD_FAILURE() << argv[0] << " failed: " << run->output;
      return std::nullopt;
    }
    return run->output;
  }
  static std::vector<core::json::Value> json_lines(const std::string& text) {
    std::vector<core::json::Value> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      // Other text among a tool's output is skipped. A line that does not parse is dropped as
      // well, and the size checks in the test then fail.
      if (line.empty() || line[0] != '{') continue;
      auto v = core::json::parse(line);
      if (v) out.push_back(*v);
    }
    return out;
  }
};

TEST_F(WarcReaders, ReadBackByWarcioNodeWarcAndHashlib) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("warcio"), "warcio",
                       quarnel::testing::npm_install("warcio@2.4.11"));
  QUARNEL_NEEDS_ORACLE(quarnel::testing::npm_module_available("node-warc"), "node-warc",
                       quarnel::testing::npm_install("node-warc@3.3.1"));
  TempDir dir;
  for (const std::string name : {"job.warc.gz", "job.warc"}) {
    const fs::path path = dir / name;
    {
      // The inner scope destroys the writer, which closes the file before other programs open it.
      auto writer = WarcWriter::create(path);
      ASSERT_TRUE(writer);
      ASSERT_TRUE((*writer)->write_page(sample_fetch(), sample_page()));
      core::FetchResult second = sample_fetch();
      second.url = second.final_url = "http://example.test:8080/b";
      second.redirect_chain.clear();
      second.screenshot_png.reset();
      ASSERT_TRUE((*writer)->write_page(second, sample_page()));
    }

    auto index = run({"warcio", "index", path.string(), "-f", "warc-type,warc-target-uri,length"});
    ASSERT_TRUE(index);
    const auto indexed = json_lines(*index);
    // Eight records up to the end of the first page, then four for the second, which has no hops
    // and no screenshot: request, response, DOM and metadata.
    ASSERT_EQ(indexed.size(), 12u) << *index;
    EXPECT_EQ(indexed[0].as_object().find("warc-type")->as_string(), "warcinfo");
    EXPECT_EQ(indexed[3].as_object().find("warc-type")->as_string(), "request");

    auto cdx = run({"warcio", "cdx-index", path.string()});
    ASSERT_TRUE(cdx);
    std::vector<std::string> cdx_lines;
    std::istringstream cdx_in(*cdx);
    for (std::string line; std::getline(cdx_in, line);) {
      // The heading of a CDX listing, which starts with a space, is not a record.
      if (!line.empty() && line.rfind(" CDX", 0) != 0) cdx_lines.push_back(line);
    }
    // One line per record with a URL (all but the warcinfo and the requests).
    ASSERT_EQ(cdx_lines.size(), 9u) << *cdx;
    // Two hops come first, then the page's own response. The total of nine is twelve records less
    // one warcinfo and two requests.
    EXPECT_NE(cdx_lines[0].find(R"("status":"301")"), std::string::npos) << cdx_lines[0];
    EXPECT_NE(cdx_lines[1].find(R"("status":"302")"), std::string::npos) << cdx_lines[1];
    EXPECT_NE(cdx_lines[2].find(R"("status":"200")"), std::string::npos) << cdx_lines[2];

    const std::string script = std::string(QUARNEL_SOURCE_DIR) + "/render/testdata/warc_digests.py";
    auto digests = run({"python3", script, path.string()});
    ASSERT_TRUE(digests);
    const auto records = json_lines(*digests);
    ASSERT_EQ(records.size(), 12u) << *digests;
    const std::string body = "<html><body>fetched</body></html>";
    int payloads = 0;
    for (const auto& r : records) {
      const auto& o = r.as_object();
      EXPECT_EQ(o.find("version")->as_string(), "WARC/1.1");
      EXPECT_TRUE(o.find("block_digest_ok")->as_bool()) << core::json::serialize(r);
      EXPECT_TRUE(o.find("framing_ok")->as_bool()) << core::json::serialize(r);
      // Targets of the first page do not end in /b, so one response per file passes this filter,
      // and the count after the loop proves that it was reached.
      if (const auto* sha = o.find("payload_sha256"); sha && o.find("type")->as_string() == "response" &&
                                                      o.find("target")->as_string().ends_with("/b")) {
        EXPECT_EQ(sha->as_string(), sha256_hex(body));
        ++payloads;
      }
    }
    EXPECT_EQ(payloads, 1);

    const std::string reader = std::string(QUARNEL_SOURCE_DIR) + "/render/testdata/warc_read.js";
    // The child process inherits this variable and node searches it for global modules, so it has
    // to be set before the reader starts.
    setenv("NODE_PATH", quarnel::testing::npm_global_modules().c_str(), 1);
    auto read = run({"node", reader, path.string()});
    ASSERT_TRUE(read);
    const auto nodes = json_lines(*read);
    ASSERT_EQ(nodes.size(), 12u) << *read;
    // Index 5 is the first page's DOM, after warcinfo, two hops, request and response; index 11 is
    // the second page's metadata, the last record.
    EXPECT_EQ(nodes[5].as_object().find("profile")->as_string(), kRenderedDomProfile);
    EXPECT_EQ(nodes[11].as_object().find("type")->as_string(), "metadata");
  }
}

}  // namespace
}  // namespace quarnel::render
