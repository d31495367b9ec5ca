#include "analysis/site/site_findings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "analysis/site/summary_builders.h"

namespace quarnel::analysis {
namespace {

const std::string S = "https://shop.test/";

// Sorted: by issue id, then by the page's URL id, other URLs last; rows of
// equal keys keep the order they were added in.
TEST(SiteFindings, SortOrdersByIdThenUrlIdAndKeepsTies) {
  std::vector<PageSummary> pages;
  for (int i = 0; i < 40; ++i) pages.push_back(testing::page_summary(S + "p" + std::to_string(100 + i)));
  const UrlIndex index(pages);
  std::mt19937 random(3);
  std::vector<std::int64_t> ids(pages.size());
  for (std::size_t k = 0; k < ids.size(); ++k) ids[k] = static_cast<std::int64_t>((k * 17) % 40 + 1);
  ids[5] = 0;  // a page without a URL id goes with the other URLs
  const std::vector<std::string> issue_ids = {"h1.duplicate", "content.exact_duplicates", "page_titles.duplicate"};
  std::vector<Finding> added;
  SiteFindings findings(pages, index);
  for (int k = 0; k < 500; ++k) {
    Finding f;
    f.issue_id = issue_ids[random() % issue_ids.size()];
    f.url = random() % 8 == 0 ? "https://elsewhere.test/" + std::to_string(random() % 5) : pages[random() % 40].url;
    if (random() % 2) f.detail = "detail " + std::to_string(random() % 3);
    added.push_back(f);
    findings.add(f);
  }
  std::map<std::string, std::int64_t> id_of;
  for (std::size_t k = 0; k < pages.size(); ++k) id_of[pages[k].url] = ids[k];
  auto key = [&](const Finding& f) {
    const auto found = id_of.find(f.url);
    const std::int64_t id = found == id_of.end() || found->second == 0 ? INT64_MAX : found->second;
    return std::pair(f.issue_id, id);
  };
  std::stable_sort(added.begin(), added.end(), [&](const Finding& a, const Finding& b) { return key(a) < key(b); });
  findings.sort(ids);
  EXPECT_EQ(findings.records(), added);

  // With the URLs taken over, the summaries may go.
  std::vector<std::string> urls;
  for (const PageSummary& p : pages) urls.push_back(p.url);
  findings.keep_urls(std::move(urls));
  for (PageSummary& p : pages) p.url = "gone";
  EXPECT_EQ(findings.records(), added);

  store::FindingSlice slice;
  std::vector<Finding> handed;
  while (findings.next_slice(slice, 64, ids)) handed.insert(handed.end(), slice.findings.begin(), slice.findings.end());
  EXPECT_EQ(handed, added);
}

}  // namespace
}  // namespace quarnel::analysis
