/*
 * Pins what the sitemap parser keeps, what it drops and the words it uses when it fails or stops
 * early. Bodies are literal XML or are packed by the local gzip helper and go straight to the
 * parser, so nothing is fetched. Three outcomes are told apart: an error without a document, a
 * complete document, and a document with the entries before a break, which carries a cut message
 * when the packed data was the cause. One entity test also watches the file system, and the last
 * test covers the robots.txt lines that discovery starts from.
 */
#include "crawler/sitemap.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "core/robots/robots_txt.h"
#include "testing/temp_dir.h"

namespace quarnel::crawler {
namespace {

std::string gzip(std::string_view data) {
  z_stream s{};
  deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // One deflate call has to take the whole input, so the buffer is made large enough first and cut
  // to total_out afterwards.
  std::string out(deflateBound(&s, data.size()) + 32, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

std::vector<std::string> locs(const SitemapDocument& doc) {
  std::vector<std::string> out;
  for (const auto& e : doc.entries) out.push_back(e.loc);
  return out;
}

// Seven entries, of which four have a usable location. The one without a loc, the blank one and
// the empty element are dropped. Character references are decoded in plain text, while the CDATA
// section keeps its &amp; as written.
const char* kUrlset = R"(<?xml version="1.0" encoding="UTF-8"?>
<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">
  <url><loc> https://a.test/one </loc><lastmod>2024-01-01</lastmod><lastmod>2024-02-02</lastmod>
       <changefreq>daily</changefreq><priority>0.8</priority></url>
  <url><loc>/a?x=1&amp;y=2</loc><priority>high</priority></url>
  <url><loc><![CDATA[/c?p=1&amp;q]]></loc></url>
  <url><lastmod>2024-01-01</lastmod></url>
  <url><loc>   </loc></url>
  <url><loc/></url>
  <url><loc>/n&#x41;&#66;</loc></url>
</urlset>)";

TEST(ParseSitemapXml, ReadsEntriesAndTheirFields) {
  auto doc = parse_sitemap_xml(kUrlset);
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc->kind, SitemapKind::urlset);
  EXPECT_EQ(locs(*doc), (std::vector<std::string>{"https://a.test/one", "/a?x=1&y=2",
                                                  "/c?p=1&amp;q", "/nAB"}));
  const SitemapEntry& first = doc->entries[0];
  EXPECT_EQ(first.lastmod, "2024-02-02");  // the second replaces the first
  EXPECT_EQ(first.changefreq, "daily");
  EXPECT_EQ(first.priority, 0.8);
  // A priority that is not a number costs the entry only that field.
  EXPECT_EQ(doc->entries[1].priority, std::nullopt);
}

TEST(ParseSitemapXml, APriorityIsAFiniteNumberOrNone) {
  // Surrounding spaces, a leading plus and an exponent are accepted. A value too large for a
  // double, such as 1e400, gives none and not infinity, and hexadecimal or a decimal comma gives
  // none as well.
  const std::pair<std::string, std::optional<double>> cases[] = {
      {"0.8", 0.8},  {"+0.5", 0.5},          {" 1 ", 1.0},           {"5e-1", 0.5},
      {"inf", {}},   {"Infinity", {}},       {"-inf", {}},           {"nan", {}},
      {"1e400", {}}, {"0x1p-1", {}},         {"0,5", {}},            {"high", {}},
  };
  for (const auto& [text, expected] : cases) {
    auto doc = parse_sitemap_xml("<urlset><url><loc>/a</loc><priority>" + text + "</priority></url></urlset>");
    ASSERT_TRUE(doc.ok()) << doc.error();
    // The entry itself has to survive whatever its priority says.
    ASSERT_EQ(doc->entries.size(), 1u);
    EXPECT_EQ(doc->entries[0].priority, expected) << text;
  }
}

TEST(ParseSitemapXml, GzipIsDetectedByContent) {
  // The parser is given bytes alone, with no file name or header to go by.
  auto doc = parse_sitemap_xml(gzip(kUrlset));
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc->entries.size(), 4u);
  EXPECT_EQ(doc->cut, std::nullopt);

  std::string corrupt = gzip(kUrlset);
  // The gzip header written here is ten bytes long, so these two lie just after it: the body still
  // opens as gzip and the compressed data is what breaks.
  corrupt[12] ^= 0x55;
  corrupt[13] ^= 0x55;
  auto bad = parse_sitemap_xml(corrupt);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind("gzip: ", 0), 0u) << bad.error();

  // Twenty bytes are the header and ten more, too few to yield an entry, so this is an error and
  // not a cut document.
  auto truncated = parse_sitemap_xml(gzip(kUrlset).substr(0, 20));
  ASSERT_FALSE(truncated.ok());
  EXPECT_EQ(truncated.error(), "gzip: the compressed stream ends early");
}

