// The three example plug-ins: they load as written, score and flag pages
// as documented, and their patterns read as python3-regex reads them.
#include "service/plugins/plugin_examples.h"
#include "service/plugins/plugin_host.h"

#include <gtest/gtest.h>

#include <re2/re2.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/json/json.h"
#include "core/records/sample_records.h"
#include "plugins/host.h"
#include "store/crawl_file.h"
#include "store/crawl_file_io.h"
#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;

core::PageRecord html_page(const std::string& url, std::uint64_t words) {
  core::PageRecord r = core::samples::minimal_page_record();
  r.url = url;
  r.is_internal = true;
  r.fetch.status = 200;
  r.data = core::PageData{};
  r.data->word_count = words;
  return r;
}

core::Link link_to(const std::string& from, const std::string& to, const std::string& anchor) {
  core::Link l;
  l.from = from;
  l.to = to;
  l.anchor = anchor;
  return l;
}

class Examples : public ::testing::Test {
 protected:
  void load(const std::string& settings_id = "", const std::string& settings_json = "") {
    write_example_plugins(dir_.path());
    host_ = std::make_unique<plugins::PluginHost>(plugins::PluginLimits{});
    host_->set_state_dir(dir_.path() / "state");
    if (!settings_id.empty()) {
      fs::create_directories(dir_.path() / "state");
      std::ofstream(dir_.path() / "state" / (settings_id + ".settings.json")) << settings_json;
    }
    auto report = host_->load_dir(dir_.path());
    ASSERT_TRUE(report);
    ASSERT_TRUE(report->failed.empty()) << report->failed[0].second.to_string();
  }

  // The page pass's columns and issue ids of one plug-in for a page.
  std::pair<std::string, std::vector<std::string>> page(const std::string& plugin, const core::PageRecord& r) {
    // The crawl that found the page started at its site.
    core::CrawlConfig config;
    config.start_urls = {r.url};
    for (const plugins::PageHookResult& result : host_->page_pass(r, config)) {
      if (result.plugin != plugin) continue;
      EXPECT_FALSE(result.error) << *result.error;
      std::vector<std::string> ids;
      for (const plugins::PluginIssue& i : result.issues) ids.push_back(i.id.substr(plugin.size() + 8));
      return {json::serialize(json::Value(result.columns)), ids};
    }
    return {"", {}};
  }

  // A crawl of the first page's site.
  store::CrawlFileIo& crawl(const std::vector<core::PageRecord>& pages, const std::string& name = "c.quarnel") {
    core::CrawlConfig config;
    if (!pages.empty()) config.start_urls = {pages.front().url};
    auto file = store::CrawlFile::create(dir_.path() / name, config);
    EXPECT_TRUE(file);
    io_ = std::make_unique<store::CrawlFileIo>(*file);
    for (const core::PageRecord& p : pages) EXPECT_TRUE(io_->write_page(p));
    return *io_;
  }

  testing::TempDir dir_;
  std::unique_ptr<plugins::PluginHost> host_;
  std::unique_ptr<store::CrawlFileIo> io_;
};

TEST_F(Examples, LoadWithTheirManifests) {
  load();
  const auto& examples = example_plugins();
  ASSERT_EQ(examples.size(), 3u);
  for (const auto& e : examples) EXPECT_TRUE(fs::exists(dir_.path() / std::string(e.file_name)));
  auto list = host_->list();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, "eeat");
  EXPECT_EQ(list[0].tab_title, "E-E-A-T");
  EXPECT_EQ(list[0].columns.size(), 11u);
  EXPECT_EQ(list[0].settings.size(), 4u);
  EXPECT_EQ(list[0].hooks, (std::vector<std::string>{"on_load", "on_page", "on_crawl_complete", "on_tab_activate",
                                                    "settings_changed"}));
  EXPECT_EQ(list[1].id, "heading_structure");
  EXPECT_EQ(list[2].id, "thin_content_by_template");
  EXPECT_EQ(json::serialize(json::Value(list[2].setting_values)),
            R"({"default_min_words":300,"rules":"blog=600;products=120;category=80;tag=50","relative_ratio":0.4,"min_template_pages":5})");
  for (const auto& info : list) {
    EXPECT_EQ(info.version, "1.0.0");
    EXPECT_EQ(info.author, "Quarnel");
  }
  EXPECT_EQ(host_->get("eeat").value()->state->log_entries().front().text, "E-E-A-T checker ready (API v1)");
}

