/*
 * Builds list files of each format in a temporary directory, loads them through read_url_list and
 * compares the URLs, or the exact refusal, with what the format should give. Text, CSV, sitemap
 * and gzip inputs are byte strings, while most workbooks are zipped from hand-written parts, so a
 * test shows the markup it depends on. Tests of cell positions go a level lower, to
 * read_workbook_values, and the zip member cap to ZipArchive. The XLS tests also hook into the
 * child process that does the reading, and put the earlier hook back before they end.
 */
#include "crawler/url_list.h"
#include "crawler/workbook.h"
#include "crawler/workbook_parts.h"

#include "crawler/zip_archive.h"
#include "testing/compression.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>
#include <fstream>
#include <iterator>
#include <utility>

namespace quarnel::crawler {
namespace {

namespace fs = std::filesystem;
using Urls = std::vector<std::string>;

// Gives each test a directory of its own, made before the body runs and deleted with everything in
// it afterwards. Tests may therefore reuse file names such as urls.csv without seeing each other's
// files.
class UrlListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart, and the test name does the
    // same for tests within one process.
    dir_ = fs::temp_directory_path() /
           ("quarnel_url_list_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the bytes unchanged, since binary mode translates no line ends, and replaces a file of
  // the same name. The stream is a temporary that closes at the end of its statement, so the file
  // is complete before the path is returned.
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Packs the members, in the order given, into a new archive and returns its path. Member names
  // are the full paths inside the package, such as xl/workbook.xml, because the workbook readers
  // find parts by them.
  std::string write_zip(const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& members) {
    std::string path = (dir_ / name).string();
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a string cannot do.
    EXPECT_NE(zip, nullptr);
    for (const auto& [member, bytes] : members) {
      // libzip keeps the buffer until zip_close.
      auto* kept = new std::string(bytes);
      // The string lives on the heap behind a unique_ptr, so its bytes stay where libzip was told
      // they are even when kept_ grows and moves its pointers. A vector of plain strings would
      // move short texts along with it.
      kept_.emplace_back(kept);
      // The last argument, 0, tells libzip not to free the buffer, which stays owned by kept_.
      zip_source_t* source = zip_source_buffer(zip, kept->data(), kept->size(), 0);
      zip_file_add(zip, member.c_str(), source, ZIP_FL_OVERWRITE);
    }
    // The member bytes are read and the archive written here, so a bad source shows up in this
    // result and not when the member is added.
    EXPECT_EQ(zip_close(zip), 0);
    return path;
  }

  // Loads a list that is expected to read. A failure is reported with its message and gives an
  // empty list, so the caller's comparison fails too instead of dereferencing a missing value.
  Urls read_ok(const std::string& path) {
    auto urls = read_url_list(path);
    EXPECT_TRUE(urls.ok()) << (urls.ok() ? "" : urls.error().to_string());
    return urls.ok() ? *urls : Urls{};
  }

  fs::path dir_;
  // Owns the member buffers handed to libzip, until the fixture is destroyed at the end of the
  // test.
  std::vector<std::unique_ptr<std::string>> kept_;
};

TEST(OfferListUrl, TrimsQuotesKeepsHttpOnceEach) {
  Urls list;
  std::unordered_set<std::string> seen;
  for (const char* c : {"  \"https://a.test/x\"  ", "https://a.test/x", "HTTP://B.TEST/", "www.a.test",
                        "ftp://a.test/", "\"\" https://c.test \"\"", "https:/broken", "\u00a0https://d.test\u3000"}) {
    // The same list and set go into each call, since a repeat is recognised by what earlier calls
    // left in seen.
    offer_list_url(list, seen, c);
  }
  EXPECT_EQ(list, (Urls{"https://a.test/x", "HTTP://B.TEST/", "https://c.test", "https://d.test"}));
}

TEST_F(UrlListTest, PlainTextLinesCommentsBomAndRepeats) {
  EXPECT_EQ(read_ok(write("urls.txt", "\xEF\xBB\xBFhttps://a.test/x\r\n# https://hidden.test/\n\n"
                                      "   # indented comment\nHTTP://B.TEST/\nhttps://a.test/x\n"
                                      "  https://c.test/ spaced  ")),
            (Urls{"https://a.test/x", "HTTP://B.TEST/", "https://c.test/ spaced"}));
  // No extension, and an unknown one, are plain text too.
  EXPECT_EQ(read_ok(write("list", "https://a.test/\n")), (Urls{"https://a.test/"}));
  EXPECT_EQ(read_ok(write("list.md", "https://a.test/\n")), (Urls{"https://a.test/"}));
}

// A line of a text list is capped; a longer one fails the read, quoting
// only its start. Lines split across the reader's blocks read whole.
TEST_F(UrlListTest, PlainTextLinesAreCapped) {
  const std::string at_cap = "https://a.test/" + std::string(kMaxListLineBytes - 15, 'p');
  // One letter fewer than at_cap, because the carriage return brings the line back to exactly
  // 65536 bytes. The URL that is expected back has no carriage return.
  const std::string crlf = "https://b.test/" + std::string(kMaxListLineBytes - 16, 'q') + "\r";
  auto read = read_url_list(write("ok.txt", "https://x.test/\n" + at_cap + "\n" + crlf + "\nhttps://y.test/"));
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(*read, (Urls{"https://x.test/", at_cap, crlf.substr(0, crlf.size() - 1), "https://y.test/"}));

  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"one byte over", "https://x.test/\n" + at_cap + "p\nhttps://y.test/",
       ": line 2 is longer than 65536 bytes: \"https://a.test/" + std::string(49, 'p') + "\"..."},
      {"a long line without a line break", "https://" + std::string(kMaxListLineBytes * 3, 'z'),
       ": line 1 is longer than 65536 bytes: \"https://" + std::string(56, 'z') + "\"..."},
      {"zero bytes", std::string(kMaxListLineBytes + 1, '\0'),
       ": line 1 is longer than 65536 bytes: \"" + [] {
         std::string zeros;
         for (int i = 0; i < 64; ++i) zeros += "\\0";
         return zeros;
       }() + "\"..."},
      {"cut inside a character", std::string(63, 'e') + "\xC3\xA9" + std::string(kMaxListLineBytes, 'e'),
       ": line 1 is longer than 65536 bytes: \"" + std::string(63, 'e') + "\"..."},
  };
  for (const auto& c : cases) {
    const std::string path = write("long.txt", c.bytes);
    auto refused = read_url_list(path);
    ASSERT_FALSE(refused) << c.name;
    // Compares from the path onwards, leaving out the error kind that to_string puts before it.
    EXPECT_EQ(refused.error().to_string().substr(refused.error().to_string().find(path)), path + c.message) << c.name;
  }
}

