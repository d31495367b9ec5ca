// Two stored crawls of a loopback site compared on the service backend, the
// site changed between them in ways each count tells apart: the older crawl
// is the baseline in whichever order the two are given, the rows are cut to
// 300 changed, 100 new and 100 removed while the counts cover every URL, and
// the new and fixed findings are those of the two crawls' finding lists, a
// finding being one finding on one URL.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "app/backend/service/service_backend_fixture.h"

namespace quarnel::app {
namespace {

using namespace std::chrono_literals;

constexpr int kChanged = 350;  // /c/0 ... /c/349, in both crawls
constexpr int kOneSided = 120;  // /r/... only in the first crawl, /n/... only in the second

std::string page_url(const quarnel::testing::FixtureServer& server, const char* group, int i) {
  return server.url("/" + std::string(group) + "/" + std::to_string(i));
}

// The changed pages, by index, in the second crawl:
//   [0, 150)    the title
//   [150, 250)  the title, the H1 and the meta description
//   [250, 300)  a meta description where the first crawl had none
//   [300, 340)  noindex
//   [340, 350)  a link to the next page of this group (one more inlink and
//               outlink each, the words within a tenth)
std::string changed_page(int i, int version) {
  const bool v2 = version == 2;
  const std::string n = std::to_string(i);
  std::string title = "Page " + n, h1 = "Heading " + n, description = "About page " + n, extra;
  if (v2 && i < 250) title += " revised";
  if (v2 && i >= 150 && i < 250) h1 += " revised";
  if (v2 && i >= 150 && i < 300) description += ", revised";
  if (!v2 && i >= 250 && i < 300) description.clear();
  std::string head = "<title>" + title + "</title>";
  if (!description.empty()) head += "<meta name=\"description\" content=\"" + description + "\">";
  if (v2 && i >= 300 && i < 340) head += "<meta name=\"robots\" content=\"noindex\">";
  if (v2 && i >= 340) extra = "<a href=\"/c/" + std::to_string(i == kChanged - 1 ? 340 : i + 1) + "\">next</a>";
  return "<html><head>" + head + "</head><body><h1>" + h1 +
         "</h1><p>Words of this page that stay the same from one crawl to the next, enough of them that one "
         "more word is far less than a tenth of the text on the page, which is what the comparison looks "
         "at before it calls the text changed.</p>" +
         extra + "</body></html>";
}

// The crawl's findings as the grid lists them: each finding id on each URL.
std::set<std::pair<std::string, std::string>> findings_of(Backend& backend) {
  std::set<std::pair<std::string, std::string>> out;
  for (const IssueRow& issue : backend.list_issues().issues) {
    for (const core::PageRecord& row : backend.query_urls(GridQuery{issue.id, "", std::nullopt}, 0, 100000).rows) {
      out.emplace(issue.id, row.url);
    }
  }
  return out;
}

// The findings only the first set has (fixed), and only the second (new).
std::pair<std::uint64_t, std::uint64_t> balance(const std::set<std::pair<std::string, std::string>>& before,
                                                const std::set<std::pair<std::string, std::string>>& after) {
  std::uint64_t fixed = 0, fresh = 0;
  for (const auto& finding : before) fixed += !after.contains(finding);
  for (const auto& finding : after) fresh += !before.contains(finding);
  return {fixed, fresh};
}

std::vector<std::string> first_sorted(std::vector<std::string> urls, std::size_t n) {
  std::sort(urls.begin(), urls.end());
  urls.resize(std::min(n, urls.size()));
  return urls;
}

TEST(ServiceCompareCrawls, TheOlderIsTheBaselineTheRowsAreCutAndTheCountsAreWhole) {
  quarnel::testing::TempDir dir{"quarnel-compare-cuts"};
  quarnel::testing::FixtureServer server;
  std::atomic<int> version{1};
  server.on("/", [&](const auto&) {
    const bool v2 = version == 2;
    std::string links;
    for (int i = 0; i < kChanged; ++i) links += "<a href=\"/c/" + std::to_string(i) + "\">p</a> ";
    for (int i = 0; i < kOneSided; ++i) links += std::string("<a href=\"/") + (v2 ? "n/" : "r/") + std::to_string(i) + "\">p</a> ";
    return quarnel::testing::Response::html("<html><head><title>Home</title></head><body><h1>Home</h1>" + links +
                                            "</body></html>");
  });
  server.on_prefix("/c/", [&](const quarnel::testing::Request& request) {
    return quarnel::testing::Response::html(changed_page(std::stoi(request.path.substr(3)), version));
  });
  for (const char* group : {"/r/", "/n/"}) {
    server.on_prefix(group, [](const quarnel::testing::Request& request) {
      return quarnel::testing::Response::html("<html><head><title>" + request.path + "</title></head><body><h1>" +
                                              request.path + "</h1><p>A page of one crawl only.</p></body></html>");
    });
  }
  auto backend = testing::open_backend(dir / "data");
  core::CrawlConfig config;
  config.start_urls = {server.url("/")};
  config.threads = 8;
  auto crawl = [&] {
    auto id = backend->start_crawl(config);
    ASSERT_TRUE(id) << id.error();
    ASSERT_TRUE(testing::eventually(
        [&] { return backend->current_crawl_id() == *id && backend->crawl_state() == CrawlState::finished; }, 120s,
        10ms));
  };

  crawl();
  const auto before = findings_of(*backend);
  const std::vector<StoredCrawlRow> first = backend->list_crawls();
  ASSERT_EQ(first.size(), 1u);
  const std::string older = first[0].path_text;
  version = 2;
  std::this_thread::sleep_for(1100ms);  // crawls are named by their start second
  crawl();
  const auto after = findings_of(*backend);
  std::string newer;
  for (const StoredCrawlRow& row : backend->list_crawls()) {
    if (row.path_text != older) newer = row.path_text;
  }
  ASSERT_FALSE(newer.empty());

  auto oldest_first = backend->compare_crawls(older, newer);
  ASSERT_TRUE(oldest_first) << oldest_first.error();
  auto newest_first = backend->compare_crawls(newer, older);
  ASSERT_TRUE(newest_first) << newest_first.error();
  EXPECT_TRUE(*newest_first == *oldest_first) << "the order of the arguments changed the comparison";
  const CrawlComparison& c = *newest_first;

  // New are the pages only the second crawl has: it is the current crawl.
  std::vector<std::string> changed, added, removed;
  for (int i = 0; i < kChanged; ++i) changed.push_back(page_url(server, "c", i));
  for (int i = 0; i < kOneSided; ++i) {
    added.push_back(page_url(server, "n", i));
    removed.push_back(page_url(server, "r", i));
  }
  EXPECT_EQ(c.new_urls, 120u);
  EXPECT_EQ(c.removed_urls, 120u);
  EXPECT_EQ(c.total_changes, 350u + 120u + 120u) << "only the changed pages differ";
  EXPECT_EQ(c.baseline_urls, c.current_urls);
  EXPECT_EQ(c.baseline_urls, first[0].pages);

  // Rows: the first 300 changed, 100 new and 100 removed, each in the service's order.
  ASSERT_EQ(c.rows.size(), 500u);
  const std::vector<std::string> changed_shown = first_sorted(changed, 300);
  const std::vector<std::string> added_shown = first_sorted(added, 100);
  const std::vector<std::string> removed_shown = first_sorted(removed, 100);
  auto urls_of = [&](std::size_t from, std::size_t n) {
    std::vector<std::string> urls;
    for (std::size_t i = from; i < from + n; ++i) urls.push_back(c.rows[i].url);
    return urls;
  };
  EXPECT_EQ(urls_of(0, 300), changed_shown);
  EXPECT_EQ(urls_of(300, 100), added_shown);
  EXPECT_EQ(urls_of(400, 100), removed_shown);
  for (std::size_t i = 0; i < 500; ++i) {
    const char* expected = i < 300 ? nullptr : i < 400 ? "New" : "Removed";
    if (expected != nullptr) EXPECT_EQ(c.rows[i].change, expected) << i;
    else EXPECT_TRUE(c.rows[i].change != "New" && c.rows[i].change != "Removed") << i;
  }
  std::map<std::string, std::string> change_of;
  for (const ComparisonRow& row : c.rows) change_of[row.url] = row.change;
  EXPECT_EQ(change_of[page_url(server, "c", 0)], "title_changed");
  EXPECT_EQ(change_of[page_url(server, "c", 200)], "title_changed,meta_description_changed,h1_changed");
  EXPECT_EQ(change_of[page_url(server, "c", 345)], "inlinks_changed,outlinks_changed");

  // The three change counts cover all 350 changed pages, each page once
  // however many of its changes match; inlinks and outlinks count in none.
  EXPECT_EQ(c.titles_changed, 250u);
  EXPECT_EQ(c.content_changed, 150u);
  EXPECT_EQ(c.status_changed, 40u);

  const auto [fixed, fresh] = balance(before, after);
  EXPECT_GE(fixed, 50u + kOneSided) << "the meta descriptions added, and the findings of the pages gone";
  EXPECT_GE(fresh, std::uint64_t{kOneSided}) << "the findings of the pages only the second crawl has";
  EXPECT_EQ(c.issues_fixed, fixed);
  EXPECT_EQ(c.issues_new, fresh);
  backend->shutdown();
}

}  // namespace
}  // namespace quarnel::app
