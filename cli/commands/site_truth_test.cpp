// A small site whose every answer is known, crawled once by quarnel-cli: the
// columns, findings, exports, reports, sitemap and MCP answers of the crawl
// must say what the site is. Each case names the page that shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "cli/testing/cli_run.h"
#include "core/json/json.h"
#include "testing/fixture_server.h"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;
using quarnel::testing::Response;
using testing::DataDir;

// Puts the three parts into the markup as they are, with no escaping, so callers can pass tags in
// the head and the body. Each page gets lang "en" and exactly one title.
std::string page(const std::string& title, const std::string& head, const std::string& body = "") {
  return "<html lang=\"en\"><head><title>" + title + "</title>" + head + "</head><body>" + body + "</body></html>";
}

// Serves as the whole body of /dup1.html and /dup2.html. Those two also share a title, so their
// HTML is the same byte for byte and differs only in URL.
constexpr const char* kSameText =
    "<p>Twenty words of the same text stand on both of these pages so that their content is identical in every "
    "single byte of the visible text here.</p>";

// Registers each answer of the site in its constructor and keeps the server that gives them. The
// expected values in the tests are counted from these links, headers and canonicals, so a new link
// or page here can change a total elsewhere: one more link to /a.html, for example, breaks the
// inlink count of 2.
struct TruthSite {
  TruthSite() {
    // A Sitemap line in robots.txt takes an absolute URL, so it is built with url() rather than
    // written as a path.
    server.serve("/robots.txt", Response::text(200, "User-agent: *\nAllow: /\nSitemap: " + url("/sitemap.xml") + "\n"));
    // Lists three pages for three cases: the start page, a page that nothing links to, and
    // /a.html, which the home page links as well. The last one shows that being in the sitemap
    // does not take away a depth that a link gives.
    server.serve("/sitemap.xml",
                 Response::text(200,
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                                "<url><loc>" + url("/") + "</loc></url><url><loc>" + url("/orphan.html") +
                                    "</loc></url><url><loc>" + url("/a.html") + "</loc></url></urlset>",
                                "application/xml"));
    // Links directly to every HTML page except /orphan.html, /orphan-child.html and /hidden.html,
    // which the depth and nofollow tests need to stay unlinked from here. It also embeds both
    // images, so the broken-image finding is expected on this page.
    server.serve("/", Response::html(page("Home", "<link rel=\"canonical\" href=\"/\">",
                                          "<h1>Home</h1><a href=\"/a.html\">A</a> <a href=\"/b.html\">B</a> "
                                          "<a href=\"/nofollow.html\">Meta nofollow</a> "
                                          "<a href=\"/xnofollow.html\">Header nofollow</a> "
                                          "<a href=\"/dup1.html\">One</a> <a href=\"/dup2.html\">Two</a> "
                                          "<img src=\"/img/broken.png\" alt=\"broken\"> "
                                          "<img src=\"/img/ok.png\" alt=\"fine\"> "
                                          "<a href=\"/api.html\">API</a> <a href=\"/moved\">Moved</a> "
                                          "<a href=\"/product.html\">Product</a> <a href=\"/guide.html\">Guide</a> "
                                          "<a href=\"/cb-5.html\">Canyon Backpack 5</a> "
                                          "<a href=\"/cb-25.html\">Canyon Backpack 25</a>")));
    // A canonical no crawler can follow (as Debian's packaged documentation has).
    server.serve("/a.html", Response::html(page("A", "<link rel=\"canonical\" href=\"file:///usr/share/doc/a.html\">"
                                                "<link rel=\"alternate\" hreflang=\"en\" href=\"/a.html\">",
                                                "<h1>A</h1><a href=\"/\">Home</a>")));
    // Its canonical names another page of the site that can be crawled, so this page is the one
    // real canonicalised case, set against the file: canonical of /a.html.
    server.serve("/b.html", Response::html(page("B", "<link rel=\"canonical\" href=\"/a.html\">",
                                                "<h1>B</h1><a href=\"/\">Home</a>")));
    // The link to /a.html is the second of the two inlinks the MCP test counts, and the one
    // flagged nofollow. The link to /hidden.html is the only one to that page on the whole site.
    server.serve("/nofollow.html", Response::html(page("Meta", "<meta name=\"robots\" content=\"nofollow\">",
                                                       "<a href=\"/a.html\">A from meta</a> "
                                                       "<a href=\"/hidden.html\">Hidden</a>")));
    // Gives the same nofollow through a response header and leaves the markup without any robots
    // tag, so both sources of the directive are tested.
    server.serve("/xnofollow.html", Response::html(page("Header", "", "<a href=\"/b.html\">B from header</a>"))
                                        .header("X-Robots-Tag", "nofollow"));
    server.serve("/dup1.html", Response::html(page("Same text", "", kSameText)));
    server.serve("/dup2.html", Response::html(page("Same text", "", kSameText)));
    // No page links here, so the sitemap is the only way in. Adding a link from the home page
    // would give it, and its child, a depth and break the depth test.
    server.serve("/orphan.html", Response::html(page("Orphan", "", "<h1>Only in the sitemap</h1>"
                                                                   "<a href=\"/orphan-child.html\">Child</a>")));
    server.serve("/orphan-child.html", Response::html(page("Orphan child", "", "<h1>Linked from the orphan only</h1>")));
    // A link whose text is a code name, beside a generic one.
    server.serve("/api.html", Response::html(page("API", "",
                                                  "<p>Use <a href=\"/b.html\"><code>Continue</code></a> or "
                                                  "<a href=\"/b.html\">click here</a>.</p>")));
    // A redirect that names no content type.
    server.serve("/moved", Response::empty(301).header("Location", "/b.html"));
    // A product whose price is no schema.org number.
    server.serve("/product.html",
                 Response::html(page("Trail Shoe", "<script type=\"application/ld+json\">{\"@context\":"
                                     "\"https://schema.org\",\"@type\":\"Product\",\"name\":\"Trail Shoe\","
                                     "\"offers\":{\"@type\":\"Offer\",\"price\":\"€19.99\","
                                     "\"priceCurrency\":\"EUR\"}}</script>",
                                     "<h1>Trail Shoe</h1><p>A light shoe for dry trails.</p>")));
    // Two products of one line told apart by their number, and a guide that
    // names both: once in prose, once in a heading that is an in-page link,
    // once with a part of the name a link.
    server.serve("/cb-5.html", Response::html(page("Canyon Backpack 5", "", "<h1>Canyon Backpack 5</h1><p>Small.</p>")));
    server.serve("/cb-25.html",
                 Response::html(page("Canyon Backpack 25", "", "<h1>Canyon Backpack 25</h1><p>Roomy.</p>")));
    // Three mentions, of which one may become an opportunity. The heading is wholly link text, and
    // the last name is split by a link on its first word, which leaves the plain prose "Canyon
    // Backpack 25" as the only free match.
    server.serve("/guide.html",
                 Response::html(page("Backpack guide", "",
                                     "<h1>Backpack guide</h1><h2><a href=\"#five\">Canyon Backpack 5</a></h2>"
                                     "<p>The Canyon Backpack 25 is roomy.</p>"
                                     "<p>A <a href=\"/b.html#canyon\">Canyon</a> Backpack 5 strap is short.</p>")));
    // Answers normally, so if the crawler did follow a nofollow link the page would show up as a
    // row. Its absence from the rows therefore says something about following, not about a failed
    // fetch.
    server.serve("/hidden.html", Response::html(page("Hidden", "", "<h1>Reached only through nofollow</h1>")));
    // The body is HTML on purpose: judged by its content type alone, this URL would be filed as a
    // page instead of an image.
    server.serve("/img/broken.png", Response::html(page("Not found", "", "<h1>Not found</h1>"), 404));
    // Only the eight signature bytes of a PNG, with no image data after them. The explicit length
    // keeps the string at exactly those bytes.
    server.serve("/img/ok.png", Response::text(200, std::string("\x89PNG\r\n\x1a\n", 8), "image/png"));
  }
  std::string url(std::string_view path) const { return server.url(path); }
  // Members are constructed before the constructor body runs, so url() can already be used there
  // while the answers are being registered.
  quarnel::testing::FixtureServer server;
};

