/*
 * Runs the export tools against real crawl files and checks both the answer and what lies on disk,
 * since an answer alone could name a file that was never written. Each test sets up its own
 * `ToolSite`, finishes a crawl or builds one by hand, and calls the tools by name with JSON
 * arguments. Expected default paths are put together from the data directory, the crawl's id with
 * hyphens for dots, and the item exported. Refusals are compared by their wording, and where a
 * path or a name is refused the disk is searched for what must not be there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "mcp/server/tools/tool_fixture.h"
#include "store/sqlite/sqlite.h"

namespace quarnel::mcp {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;
using testing::ToolSite;

// A data directory named relative to the working folder: the default
// output of export and generate_sitemap lies in its exports folder once,
// not in a copy of the relative path beneath it.
TEST(ExportTools, ARelativeDataDirectoryHoldsTheDefaultOutputOnce) {
  ToolSite f;
  const std::string id = f.finished_crawl();
  std::string stem = id;
  std::replace(stem.begin(), stem.end(), '.', '-');
  const fs::path relative = fs::relative(f.service.data_dir(), fs::current_path());
  // An absolute path here would let the test pass without trying what it is about.
  ASSERT_TRUE(relative.is_relative()) << relative;
  // A second service over the directory the fixture's service already uses, this time reached by
  // the relative name.
  service::Service beside = service::testing::open_or_die(service::testing::small_options(relative));
  // The service turns the relative name into the full one; the paths expected below rest on that.
  EXPECT_EQ(beside.data_dir(), f.service.data_dir());
  McpServer server{beside};
  const auto crawl = f.service.open_crawl_file_path(id);
  ASSERT_TRUE(crawl);
  // The second service has not opened the crawl yet, so it is opened there by its file. The id
  // must come out the same, because the tool calls and the expected names both use it.
  auto reopened = service::block_on(beside, beside.open_crawl(*crawl));
  ASSERT_TRUE(reopened) << reopened.error().message;
  ASSERT_EQ(*reopened, id);
  const fs::path exports = f.service.data_dir() / "exports";
  auto tab = testing::call_tool(beside, server, "export", {{"crawl_id", id}, {"tab", "internal"}});
  ASSERT_FALSE(tab.error) << tab.text;
  // The whole path is compared, so a relative answer or a repeated folder would fail.
  EXPECT_EQ(tab["paths"].as_array().at(0).as_string(), (exports / (stem + "-internal.csv")).string());
  EXPECT_TRUE(fs::exists(exports / (stem + "-internal.csv")));
  auto sitemap = testing::call_tool(beside, server, "generate_sitemap", {{"crawl_id", id}});
  ASSERT_FALSE(sitemap.error) << sitemap.text;
  EXPECT_TRUE(fs::exists(exports / (stem + "-sitemap"))) << sitemap.text;
}

// One fixture serves all the steps, and their order matters: the first export creates the exports
// folder, which `fs::canonical` and the symlink further down need to exist.
TEST(ExportTools, DefaultPathsAndPathsHeldInTheExportsFolder) {
  ToolSite f;
  const std::string id = f.finished_crawl();
  const fs::path exports = f.service.data_dir() / "exports";
  std::string stem = id;  // the id's dots become hyphens in file names
  std::replace(stem.begin(), stem.end(), '.', '-');
  auto first_path = [](const testing::ToolResult& r) { return r["paths"].as_array().at(0).as_string(); };

  // A path of white space counts as none, so the default name is expected.
  auto tab = f.call("export", {{"crawl_id", id}, {"tab", "internal"}, {"path", "  "}});
  ASSERT_FALSE(tab.error) << tab.text;
  std::vector<std::string> keys;
  for (const auto& m : tab.answer.as_object().members()) keys.push_back(m.key);
  // The exact list shows that a sound, analysed crawl brings no `analysis`, `note` or `left_out`
  // key.
  EXPECT_EQ(keys, (std::vector<std::string>{"paths", "rows"}));
  EXPECT_EQ(first_path(tab), (exports / (stem + "-internal.csv")).string());
  EXPECT_TRUE(fs::exists(first_path(tab)));
  auto filtered = f.call("export", {{"crawl_id", id}, {"tab", "page_titles"}, {"filter", "page_titles.missing"}});
  ASSERT_FALSE(filtered.error) << filtered.text;
  EXPECT_EQ(first_path(filtered), (exports / (stem + "-page_titles-missing.csv")).string());
  auto mine = f.call("export", {{"crawl_id", id}, {"tab", "internal"}, {"format", "json"}, {"path", "sub/mine.json"}});
  ASSERT_FALSE(mine.error) << mine.text;
  // For a path the caller gives, the answer names the place under the resolved exports folder,
  // hence `canonical`, which matters where the temporary folder is itself reached through a link.
  // The missing "sub" is created by the export.
  EXPECT_EQ(first_path(mine), (fs::canonical(exports) / "sub" / "mine.json").string());

  // Outside the exports folder nothing is written.
  fs::create_directories(f.dir / "elsewhere");
  // A link inside the exports folder that leads out of it: "out/x.csv" looks harmless as text and
  // is caught only when links are followed.
  fs::create_symlink(f.dir / "elsewhere", exports / "out");
  // Three ways out: a step to the parent, an absolute path and the link.
  for (const std::string& path : {std::string("../escape.csv"), (f.dir / "elsewhere" / "x.csv").string(),
                                 std::string("out/x.csv")}) {
    auto refused = f.call("export", {{"crawl_id", id}, {"tab", "internal"}, {"path", path}});
    EXPECT_TRUE(refused.error);
    EXPECT_TRUE(refused.text.starts_with("output path: " + path)) << refused.text;
    // The refusal also tells the caller which folder is allowed.
    EXPECT_NE(refused.text.find(exports.string()), std::string::npos) << refused.text;
  }
  // Covers the absolute path and the link, which both lead here; the next check covers
  // "../escape.csv", which would land in the data directory.
  EXPECT_TRUE(fs::is_empty(f.dir / "elsewhere"));
  EXPECT_FALSE(fs::exists(f.service.data_dir() / "escape.csv"));
  // Ids are trimmed but compared with their case, so "Internal" is no tab.
  EXPECT_TRUE(f.call("export", {{"crawl_id", id}, {"tab", "Internal"}}).text.starts_with("invalid tab 'Internal'. Valid values: internal, external,"));

  // The page-link exports and the crawl path need a page, however spelt.
  struct NeedsUrl {
    const char* tool;
    const char* key;
    const char* id;
    const char* text;
  };
  // The ids with spaces around them show that the check follows the parsed id, and that the
  // message quotes it trimmed.
  const std::vector<NeedsUrl> needs_url = {
      {"bulk_export", "which", "inlinks_of", "`inlinks_of` needs `url`"},
      {"bulk_export", "which", " outlinks_of ", "`outlinks_of` needs `url`"},
      {"report", "report", "crawl_path", "`crawl_path` needs `url`"},
      {"report", "report", " crawl_path", "`crawl_path` needs `url`"},
  };
  for (const NeedsUrl& c : needs_url) {
    // A `url` of one space must be refused like an absent one, which is tried right after for the
    // report.
    EXPECT_EQ(f.call(c.tool, {{"crawl_id", id}, {c.key, c.id}, {"url", " "}}).text, c.text) << c.id;
  }
  EXPECT_EQ(f.call("report", {{"crawl_id", id}, {"report", "crawl_path"}}).text, "`crawl_path` needs `url`");
  // A format that fits no text file is accepted, because page files are not held to a table's
  // format.
  auto pages = f.call("bulk_export", {{"crawl_id", id}, {"which", "extracted_text"}, {"format", "xlsx"}});
  ASSERT_FALSE(pages.error) << pages.text;
  EXPECT_TRUE(first_path(pages).starts_with((exports / (stem + "-extracted_text")).string())) << pages.text;
  EXPECT_TRUE(f.call("bulk_export", {{"crawl_id", id}, {"which", "nope"}}).text.starts_with("invalid bulk export 'nope'"));

  auto summary = f.call("report", {{"crawl_id", id}, {"report", "crawl_summary"}});
  ASSERT_FALSE(summary.error) << summary.text;
  // The closing "/" proves that the file lies inside the report's folder, and not beside it under
  // a longer name.
  EXPECT_TRUE(first_path(summary).starts_with((exports / (stem + "-crawl_summary")).string() + "/"));

  auto sitemap = f.call("generate_sitemap", {{"crawl_id", id}});
  ASSERT_FALSE(sitemap.error) << sitemap.text;
  EXPECT_TRUE(first_path(sitemap).starts_with((exports / (stem + "-sitemap")).string() + "/"));
  EXPECT_GT(sitemap["rows"].as_unsigned(), 0u);
  for (const char* tool : {"export", "report"}) {
    // One set of arguments serves both tools, each finding its own key in it. Tab and report are
    // valid, so the call gets past the argument checks and fails at the crawl's id.
    auto gone = f.call(tool, {{"crawl_id", "gone"}, {"tab", "internal"}, {"report", "crawl_summary"}});
    EXPECT_TRUE(gone.text.starts_with("not found: crawl 'gone' is not open")) << gone.text;
  }
}

// A table file's format is the one its name says, as for the console's
// --out: the extension decides when no format is asked, a name that says
// another format than the one asked (or one no export writes) is refused
// and nothing is written.
TEST(ExportTools, AFilesFormatIsTheOneItsNameSays) {
  ToolSite f;
  const std::string id = f.finished_crawl();
  const fs::path exports = f.service.data_dir() / "exports";
  // Reads two bytes in binary mode, so that no line ending is translated. A missing or shorter
  // file leaves zero bytes in the string, which match no expected start.
  auto head = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(2, '\0');
    in.read(bytes.data(), 2);
    return bytes;
  };
  // "PK" opens the ZIP container that an xlsx file is, and "[\n" a JSON array, so the content is
  // tested and not just the name. For "a.csv.gz" the last extension counts, which is why the
  // refusal says .gz.
  struct Case {
    const char* tool;
    const char* format;  // "" = not given
    const char* path;
    const char* refusal;  // "" = written
    const char* starts;   // the file's first two bytes when written
  } cases[] = {
      {"export", "", "t.xlsx", "", "PK"},
      {"export", "xlsx", "w.csv", "export cannot write xlsx to 'w.csv': its name says .csv", ""},
      {"export", "", "t.ods", "export cannot write 't.ods'", ""},
      {"export", "json", "j.json", "", "[\n"},
      // A compressed name: no export writes a compressed table.
      {"export", "", "a.csv.gz", "export cannot write 'a.csv.gz'", ""},
      {"export", "csv", "a.csv.gz", "export cannot write csv to 'a.csv.gz': its name says .gz", ""},
      {"bulk_export", "", "b.xlsx", "", "PK"},
      {"bulk_export", "csv", "b.xls", "bulk_export cannot write csv to 'b.xls': its name says .xls", ""},
  };
  for (const Case& c : cases) {
    json::Object args{{"crawl_id", id}, {"path", c.path}};
    if (std::string_view(c.tool) == "export") {
      args.insert_or_assign("tab", json::Value("internal"));
    } else {
      args.insert_or_assign("which", json::Value("all_outlinks"));
    }
    // An empty format leaves the key out altogether, so the tool sees it as not given.
    if (*c.format) args.insert_or_assign("format", json::Value(c.format));
    auto answer = f.call(c.tool, args);
    if (*c.refusal) {
      EXPECT_TRUE(answer.error) << c.path;
      EXPECT_TRUE(answer.text.starts_with(c.refusal)) << answer.text;
      // A refusal must come before the file is created, not after an empty one is left behind.
      EXPECT_FALSE(fs::exists(exports / c.path)) << c.path;
    } else {
      // The fatal form ends the test here, before the file's bytes are compared.
      ASSERT_FALSE(answer.error) << c.path << ": " << answer.text;
      EXPECT_EQ(head(exports / c.path), c.starts) << c.path;
    }
  }
}

// Pages whose stored records do not read are left out of an export, and the
// answer names them with the reason, as the console does; every export that
// meets them does, not only the first.
TEST(ExportTools, AnExportNamesThePagesItLeftOut) {
  ToolSite f;
  const fs::path path = f.service.data_dir() / "crawls" / "damaged.quarnel";
  std::vector<service::testing::HandPage> pages;
  // Six pages, p0 to p5, of which two are damaged below.
  for (int i = 0; i < 6; ++i) pages.push_back({"https://s.test/p" + std::to_string(i)});
  core::CrawlConfig config;
  config.start_urls = {"https://s.test/"};
  // Closed at once, so that the file is complete before it is opened as a plain database.
  ASSERT_TRUE(service::testing::make_crawl_file(path, config, pages)->close());
  {
    // The inner block ends this connection before the service opens the same file.
    auto db = store::sqlite::Connection::open(path.string(), store::sqlite::OpenMode::read_write, 1000);
    ASSERT_TRUE(db);
    // The pages keep their rows in `urls`, and just the stored record of p1 and p4 is emptied. The
    // exports therefore still meet both pages and fail on reading them.
    ASSERT_TRUE((*db)->exec("UPDATE page_blobs SET data=x'' WHERE id IN (SELECT id FROM urls WHERE url IN "
                            "('https://s.test/p1', 'https://s.test/p4'))"));
  }
  const auto id = f.run(f.service.open_crawl(path));
  ASSERT_TRUE(id) << id.error().message;
  // The tab export decodes the records on several threads, the bulk export
  // on the one it runs on.
  const std::pair<const char*, json::Object> calls[] = {
      {"bulk_export", {{"crawl_id", *id}, {"which", "response_headers_wide"}}},
      {"export", {{"crawl_id", *id}, {"tab", "internal"}}},
      {"bulk_export", {{"crawl_id", *id}, {"which", "response_headers_wide"}}},
  };
  for (const auto& [tool, arguments] : calls) {
    // Names the tool in a failure, as the checks below are shared by the three calls.
    SCOPED_TRACE(tool);
    auto done = f.call(tool, arguments);
    ASSERT_FALSE(done.error) << done.text;
    std::vector<std::string> keys;
    for (const auto& m : done.answer.as_object().members()) keys.push_back(m.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"paths", "rows", "warning", "left_out"}));
    // Six pages less the two damaged ones: the row count covers what was written, not what was
    // met.
    EXPECT_EQ(done["rows"].as_unsigned(), 4u);
    EXPECT_EQ(done["warning"].as_string(), "2 stored page records did not read and were left out of the output");
    const auto& left_out = done["left_out"].as_array();
    ASSERT_EQ(left_out.size(), 2u);
    std::vector<std::string> urls;
    for (const auto& entry : left_out) {
      // `find` is dereferenced without a check, so an entry lacking one of these keys would break
      // the test rather than fail it cleanly.
      urls.push_back(entry.as_object().find("url")->as_string());
      EXPECT_EQ(entry.as_object().find("what")->as_string(), "record");
      EXPECT_FALSE(entry.as_object().find("error")->as_string().empty());
    }
    // Sorted first, because records decoded on several threads may be reported in either order.
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, (std::vector<std::string>{"https://s.test/p1", "https://s.test/p4"}));
  }
  // An export that left nothing out answers as ever.
  const std::string sound = f.hand_crawl(f.service.data_dir() / "crawls" / "sound.quarnel", {"https://s.test/"});
  auto whole = f.call("bulk_export", {{"crawl_id", sound}, {"which", "response_headers_wide"}});
  ASSERT_FALSE(whole.error) << whole.text;
  // Both keys must be absent, not present with an empty list or text.
  EXPECT_FALSE(whole.has("left_out"));
  EXPECT_FALSE(whole.has("warning"));
}

}  // namespace
}  // namespace quarnel::mcp