// A packed sitemap that breaks off (a download cut short) or is damaged
// part-way gives the URLs before the break, and says where it stopped, as
// the mirror reads the same file.
TEST(ParseSitemapXml, APackedSitemapBrokenPartWayGivesItsFirstPart) {
  std::string big = "<urlset>";
  for (int i = 0; i < 2000; ++i) big += "<url><loc>https://a.test/p" + std::to_string(i) + "</loc></url>\n";
  big += "</urlset>";
  const std::string packed = gzip(big);
  std::string damaged = packed;
  damaged.resize(packed.size() - 8);  // the checksum and size lost too
  // Three quarters of the way in, enough has been unpacked to leave entries before the damage.
  damaged[damaged.size() * 3 / 4] ^= 0x55;
  damaged[damaged.size() * 3 / 4 + 1] ^= 0x55;
  const std::string broken_off = packed.substr(0, packed.size() / 2);
  for (const std::string& body : {broken_off, damaged}) {
    auto doc = parse_sitemap_xml(body);
    ASSERT_TRUE(doc.ok()) << doc.error();
    ASSERT_TRUE(doc->cut.has_value());
    // Only the prefix is compared, since the two bodies stop for different reasons; the exact
    // words for the shortened one are checked after the loop.
    EXPECT_EQ(doc->cut->rfind("gzip: ", 0), 0u) << *doc->cut;
    // The lower bound shows that the part before the break was kept, the upper one that the rest
    // was lost.
    EXPECT_GT(doc->entries.size(), 100u);
    EXPECT_LT(doc->entries.size(), 2000u);
    EXPECT_EQ(doc->entries[0].loc, "https://a.test/p0");
  }
  EXPECT_EQ(parse_sitemap_xml(broken_off)->cut, "gzip: the compressed stream ends early");
}

// The page decoder's member rule: members one after another are one
// sitemap, and bytes after the last whole one that open like a member are
// left aside instead of losing every URL.
TEST(ParseSitemapXml, PackedMembersAndWhatFollowsThem) {
  const std::string head = "<urlset><url><loc>https://a.test/1</loc></url>";
  const std::string rest = "<url><loc>https://a.test/2</loc></url></urlset>";
  // In the first body neither member is a whole document, as the head lacks its closing tag, so
  // the XML is complete only when the members are joined. In the second the extra bytes follow a
  // finished member and must add neither an error nor a cut.
  for (const std::string& packed : {gzip(head) + gzip(rest), gzip(head + rest) + "\x1f\x8b\x08garbage"}) {
    auto doc = parse_sitemap_xml(packed);
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_EQ(locs(*doc), (std::vector<std::string>{"https://a.test/1", "https://a.test/2"}));
  }
}

// Unpacked past the cap, the entries of the first part are the document's,
// and it says it was cut (a crawl warns with these words).
TEST(ParseSitemapXml, APackedSitemapPastTheCapIsCutAndSaysSo) {
  std::string big = "<urlset>";
  for (int i = 0; i < 200; ++i) big += "<url><loc>https://a.test/p" + std::to_string(i) + "</loc></url>";
  big += "</urlset>";
  // An entry takes about 40 bytes, so some 25 of the 200 fit in the first 1000.
  auto doc = parse_sitemap_xml(gzip(big), 1000);
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc->cut, "gzip: unpacked to more than 1000 bytes; the rest was not read");
  EXPECT_GT(doc->entries.size(), 5u);
  EXPECT_LT(doc->entries.size(), 200u);
  EXPECT_EQ(doc->entries[0].loc, "https://a.test/p0");
  // Unpacking to exactly the cap is not a cut; only a byte more would be.
  EXPECT_EQ(parse_sitemap_xml(gzip(big), big.size())->cut, std::nullopt);
}

struct ErrorCase {
  const char* name;
  std::string xml;
  std::string error_prefix;  // empty: parses
  // Compared only for a case that parses.
  std::vector<std::string> locs;
};