// All tests read one crawl, made once for the suite, and address it as "latest". A test that
// crawled again into the same data directory would move "latest" for the others and break the MCP
// test, which asserts that exactly one crawl is listed. Tests that write files use output names of
// their own.
class SiteTruth : public ::testing::Test {
 protected:
  // Runs once before the first test. The site has to exist first, since the crawl command needs
  // its start URL, and it stays up until the suite ends.
  static void SetUpTestSuite() {
    site_ = new TruthSite;
    data_ = new DataDir;
    // /orphan.html is reachable through the sitemap only, so the depth test depends on this
    // setting being in place before the crawl starts.
    data_->dir.write("config.json", R"({"crawl_sitemaps":true})");
    const auto crawl = data_->run({"-q", "crawl", site_->url("/"), "--threads", "1", "--config",
                                   (data_->dir.path() / "config.json").string()});
    ASSERT_EQ(crawl.exit_code, 0) << crawl.err << crawl.out;
  }
  static void TearDownTestSuite() {
    delete data_;
    delete site_;
  }

  // The rows of `urls --json` by URL.
  static std::map<std::string, json::Object> url_rows(std::vector<std::string> extra = {}) {
    // The limit is far above the number of URLs on this site, so no row is cut off. Extra
    // arguments go at the end, which lets a caller narrow the rows with --tab and --filter.
    std::vector<std::string> args = {"--json", "urls", "latest", "--limit", "1000"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto parsed = json::parse(data_->run(args).out);
    std::map<std::string, json::Object> rows;
    // Output that is not a JSON object gives an empty map instead of a crash. Callers that index
    // the result check count() first, because operator[] would add an empty row for a missing URL.
    if (!parsed || !parsed->is_object()) return rows;
    for (const auto& row : parsed->as_object().find("rows")->as_array()) {
      rows[row.as_object().find("url")->as_string()] = row.as_object();
    }
    return rows;
  }

  // The URLs of one finding with their details.
  static std::map<std::string, std::string> finding(const std::string& id) {
    auto parsed = json::parse(data_->run({"--json", "issues", "latest", "--id", id, "--limit", "1000"}).out);
    std::map<std::string, std::string> hits;
    if (!parsed || !parsed->is_object()) return hits;
    for (const auto& hit : parsed->as_object().find("hits")->as_array()) {
      // A hit without a text detail is kept with an empty string, so a test can still ask with
      // count() whether the URL was reported.
      const auto* detail = hit.as_object().find("detail");
      hits[hit.as_object().find("url")->as_string()] = detail && detail->is_string() ? detail->as_string() : "";
    }
    return hits;
  }

  // The lines of one written CSV file.
  static std::vector<std::string> csv_lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(testing::read_whole(file));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  // Only joins the path and creates nothing. Being inside the data directory, the output shares
  // its place with the crawl, so each name must be unique among the tests.
  static fs::path out_dir(const std::string& name) { return data_->dir.path() / name; }

  static TruthSite* site_;
  static DataDir* data_;
};

// Static data members need a definition outside the class. Both stay null until SetUpTestSuite
// assigns them.
TruthSite* SiteTruth::site_ = nullptr;
DataDir* SiteTruth::data_ = nullptr;

TEST_F(SiteTruth, AnUncrawlableCanonicalIsInvalidNotElsewhere) {
  const std::string a = site_->url("/a.html");
  const std::string b = site_->url("/b.html");
  auto rows = url_rows();
  // Guards the lookups below: a missing row would be inserted empty by operator[], and its
  // "indexability" would then be dereferenced without being there.
  ASSERT_TRUE(rows.count(a) && rows.count(b));
  EXPECT_EQ(rows[a].find("indexability")->as_string(), "indexable");
  EXPECT_EQ(rows[b].find("indexability")->as_string(), "non_indexable");

  // Comparing the whole map also proves that no other page has the finding, such as the home page,
  // whose canonical names itself.
  EXPECT_EQ(finding("canonicals.canonicalised"), (std::map<std::string, std::string>{{b, a}}));
  EXPECT_EQ(finding("canonicals.non_indexable_canonical"),
            (std::map<std::string, std::string>{{a, "file:///usr/share/doc/a.html is not an http(s) URL"}}));

  // The sitemap holds the page; the hreflang and canonical reports do not
  // call it canonicalised.
  const fs::path maps = out_dir("sitemaps");
  ASSERT_EQ(data_->run({"sitemap", "latest", "--out", maps.string()}).exit_code, 0);
  const std::string xml = testing::read_whole(maps / "sitemap.xml");
  EXPECT_NE(xml.find("<loc>" + a + "</loc>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<loc>" + b + "</loc>"), std::string::npos) << xml;

  const fs::path reports = out_dir("reports");
  ASSERT_EQ(data_->run({"report", "latest", "hreflang_non_canonical_page,canonical_hops", "--out", reports.string()})
                .exit_code,
            0);
  // One line is the header alone. /a.html does carry an hreflang link, so it would be listed here
  // if its file: canonical made it count as non-canonical.
  EXPECT_EQ(csv_lines(reports / "hreflang_on_non_canonical_page.csv").size(), 1u);
  // b -> a is one hop; a's file: canonical adds none.
  const std::string hops = testing::read_whole(reports / "canonical_hops.csv");
  EXPECT_EQ(hops.find("file:"), std::string::npos) << hops;
}

// A depth counts clicks from the start: a page that only the sitemap names,
// and a page only it links to, have none; the crawl-depth report counts
// them apart, and the exports leave their cell empty.
TEST_F(SiteTruth, APageNoLinkFromTheStartReachesHasNoDepth) {
  const std::string orphan = site_->url("/orphan.html");
  const std::string child = site_->url("/orphan-child.html");
  auto rows = url_rows();
  ASSERT_TRUE(rows.count(orphan) && rows.count(child)) << "the sitemap page or its link was not crawled";
  EXPECT_EQ(rows[site_->url("/")].find("depth")->as_unsigned(), 0u);
  EXPECT_EQ(rows[site_->url("/a.html")].find("depth")->as_unsigned(), 1u);  // linked, and in the sitemap
  // Null and not 0, since a 0 would be indistinguishable from the start page, and the count below
  // allows only one URL at depth 0.
  EXPECT_TRUE(rows[orphan].find("depth")->is_null());
  EXPECT_TRUE(rows[child].find("depth")->is_null());
  std::size_t at_start = 0;
  for (const auto& [url, row] : rows) {
    const auto* depth = row.find("depth");
    // The type is tested first because rows without a depth hold null, which must not be read as a
    // number.
    at_start += depth->is_number() && depth->as_unsigned() == 0 ? 1 : 0;
  }
  EXPECT_EQ(at_start, 1u);

  const fs::path reports = out_dir("depth_reports");
  ASSERT_EQ(data_->run({"report", "latest", "crawl_summary", "--out", reports.string()}).exit_code, 0);
  const auto depths = csv_lines(reports / "crawl_summary_crawl_depth.csv");
  std::size_t without = 0;
  // The 2 is the number of URLs in the row: the orphan and its child. Matching up to the next
  // comma keeps a count such as 20 from passing.
  for (const std::string& line : depths) without += line.starts_with("No depth,2,") ? 1 : 0;
  EXPECT_EQ(without, 1u) << testing::read_whole(reports / "crawl_summary_crawl_depth.csv");

  const fs::path out = out_dir("depth_internal.csv");
  ASSERT_EQ(data_->run({"export", "latest", "--tab", "internal", "--out", out.string()}).exit_code, 0);
  const auto lines = csv_lines(out);
  ASSERT_FALSE(lines.empty());
  // Splits at every comma and knows nothing of quotes, so a quoted comma before the wanted column
  // would shift it. An empty cell in the middle is kept, as "u,,x" gives "u", "" and "x", but an
  // empty cell at the very end is dropped.
  auto cells_of = [](const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    return cells;
  };
  const auto header = cells_of(lines[0]);
  // If the header has no such column, find returns the end and the index equals the header's size,
  // which the next assertion catches.
  const auto column = std::find(header.begin(), header.end(), "Crawl Depth") - header.begin();
  ASSERT_LT(static_cast<std::size_t>(column), header.size());
  for (const std::string& line : lines) {
    // The comma closes the first cell, so only the row of exactly this URL matches and not one
    // whose URL merely begins the same way.
    if (!line.starts_with(orphan + ",")) continue;
    EXPECT_EQ(cells_of(line).at(static_cast<std::size_t>(column)), "") << line;
  }
  // An unknown depth must not be taken for a large one.
  EXPECT_FALSE(finding("links.high_crawl_depth").count(orphan));
}

TEST_F(SiteTruth, AnImageThatAnswers404WithHtmlIsABrokenImage) {
  const std::string broken = site_->url("/img/broken.png");
  auto images = url_rows({"--tab", "images"});
  EXPECT_TRUE(images.count(broken)) << "not in the Images tab";
  EXPECT_TRUE(images.count(site_->url("/img/ok.png")));
  auto html = url_rows({"--tab", "internal", "--filter", "internal.html"});
  EXPECT_FALSE(html.count(broken)) << "filed as HTML";
  // The finding belongs to the page that embeds the image, not to the image's own URL.
  EXPECT_TRUE(finding("images.broken_images").count(site_->url("/")));
}

TEST_F(SiteTruth, LinksOnANofollowPageAreExportedAsNofollow) {
  const fs::path out = out_dir("bulk");
  ASSERT_EQ(data_->run({"bulk-export", "latest", "link_graph,anchor_inventory,nofollowed_links", "--out", out.string()})
                .exit_code,
            0);
  // Source -> Follow cell of each hyperlink row, for the three tables.
  const std::string meta = site_->url("/nofollow.html");
  const std::string header = site_->url("/xnofollow.html");
  // Collects the distinct follow values per source page, skipping the header. A set shows mixed
  // answers: a page with one followed and one nofollowed link gives {"False", "True"} and fails
  // the comparison. Cells are split at plain commas, so those up to the follow column must hold
  // none.
  auto follow_of = [&](const std::vector<std::string>& lines, std::size_t source_column, std::size_t follow_column) {
    std::map<std::string, std::set<std::string>> follow;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      std::vector<std::string> cells;
      std::stringstream line(lines[i]);
      for (std::string cell; std::getline(line, cell, ',');) cells.push_back(cell);
      if (cells.size() <= follow_column) continue;
      // Tables with the source in column 1 have the link type in column 0, and their other link
      // types are left out. With the source in column 0 there is no type cell to test.
      if (source_column == 1 && cells[0] != "Hyperlink") continue;
      follow[cells[source_column]].insert(cells[follow_column]);
    }
    return follow;
  };
  auto graph = follow_of(csv_lines(out / "Link_graph_every_link.csv"), 1, 5);
  EXPECT_EQ(graph[meta], (std::set<std::string>{"False"}));
  EXPECT_EQ(graph[header], (std::set<std::string>{"False"}));
  EXPECT_EQ(graph[site_->url("/")], (std::set<std::string>{"True"}));
  auto anchors = follow_of(csv_lines(out / "Anchor_text_inventory.csv"), 0, 4);
  EXPECT_EQ(anchors[meta], (std::set<std::string>{"False"}));
  EXPECT_EQ(anchors[header], (std::set<std::string>{"False"}));
  auto nofollowed = follow_of(csv_lines(out / "Nofollowed_links.csv"), 1, 5);
  // Exactly two sources: the page with the meta tag and the page with the header. A nofollow read
  // into any other page would raise the count.
  EXPECT_EQ(nofollowed.size(), 2u);
  EXPECT_TRUE(nofollowed.count(meta) && nofollowed.count(header));
  // As the crawl did: the page reached only through them was not crawled.
  EXPECT_FALSE(url_rows().count(site_->url("/hidden.html")));
}

