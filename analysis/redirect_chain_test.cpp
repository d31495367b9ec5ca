/*
 * Checks the chain summary, its loop verdict and the two helpers on hand-built page records.
 * Followed chains are built by redirected(), while the unfollowed case sets the fetch fields
 * directly. Some records are changed and walked again, so the order of statements within a test
 * matters.
 */
#include "analysis/redirect_chain.h"

#include <gtest/gtest.h>

#include "analysis/page_fixtures.h"

namespace quarnel::analysis {
namespace {

using testing::hop;

// An empty final_url, the default, makes the chain fall back to the last hop's Location. The page
// URL stays /a whatever the hops say.
core::PageRecord redirected(std::vector<core::RedirectHop> hops, std::uint16_t final_status,
                            std::string final_url = "") {
  core::PageRecord page = testing::html_page("https://a.test/a");
  page.fetch.redirect_chain = std::move(hops);
  page.fetch.status = final_status;
  page.fetch.final_url = std::move(final_url);
  return page;
}

TEST(RedirectChain, FollowedHopsEndAtTheFinalAnswer) {
  const auto chain = walk_redirect_chain(redirected(
      {hop("https://a.test/a", 301, "/b")}, 200, "https://a.test/b"));
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->hops.size(), 1u);
  EXPECT_EQ(chain->final_url, "https://a.test/b");
  EXPECT_EQ(chain->final_status, 200);
  EXPECT_FALSE(chain->is_loop);

  // Without a recorded final URL the last Location stands, unresolved.
  EXPECT_EQ(walk_redirect_chain(redirected({hop("https://a.test/a", 302, "/b")}, 200))->final_url,
            "/b");
  // A final fetch that failed has no final status and no loop.
  const auto failed = walk_redirect_chain(redirected({hop("https://a.test/a", 301, "/b")}, 0));
  // Status 0 leaves final_status unset, and "/b" resolves to a URL that no hop had.
  EXPECT_EQ(failed->final_status, std::nullopt);
  EXPECT_FALSE(failed->is_loop);
}

TEST(RedirectChain, FindsLoopsByRepeatedHopsOrTheNextUrl) {
  const auto repeated = walk_redirect_chain(redirected(
      {hop("https://a.test/a", 301, "/b"), hop("https://a.test/b", 301, "/a"),
       hop("https://a.test/a#x", 301, "/b")},
      301));
  EXPECT_TRUE(repeated->is_loop);
  EXPECT_EQ(repeated->final_status, std::nullopt);

  // The last Location resolves against the last hop to a visited URL.
  core::PageRecord next = redirected(
      {hop("https://a.test/a", 301, "/b"), hop("https://a.test/b", 301, " /a#top ")}, 200);
  // The Location is trimmed, resolved against /b and cut to /a, which is the first hop; no hop
  // itself repeats.
  EXPECT_TRUE(walk_redirect_chain(next)->is_loop);

  // "too many redirects": only repeated hops count, and the status is taken.
  next.fetch.error = core::FetchError{core::FetchErrorKind::other, "Too Many Redirects (10)"};
  // The message is lower-cased before the search, so its capitals still match. Hops /a and /b
  // differ, and the next URL, which made the loop above, no longer counts.
  EXPECT_FALSE(walk_redirect_chain(next)->is_loop);
  EXPECT_EQ(walk_redirect_chain(next)->final_status, 200);

  next.fetch.error = core::FetchError{core::FetchErrorKind::other, "redirect loop detected"};
  // One hop to an unvisited /c: neither the hops nor the next URL loop, so the verdict can come
  // from the message alone.
  core::PageRecord plain = redirected({hop("https://a.test/a", 301, "/c")}, 200);
  plain.fetch.error = next.fetch.error;
  EXPECT_TRUE(walk_redirect_chain(plain)->is_loop);
}

TEST(RedirectChain, UnfollowedRedirectIsOneHop) {
  core::PageRecord page = testing::html_page("https://a.test/a");
  page.fetch.status = 301;
  page.fetch.final_url = "";
  // The header name matches whatever its case and the first of the two wins, so the Location is
  // the page URL plus a fragment: a loop.
  page.fetch.headers = {{"LOCATION", "https://a.test/a#x"}, {"location", "https://a.test/z"}};
  const auto chain = walk_redirect_chain(page);
  ASSERT_TRUE(chain);
  ASSERT_EQ(chain->hops.size(), 1u);
  EXPECT_EQ(chain->hops[0], std::make_pair(std::string("https://a.test/a"), std::uint16_t{301}));
  EXPECT_EQ(chain->final_url, "https://a.test/a#x");
  EXPECT_TRUE(chain->is_loop);
  EXPECT_EQ(chain->final_status, std::nullopt);

  page.fetch.status = 302;
  // With no headers and an empty final_url the Location is empty, which differs from the page URL.
  page.fetch.headers.clear();
  const auto nowhere = walk_redirect_chain(page);
  EXPECT_EQ(nowhere->final_url, "");
  EXPECT_FALSE(nowhere->is_loop);

  page.fetch.status = 200;
  EXPECT_EQ(walk_redirect_chain(page), std::nullopt);
}

TEST(RedirectChain, StripFragmentAndEffectiveStatus) {
  EXPECT_EQ(strip_fragment("https://a.test/x"), "https://a.test/x");
  EXPECT_EQ(strip_fragment("https://a.test/x#a#b"), "https://a.test/x");
  EXPECT_EQ(strip_fragment("#top"), "");
  core::FetchResult fetch;
  fetch.status = 200;
  EXPECT_EQ(effective_status(fetch), 200);
  fetch.redirect_chain = {hop("u", 0, "v")};
  EXPECT_EQ(effective_status(fetch), 200);
  fetch.redirect_chain = {hop("u", 302, "v")};
  EXPECT_EQ(effective_status(fetch), 302);
}

}  // namespace
}  // namespace quarnel::analysis
