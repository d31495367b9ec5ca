/*
 * Grades one stored page against a keyword, given by the caller or taken from the page. The page's
 * texts are cut into words in the page's language, and a list of weighted checks is filled from
 * them, from the links to the page and from one walk over the crawl's other pages. That walk
 * gathers the similar pages' lengths and terms, so it has to come before the length check and the
 * related terms. Checks marked as skipped leave the score altogether instead of lowering it. A
 * failed read ends the grading with that error.
 */
#include "analysis/site/keyword_grade.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/main_keyword.h"
#include "analysis/site/ngrams.h"
#include "analysis/text_functions.h"

namespace quarnel::analysis {

namespace {

using Words = std::vector<std::string>;

// The walk over similar pages stops at this many, so on a large crawl the median and the related
// terms rest on the first 500 found.
constexpr std::uint64_t kMostPeers = 500;
constexpr std::size_t kMostRelated = 15;
constexpr std::size_t kFirstWords = 100;

// Overlapping matches count: "a a" occurs twice in "a a a". An empty phrase is turned away first,
// as it would otherwise match at every position.
std::size_t phrase_occurrences(const Words& w, const Words& k) {
  if (k.empty() || w.size() < k.size()) return 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i + k.size() <= w.size(); ++i) {
    if (std::equal(k.begin(), k.end(), w.begin() + static_cast<std::ptrdiff_t>(i))) ++n;
  }
  return n;
}

bool has_phrase(const Words& w, const Words& k) { return phrase_occurrences(w, k) > 0; }

// Looser than has_phrase: the words may stand in any order and apart. An empty `k` would give
// true, which is why the grader returns before its checks when the keyword has no words.
bool all_words_present(const Words& w, const Words& k) {
  return std::all_of(k.begin(), k.end(), [&](const std::string& word) {
    return std::find(w.begin(), w.end(), word) != w.end();
  });
}

std::string first_non_blank(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) {
    if (!is_blank(t)) return std::string(trim(t));
  }
  return {};
}

std::string url_path(std::string_view url) {
  if (auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  const auto slash = url.find('/');
  return slash == std::string_view::npos ? std::string() : std::string(url.substr(slash + 1));
}

std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// Yields pass or fail. Where a check does not apply, the caller overwrites the status with skipped
// afterwards.
GradeCheck check(std::string id, std::uint8_t weight, bool passed, std::string detail = {}) {
  return {std::move(id), passed ? CheckStatus::pass : CheckStatus::fail, weight, std::move(detail)};
}

}  // namespace

std::string_view check_status_name(CheckStatus status) {
  switch (status) {
    case CheckStatus::pass: return "pass";
    case CheckStatus::fail: return "fail";
    case CheckStatus::skipped: return "skipped";
  }
  // Reached by a value outside the three enumerators, as the switch has no default.
  return "fail";
}