TEST_F(Examples, EeatScoresAndFlags) {
  load();
  core::PageRecord missing = html_page("https://s.test/x", 400);
  missing.fetch.status = 404;
  auto [cols404, issues404] = page("eeat", missing);
  EXPECT_EQ(json::parse(cols404)->as_object().size(), 11u);
  EXPECT_TRUE(issues404.empty());

  core::PageRecord bare = html_page("http://s.test/x", 400);
  auto [cols, ids] = page("eeat", bare);
  EXPECT_EQ(json::parse(cols)->as_object().find("eeat_score")->as_unsigned(), 0u);
  EXPECT_EQ(ids, (std::vector<std::string>{"not_https", "no_author", "no_dates", "no_citations", "no_org_schema",
                                          "low_score"}));

  core::PageRecord full = html_page("https://s.test/post", 400);
  full.data->text = "Written by Ada Lovelace. Published on 12 March 2021.";
  full.data->structured.types = {"Organization"};
  for (auto [to, anchor] : std::initializer_list<std::pair<const char*, const char*>>{
           {"https://s.test/about/", "Company"}, {"https://s.test/contact", "x"}, {"https://s.test/legal/data", "Privacy"},
           {"https://s.test/terms-of-use", "x"}, {"https://www.nih.gov/study", "source"}}) {
    full.data->links.push_back(link_to(full.url, to, anchor));
  }
  auto [full_cols, full_ids] = page("eeat", full);
  auto c = json::parse(full_cols)->as_object();
  EXPECT_EQ(c.find("eeat_score")->as_unsigned(), 100u);
  EXPECT_EQ(c.find("eeat_missing")->as_string(), "");
  EXPECT_EQ(c.find("eeat_citations")->as_unsigned(), 1u);
  EXPECT_TRUE(full_ids.empty());

  // Privacy found by its anchor on the page; the crawl-end check looks at
  // paths only and still misses it.
  auto& io = crawl({full});
  auto results = host_->crawl_complete_pass(io);
  ASSERT_EQ(results.size(), 3u);
  ASSERT_FALSE(results[0].error) << *results[0].error;
  std::vector<plugins::PluginIssue> site;
  for (const plugins::PluginIssue& issue : results[0].issues) {
    if (issue.url) site.push_back(issue);
  }
  ASSERT_EQ(site.size(), 1u);
  EXPECT_EQ(site[0].id, "plugin.eeat.site_no_privacy");
  EXPECT_EQ(site[0].url, "https://s.test/post");
  EXPECT_EQ(site[0].description, "No link to a Privacy Policy was found anywhere on the site.");
  auto last_run = host_->get("eeat").value()->state->get("last_run");
  ASSERT_TRUE(last_run);
  EXPECT_EQ(last_run->as_object().find("evaluated")->as_unsigned(), 1u);
  EXPECT_EQ(last_run->as_object().find("average_score")->as_unsigned(), 100u);
}

// The crawl-end average is of the scores on_page kept in the score column;
// a page with none kept is scored again.
TEST_F(Examples, EeatAveragesTheScoresItsPageHookKept) {
  load();
  struct Kept final : plugins::StoredColumns {
    std::optional<json::Value> column(const std::string& plugin, const std::string& url,
                                      const std::string& column) const override {
      if (plugin == "eeat" && url == "https://s.test/kept" && column == "eeat_score") return json::Value(90);
      return std::nullopt;
    }
  } kept;
  core::PageRecord bare = html_page("http://s.test/bare", 400);
  auto& io = crawl({html_page("https://s.test/kept", 400), bare});
  for (const plugins::StoredColumns* columns : {static_cast<const plugins::StoredColumns*>(&kept),
                                                static_cast<const plugins::StoredColumns*>(nullptr)}) {
    auto results = host_->crawl_complete_pass(io, columns);
    ASSERT_FALSE(results[0].error) << *results[0].error;
    auto last_run = host_->get("eeat").value()->state->get("last_run");
    ASSERT_TRUE(last_run);
    EXPECT_EQ(last_run->as_object().find("evaluated")->as_unsigned(), 2u);
    // Scored again: 10 for HTTPS on the first page, nothing on the second.
    EXPECT_EQ(last_run->as_object().find("average_score")->as_unsigned(), columns ? 45u : 5u);
  }
}

