/*
 * Checks the export helpers on records built by hand and, for meta refresh, also on pages run
 * through the parser. `record` gives a bare page without parsed data, headers or redirects, and
 * each test sets the fields its case turns on. Fallbacks are covered beside ordinary results:
 * unnamed codes, references that do not parse, dates that cannot be read. Some tests change one
 * record or options object step by step, so the order of their statements matters.
 */
#include "export/export_helpers.h"

#include <gtest/gtest.h>

#include "parse/parse_fixtures.h"
#include "parse/parse_page.h"

namespace quarnel::exporting {
namespace {

// Leaves final_url unset, so the self-refresh cases hold without one being recorded.
core::PageRecord record(const std::string& url, std::uint16_t status) {
  core::PageRecord r;
  r.url = url;
  r.fetch.url = url;
  r.fetch.status = status;
  return r;
}

TEST(ExportHelpers, ExtensionsSlugsAndPaths) {
  EXPECT_EQ(format_extension(Format::ndjson), "ndjson");
  EXPECT_EQ(file_slug("Redirect & Canonical Chains"), "redirect_canonical_chains");
  EXPECT_EQ(file_slug("  --2xx--  "), "2xx");
  EXPECT_EQ(file_slug("..."), "export");
  // Compared as paths rather than strings, so the platform's preferred separator makes no
  // difference.
  EXPECT_EQ(export_file_path("out", "All Inlinks", Format::xlsx), std::filesystem::path("out/all_inlinks.xlsx"));
}

TEST(ExportHelpers, StatusTexts) {
  EXPECT_EQ(http_status_reason(418), "I'm a teapot");
  EXPECT_EQ(http_status_reason(504), "Gateway Timeout");
  EXPECT_EQ(http_status_reason(299), "");
  EXPECT_EQ(http_status_reason(409), "");  // registered, but not among the named codes
  EXPECT_EQ(http_status_reason(0), "");

  // 299 has no named phrase but is the fetch status itself, so the server's text is shown. Once
  // that is cleared the cell is empty, not "No Response", which is kept for code 0.
  core::PageRecord odd = record("https://a.test/", 299);
  odd.fetch.status_text = "Odd";
  EXPECT_EQ(row_status_text(odd), "Odd");
  odd.fetch.status_text.clear();
  EXPECT_EQ(row_status_text(odd), "");

  core::PageRecord blocked = record("https://a.test/", 200);
  // Without the flag, status 200 would show its own phrase.
  blocked.blocked_by_robots = true;
  EXPECT_EQ(row_status_text(blocked), "Blocked by robots.txt");

  // Code 0 in three steps: no error, an error of kind other whose message is passed through, and a
  // dns error whose message "x" is replaced.
  core::PageRecord failed = record("https://a.test/", 0);
  EXPECT_EQ(row_status_text(failed), "No Response");
  failed.fetch.error = core::FetchError{core::FetchErrorKind::other, "reset by peer"};
  EXPECT_EQ(row_status_text(failed), "reset by peer");
  failed.fetch.error = core::FetchError{core::FetchErrorKind::dns, "x"};
  EXPECT_EQ(row_status_text(failed), "DNS Lookup Failed");

  // The first hop's status is the shown code; its phrase is used, not the
  // final answer's text.
  core::PageRecord moved = record("http://a.test/", 200);
  moved.fetch.status_text = "Fine";
  moved.fetch.redirect_chain = {{"http://a.test/", 301, "https://a.test/"}};
  EXPECT_EQ(shown_status(moved), 301);
  EXPECT_EQ(row_status_text(moved), "Moved Permanently");
}

TEST(ExportHelpers, RedirectHopsAndTargets) {
  core::PageRecord moved = record("https://a.test/old", 301);
  // Two spellings of one header name: case is ignored and the first in order wins, so "/new" is
  // taken and "/other" is not.
  moved.fetch.headers = {{"Content-Type", "text/html"}, {"LOCATION", "/new"}, {"Location", "/other"}};
  const auto hops = page_redirect_hops(moved);
  ASSERT_EQ(hops.size(), 1u);
  // The hop keeps the raw "/new"; resolving it is left to redirect_target, checked next.
  EXPECT_EQ(hops[0], (core::RedirectHop{"https://a.test/old", 301, "/new"}));
  EXPECT_EQ(redirect_target(moved), "https://a.test/new");

  core::PageRecord broken = record("https://a.test/x", 302);
  broken.fetch.headers = {{"location", "http://"}};
  EXPECT_EQ(redirect_target(broken), "http://");

  EXPECT_TRUE(page_redirect_hops(record("https://a.test/", 200)).empty());
  // 304 lies in the 3xx range, but without a Location header it yields no hop.
  EXPECT_FALSE(redirect_target(record("https://a.test/", 304)).has_value());
}

TEST(ExportHelpers, MetaRefreshTargets) {
  struct Case {
    std::optional<std::string> content;
    std::optional<std::string> target;
  };
  // The page is /dir/here, so "page.html" lands in /dir/. A fragment still names the same page and
  // gives no target, while a query makes it another address. "url:" fails for want of "=".
  const Case cases[] = {
      {"5; URL='/next'", "https://a.test/next"},
      {"0; url = 'page.html'", "https://a.test/dir/page.html"},
      {"0;url=", std::nullopt},
      {"5", std::nullopt},
      {"3; url:/x", std::nullopt},
      {"60; url=here#top", std::nullopt},  // the page itself: a reload, not a redirect
      {"60; url=/dir/here?page=2", "https://a.test/dir/here?page=2"},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    core::PageRecord r = record("https://a.test/dir/here", 200);
    r.data.emplace();
    // Set to the page's own URL even where no target is expected, so a helper that read this field
    // instead of the content would fail.
    r.data->meta_refresh = c.content ? std::optional<std::string>(r.url) : std::nullopt;
    r.data->meta_refresh_content = c.content;
    EXPECT_EQ(meta_refresh_target(r), c.target) << c.content.value_or("(none)");
  }
  core::PageRecord no_data = record("https://a.test/", 200);
  EXPECT_FALSE(meta_refresh_target(no_data).has_value());
  // Parsed pages: a refresh to another page has its target, one of the page
  // itself none, and a record stored without the content none either.
  core::PageRecord parsed = record("https://a.test/dir/here", 200);
  // Each round replaces `parsed.data`, so the record leaves the loop holding the page with content
  // "3".
  for (const auto& [content, target] : {std::pair<std::string, std::optional<std::string>>{
                                            "0; url=/next", "https://a.test/next"},
                                        {"3", std::nullopt}}) {
    const std::string html = "<html><head><meta http-equiv=refresh content=\"" + content + "\"></head></html>";
    parsed.data = parse::parse_page(parse::testing::html_fetch(html, parsed.url), {});
    EXPECT_EQ(meta_refresh_target(parsed), target) << content;
  }
  parsed.data->meta_refresh_content.reset();
  EXPECT_FALSE(meta_refresh_target(parsed).has_value());
  // A Refresh header is no meta refresh.
  core::FetchResult headed = parse::testing::html_fetch("<html><head></head></html>", parsed.url);
  // The header goes in through the parser's input, so the test would also fail if parsing turned
  // it into a meta refresh.
  headed.headers = {{"Refresh", "0; url=/next"}};
  parsed.data = parse::parse_page(headed, {});
  EXPECT_FALSE(meta_refresh_target(parsed).has_value());
}

TEST(ExportHelpers, UrlsHeadersAndLengths) {
  // The reference is trimmed first; "../c" then climbs from /a/ to the root, giving /c.
  EXPECT_EQ(resolve_url("https://a.test/a/b", " ../c "), "https://a.test/c");
  // The base does not parse, so the reference is tried alone, and serialising it adds the "/".
  EXPECT_EQ(resolve_url("not a url", "https://b.test"), "https://b.test/");
  EXPECT_FALSE(resolve_url("https://a.test/", "  ").has_value());
  EXPECT_FALSE(resolve_url("nope", "relative").has_value());
  // The path keeps its percent-encoding; nothing is decoded.
  EXPECT_EQ(url_path("https://a.test/caf%C3%A9?x=1#f"), "/caf%C3%A9");
  // A URL without a path has "/", which keeps it apart from the empty text of one that does not
  // parse.
  EXPECT_EQ(url_path("https://a.test"), "/");
  EXPECT_EQ(url_path("::"), "");
  core::PageRecord r = record("https://a.test/", 200);
  r.fetch.headers = {{"X-Robots-Tag", "noindex"}};
  EXPECT_EQ(lookup_header(r, "x-robots-tag"), "noindex");
  // Names are compared whole: a prefix of a header name is no match.
  EXPECT_FALSE(lookup_header(r, "x-robots").has_value());
  // Five bytes, four characters, since "é" takes two bytes in UTF-8.
  EXPECT_EQ(char_count("café"), 4u);
}

TEST(ExportHelpers, PageFileNames) {
  // The cast keeps the low 32 bits, matching the mask in page_file_name.
  auto hash_of = [](std::string_view url) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(fnv1a64(url)));
    return std::string(hex);
  };
  // Pins the hash: the empty input returns the offset basis itself. A different hash would rename
  // the page files of every export.
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(page_file_name("https://h/a b?x=1", "html"), "h_a_b_x_1-" + hash_of("https://h/a b?x=1") + ".html");
  EXPECT_EQ(page_file_name("https://", "png"), "page-" + hash_of("https://") + ".png");
  // Both schemes go, "é" becomes a single "_", and that one and the one from the final "/" are
  // trimmed off.
  EXPECT_EQ(page_file_name("https://http://é.test/", "md"), ".test-" + hash_of("https://http://é.test/") + ".md");
  const std::string long_url = "https://a.test/" + std::string(300, 'x');
  const std::string name = page_file_name(long_url, "txt");
  // The URL holds no "-", so the first one found is the one before the hash, and the part in front
  // of it is the cut slug.
  EXPECT_EQ(name.substr(0, name.find('-')).size(), 100u);
  // http and https forms of one address differ only by their hash.
  EXPECT_NE(page_file_name("http://a.test/", "html"), page_file_name("https://a.test/", "html"));
}

