// The crawl analyzer: plug-in findings beside the built-in ones, their
// definitions and columns in the data store, and the completion step.
#include "service/crawls/analyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "analysis/rules/check_response_rules.h"
#include "render/test_support.h"
#include "core/records/sample_records.h"
#include "crawler/crawl_file_store.h"
#include "store/findings.h"
#include "testing/temp_dir.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;

// Writes the given scripts into dir and loads them through the real script host. A script that
// does not load fails the test with its file name and error, rather than showing up later as a
// missing finding.
std::shared_ptr<PluginHost> host_with(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  fs::create_directories(dir);
  for (const auto& [name, text] : files) std::ofstream(dir / name) << text;
  auto host = make_script_plugin_host(service_plugin_limits());
  auto loaded = host->load_plugins_dir(dir);
  EXPECT_TRUE(loaded);
  for (const PluginFileLoad& l : *loaded) EXPECT_FALSE(l.error) << l.file << ": " << l.error.value_or("");
  return host;
}

// A page ending in /skip gets an empty column map and no issues; other pages get one column and
// one issue that names a foreign URL on purpose. At the crawl's end the script raises "thin" for
// two pages and "nourl" without a page, which must add nothing.
constexpr const char* kPagePlugin = R"(//! id = "x"
//! name = "X"
//! [[columns]]
//! id = "len"
fn on_page(page) {
  if page.url.ends_with("/skip") { return #{ columns: #{} }; }
  #{ columns: #{ len: page.url.len() },
     issues: [#{ id: "thin", kind: "notice", impact: "high", description: "Thin", detail: "d", url: "https://elsewhere.test/" }] }
}
fn on_crawl_complete(ctx) {
  [#{ id: "thin", url: "https://s.test/a", detail: "again" }, #{ id: "thin", url: "https://s.test/b" }, #{ id: "nourl" }]
}
)";

// Gives each test a fresh crawl file and plug-in data store in one temporary folder. dir_ is
// declared first and so destroyed last, after the fixture has let go of both stores.
class AnalyzerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto file = store::CrawlFile::create(dir_.path() / "c.quarnel", core::CrawlConfig{});
    ASSERT_TRUE(file);
    store_ = std::make_shared<crawler::CrawlFileStore>(*file);
    auto data = PluginData::open(dir_.path() / "c.quarnel-plugins.db");
    ASSERT_TRUE(data);
    data_ = *data;
  }
  testing::TempDir dir_;
  std::shared_ptr<crawler::CrawlFileStore> store_;
  std::shared_ptr<PluginData> data_;
};

TEST_F(AnalyzerTest, PageFindingsFollowTheBuiltInOnes) {
  ServiceAnalyzer analyzer(host_with(dir_.path() / "plugins", {{"x.rhai", kPagePlugin}}), data_);
  core::PageRecord page = core::samples::minimal_page_record();
  page.url = "https://s.test/a";
  const core::CrawlConfig config;
  // The built-in rules run on their own give the baseline, so the test holds whatever number of
  // findings they produce for the sample page.
  const auto builtin = analysis::check_response_rules(page, config);
  const auto findings = analyzer.check_page(page, config);
  // Exactly one more than the baseline: the script's single "thin" issue.
  ASSERT_EQ(findings.size(), builtin.size() + 1);
  EXPECT_EQ(std::vector<store::Finding>(findings.begin(), findings.begin() + static_cast<long>(builtin.size())), builtin);
  // The page's own URL, whatever the issue names.
  EXPECT_EQ(findings.back(), (store::Finding{"plugin.x.thin", "https://s.test/a", "d"}));
  // The second page raises the same id again, which must yield a finding for its own URL but no
  // second definition.
  page.url = "https://s.test/b";
  EXPECT_EQ(analyzer.check_page(page, config).back().url, "https://s.test/b");
  // Without issues from the script, the result must equal the built-in findings exactly.
  page.url = "https://s.test/skip";
  EXPECT_EQ(analyzer.check_page(page, config), analysis::check_response_rules(page, config));
  auto defs = data_->select_issue_defs();
  // Two pages raised "thin", yet its definition is stored once.
  ASSERT_EQ(defs->size(), 1u);
  // The script's "notice" is stored as kind 1 and its "high" impact as priority 2.
  EXPECT_EQ(defs->at(0).kind, 1);
  EXPECT_EQ(defs->at(0).priority, 2);
  EXPECT_EQ(data_->columns_for_url("https://s.test/a")->size(), 1u);
  // check_page records only non-empty column maps, so the skipped page leaves no row.
  EXPECT_TRUE(data_->columns_for_url("https://s.test/skip")->empty());
}

