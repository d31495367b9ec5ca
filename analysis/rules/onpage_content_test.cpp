/*
 * Checks which content, image, canonical and directive findings a page raises. Each table row
 * gives a case name, a change to apply to the page or the crawl settings (nullptr for none), and
 * the expected finding ids with their evidence text. The rows go to `expect_cases` with the id
 * prefixes to look at and the page from `words_page` as the starting point. That page has no
 * image, no canonical and no robots directive, so what a row expects follows from its own change
 * or from that absence.
 */
#include "analysis/rules/rule_cases.h"

namespace quarnel::analysis {
namespace {

using testing::RuleCase;

// The word count and the text are set separately and need not agree: the text has five words while
// the count says 400. A case can therefore move the count across a limit without changing what the
// readability score is computed from.
core::PageRecord words_page(std::uint64_t words = 400) {
  core::PageRecord page = testing::html_page("https://example.com/a");
  page.data->word_count = words;
  page.data->text = "Plain words for plain people.";
  page.data->titles = {"Shop"};
  return page;
}

// `std::nullopt` as alt means the attribute is absent and a blank string means it is there but
// empty; the two raise different findings. Images get a width and a height unless `sized` is
// false, so that cases about alt text do not also raise the missing size finding.
core::ImageRef image(std::string src, std::optional<std::string> alt, bool sized = true) {
  core::ImageRef i;
  i.src = std::move(src);
  i.alt = std::move(alt);
  if (sized) {
    i.width = "10";
    i.height = "10";
  }
  return i;
}

TEST(ContentRules, WordsSoft404PlaceholderReadabilityAndSize) {
  // The count is captured by value because the returned function runs long after this call has
  // ended. Both limits are exclusive: 75 words is low but no longer thin, 74 is both.
  const auto words = [](std::uint64_t n) {
    return [n](core::PageRecord& p, core::CrawlConfig&) { p.data->word_count = n; };
  };
  // Sets the language and a stored score. An absent language is scored, while a blank one or
  // French is not. A score of 30.0 is still difficult, 27.44 is very difficult and prints as 27.4,
  // and 50.0 raises nothing.
  const auto readable = [](std::optional<std::string> lang, std::optional<double> score) {
    return [=](core::PageRecord& p, core::CrawlConfig&) {
      p.data->lang = lang;
      p.readability = score;
    };
  };
  const std::vector<RuleCase> cases = {
      {"plenty of plain words", nullptr, {}},
      {"100 words", words(100), {{"content.low_content", "100 words"}}},
      {"74 words", words(74), {{"content.low_content", "74 words"}, {"content.thin_content", "74 words"}}},
      {"75 words", words(75), {{"content.low_content", "75 words"}}},
      {"an error page answering 200",
       [](auto& p, auto&) { p.data->titles = {"Page not found"}; },
       {{"content.soft_404", {}}}},
      {"an error title on a 203 page",
       [](auto& p, auto&) {
         // The same title raises the soft 404 on the unchanged page, so this row shows that the
         // status takes part in the decision and the title alone is not enough.
         p.data->titles = {"Page not found"};
         p.fetch.status = 203;
       },
       {}},
      {"placeholder text",
       [](auto& p, auto&) {
         // The stored score of 90 keeps readability out of this row. Three words of two syllables
         // each would compute to 206.835 - 3.045 - 169.2 = 34.59, which lies in the difficult
         // range and would add a second finding.
         p.data->text = "Lorem ipsum dolor.";
         p.readability = 90.0;
       },
       {{"content.lorem_ipsum", {}}}},
      {"a stored score of exactly 30", readable(std::string("EN-gb"), 30.0),
       {{"content.readability_difficult", "Flesch 30.0"}}},
      {"a stored score below 30", readable(std::nullopt, 27.44),
       {{"content.readability_very_difficult", "Flesch 27.4"}}},
      {"a score of exactly 50", readable(std::nullopt, 50.0), {}},
      {"French is not scored", readable(std::string(" fr "), 10.0), {}},
      {"a blank language is not scored", readable(std::string(" "), 10.0), {}},
      {"no words left in a page cut at the nesting limit",
       [](auto& p, auto&) {
         // On a whole page a count of 0 raises both low and thin content. Here the words may lie
         // behind the cut, so neither may be raised.
         p.data->word_count = 0;
         p.data->nesting_cut_at = 15000;
       },
       {}},
      {"no words left in a page cut at its size",
       [](auto& p, auto&) {
         // The size marker alone must silence the two word count findings, just as the nesting
         // marker does.
         p.data->word_count = 0;
         p.data->size_cut_at = 15000;
       },
       {}},
      {"a page of no words is never scored",
       [](auto& p, auto&) {
         // A score of 10 would be very difficult on a page with words. With a count of 0 it is
         // ignored, and as the page is not cut both count findings appear.
         p.readability = 10.0;
         p.data->word_count = 0;
       },
       {{"content.low_content", "0 words"}, {"content.thin_content", "0 words"}}},
      {"the score computed from the text",
       [](auto& p, auto&) {
         // The word count stays at 400, yet the expected score divides by the 4 words of this
         // text: the score takes its words from the text and not from the stored count.
         p.data->text = "Incomprehensibility notwithstanding, institutionalization perseveres.";
       },
       // 4 words, 1 sentence, 8 + 4 + 8 + 3 syllables: 206.835 - 4.06 - 486.45.
       {{"content.readability_very_difficult", "Flesch -283.7"}}},
      {"a megabyte", [](auto& p, auto&) { p.fetch.size_bytes = 1048576; }, {}},
      {"a byte more", [](auto& p, auto&) { p.fetch.size_bytes = 1048577; },
       {{"content.large_page", "1048577 bytes"}}},
  };
  // The prefix limits the comparison to content findings. The same page also raises
  // `directives.index` and `canonicals.missing`, as the tests below show, and these would spoil
  // the rows that expect nothing.
  testing::expect_cases(cases, {"content."}, words_page());
}

TEST(ImageRules, ListTheSourcesOfEachProblem) {
  const std::vector<RuleCase> cases = {
      {"no images", nullptr, {}},
      {"empty and missing alt",
       [](auto& p, auto&) { p.data->images = {image("/a", " "), image("/b", std::nullopt)}; },
       {{"images.missing_alt_text", "/a"},
        {"images.missing_alt_attribute", "/b"},
        {"accessibility.image_missing_alt", "/b"}}},
      {"a background image without alt",
       [](auto& p, auto&) {
         // The image has neither alt nor size, yet only the background finding is expected:
         // background images are left out of the alt and size rules.
         core::ImageRef bg = image("/bg", std::nullopt, false);
         bg.is_background = true;
         p.data->images = {bg};
       },
       {{"images.background_images", {}}}},
      {"long alt", [](auto& p, auto&) { p.data->images = {image("/a", " " + std::string(126, 'x') + " ")}; },
       {{"images.alt_over_chars", "/a"}}},
      {"four images without width",
       [](auto& p, auto&) {
         // The source "/1" comes twice on purpose. The evidence names three sources and counts the
         // fourth as "+1 more", so repeated sources are not merged.
         for (const char* src : {"/1", "/2", "/3", "/1"}) {
           core::ImageRef i = image(src, std::string("alt"));
           // The height stays at "10", which shows that one missing dimension is enough.
           i.width.reset();
           p.data->images.push_back(i);
         }
       },
       {{"images.missing_size_attributes", "/1, /2, /3 (+1 more)"}}},
  };
  // The second entry is a full id and not the `accessibility.` prefix, because that family also
  // holds findings that have nothing to do with images, such as `accessibility.empty_link_text`.
  testing::expect_cases(cases, {"images.", "accessibility.image_missing_alt"}, words_page());
}

TEST(CanonicalRules, TargetsComparedWithoutFragments) {
  // Replaces the whole list. With "/a#top", "/a" and "/b" on page "/a", the first two are the same
  // target once the fragment is gone: the count in the evidence is still 3, but the conflict lists
  // two URLs.
  const auto canonicals = [](std::vector<std::string> c) {
    return [c](core::PageRecord& p, core::CrawlConfig&) { p.data->canonicals = c; };
  };
  const std::vector<RuleCase> cases = {
      {"none", nullptr, {{"canonicals.missing", {}}}},
      {"all blank", canonicals({" ", ""}), {{"canonicals.missing", {}}}},
      {"self", canonicals({"https://example.com/a#top"}),
       {{"canonicals.contains_canonical", {}}, {"canonicals.self_referencing", {}}}},
      {"three, two distinct",
       canonicals({"https://example.com/a#top", "https://example.com/a", "https://example.com/b"}),
       {{"canonicals.contains_canonical", {}},
        {"canonicals.canonicalised", "https://example.com/b"},
        {"canonicals.multiple", "3 canonicals"},
        {"canonicals.multiple_conflicting", "https://example.com/a, https://example.com/b"}}},
      // A target no crawler can fetch names no other page.
      {"not http(s)", canonicals({"file:///usr/share/doc/a.html"}), {{"canonicals.contains_canonical", {}}}},
      {"relative, in the body",
       [](auto& p, auto&) {
         p.data->canonicals = {"https://example.com/a"};
         // The list holds the absolute URL, so the target still counts as self-referencing; that
         // it was written as a relative one is known from this flag alone.
         p.data->canonical_relative = true;
         p.data->elements_outside_head = {"link[rel=canonical]"};
       },
       {{"canonicals.contains_canonical", {}},
        {"canonicals.self_referencing", {}},
        {"canonicals.canonical_relative", {}},
        {"canonicals.outside_head", {}}}},
  };
  testing::expect_cases(cases, {"canonicals."}, words_page());
}

TEST(DirectiveRules, FlagsValuesRefreshAndConflicts) {
  const std::vector<RuleCase> cases = {
      {"nothing said", nullptr, {{"directives.index", {}}, {"directives.follow", {}}}},
      {"noindex from meta and header",
       [](auto& p, auto&) {
         auto& d = p.data->directives;
         // The tests fill in the directives by hand, so the texts and the flags must be kept in
         // step. The flags choose between index and noindex, and the texts supply the evidence,
         // where the "googlebot:" prefix is dropped.
         d.meta_robots = {"noindex, follow"};
         d.x_robots = {"googlebot: index"};
         d.noindex = true;
       },
       {{"directives.noindex", "noindex, follow, index"},
        {"directives.follow", {}},
        {"directives.x_robots_tag", "googlebot: index"},
        {"directives.conflicting", "noindex, follow, index"}}},
      // The conflict reads the directives that were applied, as the page's
      // indexability does: a line for another crawler applies to none.
      {"a header line for another crawler",
       [](auto& p, auto&) {
         auto& d = p.data->directives;
         d.meta_robots = {"index, follow"};
         d.x_robots = {"otherbot: noindex, nofollow"};
       },
       {{"directives.index", {}},
        {"directives.follow", {}},
        {"directives.x_robots_tag", "otherbot: noindex, nofollow"}}},
      {"noindex beside a header line for another crawler",
       [](auto& p, auto&) {
         auto& d = p.data->directives;
         d.meta_robots = {"noindex"};
         // The agent name covers both values after it. If it covered "index" only, "nofollow"
         // would show up in the noindex evidence; if it were ignored, the row would also raise a
         // conflict.
         d.x_robots = {"otherbot: index, nofollow"};
         d.noindex = true;
       },
       {{"directives.noindex", "noindex"},
        {"directives.follow", {}},
        {"directives.x_robots_tag", "otherbot: index, nofollow"}}},
      {"a header line for the crawl's own agent",
       [](auto& p, auto& c) {
         // Written with capitals here and in lower case in the header, so the row also shows that
         // agent names match regardless of case.
         c.robots_user_agent = "ShopBot";
         auto& d = p.data->directives;
         d.meta_robots = {"index"};
         // One header line addresses two agents. "nofollow" stays with otherbot and "noindex" goes
         // to the crawl's agent, which gives "index, noindex" as applied values and thus a
         // conflict.
         d.x_robots = {"otherbot: nofollow, shopbot: noindex"};
         d.noindex = true;
       },
       {{"directives.noindex", "index, noindex"},
        {"directives.follow", {}},
        {"directives.x_robots_tag", "otherbot: nofollow, shopbot: noindex"},
        {"directives.conflicting", "index, noindex"}}},
      {"none and friends",
       [](auto& p, auto&) {
         auto& d = p.data->directives;
         // The colon in "max-snippet:-1" must not be taken for the end of an agent name: the
         // evidence keeps the value whole.
         d.meta_robots = {"none, noarchive, nosnippet, noimageindex, max-snippet:-1"};
         // "none" is reported beside noindex and nofollow, not in place of them, so the three
         // flags are set together.
         d.noindex = d.nofollow = d.none = d.noarchive = d.nosnippet = d.noimageindex = true;
         d.max_snippet = "-1";
         d.max_image_preview = "large";
         d.unavailable_after = "2030-01-01";
         d.outside_head = true;
       },
       {{"directives.noindex", "none, noarchive, nosnippet, noimageindex, max-snippet:-1"},
        {"directives.nofollow", {}},
        {"directives.none", {}},
        {"directives.noarchive", {}},
        {"directives.nosnippet", {}},
        {"directives.noimageindex", {}},
        {"directives.max_snippet", "-1"},
        {"directives.max_image_preview", "large"},
        {"directives.unavailable_after", "2030-01-01"},
        {"directives.outside_head", {}}}},
      {"a meta refresh",
       [](auto& p, auto&) { p.data->meta_refresh = "0; url=/b"; },
       {{"directives.index", {}},
        {"directives.follow", {}},
        {"directives.refresh", "0; url=/b"},
        {"response_codes.redirection_meta_refresh", "0; url=/b"}}},
      {"a Refresh header only",
       [](auto& p, auto&) { p.fetch.headers = {{"REFRESH", "5"}}; },
       {{"directives.index", {}}, {"directives.follow", {}}, {"directives.refresh", {}}}},
  };
  // The meta refresh id is named as well so that the last row can prove its absence: a Refresh
  // header, found whatever its case, raises `directives.refresh` without evidence and no
  // redirection finding.
  testing::expect_cases(cases, {"directives.", "response_codes.redirection_meta_refresh"}, words_page());
}

}  // namespace
}  // namespace quarnel::analysis