// An endless list (zero bytes from a pipe, as /dev/zero gives them) fails
// after a bounded read instead of filling the memory.
TEST_F(UrlListTest, AnEndlessListFailsAfterABoundedRead) {
  // The name ends in .txt so that the pipe goes to the plain-text reader, which takes its input a
  // block at a time.
  const fs::path fifo = dir_ / "endless.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<std::uint64_t> written{0};
  // The writer needs its own thread, as opening a pipe for writing waits for a reader and a full
  // pipe blocks the write. SIGPIPE is ignored because the reader closes the pipe early, and the
  // signal's default action would end the whole test program.
  std::thread writer([&] {
    ::signal(SIGPIPE, SIG_IGN);
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    const std::string zeros(64 * 1024, '\0');
    // 64 MiB at most: a reader that does not stop ends anyway.
    while (written < (std::uint64_t{64} << 20)) {
      const ssize_t n = ::write(fd, zeros.data(), zeros.size());
      // Once the reader has closed its end, write fails with EPIPE and the loop stops here, long
      // before the 64 MiB limit.
      if (n <= 0) break;
      written += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
  });
  auto read = read_url_list(fifo.string());
  // Joined before the first assertion: a failing ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the program. It also makes the count in written final.
  writer.join();
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().to_string().find("line 1 is longer than 65536 bytes"), std::string::npos)
      << read.error().to_string();
  // The count includes bytes still lying in the pipe's buffer, so the bound is 1 MiB and not the
  // 64 KiB of one line. It remains far below the 64 MiB that a reader without a limit would have
  // taken.
  EXPECT_LT(written.load(), std::uint64_t{1} << 20) << "bytes taken from the pipe";
}

TEST_F(UrlListTest, DelimitedTextSplitsAtItsOwnDelimiter) {
  EXPECT_EQ(read_ok(write("urls.csv", "url,note\n  \"https://a.test/x\"  ,www.a.test\n"
                                      "\"https://a.test/q?a=1,b=2\",\"say \"\"hi\"\"\"\n,,https://z.test/\n")),
            (Urls{"https://a.test/x", "https://a.test/q?a=1,b=2", "https://z.test/"}));
  // In a tab-separated file the comma is an ordinary character, so the unquoted URL with one stays
  // whole. The capital .TSV shows that the extension's case does not matter.
  EXPECT_EQ(read_ok(write("urls.TSV", "https://a.test/q?a=1,b=2\thttps://b.test/\n")),
            (Urls{"https://a.test/q?a=1,b=2", "https://b.test/"}));
}

// Sitemap locations pass through the same candidate rule as text lines, so the relative one and
// the repeat are dropped and the rest keep their order.
TEST_F(UrlListTest, SitemapFilesPlainAndPackedAndIndexesRefused) {
  const std::string urlset =
      "<urlset><url><loc>https://a.test/1</loc></url><url><loc>/relative</loc></url>"
      "<url><loc>https://a.test/1</loc></url><url><loc>https://a.test/2</loc></url></urlset>";
  EXPECT_EQ(read_ok(write("list.XML", urlset)), (Urls{"https://a.test/1", "https://a.test/2"}));

  // The whole text is packed by one deflate call, so the buffer must hold all the output at once.
  // compressBound allows for a zlib wrapper, and the 64 extra bytes leave room for the longer gzip
  // header and trailer.
  std::string packed(compressBound(urlset.size()) + 64, '\0');
  z_stream s{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own. Without it
  // the bytes would not open with the gzip signature by which the reader tells a packed file.
  deflateInit2(&s, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(urlset.data()));
  s.avail_in = urlset.size();
  s.next_out = reinterpret_cast<Bytef*>(packed.data());
  s.avail_out = packed.size();
  deflate(&s, Z_FINISH);
  packed.resize(s.total_out);
  deflateEnd(&s);
  // The name under .gz says text, but the unpacked bytes are XML, and the content decides.
  EXPECT_EQ(read_ok(write("urls.txt.gz", packed)), (Urls{"https://a.test/1", "https://a.test/2"}));

  std::string index_path = write("index.xml", "<sitemapindex><sitemap><loc>https://a.test/s.xml</loc>"
                                              "</sitemap></sitemapindex>");
  auto refused = read_url_list(index_path);
  ASSERT_FALSE(refused.ok());
  // The text starts directly with the path: this refusal prints no kind such as "parse: " in
  // front, unlike the size and length refusals checked further down.
  EXPECT_EQ(refused.error().to_string(),
            index_path + " is a sitemap index; crawl it with sitemap discovery instead of loading it "
                         "as a URL list");

  // Well-formed XML whose root is neither sitemap element is an error, not an empty list.
  auto broken = read_url_list(write("broken.xml", "<html>nope</html>"));
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.error().message.find("not a sitemap (no <urlset>/<sitemapindex>)"), std::string::npos);
}