// Seeds findings as if from an earlier pass, runs the completion step and checks that only rows
// with exactly the raised id were replaced.
TEST_F(AnalyzerTest, CompletionReplacesExactlyItsIds) {
  ServiceAnalyzer analyzer(host_with(dir_.path() / "plugins", {{"x.rhai", kPagePlugin}}), data_);
  for (const char* url : {"https://s.test/a", "https://s.test/b"}) {
    core::PageRecord page = core::samples::minimal_page_record();
    page.url = url;
    ASSERT_TRUE(store_->as_writer()->write_page(page));
  }
  // Findings of an earlier run: one of this id, one of an id that merely
  // begins with it.
  ASSERT_TRUE(store_->as_writer()->write_findings(
      {{"plugin.x.thin", "https://s.test/b", "old"}, {"plugin.x.thin_content", "https://s.test/b", std::nullopt}}));
  std::vector<std::pair<std::string, float>> phases;
  auto done = analyzer.after_crawl(store_->as_reader(), *store_, core::CrawlConfig{},
                                   [&](std::string_view phase, float pct) { phases.emplace_back(phase, pct); });
  ASSERT_TRUE(done) << done.error().to_string();
  // The built-in analyses may report phases of their own first, so only the last two reports are
  // pinned: 95 before the plug-ins' hooks and 100 once their findings are written.
  ASSERT_GE(phases.size(), 2u);
  EXPECT_EQ(phases[phases.size() - 2], (std::pair<std::string, float>{"plugins", 95.0f}));
  EXPECT_EQ(phases.back(), (std::pair<std::string, float>{"plugins", 100.0f}));
  auto all = store_->as_reader().all_findings();
  ASSERT_TRUE(all);
  // Built-in findings for the two pages may be in the file as well; the id prefix filters them
  // out.
  std::vector<store::Finding> plugin;
  for (const auto& f : *all) {
    if (f.issue_id.starts_with("plugin.")) plugin.push_back(f);
  }
  // Sorted by id and then URL, so the indexes below do not depend on the order in which the store
  // returns rows.
  std::sort(plugin.begin(), plugin.end(), [](const auto& a, const auto& b) {
    return std::tie(a.issue_id, a.url) < std::tie(b.issue_id, b.url);
  });
  // Two rows seeded, one removed, two added: the old "thin" row for /b goes, new ones for /a and
  // /b arrive, and "thin_content" stays.
  ASSERT_EQ(plugin.size(), 3u);
  EXPECT_EQ(plugin[0], (store::Finding{"plugin.x.thin", "https://s.test/a", "again"}));
  // The new issue for /b has no detail, so an empty detail here shows that the seeded "old" row is
  // gone.
  EXPECT_EQ(plugin[1], (store::Finding{"plugin.x.thin", "https://s.test/b", std::nullopt}));
  EXPECT_EQ(plugin[2].issue_id, "plugin.x.thin_content");
  // The issue without a URL left no definition behind.
  auto defs = data_->select_issue_defs();
  ASSERT_EQ(defs->size(), 1u);
}

