/*
 * Exercises the link, hreflang and AMP rules on page records built by hand instead of parsed from
 * HTML. One test calls the host helpers directly; the other three hand expect_cases a table of
 * cases, the id prefixes under test and the base page from linked_page. A case holds a name, a
 * change to the page or config, and the findings it should raise. A null change leaves the base
 * page as it is, so the first row of a table shows what the untouched page raises.
 */
#include "analysis/rules/link_tests.h"
#include "analysis/rules/rule_cases.h"

namespace quarnel::analysis {
namespace {

using core::LinkKind;
using testing::RuleCase;

// The defaults form an ordinary link with a descriptive anchor, so a case that passes just a URL
// does not set off the anchor rules.
core::Link link(std::string to, std::string anchor = "Blue widgets", LinkKind kind = LinkKind::hyperlink) {
  core::Link l;
  l.to = std::move(to);
  l.anchor = std::move(anchor);
  l.kind = kind;
  return l;
}

core::HreflangRef alternate(std::string lang, std::string url) {
  return core::HreflangRef{std::move(lang), std::move(url), core::HreflangSource::html};
}

// The single internal link keeps links.no_internal_outlinks quiet in cases about something else. A
// case that assigns its own list replaces it and must supply an internal link again unless it
// wants that finding.
core::PageRecord linked_page() {
  core::PageRecord page = testing::html_page("https://example.com/a");
  page.data->links = {link("https://example.com/b")};
  return page;
}

TEST(LinkTests, SameSiteComparesHostsAndPorts) {
  core::CrawlConfig config;
  const core::PageRecord page = testing::html_page("https://example.com/a");
  // The context is built before crawl_subdomains is switched on below, and the shop.example.com
  // expectation after the switch holds only if the context sees the changed config.
  RuleContext context(page, config);
  EXPECT_TRUE(same_site(context, link("https://www.example.com/x")));
  EXPECT_TRUE(same_site(context, link("HTTPS://EXAMPLE.com:443/x")));
  EXPECT_FALSE(same_site(context, link("https://shop.example.com/x")));
  EXPECT_FALSE(same_site(context, link("https://example.com:8443/x")));
  EXPECT_FALSE(same_site(context, link("mailto:a@example.com")));
  config.crawl_subdomains = true;
  EXPECT_TRUE(same_site(context, link("https://shop.example.com/x")));
  // A subdomain has to match at a dot. "badexample.com" ends in "example.com" as plain text, yet
  // it is a separate host.
  EXPECT_FALSE(same_site(context, link("https://badexample.com/x")));

  // An IPv6 host has colons of its own, so the port is what follows the closing bracket. Without
  // one, http means port 80, which differs from 8080.
  const core::PageRecord on_port = testing::html_page("http://[::1]:8080/a");
  RuleContext port_context(on_port, config);
  EXPECT_TRUE(same_site(port_context, link("http://[::1]:8080/b")));
  EXPECT_FALSE(same_site(port_context, link("http://[::1]/b")));

  EXPECT_TRUE(is_web_link(link("  HTTP://x.test/")));
  EXPECT_FALSE(is_web_link(link("javascript:void(0)")));
  for (const char* host : {"localhost", "a.localhost", "127.0.0.1", "127.1.2.3", "0.0.0.0", "[::1]"}) {
    EXPECT_TRUE(is_local_host(host)) << host;
  }
  EXPECT_FALSE(is_local_host("localhost.example.com"));
}

TEST(HreflangRules, AnnotationsOfThePage) {
  // The returned lambda captures the list by value, because the parameter is gone by the time the
  // case runs.
  const auto hreflang = [](std::vector<core::HreflangRef> refs) {
    return [refs](core::PageRecord& p, core::CrawlConfig&) { p.data->hreflang = refs; };
  };
  // Languages are compared trimmed and without regard to case, so "en" and "EN " clash and are
  // reported as "en". The clash needs two different URLs: /a and /a#top are one address once the
  // fragment is ignored, so that pair raises nothing more.
  const std::vector<RuleCase> cases = {
      {"none", nullptr, {{"hreflang.missing", {}}}},
      {"self and x-default", hreflang({alternate("en", "https://example.com/a#x"),
                                       alternate("X-Default", "https://example.com/")}),
       {{"hreflang.contains_hreflang", {}}}},
      {"the same language twice",
       hreflang({alternate("en", "https://example.com/a"), alternate("EN ", "https://example.com/b"),
                 alternate("x-default", "https://example.com/")}),
       {{"hreflang.contains_hreflang", {}}, {"hreflang.multiple_entries", "en"}}},
      {"the same language twice to one URL",
       hreflang({alternate("en", "https://example.com/a"), alternate("en", "https://example.com/a#top"),
                 alternate("x-default", "https://example.com/")}),
       {{"hreflang.contains_hreflang", {}}}},
      {"invalid codes, no self, no x-default",
       hreflang({alternate("en_US", "https://example.com/b"), alternate("en-UK", "https://example.com/c")}),
       {{"hreflang.contains_hreflang", {}},
        {"hreflang.incorrect_codes", "en_US, en-UK"},
        {"hreflang.missing_self_reference", {}},
        {"hreflang.missing_x_default", {}}}},
      {"self through the final URL",
       [](auto& p, auto&) {
         // The annotation names the address the fetch ended at, not the one requested, and that is
         // enough to count as a self reference.
         p.fetch.final_url = "https://example.com/final";
         p.data->hreflang = {alternate("de", "https://example.com/final"),
                             alternate("x-default", "https://example.com/")};
       },
       {{"hreflang.contains_hreflang", {}}}},
      {"in the body, on a page canonicalised elsewhere",
       [](auto& p, auto&) {
         p.data->hreflang = {alternate("de", "https://example.com/a"), alternate("x-default", "https://example.com/")};
         p.data->elements_outside_head = {"link[rel=alternate]"};
         // The first canonical is the page itself, since its fragment is ignored. The second
         // points elsewhere, and one such entry is enough to raise the finding.
         p.data->canonicals = {"https://example.com/a#x", "https://example.com/other"};
       },
       {{"hreflang.contains_hreflang", {}}, {"hreflang.outside_head", {}}, {"hreflang.not_using_canonical", {}}}},
      {"with a canonical no crawler can fetch",
       [](auto& p, auto&) {
         p.data->hreflang = {alternate("de", "https://example.com/a"), alternate("x-default", "https://example.com/")};
         // A file: address cannot be the canonical of a web page, so it is passed over instead of
         // being taken as a different page.
         p.data->canonicals = {"file:///usr/share/doc/a.html"};
       },
       {{"hreflang.contains_hreflang", {}}}},
  };
  testing::expect_cases(cases, {"hreflang."}, linked_page());
}

TEST(LinkRules, OutlinksAnchorsAndLocalHosts) {
  const auto links = [](std::vector<core::Link> l) {
    return [l](core::PageRecord& p, core::CrawlConfig&) { p.data->links = l; };
  };
  // 51 external links plus one internal one. The expected detail says 51, not 52, and the internal
  // link keeps the missing-internal-links finding out of the result.
  std::vector<core::Link> fifty_one_external;
  for (int i = 0; i < 51; ++i) fifty_one_external.push_back(link("https://other" + std::to_string(i) + ".test/"));
  fifty_one_external.push_back(link("https://example.com/b"));
  // The anchor is blank but the alt text names the link, so it counts neither as lacking an anchor
  // nor as empty link text.
  core::Link with_alt = link("https://example.com/c", " ");
  with_alt.alt = "Logo";
  core::Link nofollow = link("https://example.com/d");
  nofollow.nofollow = true;
  // In the anchors case the blank anchor of /e is reported twice, by URL and as a count. " Read
  // more » " is recognised as generic despite the trailing mark, and its detail is trimmed but
  // keeps that mark.
  const std::vector<RuleCase> cases = {
      {"one internal link", nullptr, {}},
      {"deep", [](auto& p, auto&) { p.depth = 6; }, {{"links.high_crawl_depth", "depth 6"}}},
      {"51 external links", links(fifty_one_external), {{"links.high_external_outlinks", "51 external outlinks"}}},
      {"external limit of a small high-outlinks limit",
       [&](core::PageRecord& p, core::CrawlConfig& c) {
         // Eleven external links are enough once high_outlinks is 50, so the external limit moves
         // with that threshold. The page has twelve links in total, far below 50 itself.
         std::vector<core::Link> l(fifty_one_external.begin(), fifty_one_external.begin() + 11);
         l.push_back(link("https://example.com/b"));
         p.data->links = l;
         c.thresholds.high_outlinks = 50;
       },
       {{"links.high_external_outlinks", "11 external outlinks"}}},
      {"many internal links",
       [](auto& p, auto& c) {
         c.thresholds.high_outlinks = 2;
         p.data->links = {link("https://example.com/1"), link("https://example.com/2"), link("https://example.com/3")};
       },
       {{"links.high_internal_outlinks", "3 internal outlinks"}}},
      {"only mail and script links",
       links({link("mailto:a@example.com"), link("javascript:go()")}),
       {{"links.no_internal_outlinks", {}}}},
      {"no links left in a page cut at the nesting limit",
       [](auto& p, auto&) {
         // An empty list proves nothing on a page that was cut, since links may have stood after
         // the cut. The same holds for the size cut in the next case.
         p.data->links.clear();
         p.data->nesting_cut_at = 15000;
       },
       {}},
      {"no links left in a page cut at its size",
       [](auto& p, auto&) {
         p.data->links.clear();
         p.data->size_cut_at = 15000;
       },
       {}},
      {"nofollow, empty and generic anchors",
       links({nofollow, link("https://example.com/e", "  "), with_alt, link("https://example.com/f", " Read more \u00bb ")}),
       {{"links.internal_nofollow_outlinks", "https://example.com/d"},
        {"links.internal_outlinks_no_anchor", "https://example.com/e"},
        {"links.non_descriptive_anchor", "Read more \u00bb"},
        {"accessibility.empty_link_text", "1 link(s)"}}},
      {"identifiers are not generic anchors: calls, options, words of the page's code",
       [](auto& p, auto&) {
         // "read()" and "--details" are spared by their form and "continue" because it is among
         // the page's code words. "More" is in neither group and is still reported.
         p.data->links = {link("https://example.com/io", "read()"), link("https://example.com/cli", "--details"),
                          link("https://example.com/kw", "continue"), link("https://example.com/more", "More")};
         p.data->code_words = {"continue", "break"};
       },
       {{"links.non_descriptive_anchor", "More"}}},
      {"a link whose text is code names it, whatever its letter case",
       [](auto& p, auto&) {
         // "Continue" is spared through code_anchors here, with code_words left empty; the spaces
         // around the anchor do not prevent the match.
         p.data->links = {link("https://example.com/ast", " Continue "), link("https://example.com/more", "Read more")};
         p.data->code_anchors = {"Continue"};
       },
       {{"links.non_descriptive_anchor", "Read more"}}},
      {"a public page linking to local hosts",
       links({link("https://example.com/b"), link("http://127.0.0.1/"), link("http://localhost:8080/x")}),
       {{"links.outlinks_to_localhost", "http://127.0.0.1/, http://localhost:8080/x"}}},
      {"a page on localhost linking to a local host",
       [](auto& p, auto&) {
         // The page is itself on a local host, so links to local hosts are expected there. The
         // first link is also internal, which avoids links.no_internal_outlinks.
         p.url = "http://localhost/a";
         p.data->links = {link("http://localhost/b"), link("http://127.0.0.1/")};
       },
       {}},
      {"counted unnamed links decide",
       [](auto& p, auto&) {
         // The second link has no anchor, but a stored count of zero takes precedence over
         // counting the list. That link is external, so the rule on internal anchors stays quiet
         // too.
         p.data->unnamed_links = 0;
         p.data->links = {link("https://example.com/b"), link("https://other.test/", "")};
       },
       {}},
  };
  // The second id is named in full because link cases raise it although it lies outside the
  // "links." prefix.
  testing::expect_cases(cases, {"links.", "accessibility.empty_link_text"}, linked_page());
}

TEST(AmpRules, AmpPagesAndLinks) {
  // A blank canonical counts as missing. A link of kind amp and a filled amp_html_url are two
  // separate ways to raise the same finding, and neither makes the page an AMP page.
  const std::vector<RuleCase> cases = {
      {"not amp", nullptr, {}},
      {"an amp page with a blank canonical",
       [](auto& p, auto&) {
         p.data->is_amp = true;
         p.data->canonicals = {" "};
       },
       {{"amp.pages", {}}, {"amp.missing_canonical", {}}}},
      {"a non-indexable amp page",
       [](auto& p, auto&) {
         p.data->is_amp = true;
         p.data->canonicals = {"https://example.com/a"};
         p.indexability = core::Indexability::non_indexable;
       },
       {{"amp.pages", {}}, {"amp.non_indexable_amp", {}}}},
      {"an amp link", [](auto& p, auto&) { p.data->links.push_back(link("https://example.com/amp", "", LinkKind::amp)); },
       {{"amp.has_amp_link", {}}}},
      {"an amphtml address", [](auto& p, auto&) { p.data->amp_html_url = "https://example.com/amp"; },
       {{"amp.has_amp_link", {}}}},
  };
  testing::expect_cases(cases, {"amp."}, linked_page());
}

}  // namespace
}  // namespace quarnel::analysis
