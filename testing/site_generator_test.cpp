/*
 * Generates sites into a temporary folder and checks the files on disk against the returned
 * manifest: links, sitemaps, repeatable bytes and the nginx configuration. The last test skips
 * generation and feeds the manifest reader a hand-written file. Paths in a manifest are
 * root-relative URLs, so file_of turns them into file names and slurp loads the content that the
 * regular expressions then scan.
 */
#include "testing/site_generator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace quarnel::testing {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder named after the random seed and the test itself. Removing it in SetUp
// as well clears what an aborted run left behind; the folder is not created there.
class SiteGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quarnel_site_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// A file that cannot be opened yields an empty string rather than an error, so callers have to
// check for content themselves.
std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The leading slash has to go, because joining an absolute path with operator/ would discard
// document_root. "/" becomes index.html; "/a/b.html" becomes a/b.html under the root. An empty
// path would make substr throw.
fs::path file_of(const SiteManifest& m, const std::string& path) {
  std::string rel = path.substr(1);
  if (rel.empty()) rel = "index.html";
  return m.document_root / rel;
}

TEST_F(SiteGeneratorTest, EveryPageIsReachableFromTheHomePageAndLinksResolve) {
  SiteSpec spec;
  spec.pages = 250;
  spec.urls_per_sitemap = 100;
  auto site = generate_site(dir_, spec);
  ASSERT_TRUE(site.ok()) << site.error();
  const SiteManifest& m = *site;
  ASSERT_EQ(m.pages.size(), 250u);

  std::set<std::string> pages(m.pages.begin(), m.pages.end());
  std::set<std::string> redirects, missing, privates(m.private_pages.begin(), m.private_pages.end());
  for (const auto& r : m.redirects) {
    redirects.insert(r.from);
    EXPECT_TRUE(pages.count(r.to)) << r.to;
  }
  missing.insert(m.missing.begin(), m.missing.end());

  // Breadth-first walk over the written files, as a crawler would.
  std::set<std::string> seen{"/"};
  // Targets that have no ordinary public page behind them; they are recorded but not followed.
  std::set<std::string> linked_special;
  std::vector<std::string> queue{"/"};
  const std::regex href("href=\"([^\"]+)\"");
  while (!queue.empty()) {
    std::string path = queue.back();
    queue.pop_back();
    std::string html = slurp(file_of(m, path));
    ASSERT_FALSE(html.empty()) << path;
    // The iterator points into html, which therefore has to stay a named variable for the whole
    // loop.
    for (std::sregex_iterator it(html.begin(), html.end(), href), end; it != end; ++it) {
      std::string target = (*it)[1];
      if (pages.count(target)) {
        // insert reports true only for a new path, so each page is queued once and the walk ends
        // although pages link in cycles.
        if (seen.insert(target).second) queue.push_back(target);
      } else if (redirects.count(target) || missing.count(target) || privates.count(target)) {
        linked_special.insert(target);
      } else {
        // What remains must be an asset or another real file.
        EXPECT_TRUE(fs::exists(file_of(m, target))) << path << " links " << target;
      }
    }
  }
  // Apart from "/", seen takes in only members of pages, so equal sizes mean that no page was left
  // unreached.
  EXPECT_EQ(seen.size(), pages.size());
  // The sum matches only if the three sets share no path and each of their members is linked from
  // some visited page.
  EXPECT_EQ(linked_special.size(), redirects.size() + missing.size() + privates.size());
  for (const auto& p : m.missing) EXPECT_FALSE(fs::exists(file_of(m, p)));
}

TEST_F(SiteGeneratorTest, SitemapsListEveryPageOnceAndRobotsNamesTheIndex) {
  SiteSpec spec;
  spec.pages = 250;
  spec.urls_per_sitemap = 100;
  spec.base_url = "http://127.0.0.1:9";
  auto site = generate_site(dir_, spec);
  ASSERT_TRUE(site.ok());
  // 250 pages at 100 URLs a sitemap need children of 100, 100 and 50.
  ASSERT_EQ(site->sitemaps.size(), 4u);  // the index and three children
  std::string robots = slurp(site->document_root / "robots.txt");
  EXPECT_NE(robots.find("Disallow: /private/"), std::string::npos);
  EXPECT_NE(robots.find("Sitemap: http://127.0.0.1:9/sitemap_index.xml"), std::string::npos);
  // A multiset keeps duplicates, so a page listed twice fails the comparison below, as does a
  // private page listed at all.
  std::multiset<std::string> listed;
  const std::regex loc("<loc>http://127\\.0\\.0\\.1:9([^<]+)</loc>");
  // Starts at 1 because entry 0 is the index, whose entries are sitemaps and not pages.
  for (std::size_t k = 1; k < site->sitemaps.size(); ++k) {
    std::string xml = slurp(file_of(*site, site->sitemaps[k]));
    for (std::sregex_iterator it(xml.begin(), xml.end(), loc), end; it != end; ++it) {
      listed.insert((*it)[1]);
    }
  }
  EXPECT_EQ(listed, std::multiset<std::string>(site->pages.begin(), site->pages.end()));
}

TEST_F(SiteGeneratorTest, SameSpecGivesSameBytesAndManifestRoundTrips) {
  SiteSpec spec;
  spec.pages = 60;
  auto a = generate_site(dir_ / "a", spec);
  auto b = generate_site(dir_ / "b", spec);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->total_bytes, b->total_bytes);
  for (const auto& p : a->pages) EXPECT_EQ(slurp(file_of(*a, p)), slurp(file_of(*b, p))) << p;
  std::string page = slurp(file_of(*a, a->pages[5]));
  // With the default page_bytes of 7000 the page must be larger than 6800 and smaller than 8200
  // bytes.
  EXPECT_GT(page.size(), spec.page_bytes - 200);
  EXPECT_LT(page.size(), spec.page_bytes + 1200);

  auto read = read_site_manifest(a->manifest_file);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->pages, a->pages);
  EXPECT_EQ(read->missing, a->missing);
  ASSERT_EQ(read->redirects.size(), a->redirects.size());
  EXPECT_EQ(read->redirects[0].to, a->redirects[0].to);
  // Three is the default of SiteSpec::slow, which this spec leaves alone.
  ASSERT_EQ(read->slow.size(), 3u);
  EXPECT_EQ(read->slow[0].delay_ms, spec.slow_delay_ms);

  std::string conf = nginx_config(*a, 8123, dir_ / "nginx");
  EXPECT_NE(conf.find("etag off;"), std::string::npos);
  EXPECT_NE(conf.find("listen 127.0.0.1:8123;"), std::string::npos);
  EXPECT_NE(conf.find("location = " + a->redirects[0].from + " { return 301 " + a->redirects[0].to),
            std::string::npos);
}

TEST_F(SiteGeneratorTest, ManifestErrorsNameTheLine) {
  fs::create_directories(dir_);
  // The stream is a temporary, so the file is flushed and closed before it is read. Record 2 has
  // "abc" where the status number belongs.
  std::ofstream(dir_ / "manifest.tsv") << "page\t/\nredirect\tabc\t/a\t/b\n";
  auto read = read_site_manifest(dir_ / "manifest.tsv");
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().find("manifest.tsv:2: bad record"), std::string::npos);
}

}  // namespace
}  // namespace quarnel::testing
