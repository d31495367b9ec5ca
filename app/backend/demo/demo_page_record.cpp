/*
 * Builds a page's record afresh on each call from the page's generated properties and the
 * catalogue's rules, so the same page number and page count describe the same page. Indexability
 * is settled first, because its noindex and canonical decisions are used again in the headers and
 * the content. The fetch follows, and whatever isn't an HTML page with content returns there,
 * without page data. For the rest come links, scores and content, where the text helpers bend a
 * generated title or description until it shows the defect its rule names. Between calls only the
 * rules' catalogue positions are kept.
 */
#include "app/backend/demo/demo_page_record.h"

#include <array>
#include <cstdio>
#include <string>

#include "app/backend/demo/demo_filter_catalog.h"
#include "app/backend/demo/demo_links.h"
#include "app/backend/demo/demo_site.h"
#include "core/config/crawl_config.h"
#include "core/text/unicode.h"

namespace quarnel::app::demo {
namespace {

// The catalogue rows the record consults, looked up once.
enum Rule : std::size_t {
  // The order here is the order of kRuleIds, since a rule's number picks its id. A new rule goes
  // before kRuleCount and at the same place in both lists.
  kNoindex, kCanonicalised, kMissingHsts, kMissingCsp, kXRobots, kInSitemap, kExactDuplicates, kNearDuplicates,
  kSpellingErrors, kTitleMissing, kTitleDuplicate, kTitleOver60, kTitleBelow30, kTitleMultiple, kDescMissing,
  kDescDuplicate, kDescOver155, kDescBelow70, kH1Missing, kH1Over70, kH1Multiple, kH2Missing, kCanonicalMissing,
  kCanonicalRelative, kNofollow, kLangMissing, kViewportMissing, kLowContent, kOgMissing, kOgImageMissing,
  kTwitterMissing, kStructuredContains, kRuleCount
};

// Each id must be one the filter catalogue knows: rule_rows takes its position without testing for
// a miss.
constexpr std::array<std::string_view, kRuleCount> kRuleIds = {
    "directives.noindex", "canonicals.canonicalised", "security.missing_hsts", "security.missing_csp",
    "directives.x_robots", "sitemaps.in_sitemap", "content.exact_duplicates", "content.near_duplicates",
    "content.spelling_errors", "page_titles.missing", "page_titles.duplicate", "page_titles.over_60",
    "page_titles.below_30", "page_titles.multiple", "meta_description.missing", "meta_description.duplicate",
    "meta_description.over_155", "meta_description.below_70", "h1.missing", "h1.over_70", "h1.multiple",
    "h2.missing", "canonicals.missing", "canonicals.relative", "directives.nofollow", "accessibility.lang_missing",
    "mobile.missing_viewport", "content.low_content", "social.og_missing", "social.og_image_missing",
    "social.twitter_missing", "structured_data.contains"};

// Turns the ids into catalogue positions on the first call and keeps them. The language runs a
// local static's initialiser once even when threads arrive together, so later calls just read the
// array.
const std::array<std::size_t, kRuleCount>& rule_rows() {
  static const std::array<std::size_t, kRuleCount> rows = [] {
    std::array<std::size_t, kRuleCount> out{};
    for (std::size_t i = 0; i < kRuleCount; ++i) out[i] = *demo_filter_position(kRuleIds[i]);
    return out;
  }();
  return rows;
}

bool matches(const DemoPage& page, Rule rule) { return demo_filter_matches(page, rule_rows()[rule]); }

std::string hex16(std::uint64_t value) {
  // Sixteen digits and the closing zero. Small values are padded, so 255 becomes 00000000000000ff
  // and every hash has the same length.
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
  return buffer;
}

std::string_view content_type_of(DemoType type) {
  switch (type) {
    case DemoType::html: return "text/html; charset=UTF-8";
    case DemoType::js: return "application/javascript";
    case DemoType::css: return "text/css";
    case DemoType::image: return "image/jpeg";
    case DemoType::pdf: return "application/pdf";
    default: return "application/octet-stream";
  }
}

// The first `count` characters (scalar values) of a text.
std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  std::size_t seen = 0;
  while (end < text.size()) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so only a byte that starts a character is
    // counted, and the cut falls just before the start of one. One character of "éa" is therefore
    // two bytes, and a text shorter than `count` comes back whole.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) {
      if (seen == count) break;
      ++seen;
    }
    ++end;
  }
  return std::string(text.substr(0, end));
}

// A title without the bar comes back whole, because find then gives npos and substr takes
// everything.
std::string before_bar(std::string_view title) { return std::string(title.substr(0, title.find(" | "))); }

