/*
 * Derives the demo shop's link graph from page numbers and page hashes, so no links need to be
 * kept. Pages form a tree with five children each, and one to four further links per page jump
 * ahead by fixed steps that wrap around the crawl. demo_outlinks walks these rules forwards and
 * demo_inlinks solves them backwards, so both must use the same offsets, hash bits and wrapping.
 * demo_link then fills in the details of one pair from the two page numbers and the link's place
 * in the list.
 */
#include "app/backend/demo/demo_links.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/backend/demo/demo_site.h"

namespace quarnel::app::demo {
namespace {

// Multiplied by 13 these give jumps of 13, 91, 403 and 1651 pages. A page uses the first one to
// four of them, so their order matters to both directions.
constexpr std::array<std::uint64_t, 4> kExtraOffsets = {1, 7, 31, 127};
constexpr std::array<std::string_view, 18> kAnchors = {
    "Home",         "Products",      "Read more",     "click here", "Tents",      "Backpacks",
    "Compare sizes", "Size guide",   "Free shipping", "Contact us", "Store locator", "Winter sale",
    "Gift cards",   "Our story",     "More",          "Learn more", "Care instructions", "Reviews"};

}  // namespace

std::vector<std::uint64_t> demo_outlinks(std::uint64_t s, std::uint64_t page_count) {
  std::vector<std::uint64_t> targets;
  const DemoPage page = demo_page(s);
  if (!page.is_html_page()) return targets;
  // At least 1, so that the remainders below never divide by zero.
  const std::uint64_t m = std::max<std::uint64_t>(page_count, 1);
  for (std::uint64_t c = 1; c <= 5; ++c) {
    // Page 2 has children 11 to 15; in a crawl of 13 pages only 11 and 12 are kept.
    const std::uint64_t child = 5 * s + c;
    if (child < page_count) targets.push_back(child);
  }
  // Two bits of the hash give 0 to 3, hence one to four jumps. demo_inlinks tests the same two
  // bits.
  const std::uint64_t k = (page.hash >> 3) & 3;
  for (std::uint64_t j = 0; j <= k; ++j) {
    // (s + 13 * offset) mod m without overflow for any s below m.
    const std::uint64_t step = (13 * kExtraOffsets[j]) % m;
    const std::uint64_t t = (s % m + step) % m;
    if (t != s) targets.push_back(t);
  }
  return targets;
}

std::vector<std::uint64_t> demo_inlinks(std::uint64_t a, std::uint64_t page_count) {
  std::vector<std::uint64_t> sources;
  const std::uint64_t b = page_count;
  const std::uint64_t m = std::max<std::uint64_t>(b, 1);
  if (a > 0) {
    // Undoes 5 * s + c: pages 11 to 15 all give 2. Page 0 is the root and has no parent.
    const std::uint64_t p = (a - 1) / 5;
    if (p < b && demo_page(p).is_html_page()) sources.push_back(p);
  }
  for (std::uint64_t j = 0; j < 4; ++j) {
    const std::uint64_t step = (13 * kExtraOffsets[j]) % m;
    // Adding `m` first keeps the unsigned subtraction from wrapping. With 100 pages and a step of
    // 13, page 95 links to 8, and back from 8 this gives (8 + 100 - 13) % 100 = 95.
    const std::uint64_t e = (a % m + m - step) % m;
    if (e == a) continue;
    const DemoPage source = demo_page(e);
    if (source.is_html_page() && ((source.hash >> 3) & 3) >= j) sources.push_back(e);
  }
  // Several rules can name the same source: in a crawl of 30 pages the jumps 13 and 403 both come
  // to 13. unique removes only neighbours, so the sort has to come first.
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  return sources;
}

core::Link demo_link(std::uint64_t s, std::uint64_t t, std::uint64_t index) {
  const DemoPage source = demo_page(s);
  const DemoPage target = demo_page(t);
  core::Link link;
  link.from = demo_page_url(source);
  link.to = demo_page_url(target);
  switch (target.resource_type) {
    case DemoType::js: link.kind = core::LinkKind::js; break;
    case DemoType::css: link.kind = core::LinkKind::css; break;
    case DemoType::image: link.kind = core::LinkKind::image; break;
    default:
      link.kind = core::LinkKind::hyperlink;
      // The 18 must equal the size of kAnchors.
      link.anchor = std::string(kAnchors[mix64(s ^ t) % 18]);
      break;
  }
  if (target.resource_type == DemoType::image) {
    std::string alt = demo_slug(target.hash);
    std::replace(alt.begin(), alt.end(), '-', ' ');
    link.alt = std::move(alt);
  }
  // Only external targets can be nofollow, about one in five. The draw uses the target alone, so
  // all links to one page agree.
  link.nofollow = !target.internal && mix64(t) % 5 == 0;
  switch (index % 4) {
    case 0: link.position = core::LinkPosition::nav; break;
    case 3: link.position = core::LinkPosition::footer; break;
    default: link.position = core::LinkPosition::content; break;
  }
  link.path_type = mix64(s ^ t ^ 3) % 3 == 0 ? core::PathType::root_relative : core::PathType::absolute;
  link.in_rendered_only = mix64(s ^ t ^ 9) % 40 == 0;
  return link;
}

}  // namespace quarnel::app::demo
