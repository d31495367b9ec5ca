/*
 * Checks the render outcome of single records and the tally built from such outcomes. The first
 * test edits copies of one parsed page and compares page_render's answer, then looks at the text
 * render_failure extracts. The second drives a tally through counting, merging, wording and a JSON
 * round trip.
 */
#include "core/records/page_render.h"

#include <gtest/gtest.h>

#include <functional>

namespace quarnel::core {
namespace {

PageRecord html_page() {
  PageRecord r;
  r.url = "https://s.test/";
  r.fetch.status = 200;
  // An empty PageData is enough to make the page count as parsed; the fetch has neither rendered
  // HTML nor console lines.
  r.data = PageData{};
  return r;
}

// A record read back holds no rendered HTML: a parsed page of a crawl that
// renders is rendered unless its failure line says otherwise.
TEST(StoredRender, TheStoredRecordTellsRenderedFromFailed) {
  const struct {
    const char* name;
    bool pages_rendered;
    std::function<void(PageRecord&)> edit;
    PageRender render;
  } cases[] = {
      {"parsed in a rendering crawl", true, nullptr, PageRender::rendered},
      {"parsed in a text crawl", false, nullptr, PageRender::none},
      {"with its rendered HTML", false, [](auto& r) { r.fetch.rendered_html = "<p>"; }, PageRender::rendered},
      {"not parsed", true, [](auto& r) { r.data.reset(); }, PageRender::none},
      {"failed",
       true,
       [](auto& r) { r.fetch.console_log = {"[error] x", std::string(kRenderFailedLine) + "network: y"}; },
       PageRender::failed},
      {"a page's own line that looks alike is no failure", true,
       [](auto& r) { r.fetch.console_log = {" [quarnel] rendering failed: y"}; }, PageRender::rendered},
  };
  for (const auto& c : cases) {
    PageRecord r = html_page();
    // Cases without an edit hold an empty std::function, and calling one throws.
    if (c.edit) c.edit(r);
    EXPECT_EQ(page_render(r, c.pages_rendered), c.render) << c.name;
  }
  PageRecord failed = html_page();
  // With two failure lines the earlier one wins, and its text comes back without the prefix.
  failed.fetch.console_log = {std::string(kRenderFailedLine) + "network: y", std::string(kRenderFailedLine) + "z"};
  EXPECT_EQ(render_failure(failed.fetch), "network: y");
  EXPECT_FALSE(render_failure(html_page().fetch));
}

TEST(StoredRender, TallyCountsMergesAndReads) {
  RenderTally tally;
  // An outcome of none changes neither count, so these four calls end at 1 rendered and 2 failed.
  count_render(tally, PageRender::none, std::nullopt);
  count_render(tally, PageRender::rendered, std::nullopt);
  count_render(tally, PageRender::failed, "network: first");
  count_render(tally, PageRender::failed, "network: second");
  EXPECT_EQ(tally, (RenderTally{1, 2, "network: first"}));
  EXPECT_FALSE(no_page_rendered(tally));
  EXPECT_EQ(render_tally_text(tally), "1 page rendered, 2 failed (first: network: first)");

  RenderTally later{0, 1, "network: later"};
  // The merged tally has no failure text, which must not clear the one already held; the counts
  // become 0 + 3 and 1 + 0.
  merge_render_tally(later, RenderTally{3, 0, std::nullopt});
  EXPECT_EQ(later, (RenderTally{3, 1, "network: later"}));
  RenderTally empty;
  merge_render_tally(empty, RenderTally{0, 4, "x"});
  EXPECT_TRUE(no_page_rendered(empty));
  EXPECT_EQ(render_tally_text(RenderTally{5, 0, std::nullopt}), "5 pages rendered, 0 failed");
  // Nothing tried differs from nothing loaded: with 0 failures the answer is false.
  EXPECT_FALSE(no_page_rendered(RenderTally{}));
  // A single page tried and failed: the browser rendered none.
  EXPECT_TRUE(no_page_rendered(RenderTally{0, 1, "network: only"}));

  EXPECT_EQ(read_stored_render_tally(write_render_tally_json(tally)), tally);
  // JSON cut off after a key gives no tally at all, not a partly filled one.
  EXPECT_FALSE(read_stored_render_tally("{\"rendered\":"));
}

}  // namespace
}  // namespace quarnel::core