std::uint32_t pixel_estimate(std::string_view text, float per_char) {
  const float px = static_cast<float>(core::text::scalar_count(text)) * per_char;
  if (!(px > 0)) return 0;
  if (px >= 4294967295.0f) return 4294967295U;
  return static_cast<std::uint32_t>(px);
}

std::vector<std::string> titles_of(const DemoPage& page) {
  std::vector<std::string> titles;
  std::string title = demo_page_title(page);
  const std::string suffix = " | " + std::string(kShopName);
  // The cases exclude one another in this order, so a page that matches several shows the first. A
  // missing title returns at once, which also keeps the second title further down off such a page.
  if (matches(page, kTitleMissing)) {
    return titles;
  } else if (matches(page, kTitleDuplicate)) {
    DemoPage copy = page;
    // Pages whose index leaves the same remainder share these values: pages 5 and 42 both get the
    // hash mix64(5) and section 5. Titles made from those two values are then the same.
    copy.hash = mix64(page.index % 37);
    copy.section = (page.index % 37) & 7;
    title = demo_page_title(copy);
  } else if (matches(page, kTitleOver60)) {
    // The shop's name comes off first so that it doesn't end up in the middle. The text added next
    // is 59 characters long, so a remaining title of two or more goes past 60.
    if (title.ends_with(suffix)) title.resize(title.size() - suffix.size());
    title += " - Buy Online with Free Delivery and Easy Returns Worldwide";
  } else if (matches(page, kTitleBelow30)) {
    // Eighteen characters at most, well under the 30 of the rule.
    title = first_chars(before_bar(title), 18);
  }
  titles.push_back(std::move(title));
  if (matches(page, kTitleMultiple)) titles.emplace_back(kShopName);
  return titles;
}

std::vector<std::string> descriptions_of(const DemoPage& page) {
  std::vector<std::string> out;
  std::string description = demo_description(page.hash);
  if (matches(page, kDescMissing)) {
    return out;
  } else if (matches(page, kDescDuplicate)) {
    // Pages 3 and 56 both leave 3, so both take the description made from page 3's hash.
    description = demo_description(demo_page(page.index % 53).hash);
  } else if (matches(page, kDescOver155)) {
    description += " Discover more ways to explore with our complete range of outdoor equipment.";
  } else if (matches(page, kDescBelow70)) {
    description = first_chars(description, 48);
  }
  out.push_back(std::move(description));
  return out;
}

}  // namespace

std::string_view demo_status_text(std::uint16_t status) {
  switch (status) {
    case 0: return "No Response";
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 410: return "Gone";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "";
  }
}