// E-E-A-T evaluates only some pages (status 200, indexable, enough words):
// its crawl-end pass tells how many in its state and its log, and gives
// every finding with the page it is about, none without a URL (which would
// add nothing and keep the first definition of its id).
TEST_F(Examples, EeatTellsHowManyPagesItEvaluated) {
  load();
  core::PageRecord short_page = html_page("http://s.test/short", 20);
  core::PageRecord missing = html_page("http://s.test/gone", 400);
  missing.fetch.status = 404;
  auto& io = crawl({html_page("http://s.test/a", 400), html_page("http://s.test/b", 400), short_page, missing});
  auto results = host_->crawl_complete_pass(io);
  ASSERT_FALSE(results[0].error) << *results[0].error;
  for (const plugins::PluginIssue& issue : results[0].issues) EXPECT_TRUE(issue.url) << issue.id;
  auto last_run = host_->get("eeat").value()->state->get("last_run");
  ASSERT_TRUE(last_run);
  EXPECT_EQ(last_run->as_object().find("evaluated")->as_unsigned(), 2u);
}

// The tab lists the pages it evaluates and says how many it leaves out, and
// by which rule; a crawl whose pages are all evaluated gets no note.
TEST_F(Examples, EeatTabSaysWhichPagesItLeavesOut) {
  load();
  core::PageRecord short_page = html_page("http://s.test/short", 20);
  core::PageRecord missing = html_page("http://s.test/gone", 400);
  missing.fetch.status = 404;
  auto& io = crawl({html_page("http://s.test/a", 400), html_page("http://s.test/b", 400), short_page, missing});
  auto tab = host_->tab_call("eeat", io);
  ASSERT_TRUE(tab) << tab.error().to_string();
  EXPECT_EQ(tab->rows.size(), 2u);
  EXPECT_EQ(tab->note, "2 of 4 internal HTML pages are not listed: E-E-A-T evaluates those with status 200 that are "
                       "indexable, not cut at the page size limit and have at least 150 words.");
}

TEST_F(Examples, EeatTabListingEveryPageHasNoNote) {
  load();
  auto& io = crawl({html_page("http://s.test/a", 400)});
  auto tab = host_->tab_call("eeat", io);
  ASSERT_TRUE(tab) << tab.error().to_string();
  EXPECT_EQ(tab->rows.size(), 1u);
  EXPECT_EQ(tab->note, std::nullopt);
}

TEST_F(Examples, EeatWithoutACitationMinimum) {
  load("eeat", R"({"min_citations": 0})");
  core::PageRecord p = html_page("https://s.test/x", 400);
  auto [cols, ids] = page("eeat", p);
  auto c = json::parse(cols)->as_object();
  EXPECT_EQ(c.find("eeat_score")->as_unsigned(), 25u);  // 15 for citations and 10 for HTTPS
  EXPECT_EQ(c.find("eeat_missing")->as_string(), "author, org-schema, about, contact, privacy, terms, dates");
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "no_citations"), 0);
}

TEST_F(Examples, HeadingProblemsAndSiteWideDuplicates) {
  load();
  core::PageRecord blank = html_page("https://s.test/a", 100);
  blank.data->h1 = {"   "};
  EXPECT_EQ(page("heading_structure", blank).second, (std::vector<std::string>{"empty_h1"}));
  core::PageRecord many = html_page("https://s.test/b", 700);
  many.data->titles = {"Same  Title"};
  many.data->h1 = {"same title", "Two"};
  many.data->h2 = {"Part", " part "};
  auto [cols, ids] = page("heading_structure", many);
  EXPECT_EQ(ids, (std::vector<std::string>{"multiple_h1", "h1_equals_title", "duplicate_h2"}));
  EXPECT_EQ(cols, R"({"h1_count":2,"h2_count":2,"heading_problems":"multiple_h1, h1_equals_title, duplicate_h2"})");

  std::vector<core::PageRecord> pages;
  for (int i = 0; i < 5; ++i) {
    core::PageRecord p = html_page("https://s.test/p" + std::to_string(i), 100);
    p.data->h1 = {i < 3 ? "Shared  One" : "shared two"};
    pages.push_back(p);
  }
  auto& io = crawl(pages);
  auto results = host_->crawl_complete_pass(io);
  ASSERT_FALSE(results[1].error) << *results[1].error;
  EXPECT_EQ(results[1].issues.size(), 5u);
  EXPECT_EQ(results[1].issues[0].description, "The same H1 is used on 3 pages.");
  EXPECT_EQ(results[1].issues[0].detail, "shared one");
  EXPECT_EQ(host_->get("heading_structure").value()->state->get("duplicate_h1_groups"), json::Value(2));
}

