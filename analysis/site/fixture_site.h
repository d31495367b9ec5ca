// Test-only: a small stored crawl with something for every site analysis:
// duplicates, a redirect, broken and blocked targets, a canonical loop,
// hreflang without return links, a sitemap with an orphan, a misspelling, a
// keyword mentioned without a link, and a robots.txt closed to one AI bot.
#pragma once

#include <string>
#include <vector>

#include "analysis/site/test_crawl.h"
#include "parse/visible_text.h"

namespace quarnel::analysis::testing {

// Ends in a slash, so paths are added without a leading one, and an empty path gives the home
// page.
inline const std::string kSite = "https://shop.test/";

// Builds a page whose stored figures fit its text. Callers change the returned record for special
// cases; text replaced afterwards would no longer match the word count and hashes.
inline core::PageRecord fixture_page(const std::string& path, const std::string& title,
                                     const std::string& h1, const std::string& text,
                                     std::uint32_t depth = 1) {
  core::PageRecord r = html_page(kSite + path);
  r.depth = depth;
  core::PageData& d = *r.data;
  d.titles = {title};
  d.h1 = {h1};
  d.text = text;
  d.lang = "en";
  // Computed with the parser's own functions instead of being written by hand, so equal texts get
  // equal hashes and an edited text gets its own figures.
  const auto figures = parse::text_figures(core::text::segment_text(text));
  d.word_count = figures.word_count;
  d.content_hash = figures.content_hash;
  d.simhash = figures.simhash;
  return r;
}

// The indexability of redirects, errors, noindex and canonical pages is set by hand here, not
// derived from the other fields, so both have to be changed together. Link targets in
// fixture_links refer to these addresses.
inline std::vector<core::PageRecord> fixture_pages() {
  // Shared by two pages word for word; a change made to only one of them would end the exact
  // duplicate.
  const std::string shoes_text =
      "Our red running shoes are light and fast. They suit long runs on roads and trails, "
      "and every pair is tested by our team before it leaves the shop.";
  std::vector<core::PageRecord> pages;
  pages.push_back(fixture_page("", "Shop Home", "Welcome to the shop",
                               "Welcome to the shop. Browse shoes and hats for every season.", 0));
  pages.push_back(fixture_page("shoes", "Red Running Shoes | Shop", "Red running shoes", shoes_text));
  // The same content and title at another address, one level deeper.
  pages.push_back(fixture_page("shoes-copy", "Red Running Shoes | Shop", "Red running shoes copy",
                               shoes_text, 2));
  // Holds two plants: the misspelling "teh", and the phrase "red running shoes", which is the H1
  // of another page. fixture_links has no link from hats to shoes, so the mention stays unlinked.
  pages.push_back(fixture_page("hats", "Warm Hats", "Warm winter hats",
                               "Warm hats go well with red running shoes in the cold. The wool is soft and teh fit is good."));
  {
    core::PageRecord moved = resource(kSite + "old", core::ResourceType::html, 301);
    moved.fetch.headers = {{"Location", kSite + "shoes"}};
    moved.fetch.final_url = kSite + "shoes";
    moved.indexability = core::Indexability::non_indexable;
    moved.indexability_reason = "Redirects";
    pages.push_back(moved);
  }
  {
    // Points at the redirect above, which makes a chain of two steps: older, old, shoes.
    core::PageRecord older = resource(kSite + "older", core::ResourceType::html, 301);
    older.fetch.headers = {{"Location", kSite + "old"}};
    older.fetch.final_url = kSite + "old";
    older.indexability = core::Indexability::non_indexable;
    older.indexability_reason = "Redirects";
    pages.push_back(older);
  }
  {
    const std::string boots =
        "Leather boots for hiking in the hills, with a firm sole, a padded collar, laces that "
        "hold all day and a lining that keeps your feet dry in the rain and warm in the snow";
    pages.push_back(fixture_page("boots", "Hiking Boots", "Hiking boots", boots));
    std::string other = boots;
    // Swaps one word for another of the same length, so the word count stays equal while the texts
    // differ in a single word, a change that leaves SimHashes close. The word "firm" must stay in
    // the text: without it find returns npos and replace throws.
    other.replace(other.find("firm"), 4, "hard");
    // Title and H1 differ from the first boots page, so the two are alike in their text only.
    pages.push_back(fixture_page("boots-2", "Hiking Boots Two", "Hiking boots again", other));
  }
  {
    core::PageRecord missing = resource(kSite + "missing", core::ResourceType::html, 404);
    missing.indexability = core::Indexability::non_indexable;
    pages.push_back(missing);  // no stored reason: the analysis gives one
  }
  {
    core::PageRecord noindex = fixture_page("noindex", "Hidden", "Hidden page", "Nothing to see on this page.");
    // The directive is stored in the page data as well as in the indexability below, so an
    // analysis that reads either one sees the same state.
    noindex.data->directives.noindex = true;
    noindex.data->directives.meta_robots = {"noindex"};
    noindex.indexability = core::Indexability::non_indexable;
    noindex.indexability_reason = "noindex";
    pages.push_back(noindex);
  }
  // Two passes with the names swapped: canon-a names canon-b and canon-b names canon-a, which
  // closes the loop.
  for (auto [from, to] : {std::pair{"canon-a", "canon-b"}, std::pair{"canon-b", "canon-a"}}) {
    core::PageRecord p = fixture_page(from, std::string("Canonical ") + from, "Canonical page",
                                      std::string("This page names ") + to + " as canonical.");
    p.data->canonicals = {kSite + to};
    p.indexability = core::Indexability::non_indexable;
    p.indexability_reason = "Canonical points elsewhere";
    pages.push_back(p);
  }
  {
    core::PageRecord en = fixture_page("en", "English", "English page", "This is the English page.");
    // Lists itself and the German page. The German page gets no hreflang, so the return link is
    // missing.
    en.data->hreflang = {{"en", kSite + "en"}, {"de", kSite + "de"}};
    pages.push_back(en);
    pages.push_back(fixture_page("de", "Deutsch", "Deutsche Seite", "Dies ist die deutsche Seite."));
    // fixture_page sets "en" on each page, so the language is replaced on the stored record.
    pages.back().data->lang = "de";
  }
  // Lies under /private/, the path that the robots.txt of fixture_site_facts closes.
  pages.push_back(fixture_page("private/page", "Private", "Private area", "Members only area of the shop."));
  // Gets no hyperlink in fixture_links, only the sitemap entry. A link to it from another page
  // would stop it being an orphan.
  pages.push_back(fixture_page("orphan", "Orphan", "Orphan page", "Only the sitemap lists this page."));
  pages.push_back(resource(kSite + "logo.png", core::ResourceType::image, 404));
  return pages;
}

// The links that give the pages their roles. The home page links to most of them, and canon-b,
// like the orphan, has no hyperlink to it. The sitemap entries use the sitemap's address as their
// source and include the 404 page. Apart from the outside address, each target has a record in
// fixture_pages.
inline std::vector<core::Link> fixture_links() {
  const std::string& s = kSite;
  return {
      link(s, s + "shoes"),
      link(s, s + "hats"),
      link(s, s + "old"),
      link(s, s + "missing"),
      link(s, s + "noindex"),
      link(s, s + "en"),
      link(s, s + "de"),
      link(s, s + "canon-a"),
      link(s, s + "private/page"),
      link(s, s + "logo.png", core::LinkKind::image),
      link(s, "https://elsewhere.test/"),
      link(s, s + "older"),
      link(s, s + "boots"),
      link(s, s + "boots-2"),
      link(s + "shoes", s),
      link(s + "shoes", s + "shoes-copy"),
      link(s + "hats", s),
      link(s + "noindex", s + "hats", core::LinkKind::hyperlink, true),
      link(s + "en", s),
      link(s + "de", s),
      link(s + "sitemap.xml", s, core::LinkKind::sitemap),
      link(s + "sitemap.xml", s + "shoes", core::LinkKind::sitemap),
      link(s + "sitemap.xml", s + "missing", core::LinkKind::sitemap),
      link(s + "sitemap.xml", s + "orphan", core::LinkKind::sitemap),
  };
}

// The only robots.txt group names GPTBot, so other crawlers are not restricted. The origin has no
// closing slash, unlike kSite.
inline core::SiteFacts fixture_site_facts() {
  return {.origin = "https://shop.test",
          .robots_txt = "User-agent: GPTBot\nDisallow: /private/\n",
          .llms_txt_status = 404};
}

}  // namespace quarnel::analysis::testing