TEST_F(SiteTruth, BothPagesOfAnExactDuplicateNameTheOther) {
  const std::string one = site_->url("/dup1.html");
  const std::string two = site_->url("/dup2.html");
  EXPECT_EQ(finding("content.exact_duplicates"),
            (std::map<std::string, std::string>{{one, "same content as " + two}, {two, "same content as " + one}}));
  const fs::path out = out_dir("internal.csv");
  ASSERT_EQ(data_->run({"export", "latest", "--tab", "internal", "--out", out.string()}).exit_code, 0);
  const auto lines = csv_lines(out);
  ASSERT_FALSE(lines.empty());
  const std::string& columns = lines[0];
  EXPECT_NE(columns.find("Identical to"), std::string::npos);
  // Adds one for each page of the pair whose row holds the other's URL as a complete cell, with a
  // comma on both sides. Only two matches mean that the relation is written in both directions.
  std::size_t found = 0;
  for (const std::string& line : lines) {
    if (line.starts_with(one + ",")) found += line.find("," + two + ",") != std::string::npos ? 1 : 0;
    if (line.starts_with(two + ",")) found += line.find("," + one + ",") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(found, 2u) << "a page of the pair has no \"Identical to\"";
}

TEST_F(SiteTruth, AllOutlinksIsWrittenBesideLinkGraphNotOverIt) {
  const fs::path out = out_dir("both");
  const auto run = data_->run({"bulk-export", "latest", "link_graph,all_outlinks", "--out", out.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The printed paths follow the order of the request, and the second table gets a "_2" suffix
  // because both names lead to the same file name.
  EXPECT_EQ(run.out, (out / "Link_graph_every_link.csv").string() + "\n" +
                         (out / "Link_graph_every_link_2.csv").string() + "\n");
  EXPECT_EQ(testing::read_whole(out / "Link_graph_every_link.csv"),
            testing::read_whole(out / "Link_graph_every_link_2.csv"));
  // The name all_outlinks is accepted by the command above, yet the list of names does not offer
  // it.
  const auto names = data_->run({"bulk-export", "--list"});
  EXPECT_EQ(names.out.find("all_outlinks"), std::string::npos);
}

// <a><code>Continue</code></a> names a keyword; "click here" says nothing.
TEST_F(SiteTruth, ACodeNameInALinkIsNoGenericAnchor) {
  // Both links on the page go to the same URL, so only their text can tell them apart. The detail
  // must be exactly "click here": if the code name were reported too, the text would differ.
  EXPECT_EQ(finding("links.non_descriptive_anchor")[site_->url("/api.html")], "click here");
}

// A redirect answered without a content type is of unknown type only.
TEST_F(SiteTruth, AUrlIsInOneTypeBucket) {
  auto other = url_rows({"--tab", "internal", "--filter", "internal.other"});
  auto unknown = url_rows({"--tab", "internal", "--filter", "internal.unknown"});
  EXPECT_TRUE(unknown.count(site_->url("/moved")));
  // Checks only that the two buckets share no URL, so it holds for an empty "other" bucket too.
  for (const auto& [url, row] : other) EXPECT_FALSE(unknown.count(url)) << url;
}

// A product name is matched with its number, never where a longer name
// stands, nor inside a link's text (an in-page heading link, or a link on a
// part of the name).
TEST_F(SiteTruth, LinkOpportunitiesNameTheRightProduct) {
  const fs::path out = out_dir("opportunities");
  ASSERT_EQ(data_->run({"bulk-export", "latest", "link_opportunities", "--out", out.string()}).exit_code, 0);
  std::vector<std::string> rows;
  // Reads every file in the directory, so the test does not depend on how the export names its
  // output. This needs a directory that no other test writes to.
  for (const auto& entry : fs::directory_iterator(out)) {
    const auto lines = csv_lines(entry.path());
    for (std::size_t i = 1; i < lines.size(); ++i) rows.push_back(lines[i]);
  }
  const std::string guide = site_->url("/guide.html");
  std::vector<std::string> from_guide;
  for (const std::string& row : rows) {
    if (row.starts_with(guide + ",")) from_guide.push_back(row);
  }
  ASSERT_EQ(from_guide.size(), 1u) << testing::read_whole(fs::directory_iterator(out)->path());
  // The row starts with the source page, the target page, the keyword in lower case and then the
  // words as they stand in the text. The exact target shows that the mention of 25 was not
  // credited to the page of 5.
  EXPECT_TRUE(from_guide[0].starts_with(guide + "," + site_->url("/cb-25.html") +
                                        ",canyon backpack 25,Canyon Backpack 25,"))
      << from_guide[0];
}

// The note that a price is no schema.org number travels with the card: the
// card list, verification.csv and the Markdown copy all say it.
TEST_F(SiteTruth, APriceThatIsNoNumberIsNotedWhereTheCardIsUsed) {
  const std::string product = site_->url("/product.html");
  // The price in the page's first JSON-LD block carries a currency sign, hence index 0 and the
  // path down to offers.price.
  const std::string note = "json_ld[0].offers.price is not a schema.org number";
  ASSERT_EQ(data_->run({"cards", "build", "latest"}).exit_code, 0);
  const auto list = data_->run({"cards", "list", "latest"});
  EXPECT_NE(list.out.find("note: " + product + ": " + note), std::string::npos) << list.out;
  const fs::path out = out_dir("cards");
  const auto exported = data_->run({"cards", "export", "latest", "--out", out.string(), "--formats", "md"});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  const std::string verification = testing::read_whole(out / "verification.csv");
  EXPECT_NE(verification.find(product + ",price,note,,"), std::string::npos) << verification;
  std::size_t copies_with_note = 0;
  // Finds the product's copy by the url line inside it, so the names and folders under "pages" do
  // not matter. Exactly one copy may carry the note.
  for (const auto& entry : fs::recursive_directory_iterator(out / "pages")) {
    if (!entry.is_regular_file()) continue;
    const std::string copy = testing::read_whole(entry.path());
    if (copy.find("url: \"" + product + "\"") == std::string::npos) continue;
    // The note must be the first entry under "notes:". The closing quote is left out of the match,
    // so the entry may say more after these words.
    copies_with_note += copy.find("notes:\n  - \"" + note) != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(copies_with_note, 1u);
}

TEST_F(SiteTruth, McpInlinksTotalIsTheGridsCount) {
  auto crawls = json::parse(data_->run({"--json", "crawls", "list"}).out);
  // The crawl is taken by index 0 below, which is only unambiguous while the data directory holds
  // a single crawl.
  ASSERT_TRUE(crawls.ok() && crawls->is_array() && crawls->as_array().size() == 1u);
  const auto& crawl = crawls->as_array()[0].as_object();
  const std::string a = site_->url("/a.html");
  // Three JSON-RPC messages, one to a line: the handshake, its notification, which has no id and
  // so gets no answer, and the call with id 2 that opens the crawl. The path is pasted into the
  // JSON unescaped, so it must not contain a quote or a backslash.
  const std::string open =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}}
{"jsonrpc":"2.0","method":"notifications/initialized"}
{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"open_crawl","arguments":{"path":")" +
      crawl.find("path")->as_string() + R"("}}}
)";
  const std::string ask = R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"get_url_details","arguments":{"crawl_id":")" +
                          crawl.find("name")->as_string() + R"(","url":")" + a + R"("}}}
)";
  // The question waits for the crawl to be open: the server answers calls
  // side by side.
  const char* session = R"(coproc M { "$0" --data-dir "$1" mcp; }