TEST_F(Examples, TemplatesAndMedians) {
  load("thin_content_by_template", R"({"rules": "Blog = 600;x;products=12O", "min_template_pages": 4})");
  auto [blog, blog_ids] = page("thin_content_by_template", html_page("https://s.test/blog/post", 599));
  EXPECT_EQ(blog, R"({"tpl_min_words":600,"tpl_template":"blog","tpl_thin":true})");
  EXPECT_EQ(blog_ids, (std::vector<std::string>{"thin_for_template"}));
  // A rule whose number holds a letter O falls back to the default minimum.
  EXPECT_EQ(page("thin_content_by_template", html_page("https://s.test/products/1", 500)).first,
            R"({"tpl_min_words":300,"tpl_template":"products","tpl_thin":false})");
  EXPECT_EQ(page("thin_content_by_template", html_page("https://s.test/", 500)).first,
            R"({"tpl_min_words":300,"tpl_template":"/","tpl_thin":false})");
  EXPECT_EQ(page("thin_content_by_template", html_page("https://s.test/123/x", 500)).first,
            R"({"tpl_min_words":300,"tpl_template":"{id}","tpl_thin":false})");

  std::vector<core::PageRecord> pages;
  for (int words : {1000, 2000, 3000, 4000, 310}) pages.push_back(html_page("https://s.test/g/" + std::to_string(words), static_cast<std::uint64_t>(words)));
  pages.push_back(html_page("https://s.test/few/a", 50));
  auto& io = crawl(pages);
  auto results = host_->crawl_complete_pass(io);
  ASSERT_FALSE(results[2].error) << *results[2].error;
  // Median of 310, 1000, 2000, 3000, 4000 is 2000; 310 is under 0.4 of it.
  ASSERT_EQ(results[2].issues.size(), 1u);
  EXPECT_EQ(results[2].issues[0].detail, "310 words vs median 2000 for 'g'");
  auto templates = host_->get("thin_content_by_template").value()->state->get("templates");
  EXPECT_EQ(json::serialize(*templates), R"({"few":{"median_words":50,"pages":1},"g":{"median_words":2000,"pages":5}})");
  auto tab = host_->tab_call("thin_content_by_template", io);
  ASSERT_TRUE(tab) << tab.error().to_string();
  EXPECT_EQ(tab->title, "Templates");
  ASSERT_EQ(tab->rows.size(), 2u);
  EXPECT_EQ(json::serialize(json::Value(json::Array(tab->rows[0].begin(), tab->rows[0].end()))),
            R"(["few",1,300,50,50,50,50,1])");
}

// A page cut short is not said to lack what may lie behind the cut: no
// missing H1, no thin content, no missing E-E-A-T signals; the page view
// tells the plug-ins so.
TEST_F(Examples, ACutPageIsNotSaidToLackWhatTheCutMayHide) {
  load();
  core::PageRecord whole = html_page("https://s.test/blog/post", 0);
  core::PageRecord cut = whole;
  cut.data->size_cut_at = 1000;
  EXPECT_EQ(page("heading_structure", whole).second, (std::vector<std::string>{"no_h1"}));
  EXPECT_EQ(page("thin_content_by_template", whole).second, (std::vector<std::string>{"thin_for_template"}));
  EXPECT_EQ(page("heading_structure", cut).second, std::vector<std::string>{});
  EXPECT_EQ(page("thin_content_by_template", cut).second, std::vector<std::string>{});
  core::PageRecord long_whole = html_page("https://s.test/c", 5000);
  core::PageRecord long_cut = long_whole;
  long_cut.data->nesting_cut_at = 1000;
  EXPECT_FALSE(page("eeat", long_whole).second.empty());
  EXPECT_EQ(page("eeat", long_cut).second, std::vector<std::string>{});
}

