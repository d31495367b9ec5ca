/*
 * Feeds plain and gzip-packed sitemap bodies straight to extract_sitemap_locs and checks the three
 * things it gives back: the locations, whether the body is an index, and a problem when only part
 * of it could be read. Small hand-written bodies fix what counts as a location, packed and damaged
 * ones fix what is kept when unpacking goes wrong, and a body of over 64 MiB fixes where unpacking
 * stops. The last test has Python read the same files and compares the two listings as text. No
 * server or crawl takes part.
 */
#include "mirror/sitemap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testing/compression.h"
#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::mirror {
namespace {

std::string gzip(std::string_view data) {
  return testing::gzip_compress(data);
}

// Both the table and the gzip test read this body. The table's first row spells out its three
// locations and must change with it, while the gzip test compares against whatever the plain read
// gives.
const char kUrlset[] =
    "<?xml version=\"1.0\"?><urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
    "<url><loc>https://site/a</loc></url><url><loc>https://site/b</loc></url>"
    "<url><loc>https://site/c</loc></url></urlset>";

// The rows describe a text scan, not an XML parse. A prefixed start tag may be closed by a bare
// one, but a start tag with an attribute, a space or capitals gives nothing. Text runs to the next
// closing tag, so an unclosed loc swallows the one after it: "one<loc>two". An index tag counts
// even inside a comment, and a byte that is not UTF-8 turns into the three bytes of U+FFFD.
TEST(ExtractSitemapLocs, LenientLocElements) {
  const struct {
    std::string body;
    bool is_index;
    std::vector<std::string> locations;
  } kCases[] = {
      {kUrlset, false, {"https://site/a", "https://site/b", "https://site/c"}},
      {"<sitemapindex><sitemap><loc>https://site/s1.xml</loc></sitemap></sitemapindex>",
       true,
       {"https://site/s1.xml"}},
      {"<loc> https://site/a?x=1&amp;y=2 </loc>", false, {"https://site/a?x=1&y=2"}},
      {"<loc><![CDATA[https://site/b]]></loc>", false, {"https://site/b"}},
      {"<image:loc>https://site/i.png</image:loc><sm:loc>x</loc>",
       false,
       {"https://site/i.png", "x"}},
      {"<loc>\n    https://site/multi\n  </loc>", false, {"https://site/multi"}},
      {"<loc></loc><loc>   </loc><loc a=\"1\">no</loc><LOC>no</LOC><loc >no</loc>", false, {}},
      {"<loc>https://site/d</loc><loc>https://site/d</loc>",
       false,
       {"https://site/d", "https://site/d"}},
      {"<urlset><!-- <sitemapindex --><loc>x</loc></urlset>", true, {"x"}},
      {"<loc>a</loc b><loc>open", false, {}},
      {"<loc>one<loc>two</loc>", false, {"one<loc>two"}},
      {"<loc>caf\xE9</loc>", false, {"caf\xEF\xBF\xBD"}},
      {"", false, {}},
  };
  for (const auto& c : kCases) {
    const SitemapLocs found = extract_sitemap_locs(c.body);
    EXPECT_EQ(found.is_index, c.is_index) << c.body;
    // Order and duplicates are part of the result: the row listing /d twice expects it twice.
    EXPECT_EQ(found.locations, c.locations) << c.body;
  }
}

TEST(ExtractSitemapLocs, GzipBodies) {
  const SitemapLocs plain = extract_sitemap_locs(kUrlset);
  const std::string packed = gzip(kUrlset);
  // If the helper gave back unpacked text, the comparison below would hold without any unpacking,
  // so the test stops here unless the two gzip magic bytes lead.
  ASSERT_EQ(packed.substr(0, 2), "\x1F\x8B");
  const SitemapLocs unpacked = extract_sitemap_locs(packed);
  EXPECT_EQ(unpacked.locations, plain.locations);
  EXPECT_EQ(unpacked.problem, std::nullopt);
  // The page decoder's member rule: every member read, bytes after the last
  // whole one left aside; a stream cut short gives the part before the cut
  // and says so, never passes for the whole sitemap.
  const SitemapLocs both = extract_sitemap_locs(gzip("<loc>one</loc>") + gzip("<loc>two</loc>"));
  EXPECT_EQ(both.locations, (std::vector<std::string>{"one", "two"}));
  // The junk begins with the gzip magic, so it looks like another member but is no whole one; it
  // is dropped without a problem being set.
  const SitemapLocs tail = extract_sitemap_locs(gzip("<loc>one</loc>") + "\x1F\x8Bjunk");
  EXPECT_EQ(tail.locations, std::vector<std::string>{"one"});
  EXPECT_EQ(tail.problem, std::nullopt);
  std::string big = "<urlset>";
  for (int i = 0; i < 2000; ++i)
    big += "<url><loc>https://site/p" + std::to_string(i) + "</loc></url>";
  const std::string big_packed = gzip(big);
  const SitemapLocs cut = extract_sitemap_locs(big_packed.substr(0, big_packed.size() / 2));
  // How many entries survive in half the packed bytes depends on the compressor, so only loose
  // bounds are checked, along with the first entry being intact.
  EXPECT_GT(cut.locations.size(), 100u);
  EXPECT_LT(cut.locations.size(), 2000u);
  EXPECT_EQ(cut.locations.front(), "https://site/p0");
  EXPECT_EQ(cut.problem, "gzip: the compressed stream ends early");
  std::string damaged = packed;
  // The fixed gzip header is ten bytes long. Leaving it alone keeps the body recognizable as gzip
  // while everything after it is inverted.
  for (std::size_t i = 10; i < damaged.size(); ++i) damaged[i] = static_cast<char>(~damaged[i]);
  const SitemapLocs broken = extract_sitemap_locs(damaged);
  EXPECT_TRUE(broken.locations.empty());
  // The optional is tested before it is dereferenced, and only the prefix is compared, leaving the
  // wording of the reason open.
  EXPECT_TRUE(broken.problem && broken.problem->starts_with("gzip: ")) << broken.problem.value_or("");
  EXPECT_TRUE(extract_sitemap_locs("\x1F\x8B").locations.empty());
}

// The bound counts inflated bytes: a small body that inflates to much more
// than 64 MiB stops there.
TEST(ExtractSitemapLocs, InflatedSizeIsBounded) {
  const std::string head = "<loc>https://site/first</loc>";
  std::string filler(kMaxSitemapBytes + (1 << 20), ' ');
  // Replacing as many characters as head holds keeps the length at 64 MiB plus 1 MiB, so tail
  // starts a full 1 MiB past the bound.
  filler.replace(0, head.size(), head);
  const std::string tail = "<loc>https://site/beyond</loc>";
  const std::string packed = gzip(filler + tail);
  // Packed, the body is under 1 MiB, so a limit on the packed size could not be what cuts it.
  EXPECT_LT(packed.size(), 1u << 20);
  const SitemapLocs found = extract_sitemap_locs(packed);
  EXPECT_EQ(found.locations, std::vector<std::string>{"https://site/first"});
  // The cut is said, never taken for the whole sitemap.
  EXPECT_EQ(found.problem, "gzip: unpacked to more than 67108864 bytes; the rest was not read");
}

// Python's gzip and xml.etree read the same sitemaps (plain, gzip, index)
// and find the same locations.
TEST(ExtractSitemapLocs, AgreesWithPythonGzipAndElementTree) {
  QUARNEL_NEEDS_ORACLE(testing::program_available(testing::kDebianPython), "python3",
                       testing::apt_install("python3"));
  testing::TempDir tmp;
  const std::string script = R"(
import gzip, sys, xml.etree.ElementTree as ET
folder = sys.argv[1]
urls = ''.join('<url><loc>https://site/p%d?a=1&amp;b=%d</loc><lastmod>2024-01-0%d</lastmod></url>'
               % (i, i, i % 9 + 1) for i in range(50))
urlset = '<?xml version="1.0" encoding="UTF-8"?>\n<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9" xmlns:image="http://www.google.com/schemas/sitemap-image/1.1">' + urls + '<url><loc>\n  https://site/caf\u00e9\n</loc><image:image><image:loc>https://site/i.png</image:loc></image:image></url></urlset>'
index = '<?xml version="1.0"?><sitemapindex xmlns="http://www.sitemaps.org/schemas/sitemap/0.9"><sitemap><loc>https://site/s1.xml.gz</loc></sitemap><sitemap><loc>https://site/s2.xml</loc></sitemap></sitemapindex>'
open(folder + '/plain.xml', 'w', encoding='utf-8').write(urlset)
open(folder + '/packed.xml.gz', 'wb').write(gzip.compress(urlset.encode()))
open(folder + '/index.xml', 'w').write(index)
for name in ['plain.xml', 'packed.xml.gz', 'index.xml']:
    data = open(folder + '/' + name, 'rb').read()
    if data[:2] == b'\x1f\x8b':
        data = gzip.decompress(data)
    root = ET.fromstring(data)
    locs = [e.text.strip() for e in root.iter() if e.tag.split('}')[-1] == 'loc']
    print(name, root.tag.endswith('sitemapindex'), len(locs))
    for loc in locs:
        print(loc)
)";
  // The script also writes the three files into the folder, so it has to run before the loop below
  // opens them.
  const std::string expected = testing::python_oracle_output(script, {tmp.path().string()});
  std::ostringstream ours;
  for (const char* name : {"plain.xml", "packed.xml.gz", "index.xml"}) {
    std::ifstream in(tmp / name, std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(in)), {});
    const SitemapLocs found = extract_sitemap_locs(body);
    // Each heading line copies what Python's print gives, down to True and False, because the
    // whole output is compared as one string.
    ours << name << " " << (found.is_index ? "True" : "False") << " " << found.locations.size()
         << "\n";
    for (const std::string& loc : found.locations) ours << loc << "\n";
  }
  EXPECT_EQ(ours.str(), expected);
  EXPECT_NE(expected.find("plain.xml False 52"), std::string::npos);
}

}  // namespace
}  // namespace quarnel::mirror
