#include <gtest/gtest.h>

#include <algorithm>

#include "mcp/server/tools/tool_fixture.h"

namespace quarnel::mcp {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;
using testing::ToolSite;

TEST(ExportTools, DefaultPathsAndPathsHeldInTheExportsFolder) {
  ToolSite f;
  const std::string id = f.finished_crawl();
  const fs::path exports = f.service.data_dir() / "exports";
  std::string stem = id;  // the id's dots become hyphens in file names
  std::replace(stem.begin(), stem.end(), '.', '-');
  auto first_path = [](const testing::ToolResult& r) { return r["paths"].as_array().at(0).as_string(); };

  auto tab = f.call("export", {{"crawl_id", id}, {"tab", "internal"}, {"path", "  "}});
  ASSERT_FALSE(tab.error) << tab.text;
  std::vector<std::string> keys;
  for (const auto& m : tab.answer.as_object().members()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"paths", "rows"}));
  EXPECT_EQ(first_path(tab), (exports / (stem + "-internal.csv")).string());
  EXPECT_TRUE(fs::exists(first_path(tab)));
  auto filtered = f.call("export", {{"crawl_id", id}, {"tab", "page_titles"}, {"filter", "page_titles.missing"}});
  ASSERT_FALSE(filtered.error) << filtered.text;
  EXPECT_EQ(first_path(filtered), (exports / (stem + "-page_titles-missing.csv")).string());
  auto mine = f.call("export", {{"crawl_id", id}, {"tab", "internal"}, {"format", "json"}, {"path", "sub/mine.json"}});
  ASSERT_FALSE(mine.error) << mine.text;
  EXPECT_EQ(first_path(mine), (fs::canonical(exports) / "sub" / "mine.json").string());

  // Outside the exports folder nothing is written.
  fs::create_directories(f.dir / "elsewhere");
  fs::create_symlink(f.dir / "elsewhere", exports / "out");
  for (const std::string& path : {std::string("../escape.csv"), (f.dir / "elsewhere" / "x.csv").string(),
                                 std::string("out/x.csv")}) {
    auto refused = f.call("export", {{"crawl_id", id}, {"tab", "internal"}, {"path", path}});
    EXPECT_TRUE(refused.error);
    EXPECT_TRUE(refused.text.starts_with("output path: " + path)) << refused.text;
    EXPECT_NE(refused.text.find(exports.string()), std::string::npos) << refused.text;
  }
  EXPECT_TRUE(fs::is_empty(f.dir / "elsewhere"));
  EXPECT_FALSE(fs::exists(f.service.data_dir() / "escape.csv"));
  EXPECT_TRUE(f.call("export", {{"crawl_id", id}, {"tab", "Internal"}}).text.starts_with("invalid tab 'Internal'. Valid values: internal, external,"));

  // The page-link exports and the crawl path need a page, however spelt.
  struct NeedsUrl {
    const char* tool;
    const char* key;
    const char* id;
    const char* text;
  };
  const std::vector<NeedsUrl> needs_url = {
      {"bulk_export", "which", "inlinks_of", "`inlinks_of` needs `url`"},
      {"bulk_export", "which", " outlinks_of ", "`outlinks_of` needs `url`"},
      {"report", "report", "crawl_path", "`crawl_path` needs `url`"},
      {"report", "report", " crawl_path", "`crawl_path` needs `url`"},
  };
  for (const NeedsUrl& c : needs_url) {
    EXPECT_EQ(f.call(c.tool, {{"crawl_id", id}, {c.key, c.id}, {"url", " "}}).text, c.text) << c.id;
  }
  EXPECT_EQ(f.call("report", {{"crawl_id", id}, {"report", "crawl_path"}}).text, "`crawl_path` needs `url`");
  auto pages = f.call("bulk_export", {{"crawl_id", id}, {"which", "extracted_text"}, {"format", "xlsx"}});
  ASSERT_FALSE(pages.error) << pages.text;
  EXPECT_TRUE(first_path(pages).starts_with((exports / (stem + "-extracted_text")).string())) << pages.text;
  EXPECT_TRUE(f.call("bulk_export", {{"crawl_id", id}, {"which", "nope"}}).text.starts_with("invalid bulk export 'nope'"));

  auto summary = f.call("report", {{"crawl_id", id}, {"report", "crawl_summary"}});
  ASSERT_FALSE(summary.error) << summary.text;
  EXPECT_TRUE(first_path(summary).starts_with((exports / (stem + "-crawl_summary")).string() + "/"));

  auto sitemap = f.call("generate_sitemap", {{"crawl_id", id}});
  ASSERT_FALSE(sitemap.error) << sitemap.text;
  EXPECT_TRUE(first_path(sitemap).starts_with((exports / (stem + "-sitemap")).string() + "/"));
  EXPECT_GT(sitemap["rows"].as_unsigned(), 0u);
  for (const char* tool : {"export", "report"}) {
    auto gone = f.call(tool, {{"crawl_id", "gone"}, {"tab", "internal"}, {"report", "crawl_summary"}});
    EXPECT_TRUE(gone.text.starts_with("not found: crawl 'gone' is not open")) << gone.text;
  }
}

}  // namespace
}  // namespace quarnel::mcp