core::PageRecord demo_page_record(std::uint64_t n, std::uint64_t page_count) {
  const DemoPage page = demo_page(n);
  const std::string url = demo_page_url(page);
  const bool html_page = page.is_html_page();
  // The modulus for redirect and canonical targets. Keeping it at 2 or more rules out a division
  // by zero in an empty crawl.
  const std::uint64_t m = page_count < 3 ? 2 : page_count;
  const std::uint16_t status = page.status;
  const bool redirect = status >= 300 && status <= 399;

  core::PageRecord record;
  record.url = url;
  record.depth = page.depth;
  record.is_internal = page.internal;
  // The number is carried over as it is, so DemoType and core::ResourceType must number their
  // kinds alike.
  record.resource_type = static_cast<core::ResourceType>(page.resource_type);
  record.blocked_by_robots = page.blocked_by_robots;

  // Indexability, in the engine's order of reasons.
  namespace reason = core::indexability_reason;
  bool noindex = false;
  bool canonicalised = false;
  auto non_indexable = [&](std::string_view why) {
    record.indexability = core::Indexability::non_indexable;
    record.indexability_reason = std::string(why);
  };
  // The first reason that applies is the one recorded: a page blocked by robots says so even if
  // its status is an error. The catalogue's noindex and canonical rules are asked only when
  // nothing above them applied, so both flags stay false for other pages.
  if (page.blocked_by_robots) {
    non_indexable(reason::kDisallowedInRobots);
  } else if (status == 0) {
    non_indexable(reason::kUnreachable);
  } else if (redirect) {
    non_indexable(reason::kRedirects);
  } else if (status >= 500 && status <= 599) {
    non_indexable(reason::k5xxError);
  } else if (status >= 400 && status <= 499) {
    non_indexable(reason::k4xxError);
  } else if (html_page) {
    noindex = matches(page, kNoindex);
    // Noindex wins over a canonical elsewhere, so the two flags are never true together.
    canonicalised = !noindex && matches(page, kCanonicalised);
    if (noindex) {
      non_indexable(reason::kNoindex);
    } else if (canonicalised) {
      non_indexable(reason::kCanonicalElsewhere);
    }
  }

  // The fetch.
  core::FetchResult& fetch = record.fetch;
  fetch.url = url;
  fetch.status = status;
  fetch.status_text = std::string(demo_status_text(status));
  fetch.response_ms = page.response_ms;
  const std::string content_type(content_type_of(page.resource_type));
  // Status 0 means no answer came, so such a page has neither a content type, a size nor response
  // headers.
  if (status != 0) {
    fetch.content_type = content_type;
    fetch.size_bytes = page.size_bytes;
  }
  std::string location;
  if (redirect) {
    // The target follows from the page's own hash, so a redirect leads to the same place each time
    // the record is built. The chain holds this one hop, and final_url is its target.
    location = demo_page_url(demo_page(mix64(page.hash ^ 0xABULL) % m));
    fetch.redirect_chain.push_back({url, status, location});
  }
  fetch.final_url = redirect ? location : url;
  fetch.request_headers = {{"user-agent", "Mozilla/5.0 (compatible; Quarnel/" + std::string(core::program_version()) + ")"},
                           {"accept", "text/html,*/*;q=0.8"},
                           {"accept-encoding", "gzip, br"}};
  if (status != 0) {
    auto& h = fetch.headers;
    // The status line is stored as the first header, such as "HTTP/2" with "200 OK".
    h.emplace_back("HTTP/2", std::to_string(status) + " " + fetch.status_text);
    h.emplace_back("date", "Sat, 07 Nov 2026 16:00:12 GMT");
    h.emplace_back("content-type", content_type);
    h.emplace_back("content-length", std::to_string(page.size_bytes));
    h.emplace_back("server", "nginx/1.27.2");
    h.emplace_back("cache-control", page.is_html() ? "max-age=300, public" : "max-age=31536000, immutable");
    h.emplace_back("vary", "Accept-Encoding");
    if (page.is_html()) {
      if (!matches(page, kMissingHsts)) h.emplace_back("strict-transport-security", "max-age=63072000; includeSubDomains");
      if (!matches(page, kMissingCsp)) h.emplace_back("content-security-policy", "default-src 'self'; img-src * data:");
    }
    if (html_page && matches(page, kXRobots)) h.emplace_back("x-robots-tag", noindex ? "noindex" : "all");
    if (redirect) h.emplace_back("location", location);
  }
  // Gives cookies to about one page in three, from the hash bits above the lowest nine: a hash of
  // 1536 gives 3 and gets them, 512 gives 1 and doesn't.
  if (html_page && (page.hash / 512) % 3 == 0) {
    fetch.cookies = {"session_id=" + hex16(page.hash) + "; Path=/; HttpOnly; Secure; SameSite=Lax",
                     "cookie_consent=pending; Path=/; Max-Age=31536000"};
  }

  if (!html_page) {
    if (page.internal && page.resource_type == DemoType::image && status == 200) {
      // An image that was fetched is shown with at least one link to it, even where the link
      // generator has none.
      record.inlinks = static_cast<std::uint32_t>(std::max<std::size_t>(demo_inlinks(n, page_count).size(), 1));
    }
    // Leaving here keeps record.data empty, which is how callers tell that a URL has no page
    // content.
    return record;
  }

  // An HTML page: links, scores and content.
  const auto inlinks = demo_inlinks(n, page_count);
  const auto outlinks = demo_outlinks(n, page_count);
  record.inlinks = static_cast<std::uint32_t>(inlinks.size());
  // Takes off a sixth, rounded down: 20 inlinks give 17 unique ones, and up to 5 give the same
  // number.
  record.unique_inlinks = record.inlinks - record.inlinks / 6;
  record.outlinks = static_cast<std::uint32_t>(outlinks.size());
  for (std::uint64_t t : outlinks) record.external_outlinks += demo_page(t).internal ? 0 : 1;
  // The hash gives a base of 60 to 126, which is divided by a factor that grows with depth and
  // then capped at 100. A hash share of 30 at depth 1 gives 80 / 2.4, about 33.3; a share of 75 at
  // depth 0 gives 110 and is cut to 100.
  record.link_score = std::min(100.0, (static_cast<double>((page.hash >> 5) % 100) / 150.0 + 0.6) * 100.0 /
                                          (page.depth * 1.4 + 1.0));
  record.readability = static_cast<double>((page.hash >> 15) % 5500) / 100.0 + 35.0;
  record.in_sitemap = matches(page, kInSitemap);
  const bool exact_duplicate = matches(page, kExactDuplicates);
  // Pages 100 and 197 both point to page 3. The content hash further down uses the same remainder,
  // so all duplicates of one page carry one hash; the two must change together.
  if (exact_duplicate) record.duplicate_of = demo_page_url(demo_page(n % 97));
  if (matches(page, kNearDuplicates)) {
    record.near_duplicate_of = demo_page_url(demo_page(n % 89 + 1));
    // Between 0.900 and 0.989, so a near duplicate never reads as an exact one.
    record.near_duplicate_similarity = static_cast<double>((page.hash >> 11) % 90) / 1000.0 + 0.9;
  }
  if (matches(page, kSpellingErrors)) record.spelling_errors = {"outdor", "waterprof"};

  core::PageData data;
  data.titles = titles_of(page);
  data.meta_descriptions = descriptions_of(page);
  if ((page.hash / 1073741824) % 100 < 18) data.meta_keywords = {"outdoor, camping, hiking, gear"};
  if (!data.titles.empty()) record.title_px = pixel_estimate(data.titles.front(), 6.1f);
  if (!data.meta_descriptions.empty()) record.desc_px = pixel_estimate(data.meta_descriptions.front(), 5.6f);

  if (!matches(page, kH1Missing)) {
    // The heading is the title without the shop's name, so the titles have to be filled in before
    // this step.
    std::string h1 = data.titles.empty() ? std::string() : before_bar(data.titles.front());
    if (matches(page, kH1Over70)) h1 += " - the complete buyer's guide to choosing, fitting and caring for it";
    data.h1.push_back(std::move(h1));
    if (matches(page, kH1Multiple)) data.h1.emplace_back("Welcome");
  }
  if (!matches(page, kH2Missing)) data.h2 = {std::string(demo_noun(page.hash)) + " features", "Customer reviews"};

  if (canonicalised) {
    // Follows the decision made for the indexability, so a page reported as canonicalised names a
    // canonical made from its hash. Other pages name themselves, unless the missing-canonical rule
    // matches.
    data.canonicals = {demo_page_url(demo_page(mix64(page.hash) % m))};
  } else if (!matches(page, kCanonicalMissing)) {
    data.canonicals = {url};
  }
  data.canonical_relative = matches(page, kCanonicalRelative);

  data.directives.noindex = noindex;
  data.directives.nofollow = matches(page, kNofollow);
  if (noindex) {
    data.directives.meta_robots = {"noindex, follow"};
  } else if (((page.hash >> 7) & 3) == 0) {
    data.directives.meta_robots = {"index, follow"};
  }

  if (!matches(page, kLangMissing)) data.lang = "en";
  data.charset = "utf-8";
  if (!matches(page, kViewportMissing)) data.viewport = "width=device-width, initial-scale=1";

  std::uint64_t words = page.word_count;
  // Cuts a longer page down to 150 words and leaves a shorter one alone: 400 becomes 150, 120
  // stays. The counts below are taken from `words`, so this has to come before them.
  if (matches(page, kLowContent) && words > 149) words = 150;
  data.word_count = words;
  data.sentence_count = words / 14 + 1;
  data.body_text_len = words * 6;
  data.html_len = page.size_bytes;
  // One paragraph for each 40 words, from 1 to 6: 30 words give 1, 150 give 3, and 240 or more
  // give 6.
  const std::uint64_t paragraphs = words < 40 ? 1 : std::min<std::uint64_t>(words / 40, 6);
  for (std::uint64_t i = 0; i < paragraphs; ++i) {
    // The seeds differ within a paragraph and between paragraphs, even for the first, where they
    // are the hash and the hash with its lowest bit flipped. The line end closes the paragraph;
    // page_html splits the text there.
    data.text += demo_sentence(page.hash ^ (i * 131), 28) + " " + demo_sentence(page.hash ^ (i * 137 + 1), 12) + "\n";
  }
  data.content_hash = hex16(exact_duplicate ? mix64(n % 97) : page.hash);
  data.simhash = page.hash;

  if (!matches(page, kOgMissing)) {
    data.og.insert_or_assign("og:title", data.titles.empty() ? std::string() : data.titles.front());
    data.og.insert_or_assign("og:type", "website");
    if (!matches(page, kOgImageMissing)) {
      data.og.insert_or_assign("og:image", "https://" + std::string(kShopHost) + "/media/og/" + std::to_string(n) + ".jpg");
    }
  }
  if (!matches(page, kTwitterMissing)) data.twitter.insert_or_assign("twitter:card", "summary_large_image");
  if (matches(page, kStructuredContains)) {
    data.structured.json_ld = {"{\"@context\":\"https://schema.org\",\"@type\":\"Product\",\"name\":\"" +
                               std::string(kAdjectives[page.hash % 20]) + "\",\"url\":\"" + url + "\"}"};
    data.structured.types = {"Product", "BreadcrumbList"};
  }
  data.has_head = true;
  data.head_count = 1;
  data.body_count = 1;
  data.toc_links = (page.hash >> 5) % 12;
  data.tables = (page.hash >> 9) & 3;
  data.lists = (page.hash >> 13) & 7;
  record.data = std::move(data);
  return record;
}

}  // namespace quarnel::app::demo
