/*
 * Checks the package from its text pieces up to the finished archive. The plain tests compare
 * names, order and Markdown built from hand-made groups. The fixture tests fill a test crawl with
 * pages, findings and exclusion patterns, run the CSV writer or the whole export, and read the
 * result back through libzip. They also look at what the export leaves on disk, both after success
 * and after failure.
 */
#include "export/ai_fix.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "export/test_export_crawl.h"
#include "store/crawl_file_access.h"
#include "testing/oracle.h"

namespace quarnel::exporting {
namespace {

namespace fs = std::filesystem;
using testing::TestExportCrawl;

// Every text is derived from the id, so an expected string can be worked out from the id alone.
// Detail and CSV name start unset, and a test fills them in where it needs them.
FindingGroup group(std::string id, std::uint8_t kind, std::uint8_t impact, std::uint64_t urls) {
  return FindingGroup{id, "Title of " + id, "What " + id + " means.", "Fix " + id + ".", std::nullopt,
                      std::nullopt, urls, kind, impact};
}

TEST(AiFixText, CsvNamesAndOrder) {
  EXPECT_EQ(ai_fix_csv_name(1, "page_titles.missing"), "findings/001-page_titles-missing.csv");
  EXPECT_EQ(ai_fix_csv_name(12, "url.too_long"), "findings/012-url-too_long.csv");
  // Four digits pass through without padding, the space inside becomes a dash, and the dashes made
  // from the outer dots are trimmed.
  EXPECT_EQ(ai_fix_csv_name(1234, "..x y.."), "findings/1234-x-y.csv");
  // Each comparison step decides once: the notice goes last in spite of its high impact and 9
  // URLs, c.error leads by impact, a.error follows with 7 URLs, and b.error and z.error, equal at
  // 5, go by id.
  std::vector<FindingGroup> groups = {group("b.notice", 1, 2, 9), group("z.error", 0, 1, 5),
                                      group("b.error", 0, 1, 5), group("a.error", 0, 1, 7),
                                      group("c.error", 0, 2, 1)};
  sort_finding_groups(groups);
  std::vector<std::string> ids;
  for (const auto& g : groups) ids.push_back(g.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"c.error", "a.error", "b.error", "z.error", "b.notice"}));
}

TEST(AiFixText, PackageAndPageRenderings) {
  FindingGroup missing = group("page_titles.missing", 0, 2, 3);
  missing.csv_name = "findings/001-page_titles-missing.csv";
  missing.description = "  Title of page_titles.missing ";  // the title again: not repeated
  FindingGroup long_url = group("url.too_long", 2, 0, 1);
  long_url.fix = "Shorten\n  the   URL.";
  // The groups are passed in the wrong order on purpose: the error must still come before the
  // improvement. There is no Notice heading, as no group has that kind.
  EXPECT_EQ(ai_fix_readme({long_url, missing}),
            "# Resolve Quarnel findings with AI\n"
            "\n"
            "This package groups every finding of the crawl by type and impact. The CSV of each finding lists its "
            "affected URLs, one row per distinct URL, with the finding id and the detail found on the page.\n"
            "\n"
            "## Error\n\n### High impact\n\n#### Title of page_titles.missing\n\n"
            "- **Finding ID:** `page_titles.missing`\n"
            "- **Affected URLs:** 3\n"
            "- **CSV:** `findings/001-page_titles-missing.csv`\n"
            "- **Suggested fix:** Fix page_titles.missing.\n\n"
            "## Improvement\n\n### Low impact\n\n#### Title of url.too_long\n\n"
            "- **Finding ID:** `url.too_long`\n"
            "- **Affected URLs:** 1\n"
            "- **Description:** What url.too_long means.\n"
            "- **Suggested fix:** Shorten the URL.\n\n"
            "## How to use this package\n"
            "\n"
            "1. Read every finding below, highest impact first.\n"
            "2. Open its CSV: one row per affected URL, with the finding id and the detail found on that page "
            "(after the crawl's exclusion patterns). A URL appears once even when the finding hit it more than "
            "once.\n"
            "3. Find the code or content of those URLs in the website project you have open and fix the cause.\n"
            "4. Verify the change (rebuild, test or manual check) and keep every edit related to the findings "
            "above.\n"
            "\n"
            "Do not invent URLs, content or facts. Ask before ambiguous edits, and report which files changed and "
            "how each finding was verified.\n");

  FindingGroup on_page = group("h1.missing", 0, 1, 1);
  // The tab and the runs of spaces must shrink to single spaces, or the detail would break up its
  // Markdown list item.
  on_page.detail = "  no\th1   element ";
  const std::string prompt = ai_fix_instructions("https://a.test/p", {on_page});
  EXPECT_TRUE(prompt.starts_with("# Fix the findings on https://a.test/p\n\nQuarnel found the following"));
  EXPECT_NE(prompt.find("- **Detail:** no h1 element\n"), std::string::npos);
  EXPECT_EQ(prompt.find("Affected URLs"), std::string::npos);
  EXPECT_EQ(prompt.find("- **CSV:**"), std::string::npos);
  EXPECT_TRUE(prompt.ends_with("If a finding is ambiguous or the cause is not in the project, ask before editing.\n"));
  // A group without a detail gets no Detail line at all, rather than an empty one.
  EXPECT_EQ(render_ai_fix_findings({group("h1.missing", 0, 1, 1)}, AiFixMode::package).find("Detail"),
            std::string::npos);
}