out=${M[0]}; in=${M[1]}
printf '%s' "$2" >&$in
while read -r line <&$out; do case "$line" in *'"id":2,'*) break;; esac; done
printf '%s' "$3" >&$in
eval "exec $in>&-"
cat <&$out
wait)";
  // With bash -c the first argument after the script is $0, so the CLI path, data directory,
  // opening messages and question arrive as $0 to $3. The script needs bash for coproc. It
  // swallows output up to the answer with id 2, sends the question, then closes the server's input
  // so that it sees the end, and prints what remains.
  const auto run = testing::run_cli({"-c", session, QUARNEL_CLI_PATH, data_->dir.path().string(), open, ask}, {},
                                    "/bin/bash");
  std::optional<json::Value> answer;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    auto message = json::parse(line);
    if (!message || !message->is_object()) continue;
    const auto* mid = message->as_object().find("id");
    // Comparing the serialized id accepts the number 3 only, since a string id would come out with
    // quotes around it. Other messages are passed over.
    if (!mid || json::serialize(*mid) != "3") continue;
    const auto& result = message->as_object().find("result")->as_object();
    // The structured result is preferred. Without it, the first text item is parsed as JSON, so
    // the checks below work with either form of answer.
    const auto* structured = result.find("structuredContent");
    if (structured) {
      answer = *structured;
    } else {
      auto text = json::parse(result.find("content")->as_array()[0].as_object().find("text")->as_string());
      if (text) answer = std::move(*text);
    }
  }
  ASSERT_TRUE(answer && answer->is_object()) << run.out;
  const auto& details = answer->as_object();
  const std::uint64_t grid = details.find("row")->as_object().find("inlinks")->as_unsigned();
  EXPECT_EQ(grid, 2u);  // from the home page and the nofollow page; not its own canonical or hreflang
  const auto& inlinks = details.find("inlinks")->as_object();
  // The total in the detail answer must agree with the inlinks column of the same URL's row, so
  // both have to count links by the same rule.
  EXPECT_EQ(inlinks.find("total")->as_unsigned(), grid);
  std::map<std::string, bool> sample;
  for (const auto& link : inlinks.find("sample")->as_array()) {
    sample[link.as_object().find("from")->as_string()] = link.as_object().find("nofollow")->as_bool();
  }
  // Names both linking pages with their nofollow flag, which shows that a nofollow link is still
  // counted among the two and is marked rather than dropped.
  EXPECT_EQ(sample, (std::map<std::string, bool>{{site_->url("/"), false}, {site_->url("/nofollow.html"), true}}));
}

}  // namespace
}  // namespace quarnel::cli
