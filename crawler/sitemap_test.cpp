#include "crawler/sitemap.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace quarnel::crawler {
namespace {

std::string gzip(std::string_view data) {
  z_stream s{};
  deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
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
  EXPECT_EQ(doc->entries[1].priority, std::nullopt);
}

TEST(ParseSitemapXml, GzipIsDetectedByContent) {
  auto doc = parse_sitemap_xml(gzip(kUrlset));
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc->entries.size(), 4u);

  std::string corrupt = gzip(kUrlset);
  corrupt[corrupt.size() / 2] ^= 0x55;
  corrupt[corrupt.size() / 2 + 1] ^= 0x55;
  auto bad = parse_sitemap_xml(corrupt);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind("gzip: ", 0), 0u) << bad.error();

  auto truncated = maybe_gunzip(gzip(kUrlset).substr(0, 20));
  ASSERT_FALSE(truncated.ok());
  EXPECT_EQ(truncated.error().rfind("gzip: ", 0), 0u);
}

TEST(MaybeGunzip, PassesOtherDataAndCapsOutput) {
  EXPECT_EQ(*maybe_gunzip("plain"), "plain");
  EXPECT_EQ(*maybe_gunzip("\x1f\x8b"), "\x1f\x8b");  // too short to be gzip
  std::string big(100000, 'x');
  auto capped = maybe_gunzip(gzip(big), 1000);
  ASSERT_TRUE(capped.ok());
  EXPECT_EQ(capped->size(), 1000u);
  EXPECT_EQ(*maybe_gunzip(gzip("ab") + gzip("cd")), "abcd");  // concatenated members
}

struct ErrorCase {
  const char* name;
  std::string xml;
  std::string error_prefix;  // empty: parses
  std::vector<std::string> locs;
};

TEST(ParseSitemapXml, NotASitemapMalformedAndPartialDocuments) {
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
    if (c.error_prefix.empty()) {
      ASSERT_TRUE(doc.ok()) << c.name << ": " << doc.error();
      EXPECT_EQ(locs(*doc), c.locs) << c.name;
    } else {
      ASSERT_FALSE(doc.ok()) << c.name;
      EXPECT_EQ(doc.error().rfind(c.error_prefix, 0), 0u) << c.name << ": " << doc.error();
    }
  }
  auto index = parse_sitemap_xml("<sitemapindex><sitemap><loc>/s</loc></sitemap></sitemapindex>");
  EXPECT_EQ(index->kind, SitemapKind::sitemapindex);
}

TEST(ParseSitemapXml, ExternalEntitiesAreNeverFetchedOrRead) {
  auto doc = parse_sitemap_xml(
      "<?xml version=\"1.0\"?><!DOCTYPE urlset [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
      "<urlset><url><loc>/a&x;</loc></url></urlset>");
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(locs(*doc), (std::vector<std::string>{"/a"}));
}

TEST(ParseSitemapXml, EntityExpansionBombStaysSmall) {
  std::string dtd = "<!DOCTYPE urlset [<!ENTITY a0 \"lol\">";
  for (int i = 1; i < 10; ++i) {
    dtd += "<!ENTITY a" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) dtd += "&a" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  dtd += "]>";
  auto doc = parse_sitemap_xml(dtd + "<urlset><url><loc>/x&a9;</loc></url></urlset>");
  // Either refused or read without the expansion; never a billion "lol"s.
  if (doc.ok()) {
    ASSERT_EQ(doc->entries.size(), 1u);
    EXPECT_EQ(doc->entries[0].loc, "/x");
  }
}

TEST(ParseSitemapXml, LongDocumentBrokenNearTheEndKeepsEverythingBefore) {
  std::string xml = "<urlset>";
  for (int i = 0; i < 5000; ++i) xml += "<url><loc>/p" + std::to_string(i) + "</loc></url>\n";
  xml += "<url><loc>/bad</lo></url></urlset>";
  auto doc = parse_sitemap_xml(xml);
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc->entries.size(), 5000u);
}

TEST(RobotsSitemapLines, EveryGroupAnyCaseAndSpacing) {
  EXPECT_EQ(robots_sitemap_lines("User-agent: *\nDisallow: /x\nSitemap: /sm.xml\n"
                                 "User-agent: bot\nSITEMAP:/s.xml.gz\r\n  sitemap :  http://a/b c\n"
                                 "# Sitemap: /commented\nNoSitemap: /no\n"),
            (std::vector<std::string>{"/sm.xml", "/s.xml.gz", "http://a/b"}));
  EXPECT_TRUE(robots_sitemap_lines("User-agent: *\n").empty());
}

}  // namespace
}  // namespace quarnel::crawler