// Each test gets its own crawl and its own temporary folder, so patterns and files set by one do
// not reach another.
class AiFixPackageTest : public ::testing::Test {
 protected:
  std::string csv_of(const std::string& id) {
    store::CrawlFileAccess access(crawl.file());
    std::string out;
    // The matcher is built from the crawl at each call, so patterns must be set before calling
    // this.
    auto matcher = crawl_exclusion_matcher(crawl);
    EXPECT_TRUE(matcher.ok());
    auto n = write_finding_csv(access, id, *matcher, [&](std::string_view bytes) -> core::Result<void, core::CoreError> {
      // The writer hands over its bytes in pieces, so they are appended; assigning would keep only
      // the last piece.
      out += bytes;
      return {};
    });
    EXPECT_TRUE(n.ok());
    return out;
  }
  // Entry names and contents of the archive as libzip reads them.
  std::map<std::string, std::string> entries(const fs::path& path) {
    std::map<std::string, std::string> out;
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(z, nullptr);
    // EXPECT_NE records the failure but does not stop the function, so the null archive has to be
    // caught here before it is used.
    if (!z) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
      zip_stat_t st;
      zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
      // The buffer has the unpacked size from the entry's stat, so one read can fill it.
      std::string data(st.size, '\0');
      zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
      zip_fread(f, data.data(), st.size);
      zip_fclose(f);
      out[st.name] = data;
    }
    zip_close(z);
    return out;
  }
  TestExportCrawl crawl;
  quarnel::testing::TempDir dir{"quarnel-ai-fix"};
};

TEST_F(AiFixPackageTest, FindingCsvHasOneRecordPerUrl) {
  crawl.write(TestExportCrawl::html_page("https://s.test/a"));
  // Five rows for one URL must give one record: the repeated "first" and the two blank details add
  // nothing.
  for (const char* detail : {"first", "second", "first", "", " "}) crawl.finding("h1.missing", "https://s.test/a", detail);
  // A detail that starts with "=" must come out with an apostrophe in front, so that a spreadsheet
  // shows it as text.
  crawl.finding("h1.missing", "https://s.test/b", "=cmd|' /C calc'!A0");
  EXPECT_EQ(csv_of("h1.missing"),
            "URL,Finding ID,Detail\n"
            "https://s.test/a,h1.missing,first; second\n"
            "https://s.test/b,h1.missing,'=cmd|' /C calc'!A0\n");
}