// The site-wide checks look for a link to each kind of page on every page:
// one cut short may hold it behind its cut, so a site with a cut page is
// never said to lack one (the log says why); read whole, the same site is.
TEST_F(Examples, EeatSiteChecksAreNotToldWhenAPageWasCut) {
  load();
  core::PageRecord root = html_page("https://s.test/", 400);
  root.depth = 0;
  root.data->links.push_back(link_to(root.url, "https://s.test/about/", "About"));
  core::PageRecord other = html_page("https://s.test/big", 400);
  other.depth = 1;
  const auto site_ids = [&](const std::vector<core::PageRecord>& pages, const std::string& name) {
    auto results = host_->crawl_complete_pass(crawl(pages, name));
    EXPECT_FALSE(results[0].error) << *results[0].error;
    std::vector<std::string> ids;
    for (const plugins::PluginIssue& issue : results[0].issues) ids.push_back(issue.id);
    return ids;
  };
  EXPECT_EQ(site_ids({root, other}, "whole.quarnel"),
            (std::vector<std::string>{"plugin.eeat.site_no_contact", "plugin.eeat.site_no_privacy",
                                      "plugin.eeat.site_no_terms"}));
  for (const bool root_cut : {true, false}) {
    SCOPED_TRACE(root_cut ? "root cut" : "other page cut");
    core::PageRecord cut_root = root, cut_other = other;
    (root_cut ? cut_root : cut_other).data->size_cut_at = 1000;
    EXPECT_EQ(site_ids({cut_root, cut_other}, root_cut ? "root.quarnel" : "other.quarnel"), std::vector<std::string>{});
  }
  const auto& log = host_->get("eeat").value()->state->log_entries();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const auto& entry) {
    return entry.text == "E-E-A-T: 1 pages were cut at the page size limit; the site-wide About/Contact/Privacy/Terms "
                         "checks are not told";
  }));
}

TEST(ExamplePatterns, AgreeWithPythonRegex) {
  QUARNEL_NEEDS_ORACLE(testing::python_modules_available({"regex"}), "python3-regex", testing::apt_install("python3-regex"));
  // The patterns are the eeat example's backtick literals.
  std::vector<std::string> patterns;
  const std::string_view text = example_plugins()[0].text;
  for (std::size_t at = text.find('`'); at != std::string_view::npos; at = text.find('`', at + 1)) {
    const std::size_t end = text.find('`', at + 1);
    const std::string literal(text.substr(at + 1, end - at - 1));
    if (literal.find("${") == std::string::npos && literal.size() > 5) patterns.push_back(literal);
    at = end;
  }
  ASSERT_EQ(patterns.size(), 14u);
  const std::vector<std::string> samples = {
      "/about/", "/About-Us.html", "/team", "/teams", "/en/contact-us/", "/kontakt", "/legal/data", "/privacy-policy",
      "/datenschutz.php", "/tos", "/terms-of-use/x", " About us ", "about", "Who we are", "Get in touch", "Privacy",
      "Cookie Policy", "Terms of Service", "Terms & Conditions", "conditions apply", "Written by Ålice", "By Émile Zola",
      "by lowercase", "Author: O'Neil", "Posted by  Jean-Luc", "Published on 12 March 2021", "Last updated: 3/4/22",
      "updated 1999", "modified yesterday", "2023-01-05", "on 20231-01-05", "Organization", "LocalBusiness",
      "Organizations", "Person", "\"author\" :", "\"datePublished\"", "nothing at all", ""};
  plugins::PluginHost host(plugins::PluginLimits{});
  auto state = plugins::PluginState::open("p", plugins::PluginLimits{}, std::nullopt);
  for (const std::string& p : patterns) {
    std::vector<std::string> args = {p};
    args.insert(args.end(), samples.begin(), samples.end());
    const std::string out = testing::python_oracle_output(
        "import sys, regex\np = regex.compile(sys.argv[1])\n"
        "print(''.join('1' if p.search(s) else '0' for s in sys.argv[2:]))\n",
        args);
    auto re = state->regex(p);
    ASSERT_TRUE(re) << re.error();
    std::string ours;
    for (const std::string& s : samples) ours += re2::RE2::PartialMatch(s, **re) ? '1' : '0';
    EXPECT_EQ(ours + "\n", out) << p;
  }
}