TEST(ExportHelpers, SitemapLastmod) {
  auto with_header = [](std::string value) {
    core::PageRecord r = record("https://a.test/", 200);
    r.fetch.headers = {{"Last-Modified", std::move(value)}};
    return r;
  };
  core::SitemapOptions options;  // from_last_modified
  // One header with its expected text for each setting of lastmod_datetime; nullopt stands for a
  // success without a value.
  struct Case {
    const char* header;
    std::optional<std::string> date;
    std::optional<std::string> datetime;
  };
  // The three HTTP date forms come first. The fourth row has the wrong weekday, as that day was a
  // Sunday, and is still accepted. Offsets are converted to UTC: 10:49:37 +0200 becomes 08:49:37.
  // The RFC 3339 row is read by the second parser.
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", "1994-11-06", "1994-11-06T08:49:37+00:00"},
      {"Sunday, 06-Nov-94 08:49:37 GMT", "1994-11-06", "1994-11-06T08:49:37+00:00"},
      {"Sun Nov  6 08:49:37 1994", "1994-11-06", "1994-11-06T08:49:37+00:00"},
      {"Mon, 06 Nov 1994 08:49:37 GMT", "1994-11-06", "1994-11-06T08:49:37+00:00"},
      {" 6 Nov 1994 10:49:37 +0200 ", "1994-11-06", "1994-11-06T08:49:37+00:00"},
      {"2024-05-01T10:00:00+02:00", "2024-05-01", "2024-05-01T08:00:00+00:00"},
      {"yesterday", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    options.lastmod_datetime = false;
    auto date = sitemap_lastmod(with_header(c.header), options);
    // Holds for "yesterday" too: a header that cannot be read is no error.
    ASSERT_TRUE(date.ok());
    EXPECT_EQ(*date, c.date) << c.header;
    options.lastmod_datetime = true;
    auto datetime = sitemap_lastmod(with_header(c.header), options);
    ASSERT_TRUE(datetime.ok());
    EXPECT_EQ(*datetime, c.datetime) << c.header;
  }
  EXPECT_EQ(*sitemap_lastmod(record("https://a.test/", 200), options), std::nullopt);

  options.lastmod = core::LastMod(std::in_place_index<core::lastmod::kNone>);
  // A usable header is ignored under the none rule.
  EXPECT_EQ(*sitemap_lastmod(with_header("Sun, 06 Nov 1994 08:49:37 GMT"), options), std::nullopt);

  // lastmod_datetime is still true from the loop, yet a plain date gains no time; just the spaces
  // around it go.
  options.lastmod = core::LastMod(std::in_place_index<core::lastmod::kCustom>, " 2024-05-01 ");
  EXPECT_EQ(*sitemap_lastmod(record("https://a.test/", 200), options), "2024-05-01");
  options.lastmod = core::LastMod(std::in_place_index<core::lastmod::kCustom>, "2024-05-01T10:00:00+02:00");
  EXPECT_EQ(*sitemap_lastmod(record("https://a.test/", 200), options), "2024-05-01T08:00:00+00:00");
  // The same custom value as above, now cut to its UTC date.
  options.lastmod_datetime = false;
  EXPECT_EQ(*sitemap_lastmod(record("https://a.test/", 200), options), "2024-05-01");
  options.lastmod = core::LastMod(std::in_place_index<core::lastmod::kCustom>, " May 1st ");
  auto bad = sitemap_lastmod(record("https://a.test/", 200), options);
  ASSERT_FALSE(bad.ok());
  // The message quotes the value untrimmed, so its outer spaces stay visible.
  EXPECT_EQ(bad.error().to_string(), "config: custom lastmod ' May 1st ' is not YYYY-MM-DD or RFC 3339");
}

}  // namespace
}  // namespace quarnel::exporting