// Gzip is told by the bytes in every format but a workbook, read by the one
// gzip reader's member rule; the text must be UTF-8, packed or not.
TEST_F(UrlListTest, AnyListMayBePackedAndEveryListIsUtf8) {
  const std::string text = "https://a.test/1\nhttps://a.test/caf\xC3\xA9.html\n";
  const std::string urlset = "<urlset><url><loc>https://a.test/1</loc></url></urlset>";
  const Urls two = {"https://a.test/1", "https://a.test/caf\xC3\xA9.html"};
  // Each case gives a file name, its bytes and either the URLs or the refusal. The line number
  // counts lines of the unpacked text, and in XML and CSV as well as plain text. The UTF-16 case
  // passes its length of 10 because the string holds zero bytes, at which a plain literal would be
  // cut short.
  const struct {
    const char* name;
    std::string bytes;
    std::optional<Urls> urls;  // none: refused
    std::string message;       // what the refusal says after the path
  } cases[] = {
      {"urls.txt", testing::gzip_compress(text), two, ""},
      {"urls.csv", testing::gzip_compress("url\n" + text), two, ""},
      {"list.xml", testing::gzip_compress(urlset), Urls{"https://a.test/1"}, ""},
      // Members one after another, and bytes after the last that open like
      // one: the rule of the page decoder.
      {"parts.txt", testing::gzip_compress("https://a.test/1\n") + testing::gzip_compress("https://a.test/2\n"),
       Urls{"https://a.test/1", "https://a.test/2"}, ""},
      {"tail.txt", testing::gzip_compress(text) + "\x1f\x8bnot gzip", two, ""},
      {"cut.txt", testing::gzip_compress(text).substr(0, 20), std::nullopt,
       ": gzip: the compressed stream ends early"},
      // Latin-1, UTF-16 and a packed Latin-1 list: refused, never crawled
      // with their letters replaced.
      {"latin1.txt", "https://a.test/1\nhttps://a.test/caf\xE9.html\n", std::nullopt,
       ": line 2 is not valid UTF-8: save the list as UTF-8 text and load it again"},
      {"latin1.csv", "https://a.test/1\n\"https://a.test/caf\xE9.html\"\n", std::nullopt,
       ": line 2 is not valid UTF-8: save the list as UTF-8 text and load it again"},
      {"latin1.xml", "<urlset>\n<url><loc>https://a.test/caf\xE9.html</loc></url></urlset>", std::nullopt,
       ": line 2 is not valid UTF-8: save the list as UTF-8 text and load it again"},
      {"utf16.txt", std::string("\xFF\xFEh\0t\0t\0p\0", 10), std::nullopt,
       ": line 1 is not valid UTF-8: save the list as UTF-8 text and load it again"},
      {"packed-latin1.txt", testing::gzip_compress("https://a.test/caf\xE9.html"), std::nullopt,
       ": line 1 is not valid UTF-8: save the list as UTF-8 text and load it again"},
  };
  for (const auto& c : cases) {
    const std::string path = write(c.name, c.bytes);
    auto read = read_url_list(path);
    // Stops at a case that reads when it should be refused, or the reverse, since the branches
    // below would otherwise look at a value or an error that is not there.
    ASSERT_EQ(read.ok(), c.urls.has_value()) << c.name << ": " << (read ? "" : read.error().to_string());
    if (read) {
      EXPECT_EQ(*read, *c.urls) << c.name;
    } else {
      EXPECT_EQ(read.error().message, path + c.message) << c.name;
      // Bad encoding and a broken gzip stream are both reported as parse errors, which a caller
      // can tell from the io kind of a file that cannot be opened.
      EXPECT_EQ(read.error().kind, core::CoreErrorKind::parse) << c.name;
    }
  }
}

// A ".gz" file is read as the name under it says, else by what it unpacks
// to: a packed text or CSV list is a list, never refused as a sitemap.
TEST_F(UrlListTest, PackedFilesAreReadByTheNameUnderGzOrByTheirContent) {
  const std::string text = "# exported\nhttps://a.test/1\nhttps://a.test/2\n";
  const std::string csv = "url,title\n\"https://a.test/1\",One\nhttps://a.test/2,Two\n";
  // The byte order mark comes before the XML declaration, so telling a sitemap by its content, as
  // for sitemap.gz, has to look past those three bytes.
  const std::string urlset =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<urlset><url><loc>https://a.test/1</loc></url>"
      "<url><loc>https://a.test/2</loc></url></urlset>";
  const Urls two = {"https://a.test/1", "https://a.test/2"};
  // Shows which of name and content wins. urls.csv.gz and urls.tsv.gz are split by the name under
  // .gz, whereas urls.txt.gz and list.gz are judged by what they unpack to, which is why
  // urls.txt.gz appears with a text and with a sitemap. The packed workbook is refused with advice
  // to unpack it, not with a complaint about its two bytes of content.
  const struct {
    const char* name;
    std::string bytes;
    std::optional<Urls> urls;  // none: refused
    std::string message;
  } cases[] = {
      {"urls.txt.gz", testing::gzip_compress(text), two, ""},
      {"URLS.TXT.GZ", testing::gzip_compress(text), two, ""},
      {"urls.csv.gz", testing::gzip_compress(csv), two, ""},
      {"urls.tsv.gz", testing::gzip_compress("https://a.test/1\thttps://a.test/2\n"), two, ""},
      {"list.gz", testing::gzip_compress(text), two, ""},
      {"sitemap.xml.gz", testing::gzip_compress(urlset), two, ""},
      {"sitemap.gz", testing::gzip_compress(urlset), two, ""},
      {"urls.txt.gz", testing::gzip_compress(urlset), two, ""},
      // Named .gz but not packed: read the same way.
      {"plain.txt.gz", text, two, ""},
      {"plain.csv.gz", csv, two, ""},
      {"index.xml.gz",
       testing::gzip_compress("<sitemapindex><sitemap><loc>https://a.test/s.xml</loc></sitemap></sitemapindex>"),
       std::nullopt, " is a sitemap index; crawl it with sitemap discovery instead of loading it as a URL list"},
      {"urls.xlsx.gz", testing::gzip_compress("PK"), std::nullopt,
       " is a packed workbook: unpack it and load the workbook"},
  };
  for (const auto& c : cases) {
    const std::string path = write(c.name, c.bytes);
    auto read = read_url_list(path);
    ASSERT_EQ(read.ok(), c.urls.has_value()) << c.name << ": " << (read ? "" : read.error().to_string());
    if (read) {
      EXPECT_EQ(*read, *c.urls) << c.name;
    } else {
      EXPECT_EQ(read.error().message, path + c.message) << c.name;
    }
    fs::remove(path);
  }
}