TEST_F(AiFixPackageTest, PackageHoldsInstructionsAndOneCsvPerFinding) {
  // The pattern set below excludes /admin, so page_titles.missing keeps two of its three URLs,
  // while h1.missing loses its only one and with it its place in the package.
  for (const char* u : {"https://s.test/a", "https://s.test/b", "https://s.test/admin"}) {
    crawl.write(TestExportCrawl::html_page(u));
    crawl.finding("page_titles.missing", u);
  }
  crawl.finding("h1.missing", "https://s.test/admin");
  crawl.finding("internal.html", "https://s.test/a");  // a plain filter is no finding
  crawl.plugin_defs = {{"plugin.slow", "p", 1, 1, "  Slow page ", "Speed it up."}};
  crawl.finding("plugin.slow", "https://s.test/b");
  crawl.settings_patterns = {"/admin$"};

  // Its own temporary folder, so a package another test builds at the same time is not taken for a leftover.
  const fs::path tmp = dir / "tmp";
  fs::create_directories(tmp);
  const char* old_tmpdir = std::getenv("TMPDIR");
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::string saved_tmpdir = old_tmpdir ? old_tmpdir : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  // Restores the variable in a destructor, so that it also happens when an ASSERT leaves the test
  // early. A variable that was not set before is removed again rather than set to an empty value.
  struct RestoreTmpdir {
    bool had;
    std::string value;
    ~RestoreTmpdir() { had ? setenv("TMPDIR", value.c_str(), 1) : unsetenv("TMPDIR"); }
  } restore{old_tmpdir != nullptr, saved_tmpdir};
  auto private_folders = [&] {
    std::set<fs::path> found;
    for (const auto& e : fs::directory_iterator(tmp)) {
      if (e.path().filename().string().starts_with(".quarnel-ai-fix-")) found.insert(e.path());
    }
    return found;
  };
  const std::set<fs::path> before = private_folders();
  const fs::path path = dir / "out" / "fix.zip";
  auto package = export_ai_fix_bundle(crawl, path);
  ASSERT_TRUE(package.ok()) << package.error().to_string();
  // Two findings and three rows: page_titles.missing on /a and /b, and plugin.slow on /b.
  EXPECT_EQ(*package, (AiFixPackage{{path}, 2, 3}));
  const auto files = entries(path);
  // The instructions plus one CSV for each of the two findings.
  ASSERT_EQ(files.size(), 3u);
  const std::string& readme = files.at("AI-FIX-INSTRUCTIONS.md");
  EXPECT_NE(readme.find("- **CSV:** `findings/001-page_titles-missing.csv`"), std::string::npos);
  EXPECT_NE(readme.find("#### Slow page\n"), std::string::npos);
  EXPECT_EQ(readme.find("h1.missing"), std::string::npos);  // its only URL is excluded
  // The findings have no detail, so each record ends with an empty field after the last comma.
  EXPECT_EQ(files.at("findings/001-page_titles-missing.csv"),
            "URL,Finding ID,Detail\nhttps://s.test/a,page_titles.missing,\nhttps://s.test/b,page_titles.missing,\n");
  EXPECT_EQ(files.at("findings/002-plugin-slow.csv"), "URL,Finding ID,Detail\nhttps://s.test/b,plugin.slow,\n");
  // The output folder did not exist before, so the package must be the only thing in it; any
  // working file left beside it would fail here.
  for (const auto& entry : fs::directory_iterator(dir / "out")) EXPECT_EQ(entry.path(), path);
  for (const fs::path& p : private_folders()) EXPECT_TRUE(before.count(p)) << p << " was left behind";

  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("unzip"), "unzip", quarnel::testing::apt_install("unzip"));
  // From here on unzip reads the archive, so the check does not rest on libzip reading what libzip
  // wrote.
  const std::string listing = quarnel::testing::oracle_output({"unzip", "-l", path.string()});
  EXPECT_NE(listing.find("findings/002-plugin-slow.csv"), std::string::npos) << listing;
  const std::string tested = quarnel::testing::oracle_output({"unzip", "-t", path.string()});
  EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;
}

TEST_F(AiFixPackageTest, OnlyExcludedFindingsLeaveTheInstructionsAlone) {
  crawl.write(TestExportCrawl::html_page("https://s.test/x"));
  crawl.finding("page_titles.missing", "https://s.test/x");
  // This pattern is set through the crawl's configuration, where the test before used
  // settings_patterns. It covers the only URL, so no finding is left.
  crawl.config.issue_exclude_url_patterns = {"s.test/*"};
  auto package = export_ai_fix_bundle(crawl, dir / "fix.zip");
  ASSERT_TRUE(package.ok());
  EXPECT_EQ(package->findings, 0u);
  EXPECT_EQ(package->rows, 0u);
  const auto files = entries(dir / "fix.zip");
  // A package without findings is still a valid result: the instructions are written, with no CSV
  // beside them.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files.at("AI-FIX-INSTRUCTIONS.md").find("## How to use this package"), std::string::npos);
}

// The package goes where its name leads, as every output: through a link,
// which stays a link, with no file of libzip's or ours left beside it.
TEST_F(AiFixPackageTest, APackageNamedByALinkGoesWhereItLeads) {
  crawl.write(TestExportCrawl::html_page("https://s.test/a"));
  crawl.finding("page_titles.missing", "https://s.test/a");
  fs::create_directories(dir / "real");
  // The target already holds text, so the export has to replace an existing file behind the link.
  std::ofstream(dir / "real" / "fix.zip") << "earlier";
  // The relative target is resolved from the folder that holds the link, not from the working
  // directory.
  fs::create_symlink("real/fix.zip", dir / "fix.zip");
  auto package = export_ai_fix_bundle(crawl, dir / "fix.zip");
  ASSERT_TRUE(package.ok()) << package.error().to_string();
  EXPECT_TRUE(fs::is_symlink(dir / "fix.zip"));
  EXPECT_EQ(entries(dir / "real" / "fix.zip").count(std::string(kAiFixInstructionsEntry)), 1u);
  // Both folders are searched, the link's and the target's, since a working file could be left in
  // either.
  for (const fs::path& folder : {dir.path(), dir / "real"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
  }
}

TEST_F(AiFixPackageTest, FailuresLeaveAnEarlierPackage) {
  const fs::path path = dir / "fix.zip";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // export starts.
  std::ofstream(path) << "earlier";
  crawl.fail_plugins = true;
  auto failed = export_ai_fix_bundle(crawl, path);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().to_string(), "storage: plugin store is locked");
  // The old content must be intact: the export fails while gathering its groups, before it
  // reserves an output.
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "earlier");
}

}  // namespace
}  // namespace quarnel::exporting