store::StoreResult<std::optional<ContentGrade>> grade_page_for_keyword(
    store::CrawlReader& reader, const std::string& url, const std::optional<std::string>& keyword) {
  auto found = reader.page_record(url);
  if (!found) return core::fail(std::move(found).error());
  // An unknown page, or one stored without page data, is a success with an empty optional, not an
  // error.
  if (!*found || !(*found)->data) return std::optional<ContentGrade>();
  const core::PageRecord& record = **found;
  const core::PageData& data = *record.data;

  ContentGrade grade;
  grade.url = url;
  // Every text of the grade is read by the graded page's word language,
  // the keyword too: 登山用品 is the same two words wherever it stands.
  const core::text::WordLanguage language = page_word_language(data);
  std::optional<std::string> chosen;
  // The text whose words are looked for: the chosen keyword, but for a
  // stored one that is the page's own keyword cut by other segmenters
  // ("轻 量 防水 登山鞋" by ICU's break, in a file analysed before): that
  // one is read by today's words, and shown as stored.
  std::optional<std::string> searched;
  // A blank keyword counts as none given. The order is the caller's keyword, then the stored one,
  // then one worked out from the page.
  if (keyword && !is_blank(*keyword)) {
    chosen = std::string(trim(*keyword));
  } else if (record.main_keyword) {
    chosen = record.main_keyword;
    std::optional<std::string> today = page_main_keyword(data, language);
    if (today && same_keyword_text(*today, *chosen)) searched = std::move(today);
  } else {
    chosen = page_main_keyword(data, language);
  }
  if (!searched) searched = chosen;
  const Words k = searched ? tokenize_words(*searched, language) : Words{};
  // Without a usable keyword the caller still gets a grade, with its URL set and no checks, which
  // differs from the empty optional for a page that cannot be graded.
  if (!chosen || k.empty()) return std::optional<ContentGrade>(std::move(grade));
  grade.keyword = chosen;

  const std::string title = first_non_blank(data.titles);
  const std::string h1 = first_non_blank(data.h1);
  const std::string description = first_non_blank(data.meta_descriptions);
  const Words title_words = tokenize_words(title, language);
  const Words h1_words = tokenize_words(h1, language);
  const Words description_words = tokenize_words(description, language);
  const Words text_words = tokenize_words(data.text, language);
  const std::string path = url_path(url);
  // Separators become spaces so that the path falls into words: "trail-run/shoes.html" is read as
  // "trail run shoes html". The original path is kept for the detail text.
  std::string path_spaced = path;
  std::replace_if(path_spaced.begin(), path_spaced.end(),
                  [](char c) { return c == '-' || c == '/' || c == '.' || c == '_'; }, ' ');
  const Words path_words = tokenize_words(path_spaced, language);

  auto& checks = grade.checks;
  checks.push_back(check("keyword_in_title", 15, has_phrase(title_words, k), "title: " + title));
  // The length test comes first because std::equal would otherwise read past the end of a title
  // shorter than the keyword.
  checks.push_back(check("keyword_at_title_start", 5,
                         title_words.size() >= k.size() && std::equal(k.begin(), k.end(), title_words.begin())));
  checks.push_back(check("keyword_in_h1", 15, has_phrase(h1_words, k), "H1: " + h1));
  checks.push_back(check("keyword_in_url", 10, !path_words.empty() && all_words_present(path_words, k), path));
  checks.push_back(check("keyword_in_meta_description", 10, has_phrase(description_words, k)));
  {
    // The minimum keeps the range inside a text of fewer than 100 words.
    const Words first(text_words.begin(), text_words.begin() + static_cast<std::ptrdiff_t>(
                                                                  std::min(kFirstWords, text_words.size())));
    checks.push_back(check("keyword_in_first_100_words", 10, has_phrase(first, k)));
  }
  {
    const std::size_t occurrences = phrase_occurrences(text_words, k);
    // The share of the text's words taken up by the keyword, so a longer phrase weighs more: a
    // two-word keyword found 3 times in 200 words gives 2 * 3 * 100 / 200 = 3.0, which still
    // passes, while 4 times gives 4.0 and fails.
    const double density = text_words.empty() ? 0.0
                                              : static_cast<double>(k.size()) * static_cast<double>(occurrences) *
                                                    100.0 / static_cast<double>(text_words.size());
    GradeCheck c = check("keyword_density", 10, density >= 0.5 && density <= 3.0,
                         std::to_string(occurrences) + " time(s), " + fixed(density, 1) + "% of the words");
    // No text gives a density of 0 and thus a fail; skipping takes the check out of the score
    // instead.
    if (text_words.empty()) c.status = CheckStatus::skipped;
    checks.push_back(std::move(c));
  }
  {
    std::size_t with = 0;
    for (const std::string& h2 : data.h2) with += all_words_present(tokenize_words(h2, language), k);
    checks.push_back(check("keyword_in_h2", 5, with > 0,
                           std::to_string(with) + " of " + std::to_string(data.h2.size()) + " H2"));
  }
  {
    std::size_t with = 0;
    for (const core::ImageRef& image : data.images) {
      // An image without an alt attribute adds nothing here but still counts in the total shown.
      if (image.alt) with += all_words_present(tokenize_words(*image.alt, language), k);
    }
    GradeCheck c = check("keyword_in_image_alt", 5, with > 0,
                         std::to_string(with) + " of " + std::to_string(data.images.size()) + " images");
    if (data.images.empty()) c.status = CheckStatus::skipped;
    checks.push_back(std::move(c));
  }
  {
    auto links = reader.links_to(url);
    if (!links) return core::fail(std::move(links).error());
    std::size_t with = 0;
    for (const core::Link& link : *links) {
      // A page's links to itself are no inlinks, as its Inlinks figure counts them.
      if (link.kind == core::LinkKind::hyperlink && link.from != url) {
        with += all_words_present(tokenize_words(link.anchor, language), k);
      }
    }
    checks.push_back(check("inlink_anchor_with_keyword", 5, with > 0, std::to_string(with) + " inlink(s)"));
  }

  // Similar pages: internal pages whose text holds the keyword phrase.
  std::vector<std::uint64_t> peer_words;
  NgramStats peer_terms;
  NgramOptions term_options;
  term_options.min_n = 1;
  term_options.max_n = 3;
  term_options.skip_stopwords = true;
  // Returning true goes on to the next page, also for pages passed over; false ends the walk once
  // the limit is reached. Each peer's text is cut in that page's own language, while `k` keeps the
  // words made in the graded page's language.
  if (auto r = reader.all_page_records([&](const core::PageRecord& page) {
        if (page.url == url || !page.is_internal || !page.data || page.data->text.empty()) return true;
        const core::text::WordLanguage peer_language = page_word_language(*page.data);
        if (!has_phrase(tokenize_words(page.data->text, peer_language), k)) return true;
        peer_words.push_back(page.data->word_count);
        count_text_ngrams(peer_terms, page.data->text, term_options, peer_language);
        return peer_words.size() < kMostPeers;
      });
      !r) {
    return core::fail(std::move(r).error());
  }
  grade.peers = peer_words.size();

  {
    // The length is the page data's word count, by UAX #29's default rules
    // (an ideograph a word); where the text has Chinese or Japanese words,
    // which the other checks count by the dictionary, it says so.
    const std::uint64_t w = data.word_count;
    const bool dictionary_text = std::any_of(text_words.begin(), text_words.end(), [](const std::string& word) {
      return core::text::is_dictionary_segment(word);
    });
    const std::string words = std::to_string(w) + (dictionary_text ? " words by UAX #29" : " words");
    // With fewer than three similar pages a median says little, so a fixed 300 words is the bar.
    if (peer_words.size() < 3) {
      checks.push_back(check("content_length", 5, w >= 300,
                             words + " (300 or more is expected without similar pages to compare)"));
    } else {
      std::sort(peer_words.begin(), peer_words.end());
      // For an even count this is the upper of the two middle values: 200, 400, 600, 800 gives
      // 600.
      const std::uint64_t median = peer_words[peer_words.size() / 2];
      // Passes from 80% of the median, in whole numbers to avoid rounding: for a median of 600,
      // 480 words pass, since 480 * 5 equals 600 * 4, and 479 fail.
      checks.push_back(check("content_length", 5, !(w * 5 < median * 4),
                             words + ", the median of " + std::to_string(peer_words.size()) +
                                 " similar pages is " + std::to_string(median)));
    }
  }
  if (record.readability) {
    checks.push_back(check("readability", 5, *record.readability >= 50.0,
                           "Flesch reading ease " + fixed(*record.readability, 0)));
  } else {
    checks.push_back({"readability", CheckStatus::skipped, 5, ""});
  }

  unsigned applicable = 0, passed = 0;
  for (const GradeCheck& c : checks) {
    if (c.status == CheckStatus::skipped) continue;
    applicable += c.weight;
    if (c.status == CheckStatus::pass) passed += c.weight;
  }
  // Adding half the divisor rounds to the nearest whole number: 60 of 90 applicable points give
  // (6000 + 45) / 90 = 67. As `passed` cannot exceed `applicable`, the score stays within 100 and
  // fits its type.
  grade.score = applicable == 0 ? 0 : static_cast<std::uint8_t>((passed * 100 + applicable / 2) / applicable);

  if (grade.peers >= 3 && stop_word_language(data.lang)) {
    // Spaces around each word make the search below match whole words: " trail " is not found in "
    // trailing ".
    std::string own = " ";
    for (const std::string& word : text_words) own += word + " ";
    // A term must occur on 30% of the similar pages, rounded up, and on two at least: 3 peers need
    // 2 pages, 11 peers need 4.
    const std::uint64_t min_pages =
        std::max<std::uint64_t>(2, static_cast<std::uint64_t>(std::ceil(0.3 * static_cast<double>(grade.peers))));
    NgramOptions all;
    // A term's total count is no hurdle here; the filter below goes by the number of pages.
    all.min_count = 1;
    std::vector<NgramRow> rows = ngram_rows(std::move(peer_terms), all);
    // Drops terms that are too rare, that the page already uses, or that contain all the keyword's
    // words and so suggest nothing new.
    std::erase_if(rows, [&](const NgramRow& row) {
      return row.pages < min_pages || own.find(" " + row.ngram + " ") != std::string::npos ||
             all_words_present(tokenize_words(row.ngram, language), k);
    });
    // Most pages first, then longer phrases, then alphabetical order. The last step settles ties,
    // so the cut after 15 does not depend on the order the rows came in.
    std::sort(rows.begin(), rows.end(), [](const NgramRow& a, const NgramRow& b) {
      if (a.pages != b.pages) return a.pages > b.pages;
      if (a.n != b.n) return a.n > b.n;
      return a.ngram < b.ngram;
    });
    for (std::size_t i = 0; i < rows.size() && i < kMostRelated; ++i) grade.related.push_back(rows[i].ngram);
  }
  return std::optional<ContentGrade>(std::move(grade));
}

}  // namespace quarnel::analysis

namespace quarnel::core::json {

// The strings name the fields independently of the C++ members: renaming a member leaves the
// string as it is, and changing a string changes the name that goes with the record.
RecordDesc<analysis::GradeCheck> JsonRecord<analysis::GradeCheck>::describe() {
  using C = analysis::GradeCheck;
  return {"GradeCheck",
          {field<&C::id>("id"), field<&C::status>("status"), field<&C::weight>("weight"),
           field<&C::detail>("detail")}};
}

// `checks` holds GradeCheck records, which have their own description above.
RecordDesc<analysis::ContentGrade> JsonRecord<analysis::ContentGrade>::describe() {
  using G = analysis::ContentGrade;
  return {"ContentGrade",
          {field<&G::url>("url"), field<&G::keyword>("keyword"), field<&G::score>("score"),
           field<&G::checks>("checks"), field<&G::related>("related"), field<&G::peers>("peers")}};
}

}  // namespace quarnel::core::json