// The three names lead to the line reader, a workbook reader and the sitemap reader, and each has
// to report a missing file with the io kind and its name, not as a malformed list.
TEST_F(UrlListTest, MissingFileIsAnIoError) {
  for (const char* name : {"absent.txt", "absent.xlsx", "absent.xml"}) {
    auto r = read_url_list((dir_ / name).string());
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error().kind, core::CoreErrorKind::io) << name;
    EXPECT_NE(r.error().message.find(name), std::string::npos);
  }
}

// An empty type list is enough: the workbooks built here are read although it declares none of
// their parts.
const char* kContentTypes = "<?xml version=\"1.0\"?><Types/>";
// The package's root relationships, which lead to the workbook part at xl/workbook.xml. The XLSB
// test swaps that file name for workbook.bin.
const char* kPackageRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";

// A URL of any format is held to the text list's line cap, refused with the
// same short quote; a long cell that is no URL is passed over as before.
TEST_F(UrlListTest, EveryFormatCapsItsUrls) {
  const std::string at_cap = "https://a.test/" + std::string(kMaxListLineBytes - 15, 'p');
  // One byte past the cap: 65537 bytes.
  const std::string over = at_cap + "p";
  const std::string quote = "\"https://a.test/" + std::string(49, 'p') + "\"...";
  // Puts the given location second, after a short good one, so a refusal shows that one overlong
  // URL fails the whole list rather than being skipped.
  auto sitemap = [](const std::string& loc) {
    return "<?xml version=\"1.0\"?><urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
           "<url><loc>https://x.test/</loc></url><url><loc>" + loc + "</loc></url></urlset>";
  };
  // Three times the cap, 196608 bytes, but without a scheme, so the cap on URLs does not apply to
  // it.
  const std::string long_note(3 * kMaxListLineBytes, 'n');
  const struct {
    const char* name;
    std::string ok, refused;
  } cases[] = {
      {"urls.csv", "https://x.test/,\"" + long_note + "\"\n" + at_cap + "\n", "https://x.test/\n\"" + over + "\"\n"},
      {"urls.tsv", "https://x.test/\t" + long_note + "\n" + at_cap + "\n", "https://x.test/\t" + over + "\n"},
      {"urls.xml", sitemap(at_cap), sitemap(over)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_ok(write(c.name, c.ok)), (Urls{"https://x.test/", at_cap})) << c.name;
    // Replaces the accepted file of the same name, so both readings go through the same format.
    const std::string path = write(c.name, c.refused);
    auto refused = read_url_list(path);
    ASSERT_FALSE(refused) << c.name;
    // The message gives no line number, unlike the one for plain text, where the cap is on the
    // line and not on the URL.
    EXPECT_EQ(refused.error().to_string(), "parse: " + path + ": a URL is longer than 65536 bytes: " + quote)
        << c.name;
  }
  // The smallest workbook that reads here. The reader follows a chain: the root relationships name
  // xl/workbook.xml, its sheet carries the id rA, and the workbook's own relationships turn rA
  // into the sheet part. A break in the chain would give another error than the one expected
  // below.
  const std::string xlsx = write_zip(
      "urls.xlsx",
      {{"[Content_Types].xml", kContentTypes},
       {"_rels/.rels", kPackageRels},
       {"xl/workbook.xml",
        "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rA\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rA\" Type=\"http://x/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
       {"xl/worksheets/sheet1.xml",
        "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>" + over + "</t></is></c></row></sheetData></worksheet>"}});
  auto refused = read_url_list(xlsx);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().to_string().find(": a URL is longer than 65536 bytes: " + quote), std::string::npos)
      << refused.error().to_string();
}

// Files of every format read whole are held to the list size cap (here
// sparse files, a byte past it), a workbook before its readers take it.
TEST_F(UrlListTest, EveryFormatReadWholeIsCappedInSize) {
  for (const char* name : {"big.csv", "big.tsv", "big.xml", "big.xml.gz", "big.xlsx", "big.ods", "big.xls"}) {
    const std::string path = write(name, "https://a.test/\n");
    // Grows the file to one byte over 512 MiB without writing that much, as the added part is a
    // hole on file systems that support sparse files. The 16 bytes written before it are a good
    // URL, so the refusal comes from the size alone.
    fs::resize_file(path, kMaxListFileBytes + 1);
    auto refused = read_url_list(path);
    ASSERT_FALSE(refused) << name;
    // The packed name gets this message too, not the one about unpacking: the size of the file
    // itself is checked first. The workbooks are refused in the same words, although these bytes
    // are no workbook at all.
    EXPECT_EQ(refused.error().to_string(),
              "parse: " + path + " is larger than " + std::to_string(kMaxListFileBytes) + " bytes")
        << name;
    fs::remove(path);
  }
}

