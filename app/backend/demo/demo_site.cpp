/*
 * Generates a demo site from page numbers alone: demo_page hashes the index and cuts the result
 * into ranges that choose type, status, timing, size and category, so a page can be rebuilt at
 * will instead of stored. Address, title and slug are then derived from that page's fields and
 * hash. Page 0 is the fixed home page. Other addresses carry the page number after their last
 * hyphen, where demo_page_index finds it again, so that function and demo_page_url must change
 * together.
 */
#include "app/backend/demo/demo_site.h"

#include <cmath>
#include <limits>

namespace quarnel::app::demo {
namespace {

constexpr std::array<std::string_view, 12> kArticleTitles = {
    "How to choose a backpack",    "Winter camping checklist",     "Waterproof ratings explained",
    "Care for down sleeping bags", "Best day hikes near the Alps", "Ultralight packing guide",
    "Trail running vs hiking boots", "Stove fuel comparison",      "Navigation basics with map and compass",
    "First aid kit essentials",    "Layering for cold weather",    "Leave No Trace principles"};
constexpr std::array<std::string_view, 5> kSupportTopics = {"Shipping & returns", "Warranty claims", "Size guide",
                                                            "Contact us", "Order tracking"};
constexpr std::array<std::string_view, 6> kStoreCities = {"Milan", "Turin", "Bolzano", "Innsbruck", "Chamonix",
                                                          "Zurich"};
constexpr std::array<std::string_view, 48> kSentenceWords = {
    "the",       "trail",     "gear",       "weight",      "season",    "durable",   "outdoor",  "waterproof",
    "lightweight", "pack",    "tent",       "camp",        "boots",     "fit",       "comfort",  "mountain",
    "summit",    "route",     "weather",    "layer",       "insulation", "ventilation", "fabric", "seam",
    "zipper",    "adventure", "hiking",     "climbing",    "equipment", "quality",   "design",   "warranty",
    "returns",   "shipping",  "order",      "customers",   "choose",    "best",      "guide",    "review",
    "size",      "color",     "material",   "performance", "tested",    "field",     "expert",   "advice"};

// Mixed into each page number before hashing; another value would reshuffle the whole site.
constexpr std::uint64_t kPageSeed = 0x5EED0F5E0ULL;

std::uint32_t clamp_to_u32(double value) {
  // Written as a negation so that NaN also gives 0. The bounds matter because converting an
  // out-of-range double to an integer is undefined; values in range lose their fraction.
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 4294967295U;
  return static_cast<std::uint32_t>(value);
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string category_words(std::uint64_t category) {
  std::string out(kCategories[category]);
  for (char& c : out) {
    if (c == '-') c = ' ';
  }
  return out;
}

}  // namespace

// Treats the site as a tree in which each level is five times as wide as the one above. The levels
// end at pages 5, 30 and 155, so page 5 has depth 1, page 6 depth 2 and page 31 depth 3.
std::uint32_t demo_depth(std::uint64_t n) {
  if (n == 0) return 0;
  // Level k ends after 5 + 25 + ... + 5^k pages.
  std::uint32_t level = 1;
  std::uint64_t width = 5;
  std::uint64_t end = 5;
  while (n > end) {
    // Stops before width or end can wrap. The page lies past the current level, and the next one
    // would end beyond 64 bits, so it must be in that next level.
    if (width > std::numeric_limits<std::uint64_t>::max() / 5) return level + 1;
    width *= 5;
    if (end > std::numeric_limits<std::uint64_t>::max() - width) return level + 1;
    end += width;
    ++level;
  }
  return level;
}

DemoPage demo_page(std::uint64_t n) {
  // Both values are kept: response time, word count and category draw on pre, the other fields on
  // hash.
  const std::uint64_t pre = mix64_pre(n ^ kPageSeed);
  const std::uint64_t hash = pre ^ (pre >> 31);
  DemoPage page;
  page.index = n;
  page.hash = hash;

  const std::uint64_t u = (hash >> 8) % 100;
  const std::uint64_t v = (hash >> 16) % 100;
  // About 12 pages in 100 are external, and never page 0. External pages are only html, image or
  // other.
  if (n != 0 && u >= 88) {
    page.internal = false;
    page.resource_type = v < 62 ? DemoType::html : v < 80 ? DemoType::image : DemoType::other;
  } else {
    page.internal = true;
    page.resource_type = v < 70   ? DemoType::html
                         : v < 80 ? DemoType::image
                         : v < 85 ? DemoType::css
                         : v < 90 ? DemoType::js
                         : v < 94 ? DemoType::pdf
                                  : DemoType::other;
  }

  // Shares out statuses per 100,000: 1% blocked by robots, 0.5% without a response, 86% 200, 6.5%
  // redirects, 4.8% client errors and 1.2% server errors. Blocked and unanswered pages both have
  // status 0 and differ only in the flag.
  const std::uint64_t f = (hash >> 24) % 100000;
  const std::uint64_t s10 = (hash >> 5) % 10;
  const std::uint64_t s20 = (hash >> 5) % 20;
  if (f < 1000) {
    page.status = 0;
    page.blocked_by_robots = true;
  } else if (f < 1500) {
    page.status = 0;
  } else if (f < 87500) {
    page.status = 200;
  } else if (f < 94000) {
    page.status = s10 < 7 ? 301 : 302;
  } else if (f < 98800) {
    page.status = s20 <= 15 ? 404 : s20 <= 17 ? 403 : s20 == 18 ? 410 : 401;
  } else {
    page.status = s10 < 5 ? 500 : s10 <= 8 ? 503 : 502;
  }

  // Overrides what was drawn for the home page. This must come before the steps below, which read
  // the status and the type.
  if (n == 0) {
    page.internal = true;
    page.resource_type = DemoType::html;
    page.status = 200;
    page.blocked_by_robots = false;
  }

  page.depth = demo_depth(n);

  if (page.status != 0) {
    // The logarithm makes most responses quick with a long tail: the ten bits give 1 to 1024,
    // which yields 1223 ms at 1, 163 ms at 512 and 45 ms at 1024. Adding 1 keeps the logarithm
    // away from zero.
    double t = std::log(static_cast<double>(((pre >> 50) & 0x3FF) + 1) / 1025.0) * -170.0 + 45.0;
    // About one page in 400 is made very slow.
    if ((hash >> 3) % 400 == 0) t += 3200.0;
    page.response_ms = clamp_to_u32(t);
  }

  const std::uint64_t r = hash >> 12;
  // Each type has a floor plus a spread, so html runs from 9,000 to 178,999 bytes.
  switch (page.resource_type) {
    case DemoType::html: page.size_bytes = r % 170000 + 9000; break;
    case DemoType::js: page.size_bytes = r % 400000 + 8000; break;
    case DemoType::css: page.size_bytes = r % 90000 + 3000; break;
    case DemoType::image: page.size_bytes = r % 900000 + 6000; break;
    case DemoType::pdf: page.size_bytes = r % 4000000 + 80000; break;
    case DemoType::other: page.size_bytes = r % 50000 + 1000; break;
  }

  // Squaring w favours short pages: 0 gives 60 words, 0.5 gives 660, and the largest w gives 2458.
  const double w = static_cast<double>((pre >> 36) & 0xFFF) / 4096.0;
  page.word_count = clamp_to_u32(60.0 + 2400.0 * w * w);

  // The mask gives 0 to 7, the eight sections that demo_page_url and demo_page_title switch on.
  page.section = (hash >> 20) & 7;
  page.category = (pre >> 44) % 12;
  return page;
}

// Only 20 times 18 combinations exist, so slugs repeat, and callers append the page number to tell
// addresses apart. Spaces in the noun become hyphens.
std::string demo_slug(std::uint64_t hash) {
  std::string out = lower_ascii(kAdjectives[(hash >> 10) % 20]);
  out += '-';
  std::string noun = lower_ascii(kNouns[(hash >> 18) % 18]);
  for (char& c : noun) {
    if (c == ' ') c = '-';
  }
  return out + noun;
}

// Uses the same bits as demo_slug, so a product's title and its address name the same noun.
std::string_view demo_noun(std::uint64_t hash) { return kNouns[(hash >> 18) % 18]; }

std::string demo_page_url(const DemoPage& page) {
  const std::string n = std::to_string(page.index);
  if (page.index == 0) return std::string(kShopHome);
  if (!page.internal) {
    const std::string host(kExternalHosts[(page.hash >> 9) % 10]);
    const std::string slug = demo_slug(page.hash);
    switch (page.resource_type) {
      case DemoType::html: return "https://" + host + "/ref/" + slug + "-" + n;
      case DemoType::image: return "https://" + host + "/img/" + slug + "-" + n + ".png";
      default: return "https://" + host + "/files/" + slug + "-" + n + ".bin";
    }
  }
  // About 9 internal pages in 1000 use plain http.
  const std::string base = std::string((page.hash >> 7) % 1000 < 9 ? "http" : "https") + "://" +
                           std::string(kShopHost);
  const std::string category(kCategories[page.category]);
  switch (page.resource_type) {
    case DemoType::html: {
      const std::string section(kSections[page.section]);
      switch (page.section) {
        case 0:  // products
        case 2:  // category
          return base + "/" + section + "/" + category + "/" + demo_slug(page.hash) + "-" + n;
        case 1:  // blog
        case 4:  // guides
        case 6:  // news
          return base + "/" + section + "/" + demo_slug(page.hash) + "-" + n;
        default:  // support, stores, brands
          return base + "/" + section + "/" + category + "-" + n;
      }
    }
    case DemoType::js: return base + "/assets/js/" + category + "-bundle-" + n + ".js";
    case DemoType::css: return base + "/assets/css/" + category + "-" + n + ".css";
    case DemoType::image: return base + "/media/images/" + demo_slug(page.hash) + "-" + n + ".jpg";
    case DemoType::pdf: return base + "/downloads/" + demo_slug(page.hash) + "-manual-" + n + ".pdf";
    case DemoType::other: return base + "/static/" + demo_slug(page.hash) + "-" + n + ".dat";
  }
  // Reached only by a type outside the listed values.
  return base + "/";
}

// Reads the number after the last hyphen of the last path segment: "/blog/some-tent-42/?a=1" gives
// 42, and "some-tent-42.jpg" does too. Neither the host nor the size of the site is checked, so a
// caller must test the range itself.
std::optional<std::uint64_t> demo_page_index(std::string_view address) {
  std::string_view rest = address.substr(0, address.find_first_of("?#"));
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  const std::size_t slash = rest.rfind('/');
  std::string_view segment = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  // Compared before the extension is cut, which would otherwise take the last label off a dotted
  // host name.
  if (segment == kShopHost) return 0;
  if (const std::size_t dot = segment.rfind('.'); dot != std::string_view::npos) segment = segment.substr(0, dot);
  const std::size_t dash = segment.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string_view digits = segment.substr(dash + 1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so a number too large for 64 bits gives no index instead of
    // wrapping to another page.
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

// Sections 1, 4 and 6 get article titles, 3 support topics, 5 store cities, and 0, 2 and 7 product
// names. The lists are short, so many pages share a title.
std::string demo_page_title(const DemoPage& page) {
  const std::uint64_t k = page.hash >> 14;
  const std::string shop(kShopName);
  switch (page.section) {
    case 1:
    case 4:
    case 6: return std::string(kArticleTitles[k % 12]) + " | " + shop;
    case 3: return "Support: " + std::string(kSupportTopics[k % 5]) + " | " + shop;
    case 5: return "Store " + std::string(kStoreCities[k % 6]) + " | " + shop;
    default:
      return std::string(kAdjectives[(page.hash >> 10) % 20]) + " " + std::string(demo_noun(page.hash)) + " | " +
             category_words(page.category) + " | " + shop;
  }
}

// Each word is picked by hashing its position with the seed, so equal arguments give equal text.
// Zero words give just a full stop.
std::string demo_sentence(std::uint64_t seed, std::uint64_t words) {
  std::string out;
  for (std::uint64_t i = 0; i < words; ++i) {
    if (i > 0) out += ' ';
    out += kSentenceWords[mix64(i * 7919 + seed) % 48];
  }
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  out += '.';
  return out;
}

std::string demo_description(std::uint64_t hash) {
  // The first sentence has 9 to 17 words and the second 5. Their seeds differ, so the second does
  // not simply repeat the start of the first.
  return demo_sentence(hash ^ 0xD35CULL, ((hash / 4194304) % 9) + 9) + " " + demo_sentence(hash ^ 0xD35DULL, 5);
}

std::string strip_demo_origin(std::string_view text, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t hit = text.find(kShopOrigin, at);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(at, hit - at));
    out.append(replacement);
    // Continues after the match in the source text, so the replacement itself is not searched
    // again.
    at = hit + kShopOrigin.size();
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace quarnel::app::demo