TEST(ParseSitemapXml, NotASitemapMalformedAndPartialDocuments) {
  // A root counts by its name as written, so a namespace prefix makes it something else. A
  // mismatched tag after complete entries keeps those before it, here three of four, while the
  // same fault in the first entry is an error.
  const std::vector<ErrorCase> cases = {
      {"html page", "<html><body>Not found</body></html>", std::string(kNotASitemap), {}},
      {"prefixed root", R"(<ns:urlset xmlns:ns="http://www.sitemaps.org/schemas/sitemap/0.9">)"
                        R"(<ns:url><ns:loc>/a</ns:loc></ns:url></ns:urlset>)",
       std::string(kNotASitemap), {}},
      {"empty urlset tag", "<urlset/>", std::string(kNotASitemap), {}},
      {"broken after three", "<urlset><url><loc>/1</loc></url><url><loc>/2</loc></url>"
                             "<url><loc>/3</loc></url><url><loc>/4</loc></url2></urlset>",
       "", {"/1", "/2", "/3"}},
      {"broken before first", "<urlset><url><loc>/1</loc></uxl></urlset>", "sitemap xml: ", {}},
      {"not xml at all", "\x01\x02garbage<<<", "sitemap xml: ", {}},
      {"index", "<sitemapindex><sitemap><loc>/s1.xml</loc></sitemap></sitemapindex>", "",
       {"/s1.xml"}},
      {"other tags inside loc count", "<urlset><url><loc>/a<b>b</b>c</loc></url></urlset>", "",
       {"/abc"}},
      {"doctype and entities not expanded",
       "<!DOCTYPE urlset [<!ENTITY e \"/evil\">]><urlset><url><loc>/x&e;</loc></url></urlset>",
       "", {"/x"}},
  };
  for (const auto& c : cases) {
    auto doc = parse_sitemap_xml(c.xml);
    // An empty prefix selects the branch for documents that parse.
    if (c.error_prefix.empty()) {
      ASSERT_TRUE(doc.ok()) << c.name << ": " << doc.error();
      EXPECT_EQ(locs(*doc), c.locs) << c.name;
    } else {
      ASSERT_FALSE(doc.ok()) << c.name;
      // Compared by its start, because the XML error goes on with details of the fault.
      EXPECT_EQ(doc.error().rfind(c.error_prefix, 0), 0u) << c.name << ": " << doc.error();
    }
  }
  auto index = parse_sitemap_xml("<sitemapindex><sitemap><loc>/s</loc></sitemap></sitemapindex>");
  EXPECT_EQ(index->kind, SitemapKind::sitemapindex);
}

// Opens of files in one folder, seen through inotify: whatever code path
// opened them (an entity, a DTD, a parameter entity), not only what reached
// the result.
class OpenWatch {
 public:
  explicit OpenWatch(const std::filesystem::path& folder)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << std::strerror(errno);
    // Opens and reads are both watched. Writing a file opens it too, so the watch has to be set
    // after the test files are in place.
    EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS), 0) << std::strerror(errno);
  }
  // Closing the descriptor also removes its watch.
  ~OpenWatch() { ::close(fd_); }
  // Names of the files opened or read since the last call.
  std::set<std::string> opened() {
    std::set<std::string> names;
    // Aligned for the event structure, as the bytes are read in place through a cast pointer.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      // An empty queue gives -1 on a non-blocking descriptor, which is the usual way out of the
      // loop.
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // An event about the folder itself has no name and a length of zero, so it is not
        // reported.
        if (event->len > 0) names.insert(event->name);
        // Records vary in size: the fixed part is followed by len bytes for the name and its
        // padding.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  int fd_;
};

// Every text a parse gives back, for looking for a leaked file's content.
std::string everything_read(const core::Result<SitemapDocument, std::string>& doc) {
  // An error text can quote the input, so it is searched for the leaked content as well.
  if (!doc.ok()) return doc.error();
  std::string out;
  for (const auto& e : doc->entries) {
    out += e.loc + "\n" + e.lastmod.value_or("") + "\n" + e.changefreq.value_or("") + "\n";
  }
  return out;
}