// A caller's own cap (an import's) holds as the list's does, packed or not.
TEST_F(UrlListTest, TheCapACallerGivesHoldsInEveryFormat) {
  // Ten lines of 17 bytes make 170, over the cap of 100 used below. The lines are nearly the same,
  // so they pack to fewer than 100 bytes and the .gz case fails on its unpacked size, as its
  // message says.
  std::string text;
  for (int i = 0; i < 10; ++i) text += "https://a.test/" + std::to_string(i) + "\n";
  // The 100 spaces between the tags push the sitemap over the cap without adding a URL.
  const std::string urlset = "<urlset><url><loc>https://a.test/1</loc></url>" + std::string(100, ' ') + "</urlset>";
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"urls.txt", text, " is larger than 100 bytes"},
      {"urls.csv", text, " is larger than 100 bytes"},
      {"urls.xml", urlset, " is larger than 100 bytes"},
      {"urls.txt.gz", testing::gzip_compress(text), " unpacks to more than 100 bytes"},
  };
  for (const auto& c : cases) {
    const std::string path = write(c.name, c.bytes);
    // The same file reads under the default cap, which proves that the refusal after it comes from
    // the caller's limit and not from the content.
    EXPECT_TRUE(read_url_list(path)) << c.name;
    // The empty second argument means that the bytes come from path itself.
    auto refused = read_url_list(path, {}, 100);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().message, path + c.message) << c.name;
  }
}

// Checks the order of sheets and cells, and which cells count as text. The workbook lists rB
// first, which is sheet2.xml, so that part is read before sheet1.xml. The chart sheet between them
// holds no cells and is passed over.
TEST_F(UrlListTest, XlsxSheetsInWorkbookOrderTextCellsOnly) {
  // Sheet parts named against their order, to show the workbook order counts.
  const std::string workbook =
      "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<sheets><sheet name=\"First\" sheetId=\"1\" r:id=\"rB\"/><sheet name=\"Chart\" sheetId=\"3\" r:id=\"rC\"/>"
      "<sheet name=\"Second\" sheetId=\"2\" r:id=\"rA\"/></sheets></workbook>";
  // Targets come in two forms: relative to the workbook's folder, as "worksheets/sheet1.xml", and
  // absolute from the package root, as "/xl/worksheets/sheet2.xml". Both must lead to a part under
  // xl/.
  const std::string rels =
      "<Relationships>"
      "<Relationship Id=\"rA\" Type=\"http://x/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rB\" Type=\"http://x/relationships/worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/>"
      "<Relationship Id=\"rC\" Type=\"http://x/relationships/chartsheet\" Target=\"chartsheets/c1.xml\"/>"
      "<Relationship Id=\"rS\" Type=\"http://x/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
      "</Relationships>";
  const std::string sst =
      "<sst><si><t>https://a.test/shared</t></si><si><r><t>https://a.test/</t></r><r><t>rich</t></r>"
      "<rPh><t>phonetic</t></rPh></si><si><t>URL</t></si></sst>";
  // Cells out of order in the file: positions decide.
  const std::string first =
      "<worksheet><sheetData><row r=\"2\"><c r=\"B2\" t=\"s\"><v>1</v></c>"
      "<c r=\"A2\" t=\"inlineStr\"><is><t>https://a.test/inline</t></is></c></row>"
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c><c r=\"B1\"><v>12</v></c></row>"
      "<row r=\"3\"><c r=\"A3\" t=\"n\"><v>3</v></c><c r=\"B3\" t=\"str\"><v>https://a.test/formula</v></c>"
      "<c r=\"C3\" t=\"b\"><v>1</v></c><c r=\"D3\" t=\"s\"><v>99</v></c></row></sheetData></worksheet>";
  // These rows and cells carry no positions, so they count in the order they are written. The
  // second cell repeats a URL of the first sheet, which shows that repeats are dropped across the
  // whole workbook.
  const std::string second =
      "<worksheet><sheetData><row><c t=\"s\"><v>0</v></c><c t=\"inlineStr\"><is><t>https://a.test/inline</t>"
      "</is></c></row></sheetData></worksheet>";
  for (const char* name : {"book.xlsx", "book.xlsm"}) {
    std::string path = write_zip(name, {{"[Content_Types].xml", kContentTypes},
                                        {"_rels/.rels", kPackageRels},
                                        {"xl/workbook.xml", workbook},
                                        {"xl/_rels/workbook.xml.rels", rels},
                                        {"xl/sharedStrings.xml", sst},
                                        {"xl/worksheets/sheet2.xml", first},
                                        {"xl/worksheets/sheet1.xml", second}});
    EXPECT_EQ(read_ok(path), (Urls{"https://a.test/inline", "https://a.test/rich", "https://a.test/formula",
                                   "https://a.test/shared"}))
        << name;
  }
}

// Every value cell with its place, as the data import reads a workbook.
std::vector<std::string> cells_of(const std::string& path, WorkbookFormat format) {
  std::vector<std::string> out;
  auto r = read_workbook_values(path, format, [&](const WorkbookCell& c) {
    // Prints a cell as sheet:row:column:text, all counted from 0, with "#" after a value that is
    // not text. B2 of the first sheet holding 1234.5 becomes "0:1:1:1234.5#".
    out.push_back(std::to_string(c.sheet) + ":" + std::to_string(c.row) + ":" + std::to_string(c.column) + ":" +
                  std::string(c.text) + (c.is_text ? "" : "#"));
    return true;
  });
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return out;
}