// A data directory made by an earlier version keeps its example plug-ins;
// one still as that version shipped it takes this version's, one its user
// changed or removed stays as it is.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ExamplePlugins, AnUnchangedShippedTextIsBroughtUpToDate) {
  testing::TempDir dir;
  const std::string before =
      file_text(std::string(QUARNEL_SOURCE_DIR) + "/service/plugins/testdata/heading_structure_shipped_before.rhai");
  ASSERT_TRUE(shipped_before("heading_structure.rhai", before));
  const std::string mine = "// my own checks\n";
  std::ofstream(dir.path() / "heading_structure.rhai", std::ios::binary) << before;
  std::ofstream(dir.path() / "eeat_checker.rhai", std::ios::binary) << mine;
  update_example_plugins(dir.path(), dir.path() / "stamp");
  const auto& examples = example_plugins();
  const auto text_of = [&](std::string_view name) {
    return std::find_if(examples.begin(), examples.end(), [&](const ExamplePlugin& e) { return e.file_name == name; })->text;
  };
  EXPECT_EQ(file_text(dir.path() / "heading_structure.rhai"), text_of("heading_structure.rhai"));
  EXPECT_EQ(file_text(dir.path() / "eeat_checker.rhai"), mine);
  EXPECT_FALSE(fs::exists(dir.path() / "thin_content_by_template.rhai"));
  // This version's own texts are never taken for earlier ones.
  for (const ExamplePlugin& example : examples) {
    EXPECT_FALSE(shipped_before(example.file_name, example.text)) << example.file_name;
  }
}

// Once a folder's examples are brought up to this version's, a start reads
// them no more: its stamp says so. A folder without it is looked at again.
TEST(ExamplePlugins, AFolderIsBroughtUpToDateOncePerVersion) {
  testing::TempDir dir;
  const fs::path stamp = dir.path() / "plugin-examples.stamp";
  const std::string before =
      file_text(std::string(QUARNEL_SOURCE_DIR) + "/service/plugins/testdata/heading_structure_shipped_before.rhai");
  update_example_plugins(dir.path(), stamp);
  ASSERT_TRUE(fs::is_regular_file(stamp));
  std::ofstream(dir.path() / "heading_structure.rhai", std::ios::binary) << before;
  update_example_plugins(dir.path(), stamp);
  EXPECT_EQ(file_text(dir.path() / "heading_structure.rhai"), before);
  fs::remove(stamp);
  update_example_plugins(dir.path(), stamp);
  EXPECT_NE(file_text(dir.path() / "heading_structure.rhai"), before);
  // A stamp of other texts (another version's) is no stamp of these.
  std::ofstream(stamp, std::ios::binary | std::ios::trunc) << "0123456789abcdef\n";
  std::ofstream(dir.path() / "heading_structure.rhai", std::ios::binary | std::ios::trunc) << before;
  update_example_plugins(dir.path(), stamp);
  EXPECT_NE(file_text(dir.path() / "heading_structure.rhai"), before);
}

// The hashes of the texts this version ships. A text changed here fails
// this test: add its old hash (below) to earlier_texts(), so that the
// folders still holding it take the new one, then pin the new hash.
TEST(ExamplePlugins, TheShippedTextsArePinned) {
  const std::vector<std::pair<std::string_view, std::uint64_t>> pinned = {
      {"eeat_checker.rhai", 0xa5aabdf07507fed5ull},
      {"heading_structure.rhai", 0xf05f284e569d1a30ull},
      {"thin_content_by_template.rhai", 0xc787a3e33fc38f8bull},
  };
  const auto& examples = example_plugins();
  ASSERT_EQ(examples.size(), pinned.size());
  for (std::size_t i = 0; i < examples.size(); ++i) {
    EXPECT_EQ(examples[i].file_name, pinned[i].first);
    EXPECT_EQ(example_text_hash(examples[i].text), pinned[i].second)
        << examples[i].file_name << " changed: add 0x" << std::hex << pinned[i].second
        << "ull to its earlier texts, then pin 0x" << example_text_hash(examples[i].text) << "ull";
  }
}

}  // namespace
}  // namespace quarnel::service