TEST(ParseSitemapXml, ExternalEntitiesAndDtdsAreNeverOpened) {
  quarnel::testing::TempDir dir("quarnel-sitemap-entities");
  // A marker that appears in the test's files but in none of the documents, so finding it in a
  // result means that a file was read.
  const std::string secret = "quarnel-secret-31d5";
  dir.write("entity.txt", "/" + secret);
  dir.write("entities.dtd", "<!ENTITY leak \"/" + secret + "\">");
  const std::string folder = "file://" + dir.path().string() + "/";
  struct Case {
    const char* name;
    std::string xml;
    std::vector<std::string> locs;
  };
  // The cases cover a general entity by full and by relative name, a parameter entity and an
  // external subset. References add nothing, so /a&x; reads as /a, and the entry whose loc is only
  // &x; is left empty and dropped.
  const std::vector<Case> cases = {
      {"external general entity",
       "<?xml version=\"1.0\"?><!DOCTYPE urlset [<!ENTITY x SYSTEM \"" + folder + "entity.txt\">]>"
       "<urlset><url><loc>/a&x;</loc><lastmod>&x;</lastmod><changefreq>&x;x</changefreq></url>"
       "<url><loc>&x;</loc></url></urlset>",
       {"/a"}},
      {"external entity by a relative name",
       "<!DOCTYPE urlset [<!ENTITY x SYSTEM \"entity.txt\">]><urlset><url><loc>/r&x;</loc></url></urlset>",
       {"/r"}},
      {"external parameter entity",
       "<!DOCTYPE urlset [<!ENTITY % p SYSTEM \"" + folder + "entities.dtd\"> %p;]>"
       "<urlset><url><loc>/b&leak;</loc></url></urlset>",
       {"/b"}},
      {"external subset",
       "<!DOCTYPE urlset SYSTEM \"" + folder + "entities.dtd\"><urlset><url><loc>/c&leak;</loc></url></urlset>",
       {"/c"}},
  };
  // A relative system name would be looked up from the working folder.
  struct InFolder {
    // Initialised before the constructor body changes the folder, so it holds the old one. The
    // destructor goes back even when an assertion leaves the test early, and it runs before dir is
    // destroyed.
    std::filesystem::path before = std::filesystem::current_path();
    explicit InFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
    ~InFolder() { std::filesystem::current_path(before); }
  } in_folder(dir.path());
  // Created after the files were written, so their own creation is not counted as an open.
  OpenWatch watch(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse_sitemap_xml(c.xml);
    // Each call empties the queue, so an event belongs to the case that caused it.
    EXPECT_EQ(watch.opened(), std::set<std::string>{});
    EXPECT_EQ(everything_read(doc).find(secret), std::string::npos) << everything_read(doc);
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_EQ(locs(*doc), c.locs);
  }
}

// Declared entities add nothing where they are referenced, so a document
// whose entities would expand to a billion characters reads like one
// without them: neither expanded nor refused for it.
TEST(ParseSitemapXml, EntityExpansionBombIsReadWithoutExpanding) {
  // Each level refers ten times to the one below it, so a9 stands for 10 to the power 9 copies of
  // the first text.
  std::string dtd = "<!DOCTYPE urlset [<!ENTITY a0 \"lol\">";
  for (int i = 1; i < 10; ++i) {
    dtd += "<!ENTITY a" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) dtd += "&a" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  // The parameter entity declares pe, a second way to a9 that exists only for a reader that
  // expands it.
  dtd += "<!ENTITY % p \"<!ENTITY pe '&a9;'>\"> %p;]>";
  // The references stand in text and in an attribute, directly and through pe. Since they add
  // nothing, both bodies give the same two locations.
  for (const std::string& body :
       {std::string("<urlset><url><loc>/x&a9;</loc></url><url><loc>/y&a9;&a9;</loc></url></urlset>"),
        std::string("<urlset><url k=\"&a9;\"><loc>/x&pe;</loc></url><url><loc>/y&a3;</loc></url></urlset>")}) {
    SCOPED_TRACE(body);
    auto doc = parse_sitemap_xml(dtd + body);
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_EQ(locs(*doc), (std::vector<std::string>{"/x", "/y"}));
  }
}

TEST(ParseSitemapXml, LongDocumentBrokenNearTheEndKeepsEverythingBefore) {
  std::string xml = "<urlset>";
  for (int i = 0; i < 5000; ++i) xml += "<url><loc>/p" + std::to_string(i) + "</loc></url>\n";
  // The wrong closing tag spoils this entry alone; the 5000 complete ones before it stay, although
  // the root is never properly closed.
  xml += "<url><loc>/bad</lo></url></urlset>";
  auto doc = parse_sitemap_xml(xml);
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc->entries.size(), 5000u);
}

// Discovery reads the Sitemap lines as the robots rules read the file.
TEST(RobotsSitemapLines, EveryGroupAnyCaseAndSpacing) {
  using core::robots::parse_robots_txt;
  // Sitemap lines count in whichever group they stand, in any letter case, with spaces around the
  // name and the colon. The carriage return and the trailing comment are cut off, a line that is
  // wholly a comment is ignored, and NoSitemap does not match by its ending.
  EXPECT_EQ(parse_robots_txt("User-agent: *\nDisallow: /x\nSitemap: /sm.xml\n"
                             "User-agent: bot\nSITEMAP:/s.xml.gz\r\n  sitemap :  http://a/b # main\n"
                             "# Sitemap: /commented\nNoSitemap: /no\n")
                .sitemaps,
            (std::vector<std::string>{"/sm.xml", "/s.xml.gz", "http://a/b"}));
  // A file without such lines gives an empty list.
  EXPECT_TRUE(parse_robots_txt("User-agent: *\n").sitemaps.empty());
}

}  // namespace
}  // namespace quarnel::crawler