// Unlike a URL list, this reading keeps numbers, booleans and errors, marked as not text, and the
// place of each cell.
TEST_F(UrlListTest, WorkbookCellsGiveEveryValueWithItsPlace) {
  const std::string workbook =
      "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rA\"/></sheets></workbook>";
  const std::string rels =
      "<Relationships><Relationship Id=\"rA\" Type=\"http://x/relationships/worksheet\" "
      "Target=\"worksheets/sheet1.xml\"/></Relationships>";
  // A2 is written after B2 but has to come first. The boolean 0 reads as FALSE, the error keeps
  // its own text, and E2, which has a style but no value, gives no cell.
  const std::string sheet =
      "<worksheet><sheetData><row r=\"2\"><c r=\"B2\"><v>1234.5</v></c><c r=\"A2\" t=\"inlineStr\">"
      "<is><t>https://a.test/</t></is></c><c r=\"C2\" t=\"b\"><v>0</v></c><c r=\"D2\" t=\"e\"><v>#N/A</v></c>"
      "<c r=\"E2\" s=\"1\"/></row></sheetData></worksheet>";
  std::string xlsx = write_zip("cells.xlsx", {{"[Content_Types].xml", kContentTypes},
                                              {"_rels/.rels", kPackageRels},
                                              {"xl/workbook.xml", workbook},
                                              {"xl/_rels/workbook.xml.rels", rels},
                                              {"xl/worksheets/sheet1.xml", sheet}});
  EXPECT_EQ(cells_of(xlsx, WorkbookFormat::xlsx),
            (std::vector<std::string>{"0:1:0:https://a.test/", "0:1:1:1234.5#", "0:1:2:FALSE#", "0:1:3:#N/A#"}));

  // The second cell has both a value, 12, and a shown text, 12.0, and the shown text wins. The
  // percentage has no paragraph, so its value attribute 0.5 is used instead.
  const std::string content =
      "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\"><office:body>"
      "<office:spreadsheet><table:table table:name=\"One\"><table:table-row>"
      "<table:table-cell office:value-type=\"string\"><text:p>URL</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"float\" office:value=\"12\"><text:p>12.0</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"percentage\" office:value=\"0.5\"/>"
      "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
  std::string ods = write_zip("cells.ods", {{"content.xml", content}});
  EXPECT_EQ(cells_of(ods, WorkbookFormat::ods),
            (std::vector<std::string>{"0:0:0:URL", "0:0:1:12.0#", "0:0:2:0.5#"}));
}

// Plain text under a workbook's name is a parse error that names the file. It does not fall back
// to reading text lines, as an unknown extension does.
TEST_F(UrlListTest, WorkbooksThatAreNotWorkbooksAreRefusedWithTheReason) {
  for (const char* name : {"fake.xlsx", "fake.ods", "fake.xlsb", "fake.xls"}) {
    auto r = read_url_list(write(name, "just text, not a workbook"));
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error().kind, core::CoreErrorKind::parse) << name;
    EXPECT_NE(r.error().message.find(name), std::string::npos) << r.error().message;
  }
  // A sound zip archive without any workbook part passes the zip check and fails one step later,
  // with a reason of its own.
  auto no_workbook = read_url_list(write_zip("empty.xlsx", {{"other.txt", "x"}}));
  ASSERT_FALSE(no_workbook.ok());
  EXPECT_NE(no_workbook.error().message.find("not an Office Open XML workbook"), std::string::npos);
}

TEST_F(UrlListTest, OdsTablesRowsAndRepeatsCostNothing) {
  const std::string content =
      "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\">"
      "<office:body><office:spreadsheet>"
      "<table:table table:name=\"One\">"
      "<table:table-column table:number-columns-repeated=\"3\"/>"
      "<table:table-header-rows><table:table-row><table:table-cell office:value-type=\"string\">"
      "<text:p>URL</text:p></table:table-cell></table:table-row></table:table-header-rows>"
      "<table:table-row table:number-rows-repeated=\"1000000000\">"
      "<table:table-cell office:value-type=\"float\" office:value=\"5\"><text:p>https://num.test/</text:p>"
      "</table:table-cell>"
      "<table:table-cell table:number-columns-repeated=\"16000\" office:value-type=\"string\">"
      "<text:p>https://a.test/<text:span>x</text:span></text:p></table:table-cell></table:table-row>"
      "<table:table-row-group><table:table-row><table:table-cell office:value-type=\"string\">"
      "<text:p><text:a>https://a.test/grouped</text:a></text:p><office:annotation><text:p>https://note.test/"
      "</text:p></office:annotation></table:table-cell></table:table-row></table:table-row-group>"
      "</table:table>"
      "<table:table table:name=\"Two\"><table:table-row><table:table-cell office:value-type=\"string\">"
      "<text:p>https://a.test/x</text:p></table:table-cell><table:table-cell office:value-type=\"string\">"
      "<text:p>https://b.test/</text:p></table:table-cell></table:table-row></table:table>"
      "</office:spreadsheet></office:body></office:document-content>";
  std::string path = write_zip("book.ods", {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                            {"content.xml", content}});
  EXPECT_EQ(read_ok(path), (Urls{"https://a.test/x", "https://a.test/grouped", "https://b.test/"}));
}

// Reads a workbook kept with the sources, as the tests have no writer for this binary format. The
// path comes from a macro set when the program is built, so the test runs from any working
// directory.
TEST_F(UrlListTest, XlsThroughFreexl) {
  std::string path = std::string(QUARNEL_SOURCE_DIR) + "/crawler/testdata/two_sheets.xls";
  EXPECT_EQ(read_ok(path), (Urls{"https://a.test/x", "https://a.test/y", "HTTP://B.TEST/"}));
}