// A completion issue without a URL adds no finding and leaves the
// definition its id was first stored with as it was: the first one stays
// for the life of the crawl file, even across a resumed crawl's second pass.
// One that differs is logged; an id never raised stays unknown.
TEST_F(AnalyzerTest, ACompletionIssueWithoutAUrlKeepsTheFirstDefinition) {
  // The page hook defines "thin" as a notice of low impact. The crawl-end hook restates it with
  // every field changed, and adds an id that was never raised; neither issue names a URL.
  constexpr const char* kRestating = R"(//! id = "s"
//! name = "S"
fn on_page(page) {
  #{ issues: [#{ id: "thin", kind: "notice", impact: "low", description: "Thin.", fix: "Write more." }] }
}
fn on_crawl_complete(ctx) {
  #{ issues: [#{ id: "thin", kind: "error", impact: "high", description: "Thin. Looked at 1 of 2 pages.", fix: "Other." },
              #{ id: "never", description: "Never raised." }] }
}
)";
  ServiceAnalyzer analyzer(host_with(dir_.path() / "plugins", {{"s.rhai", kRestating}}), data_);
  core::PageRecord page = core::samples::minimal_page_record();
  page.url = "https://s.test/a";
  ASSERT_TRUE(store_->as_writer()->write_page(page));
  // check_page stores the definition as a side effect, so the first one is in place before the
  // completion step runs. It only returns the findings; writing them is left to the caller.
  ASSERT_TRUE(store_->as_writer()->write_findings(analyzer.check_page(page, core::CrawlConfig{})));
  // Capturing starts after the page pass, so the lines checked below come from the two completion
  // passes alone.
  render::testing::LogCapture log;
  // Both passes share one analyzer and one data store, as when a crawl is resumed and completes
  // twice.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(analyzer.after_crawl(store_->as_reader(), *store_, core::CrawlConfig{}, [](std::string_view, float) {}));
  }
  auto defs = data_->select_issue_defs();
  ASSERT_TRUE(defs);
  ASSERT_EQ(defs->size(), 1u);
  EXPECT_EQ(defs->at(0).id, "plugin.s.thin");
  EXPECT_EQ(defs->at(0).description, "Thin.");
  EXPECT_EQ(defs->at(0).fix, "Write more.");
  // Kind 1 and priority 0 are the page hook's notice and low; the restated error and high did not
  // get through.
  EXPECT_EQ(defs->at(0).kind, 1);
  EXPECT_EQ(defs->at(0).priority, 0);
  auto all = store_->as_reader().all_findings();
  ASSERT_TRUE(all);
  // The page's finding survives both passes: issues without a URL do not enter the list of ids to
  // replace, so the file's row is not cleared.
  EXPECT_EQ(std::count_if(all->begin(), all->end(), [](const store::Finding& f) { return f.issue_id == "plugin.s.thin"; }), 1);
  // Comparing with a one-line list also shows that the warning is given once, although both passes
  // restate the definition.
  EXPECT_EQ(log.lines_with("gave the finding plugin.s.thin another definition; its first one stays"),
            std::vector<std::string>{"warning plugin s gave the finding plugin.s.thin another definition; its first one stays"});
  EXPECT_TRUE(log.lines_with("plugin.s.never").empty());
}

// With a host that runs no scripts, page findings equal the baseline and the completion step still
// succeeds.
TEST_F(AnalyzerTest, WithoutPluginsOnlyTheBuiltInsRun) {
  ServiceAnalyzer analyzer(make_inert_plugin_host(service_plugin_limits()), data_);
  core::PageRecord page = core::samples::minimal_page_record();
  EXPECT_EQ(analyzer.check_page(page, core::CrawlConfig{}), analysis::check_response_rules(page, core::CrawlConfig{}));
  std::vector<std::string> phases;
  ASSERT_TRUE(analyzer.after_crawl(store_->as_reader(), *store_, core::CrawlConfig{},
                                   [&](std::string_view phase, float) { phases.emplace_back(phase); }));
  // The plug-in phase is reported even when no plug-in ran, so a listener still sees the step end.
  EXPECT_EQ(phases.back(), "plugins");
}

}  // namespace
}  // namespace quarnel::service
