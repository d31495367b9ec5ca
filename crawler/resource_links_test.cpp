/*
 * Runs the three scans on hand-made fetches and compares the links they append with the expected
 * targets. The fixture supplies a page context for one site and a helper that builds a fetched
 * body; a test then changes the fetch's fields where a case depends on them. The table-driven
 * tests build the fetch and the link vector afresh for each case, while the refresh and script
 * redirect tests reuse one vector and clear it between steps.
 */
#include "crawler/resource_links.h"

#include <gtest/gtest.h>

#include <ostream>

#include "crawler/testing_url_seam.h"

namespace quarnel::crawler {
namespace {

using core::LinkKind;

// The part of a link the tests compare. The stream operator lets a failed check print the target,
// with its kind as a number.
struct Target {
  std::string to;
  LinkKind kind;
  friend bool operator==(const Target&, const Target&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Target& t) {
    return out << t.to << " (kind " << static_cast<int>(t.kind) << ")";
  }
};

// Keeps the order of the links, so a comparison with an expected list checks order and duplicates
// too.
std::vector<Target> targets(const std::vector<core::Link>& links) {
  std::vector<Target> out;
  for (const auto& l : links) out.push_back({l.to, l.kind});
  return out;
}

class ResourceLinksTest : public ::testing::Test {
 protected:
  ResourceLinksTest() {
    core::CrawlConfig config;
    config.start_urls = {"https://site.test/"};
    context_ = testing::context_for(config);
  }
  // A 200 answer whose final URL is the requested one. No content type is set here, so a test that
  // needs a declared charset sets it afterwards. The body is copied byte for byte, non-ASCII bytes
  // included.
  core::FetchResult fetched(const std::string& url, const std::string& body) {
    core::FetchResult f;
    f.url = f.final_url = url;
    f.status = 200;
    f.body.assign(body.begin(), body.end());
    return f;
  }
  std::shared_ptr<PageContext> context_;
};

TEST_F(ResourceLinksTest, StyleSheetImportsThenUrlsInTextOrder) {
  auto fetch = fetched("https://site.test/s/site.css",
                       "@import \"a.css\";\nbody { background: url(img/bg.PNG) }\n"
                       "@font-face { src: url('f.woff2') format('woff2'); }\n"
                       ".g { background: url(#grad) } .e { background: url(\"\") }\n"
                       ".d { background: URL(DATA:image/png;base64,AAAA) }\n"
                       ".again { background: url( \"img/bg.PNG\" ) } .imp { x: url(a.css) }\n");
  std::vector<core::Link> links;
  append_style_sheet_links(*context_, fetch.url, fetch, links);
  // Of seven url() values two survive: #grad, the empty one and DATA: are skipped, the second
  // img/bg.PNG repeats the first, and url(a.css) repeats the import. Relative values resolve under
  // /s/, the sheet's own directory.
  EXPECT_EQ(targets(links), (std::vector<Target>{{"https://site.test/s/a.css", LinkKind::css},
                                                 {"https://site.test/s/img/bg.PNG", LinkKind::image},
                                                 {"https://site.test/s/f.woff2", LinkKind::css}}));
  for (const auto& l : links) EXPECT_EQ(l.from, fetch.url);
}

// A style sheet is read as far as a page is: to the crawl's page size
// limit, not to a limit of its own.
TEST_F(ResourceLinksTest, StyleSheetScanStopsAtThePageSizeLimit) {
  const std::string early = "url(early.png)";
  struct Case {
    const char* name;
    std::uint64_t limit;
    std::string body;
    std::vector<Target> found;
  };
  // url(early.png) is 14 bytes long, so 986 spaces put its parenthesis on byte 1000 and what
  // follows is cut off. In the second case 990 spaces leave ten bytes for a reference of 13: the
  // scan sees url(late.p with no closing parenthesis, which does not match.
  const std::vector<Case> cases = {
      {"a reference ending on the last scanned byte", 1000, std::string(1000 - early.size(), ' ') + early + "url(late.png)",
       {{"https://site.test/early.png", LinkKind::image}}},
      {"a reference crossing the limit", 1000, std::string(1000 - 10, ' ') + "url(late.png)", {}},
      {"a reference past 2 MiB, within the default limit", core::CrawlConfig{}.max_page_bytes,
       std::string(3u << 20, ' ') + "url(late.png)", {{"https://site.test/late.png", LinkKind::image}}},
  };
  for (const Case& c : cases) {
    // The limit is part of the configuration, so each case needs a context of its own rather than
    // the fixture's.
    core::CrawlConfig config;
    config.start_urls = {"https://site.test/"};
    config.max_page_bytes = c.limit;
    const auto context = testing::context_for(config);
    auto fetch = fetched("https://site.test/big.css", c.body);
    std::vector<core::Link> links;
    append_style_sheet_links(*context, fetch.url, fetch, links);
    EXPECT_EQ(targets(links), c.found) << c.name;
  }
}

TEST_F(ResourceLinksTest, RefreshTargetsAndWhatTheySuppress) {
  auto fetch = fetched("https://site.test/x", "");
  core::PageData data;
  std::vector<core::Link> links;

  data.meta_refresh = "https://site.test/landing";
  data.meta_refresh_content = "5;URL=/landing";
  EXPECT_TRUE(append_refresh_link(*context_, fetch.url, fetch, data, links));
  EXPECT_EQ(targets(links), (std::vector<Target>{{"https://site.test/landing", LinkKind::meta_refresh}}));
  // Already listed by the parse: kept once.
  EXPECT_TRUE(append_refresh_link(*context_, fetch.url, fetch, data, links));
  EXPECT_EQ(links.size(), 1u);

  links.clear();
  // The content is a delay with no url= part. Although the field holds the page's own URL, the
  // answer is false, so such a refresh does not keep the script scan from running.
  data.meta_refresh = fetch.url;
  data.meta_refresh_content = "5";
  EXPECT_FALSE(append_refresh_link(*context_, fetch.url, fetch, data, links));
  data.meta_refresh = "mailto:a@site.test";
  data.meta_refresh_content = "0; url='mailto:a@site.test'";
  EXPECT_TRUE(append_refresh_link(*context_, fetch.url, fetch, data, links));  // found, not a URL
  EXPECT_TRUE(links.empty());
}

TEST_F(ResourceLinksTest, ScriptRedirectOnThinPagesOnly) {
  const std::string html =
      "<html><body>Redirecting you now<script>window.location.href = \"/go\";"
      "location.replace('https://second.test/');</script></body></html>";
  auto fetch = fetched("https://site.test/start", html);
  fetch.final_url = "https://site.test/moved/start";
  core::PageData data;
  // 12 words is under the limit of 31; the 40 set further down is over it, and the same fetch then
  // gives no link.
  data.word_count = 12;
  std::vector<core::Link> links;
  append_script_redirect_link(*context_, fetch.url, fetch, data, links);
  // The assignment stands before the location.replace call and the leftmost match wins, so
  // second.test is not listed.
  EXPECT_EQ(targets(links), (std::vector<Target>{{"https://site.test/go", LinkKind::redirect}}));

  links.clear();
  data.word_count = 40;
  append_script_redirect_link(*context_, fetch.url, fetch, data, links);
  EXPECT_TRUE(links.empty());

  data.word_count = 3;
  // Spaces inside the parentheses are allowed, and a target on another host is kept: the scan does
  // not filter by site.
  auto external = fetched("https://site.test/e", "<script>location.replace( 'https://other.test/a' )</script>");
  append_script_redirect_link(*context_, external.url, external, data, links);
  EXPECT_EQ(targets(links), (std::vector<Target>{{"https://other.test/a", LinkKind::redirect}}));

  // The scan reads the fetched body as text: a location assigned in an
  // onclick attribute of a thin page counts like one in a script.
  links.clear();
  auto onclick = fetched("https://site.test/c", "<a href='javascript:void(0)' onclick=\"location='/ok.html'\">Go</a>");
  append_script_redirect_link(*context_, onclick.url, onclick, data, links);
  EXPECT_EQ(targets(links), (std::vector<Target>{{"https://site.test/ok.html", LinkKind::redirect}}));
}

// A link spelt in the document's encoding names the URL a browser asks
// for: the characters, percent-encoded in UTF-8 in the path.
TEST_F(ResourceLinksTest, ScansReadTheTextInTheDocumentsEncoding) {
  const std::string cafe = "https://site.test/caf%C3%A9";
  const std::string nihon = "https://site.test/%E6%97%A5%E6%9C%AC";
  struct Case {
    const char* name;
    bool style_sheet;
    std::optional<std::string> content_type;
    std::string body;
    std::string expected;
  };
  // 93 FA 96 7B in Shift_JIS and E6 97 A5 E6 9C AC in UTF-8 spell the same two characters, so
  // these cases share one expected path. In the byte-order mark case the body is UTF-8 although
  // @charset names shift_jis: the mark wins. The last case keeps E9 in the query, where the path
  // cases turn it into C3 A9.
  const std::vector<Case> cases = {
      {"windows-1252 page, no declaration", false, "text/html",
       "<script>location.replace('/caf\xE9.html')</script>", cafe + ".html"},
      {"Shift_JIS page by its header", false, "text/html; charset=Shift_JIS",
       "<script>location = '/\x93\xFA\x96\x7B.html'</script>", nihon + ".html"},
      {"Shift_JIS page by its meta", false, std::nullopt,
       "<meta charset=shift_jis><script>location = '/\x93\xFA\x96\x7B.html'</script>", nihon + ".html"},
      {"Shift_JIS sheet by @charset", true, "text/css",
       "@charset \"Shift_JIS\";\nb { background: url(/\x93\xFA\x96\x7B.png) }", nihon + ".png"},
      {"Shift_JIS sheet by its header", true, "text/css; charset=shift_jis",
       "b { background: url('/\x93\xFA\x96\x7B.png') }", nihon + ".png"},
      {"a byte-order mark before @charset", true, "text/css",
       "\xEF\xBB\xBF@charset \"shift_jis\";b { background: url(/\xE6\x97\xA5\xE6\x9C\xAC.png) }",
       nihon + ".png"},
      {"windows-1252 sheet, no declaration", true, std::nullopt, "b { background: url(/caf\xE9.png) }",
       cafe + ".png"},
      // A query keeps the document's encoding, as its anchors' queries do.
      {"windows-1252 page, a query", false, "text/html; charset=windows-1252",
       "<script>location.href = '/s?q=caf\xE9'</script>", "https://site.test/s?q=caf%E9"},
  };
  for (const Case& c : cases) {
    auto fetch = fetched("https://site.test/x", c.body);
    fetch.content_type = c.content_type;
    std::vector<core::Link> links;
    if (c.style_sheet) {
      append_style_sheet_links(*context_, fetch.url, fetch, links);
    } else {
      core::PageData data;
      data.word_count = 0;
      append_script_redirect_link(*context_, fetch.url, fetch, data, links);
    }
    // front() needs a link, so a miss ends the test here instead of reading an empty vector.
    ASSERT_EQ(links.size(), 1u) << c.name;
    EXPECT_EQ(links.front().to, c.expected) << c.name;
  }
}

// The scan looks through the first 256 KiB of the page's bytes, whatever
// their text's length: 100,000 windows-1252 letters are 200,000 bytes of
// UTF-8 text.
TEST_F(ResourceLinksTest, AScriptRedirectIsLookedForInThePagesFirstBytes) {
  const std::string script = "<script>location.replace('/w.html')</script>";
  // The first lead is 200,000 bytes as fetched, within the 262,144 scanned, but 300,000 bytes once
  // decoded: a limit counted on the text would miss the script. The second lead fills the window
  // to its last byte, so the script begins just past it.
  for (const auto& [lead, found] : {std::pair{std::string(100000, '\xE9') + std::string(100000, 'a'), true},
                                    std::pair{std::string(kScriptScanBytes, 'a'), false}}) {
    auto fetch = fetched("https://site.test/x", lead + script);
    fetch.content_type = "text/html; charset=windows-1252";
    core::PageData data;
    data.word_count = 0;
    std::vector<core::Link> links;
    append_script_redirect_link(*context_, fetch.url, fetch, data, links);
    EXPECT_EQ(links.size(), found ? 1u : 0u) << lead.size();
  }
}

}  // namespace
}  // namespace quarnel::crawler