// Crafted legacy workbooks that make FreeXL read past its own buffers or
// leak are refused with a clear error, the program unharmed: the library
// reads them in a process of its own, one for each reading, whose end
// tells which refusal comes (the child's own when it said it; the
// reader's when the child fell on the file, as under a sanitizer). Each
// is tried as given (refused at its header, one byte in) and from its
// compound document header on, as FreeXL reaches its strings.
TEST_F(UrlListTest, HostileXlsFilesAreRefusedAndTheProgramGoesOn) {
  std::vector<int> ends;
  workbook::XlsChildWatch watch;
  // Called with the wait status of each reader child that has ended, which is how the test learns
  // whether the child exited by itself or was stopped by a signal.
  watch.ended = [&ends](int status) { ends.push_back(status); };
  // Setting a watch returns the one in force before it, which is kept so that it can be put back
  // at the end.
  const workbook::XlsChildWatch before = workbook::set_xls_child_watch(watch);
  const std::filesystem::path hostile = std::filesystem::path(QUARNEL_TESTDATA_DIR) / "hostile-xls";
  for (const char* name : {"overread-1.xls", "overread-2.xls", "leak-1.xls"}) {
    std::ifstream in(hostile / name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of a string.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string given = write(std::string("given-") + name, bytes);
    // Leaves out the first byte, so that the compound document header stands at the start of the
    // file, where FreeXL looks for it.
    const std::string header_on = write(std::string("header-on-") + name, bytes.substr(1));
    for (const std::string& path : {given, header_on}) {
      // Emptied before each reading, so that the size check after it counts the children of this
      // reading alone.
      ends.clear();
      auto r = read_url_list(path);
      ASSERT_EQ(ends.size(), 1u) << path;
      // True when the child ran to its end, whether it delivered cells or its own refusal. The
      // exit code means something only after a normal exit, so WIFEXITED is asked first.
      const bool said_all = WIFEXITED(ends[0]) && WEXITSTATUS(ends[0]) == 0;
      // The leaking one holds no bad string: from its header on it reads,
      // with no URL in it; its leak ends with the reader's process. Where
      // it does not read, it is refused as the others are.
      if (path == header_on && std::string_view(name) == "leak-1.xls" && r.ok()) {
        EXPECT_TRUE(r->empty());
        EXPECT_TRUE(said_all) << ends[0];
        continue;
      }
      ASSERT_FALSE(r.ok()) << path;
      EXPECT_EQ(r.error().kind, core::CoreErrorKind::parse) << path;
      EXPECT_NE(r.error().message.find("cannot read " + path + " as an XLS workbook: "), std::string::npos)
          << r.error().message;
      // The two must agree in both directions: the suffix is present exactly when the child did
      // not end normally with status 0, and a refusal that the child worded itself goes without
      // it.
      EXPECT_EQ(r.error().message.ends_with("(its reader stopped on it)"), !said_all)
          << r.error().message << " (status " << ends[0] << ")";
    }
  }
  // The hook writes to the local vector ends, so it must not stay in force after the test.
  workbook::set_xls_child_watch(before);
  // A good one still reads, after them.
  EXPECT_EQ(read_ok(std::string(QUARNEL_SOURCE_DIR) + "/crawler/testdata/two_sheets.xls"),
            (Urls{"https://a.test/x", "https://a.test/y", "HTTP://B.TEST/"}));
}

// A reader child that hangs (on a lock another thread held at the fork,
// say) is stopped once it has said nothing for its silence, and the file
// refused: the reading never waits for it for good.
TEST_F(UrlListTest, AnXlsReaderThatHangsIsStoppedAndTheFileRefused) {
  std::vector<int> ends;
  workbook::XlsChildWatch watch;
  // Short, so that the test is quick. The message further down quotes the same 200 ms, so the two
  // change together.
  watch.silence = std::chrono::milliseconds(200);
  // Stands in for a child that hangs before it has said anything. pause returns after a handled
  // signal, hence the loop around it.
  watch.before_reading = [] {
    for (;;) ::pause();
  };
  watch.ended = [&ends](int status) { ends.push_back(status); };
  const workbook::XlsChildWatch before = workbook::set_xls_child_watch(watch);
  const std::string path = std::string(QUARNEL_SOURCE_DIR) + "/crawler/testdata/two_sheets.xls";
  auto r = read_url_list(path);
  // Put back before the first assertion, so that a failing one cannot leave later XLS readings
  // with a child that hangs.
  workbook::set_xls_child_watch(before);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, core::CoreErrorKind::parse);
  EXPECT_NE(r.error().message.find("cannot read " + path +
                                   " as an XLS workbook: its reader said nothing for 200 ms and was stopped"),
            std::string::npos)
      << r.error().message;
  ASSERT_EQ(ends.size(), 1u);
  // The child was ended by SIGKILL, which a process cannot catch or ignore, and its status was
  // collected, so no zombie is left. WTERMSIG is valid only once WIFSIGNALED holds.
  EXPECT_TRUE(WIFSIGNALED(ends[0]) && WTERMSIG(ends[0]) == SIGKILL) << ends[0];
}

