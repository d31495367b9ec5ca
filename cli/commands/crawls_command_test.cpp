/*
 * Runs whole command lines against small crawl files made by hand and checks exit status, standard
 * output and standard error. Each test has its own data directory, but the steps within a test
 * build on each other, so their order matters. The last test covers the same choice of a crawl by
 * text as used by the profiles command.
 */
#include "cli/commands/crawls_command.h"

#include <gtest/gtest.h>

#include "cli/testing/cli_run.h"
#include "core/json/json.h"
#include "service/crawls/crawl_fixture.h"

namespace quarnel::cli {
namespace {

using testing::DataDir;

// A crawl file of `pages` pages under the data directory's crawls folder.
std::filesystem::path add_crawl(const DataDir& data, const std::string& name, int pages,
                                const std::string& start = "https://shop.example/") {
  core::CrawlConfig config = core::default_crawl_config();
  config.start_urls = {start};
  std::vector<service::testing::HandPage> rows;
  // Each page's URL is the start URL followed by p0, p1 and so on; three pages end in p0, p1 and
  // p2.
  for (int i = 0; i < pages; ++i) rows.push_back({start + "p" + std::to_string(i)});
  const auto path = data.dir / ("crawls/" + name + ".quarnel");
  // Makes the crawls folder on the first call; finding it there on later calls is no error.
  std::filesystem::create_directories(path.parent_path());
  service::testing::make_crawl_file(path, config, rows);
  return path;
}

// The empty directory has to be checked before the first crawl is added.
TEST(CrawlsCommand, ListsTheStoredCrawls) {
  const DataDir data;
  const auto empty = data.run({"crawls", "list"});
  EXPECT_EQ(empty.exit_code, 0) << empty.err;
  EXPECT_EQ(empty.out, "Crawl  State  Pages  Size  Created  Start URL\n");
  EXPECT_EQ(empty.err, "no crawls yet in " + data.dir.path().string() + "\n");
  const auto empty_json = data.run({"--json", "crawls", "list"});
  // An empty list is still valid JSON, and the hint of the text form is absent.
  EXPECT_EQ(empty_json.out, "[]\n");
  EXPECT_EQ(empty_json.err, "");

  add_crawl(data, "alpha-shop", 3);
  add_crawl(data, "beta-shop", 1, "https://beta.example/");
  const auto listed = data.run({"crawls", "list"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find("alpha-shop"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("https://beta.example/"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find(" KB"), std::string::npos) << listed.out;

  auto json = core::json::parse(data.run({"--json", "crawls", "list", "--limit", "1"}).out);
  ASSERT_TRUE(json.ok() && json->is_array());
  // Two crawls are stored, so a single entry shows that the limit also applies to JSON.
  ASSERT_EQ(json->as_array().size(), 1u);
  std::vector<std::string> keys;
  for (const auto& m : json->as_array()[0].as_object()) keys.push_back(m.key);
  // Compared as an ordered list: a key that is added, renamed or moved fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "path", "start_url", "created", "pages", "errors", "state",
                                            "analysis", "size_bytes", "open", "elapsed_secs", "health"}));
  // Zero is a real limit, not a way to say "no limit": only the header is left although two crawls
  // are stored.
  const auto limited = data.run({"crawls", "list", "--limit", "0"});
  EXPECT_EQ(limited.out, "Crawl  State  Pages  Size  Created  Start URL\n");
  EXPECT_NE(limited.err.find("no crawls yet in "), std::string::npos);
}

TEST(CrawlsCommand, RenameAndDelete) {
  const DataDir data;
  const auto alpha = add_crawl(data, "alpha-shop", 2);
  add_crawl(data, "beta-shop", 2);
  add_crawl(data, "gamma", 1);

  // "shop" is part of both alpha-shop and beta-shop, so neither is chosen. "beta" further down is
  // part of one name only and is enough.
  const auto ambiguous = data.run({"crawls", "rename", "shop", "x"});
  EXPECT_EQ(ambiguous.exit_code, 1);
  EXPECT_NE(ambiguous.err.find("'shop' matches 2 crawls"), std::string::npos) << ambiguous.err;
  const auto renamed = data.run({"crawls", "rename", "gamma", "Delta Site"});
  ASSERT_EQ(renamed.exit_code, 0) << renamed.err;
  EXPECT_TRUE(renamed.out.ends_with(".quarnel\n")) << renamed.out;
  // The printed path ends in a newline, which is cut off before the file is looked up. The new
  // file's name itself is not pinned, only its extension and that it exists.
  EXPECT_TRUE(std::filesystem::exists(renamed.out.substr(0, renamed.out.size() - 1)));
  EXPECT_FALSE(std::filesystem::exists(data.dir / "crawls/gamma.quarnel"));

  // Standard input is no terminal: the question is answered no.
  const auto refused = data.run({"crawls", "delete", "beta", alpha.string()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "error: not confirmed: nothing deleted (pass --yes to skip the question)\n");
  EXPECT_TRUE(std::filesystem::exists(alpha));

  // One crawl is named by part of its name, the other by its path. The first is reported by its
  // full stored name, the second just as it was typed.
  const auto deleted = data.run({"crawls", "delete", "beta", alpha.string(), "--yes"});
  ASSERT_EQ(deleted.exit_code, 0) << deleted.err;
  EXPECT_EQ(deleted.out, "deleted beta-shop\ndeleted " + alpha.string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(alpha));
  EXPECT_FALSE(std::filesystem::exists(data.dir / "crawls/beta-shop.quarnel"));
  // The lookup fails before any deletion, so the error is all that standard error holds.
  const auto none = data.run({"crawls", "delete", "-y", "nothing"});
  EXPECT_EQ(none.err, "error: no crawl matches 'nothing' (see `quarnel-cli crawls list`)\n");
}

// The start URL is the witness here: it is stored only in the crawl's configuration and its page
// URLs, and must turn up in the saved profile.
TEST(CrawlsCommand, AProfileFromACrawlsConfiguration) {
  const DataDir data;
  add_crawl(data, "alpha-shop", 1, "https://alpha.example/");
  const auto saved = data.run({"profiles", "save", "from alpha", "--from-crawl", "alpha"});
  ASSERT_EQ(saved.exit_code, 0) << saved.err;
  const auto shown = data.run({"profiles", "show", "from alpha"});
  EXPECT_NE(shown.out.find("https://alpha.example/"), std::string::npos) << shown.out;
  EXPECT_EQ(data.run({"profiles", "save", "x", "--from-crawl", "zzz"}).err,
            "error: no crawl matches 'zzz' (see `quarnel-cli crawls list`)\n");
}

}  // namespace
}  // namespace quarnel::cli