// XLSB record helpers: type and size as 7-bit groups, UTF-16LE texts.
std::string record(std::uint32_t type, const std::string& body) {
  // Builds one record: type, body size, body. A type below 128 takes one byte and a larger one
  // two, the low seven bits first with the top bit set: 131 becomes 0x83 0x01. Two bytes are
  // enough for types up to 16383.
  std::string out;
  if (type < 0x80) {
    out += static_cast<char>(type);
  } else {
    out += static_cast<char>((type & 0x7F) | 0x80);
    out += static_cast<char>(type >> 7);
  }
  std::uint32_t size = body.size();
  // Writes the size seven bits at a time, lowest first, with the top bit set while more follow:
  // 300 becomes 0xAC 0x02. The loop tests at its end so that an empty body still gets its one size
  // byte of 0.
  do {
    unsigned char b = size & 0x7F;
    size >>= 7;
    if (size) b |= 0x80;
    out += static_cast<char>(b);
  } while (size);
  return out + body;
}
// Shifts the bytes out one by one, lowest first, so the result does not depend on the byte order
// of the machine: 77 gives 4D 00 00 00.
std::string u32le(std::uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}
// The length in front counts UTF-16 units, not characters or bytes, so a character beyond U+FFFF
// counts as two. No terminator follows the text.
std::string wide(const std::u16string& s) {
  std::string out = u32le(s.size());
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

TEST_F(UrlListTest, XlsbRecordsOfSheetsAndSharedStrings) {
  // Each 156 record holds two numbers, the relationship id and the sheet name. rId2 comes first,
  // so sheet2.bin is the first sheet although its number is higher.
  const std::string workbook = record(131, "") +  // BrtBeginBook
                               record(156, u32le(0) + u32le(2) + wide(u"rId2") + wide(u"B")) +
                               record(156, u32le(0) + u32le(1) + wide(u"rId1") + wide(u"A")) +
                               record(132, "");
  const std::string rels =
      "<Relationships>"
      "<Relationship Id=\"rId1\" Type=\"http://x/relationships/worksheet\" Target=\"worksheets/sheet1.bin\"/>"
      "<Relationship Id=\"rId2\" Type=\"http://x/relationships/worksheet\" Target=\"worksheets/sheet2.bin\"/>"
      "<Relationship Id=\"rId3\" Type=\"http://x/relationships/sharedStrings\" Target=\"sharedStrings.bin\"/>"
      "</Relationships>";
  // Each item is a flag byte and then its text. The second has an accented letter and an emoji,
  // which takes a surrogate pair in UTF-16, so the reader has to join the two halves to produce
  // correct UTF-8.
  const std::string sst = record(159, u32le(2) + u32le(2)) + record(19, std::string(1, '\0') + wide(u"https://a.test/s")) +
                          record(19, std::string(1, '\0') + wide(u"https://a.test/\u00e9\U0001F600")) + record(160, "");
  // The eight bytes that open each cell record: the column, counted from 0, and a second number
  // left at 0. The row is not in the cell but in the row record, type 0, before it.
  auto cell = [](std::uint32_t col) { return u32le(col) + u32le(0); };
  const std::string sheet2 = record(145, "") + record(0, u32le(0) + std::string(8, '\0')) +
                             record(7, cell(1) + u32le(1)) + record(6, cell(0) + wide(u"https://b.test/first")) +
                             record(5, cell(2) + std::string(8, '\0')) + record(146, "");
  // Has no records around its rows, unlike sheet2, and still reads. Its cells are a formula's
  // text, shared string 0, an index of 77 in a table of two, which is passed over, and a rich text
  // with a flag byte before it.
  const std::string sheet1 = record(0, u32le(4)) + record(8, cell(0) + wide(u"https://a.test/f") + std::string(2, '\0')) +
                             record(7, cell(1) + u32le(0)) + record(7, cell(2) + u32le(77)) +
                             record(62, cell(3) + std::string(1, '\1') + wide(u"https://a.test/rich"));
  // The 12 is the length of "workbook.xml", so the replacement swaps exactly that name in the root
  // relationships.
  std::string path = write_zip("book.xlsb", {{"_rels/.rels", std::string(kPackageRels).replace(
                                                                std::string(kPackageRels).find("workbook.xml"), 12,
                                                                "workbook.bin")},
                                             {"xl/workbook.bin", workbook},
                                             {"xl/_rels/workbook.bin.rels", rels},
                                             {"xl/sharedStrings.bin", sst},
                                             {"xl/worksheets/sheet1.bin", sheet1},
                                             {"xl/worksheets/sheet2.bin", sheet2}});
  EXPECT_EQ(read_ok(path), (Urls{"https://b.test/first", "https://a.test/\u00e9\U0001F600", "https://a.test/f",
                                 "https://a.test/s", "https://a.test/rich"}));
  // Numbers (no shared strings this time): a real of 0 and RK values (an integer 7, and 1.5 stored as 150 with the /100 flag).
  std::string numbers = write_zip("numbers.xlsb", {{"_rels/.rels", std::string(kPackageRels).replace(
                                                                      std::string(kPackageRels).find("workbook.xml"), 12,
                                                                      "workbook.bin")},
                                                   {"xl/workbook.bin", workbook},
                                                   {"xl/_rels/workbook.bin.rels", rels},
                                                   {"xl/worksheets/sheet1.bin",
                                                    record(0, u32le(1)) + record(2, cell(0) + u32le((7u << 2) | 2)) +
                                                        record(2, cell(1) + u32le((150u << 2) | 3))},
                                                   {"xl/worksheets/sheet2.bin", sheet2}});
  // In an RK value bit 1 marks an integer, bit 0 a division by 100, and the number starts at bit
  // 2: 30 is 7, and 603 is 150 divided by 100, or 1.5. This archive has no shared strings part, so
  // the cell at column 1 of the first sheet gives nothing, and its place is missing between
  // columns 0 and 2.
  EXPECT_EQ(cells_of(numbers, WorkbookFormat::xlsb),
            (std::vector<std::string>{"0:0:0:https://b.test/first", "0:0:2:0#", "1:1:0:7#", "1:1:1:1.5#"}));

  // Five bytes off the end remove the closing record, which takes three, and the two bytes of the
  // sheet name "A". The last sheet record then announces more bytes than are left, which has to be
  // an error and not a read past the end.
  std::string cut = write_zip("cut.xlsb", {{"xl/workbook.bin", workbook.substr(0, workbook.size() - 5)},
                                           {"xl/_rels/workbook.bin.rels", rels}});
  auto r = read_url_list(cut);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("malformed record in xl/workbook.bin"), std::string::npos) << r.error().message;
}

TEST_F(UrlListTest, OversizedZipMemberIsRefused) {
  // Spaces pack into a small file; the cap is on the unpacked bytes.
  std::string path = write_zip("big.zip", {{"content.xml", std::string(2 * 1024 * 1024, ' ')}});
  auto zip = ZipArchive::open(path);
  ASSERT_TRUE(zip.ok());
  // The cap is half the unpacked size of 2 MiB, while the packed member is far smaller, so a check
  // of the packed size would have let it through.
  auto capped = zip->read("content.xml", 1024 * 1024);
  ASSERT_FALSE(capped.ok());
  EXPECT_EQ(capped.error(), "content.xml is larger than 1048576 bytes unpacked");
  // Without a cap of its own the same member reads in full, so the refusal before it came from the
  // limit and not from a damaged archive.
  auto whole = zip->read("content.xml");
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ((*whole)->size(), 2u * 1024 * 1024);
  auto absent = zip->read("nothing.xml");
  // A member that is not there is a successful read with no value, so callers can tell an optional
  // part that is absent from one that cannot be read.
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());
}

}  // namespace
}  // namespace quarnel::crawler
