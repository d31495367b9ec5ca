// The query commands on one real crawl of a generated site: issues and
// urls against golden outputs (cli/testdata/queries/), accepted findings.
// QUARNEL_UPDATE_GOLDEN=1 rewrites the golden files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>

#include "cli/commands/query_commands.h"
#include "cli/testing/cli_run.h"
#include "cli/testing/crawled_site.h"
#include "core/json/json.h"
#include "core/text/chinese_word_list.h"
#include "core/text/japanese_morphemes.h"
#include "store/crawl_file.h"
#include "store/sqlite/sqlite.h"
#include "testing/fixture_server.h"
#include "testing/oracle.h"

namespace quarnel::cli {
namespace {

using testing::DataDir;
using testing::ServedSite;

// One crawl of a generated 24-page site serves the whole suite, since crawling for each test would
// be slow. The data directory is therefore shared: a test that adds a crawl changes what `latest`
// means afterwards, and one that accepts a finding has to restore it.
class StoredCrawl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    quarnel::testing::SiteSpec spec;
    spec.pages = 24;
    spec.links_per_page = 5;
    crawled_ = new testing::CrawledSite(spec);
    // Both pointers are views into crawled_, which alone is owned and deleted. They are set before
    // the assertion, because a failed ASSERT returns from this function at once.
    site_ = &crawled_->site;
    data_ = &crawled_->data;
    ASSERT_EQ(crawled_->crawl.exit_code, 0) << crawled_->crawl.err;
  }
  static void TearDownTestSuite() { delete crawled_; }

  // The output with the site's address replaced, so that it can be a golden file.
  static std::string stable(std::string text) { return testing::replace_all(text, site_->url(""), "http://site"); }

  // Nothing is normalised here: callers first pass the text through stable(), and cut whatever
  // else differs between runs.
  static void expect_golden(const std::string& name, const std::string& text) {
    testing::expect_golden("queries", name, text);
  }

  static testing::CrawledSite* crawled_;
  static ServedSite* site_;
  static DataDir* data_;
};

testing::CrawledSite* StoredCrawl::crawled_ = nullptr;
ServedSite* StoredCrawl::site_ = nullptr;
DataDir* StoredCrawl::data_ = nullptr;

TEST_F(StoredCrawl, IssuesSummary) {
  const auto all = data_->run({"issues", "latest"});
  ASSERT_EQ(all.exit_code, 0) << all.err;
  expect_golden("issues.txt", stable(all.out));
  const auto notices = data_->run({"issues", "latest", "--kind", "notice"});
  expect_golden("issues_notices.txt", stable(notices.out));

  // The global --json goes before the command name, as in the other JSON runs of these tests.
  auto json = core::json::parse(data_->run({"--json", "issues", "latest", "--kind", "error"}).out);
  ASSERT_TRUE(json.ok() && json->is_object());
  const auto& summary = json->as_object();
  std::vector<std::string> keys;
  for (const auto& m : summary) keys.push_back(m.key);
  // The keys are compared as a list, so their order in the output is fixed as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"total_urls", "issues", "error_count", "notice_count",
                                            "improvement_count", "excluded_patterns", "priority_source",
                                            "priority_column", "health", "analysis"}));
  for (const auto& row : summary.find("issues")->as_array()) {
    EXPECT_EQ(row.as_object().find("kind")->as_string(), "error");
  }
  EXPECT_GT(summary.find("notice_count")->as_unsigned(), 0u);  // the counts stay those of the crawl
  EXPECT_TRUE(summary.find("health")->is_object());
}

// On a full disk (a small file system, filled up, in a mount namespace of
// the test's own) a reading command still answers as it did: it opens the
// crawl file and its plug-in store read-only, which needs no space.
TEST_F(StoredCrawl, IssuesOnAFullDisk) {
  // The copy below has new inodes: the crawl's log, which names the file it
  // was written for, would not be applied to it. The log is folded into the
  // file first, so that the copy holds what the crawl ended with.
  for (const auto& entry : std::filesystem::directory_iterator(data_->dir / "crawls")) {
    // SQLite's side files add -wal or -shm to the whole name, which makes their extension
    // .quarnel-wal or .quarnel-shm: the exact comparison picks the database file alone.
    if (entry.path().extension() != ".quarnel") continue;
    auto db = store::sqlite::Connection::open(entry.path().string(), store::sqlite::OpenMode::read_write, 5000);
    ASSERT_TRUE(db);
    // TRUNCATE moves the whole log into the database file and then cuts the log to zero bytes, so
    // there is nothing left in it for the copy to lose.
    ASSERT_TRUE((*db)->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  // The reference answer, taken from the same data while there is still space, after the log was
  // folded in.
  const auto before = data_->run({"issues", "latest"});
  ASSERT_EQ(before.exit_code, 0) << before.err;
  const quarnel::testing::TempDir mount("quarnel-full-disk");
  // $1 is the mount point, $2 the data directory and $3 the command-line program. Each preparation
  // step has its own exit code: 97 for the mount, 98 for the copy, 99 for a disk that still has
  // space. dd is meant to fail when space runs out, so its status is ignored and df decides. The
  // final exec replaces the shell, which makes the exit code and output those of the command
  // itself.
  const std::string script =
      "mount -t tmpfs -o size=16m tmpfs \"$1\" || exit 97; cp -a \"$2\" \"$1/data\" || exit 98; "
      "dd if=/dev/zero of=\"$1/fill\" bs=4k >/dev/null 2>&1; "
      "[ \"$(df -k --output=avail \"$1\" | tail -1 | tr -d ' ')\" = 0 ] || exit 99; "
      "exec \"$3\" --data-dir \"$1/data\" issues latest";
  // unshare runs here in place of the usual program. Mapping the user to root in a new user
  // namespace is what permits the mount without privileges, and the private mount namespace keeps
  // the full disk out of sight of other processes. The word after the script becomes $0, so the
  // mount path is $1.
  const auto full = testing::run_cli({"--user", "--map-root-user", "--mount", "/bin/sh", "-c", script, "sh",
                                      mount.path().string(), data_->dir.path().string(), QUARNEL_CLI_PATH},
                                     {}, "/usr/bin/unshare");
  // Only a machine that cannot provide the namespace or the mount skips the test. A failed copy or
  // a disk with space left is a failure, checked next, since the comparison would then prove
  // nothing.
  if (full.exit_code == 97 || (full.exit_code != 0 && full.err.find("unshare") != std::string::npos)) {
    GTEST_SKIP() << "no mount namespace for a full disk here: " << full.err;
  }
  ASSERT_NE(full.exit_code, 98) << full.err;
  ASSERT_NE(full.exit_code, 99) << "the disk did not fill up";
  EXPECT_EQ(full.exit_code, 0) << full.err;
  EXPECT_EQ(full.out, before.out);
  // Even a warning about a write that found no space would fail here.
  EXPECT_EQ(full.err, "");
}

TEST_F(StoredCrawl, UrlsOfOneFinding) {
  const auto missing = data_->run({"issues", "latest", "--id", "response_codes.client_error_4xx"});
  ASSERT_EQ(missing.exit_code, 0) << missing.err;
  expect_golden("issue_urls_4xx.txt", stable(missing.out));
  // --kind has no effect on the URL form; --limit cuts the rows, not the total.
  const auto few = data_->run({"issues", "latest", "--id", "h2.missing", "--limit", "3", "--kind", "notice"});
  // Five line ends: the header, three rows and the closing total.
  EXPECT_EQ(std::count(few.out.begin(), few.out.end(), '\n'), 5) << few.out;
  EXPECT_TRUE(few.out.ends_with("\n3 of 24 URL(s)\n")) << few.out;
  // An id that matches no finding gives the header and a zero total.
  EXPECT_EQ(data_->run({"issues", "latest", "--id", "no.such"}).out, "URL  Detail\n0 of 0 URL(s)\n");

  auto json = core::json::parse(data_->run({"--json", "issues", "latest", "--id", "h2.missing", "--limit", "2"}).out);
  ASSERT_TRUE(json.ok() && json->is_object());
  std::vector<std::string> keys;
  for (const auto& m : json->as_object()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"issue_id", "hits", "total", "offset", "limit"}));
  const auto& hits = json->as_object().find("hits")->as_array();
  ASSERT_EQ(hits.size(), 2u);
  // The vector is reused for the fields of one hit; without clearing, the five outer keys would
  // stand in front of them.
  keys.clear();
  for (const auto& m : hits[0].as_object()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"issue_id", "url", "detail"}));
  // The total counts the hits before the cut: 24, one for each page of the site, although the
  // limit leaves two rows.
  EXPECT_EQ(json->as_object().find("total")->as_unsigned(), 24u);
  EXPECT_EQ(json->as_object().find("limit")->as_unsigned(), 2u);
}

TEST_F(StoredCrawl, GradeOfOnePage) {
  const std::string home = site_->url("/");
  const auto graded = data_->run({"grade", "latest", home});
  ASSERT_EQ(graded.exit_code, 0) << graded.err;
  expect_golden("grade_home.txt", stable(graded.out));
  const auto chosen = data_->run({"grade", "latest", home, "--keyword", "zebra crossing"});
  // The prefix fixes the chosen keyword and the layout but leaves the score itself open.
  EXPECT_TRUE(chosen.out.starts_with("keyword    zebra crossing\nscore      ")) << chosen.out;

  auto json = core::json::parse(data_->run({"--json", "grade", "latest", home}).out);
  ASSERT_TRUE(json.ok() && json->is_object());
  std::vector<std::string> keys;
  for (const auto& m : json->as_object()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"url", "keyword", "score", "checks", "related", "peers"}));
  const auto& checks = json->as_object().find("checks")->as_array();
  ASSERT_FALSE(checks.empty());
  const std::string status = checks[0].as_object().find("status")->as_string();
  EXPECT_TRUE(status == "pass" || status == "fail" || status == "skipped") << status;

  // An address of the same site that the crawl does not hold. The refusal goes to standard error
  // with exit code 1, and standard output stays empty, so a script reading it gets no half answer.
  const std::string absent = site_->url("/never-crawled");
  const auto refused = data_->run({"grade", "latest", absent});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "error: " + absent + " is not an HTML page of this crawl\n");
}

// A crawl file damaged in the middle: whatever a query command reads of it
// fails, and the failure is an error exit, never a partial answer with 0.
TEST(StoredCrawlDamage, QueriesOfADamagedFileEndInAnError) {
  quarnel::testing::SiteSpec spec;
  spec.pages = 60;
  spec.links_per_page = 5;
  // This test has a crawl of its own, because the damage would spoil the shared one for the tests
  // that follow.
  testing::CrawledSite crawled(spec);
  ASSERT_EQ(crawled.crawl.exit_code, 0) << crawled.crawl.err;
  std::filesystem::path file;
  for (const auto& e : std::filesystem::directory_iterator(crawled.data.dir / "crawls")) {
    if (e.path().extension() == ".quarnel") file = e.path();
  }
  ASSERT_FALSE(file.empty());
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("sqlite3"), "sqlite3",
                       quarnel::testing::apt_install("sqlite3"));
  // Everything in the file itself, so that the damage is what the reads meet.
  (void)quarnel::testing::oracle_output({"sqlite3", file.string(), "PRAGMA wal_checkpoint(TRUNCATE);"});
  // Measured after the checkpoint, which can make the file grow: the damaged range is computed
  // from the final size.
  const auto size = std::filesystem::file_size(file);
  {
    // Opening for both reading and writing keeps the contents; output alone would empty the file.
    // The inner scope closes the stream, so the junk is written out before a command opens the
    // file.
    std::fstream damage(file, std::ios::in | std::ios::out | std::ios::binary);
    // The middle third is overwritten in place: of 300,000 bytes, those from 100,000 up to
    // 200,000. The length stays the same and the SQLite header at the start stays intact, so the
    // file still looks like a database and the damage is met when its pages are read.
    damage.seekp(static_cast<std::streamoff>(size / 3));
    const std::string junk(size / 3, '\xA5');
    damage.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  const std::string home = crawled.site.url("/");
  // The first list names its type because the element type of the outer braces is deduced from it;
  // the others convert to it.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"issues", "latest"}, {"--json", "issues", "latest"},
        {"urls", "latest", "--limit", "1000"}, {"grade", "latest", home}}) {
    const auto run = crawled.data.run(command);
    std::string line;
    for (const auto& word : command) line += word + " ";
    // The command is put into the failure text, since the same two checks run for all four.
    EXPECT_EQ(run.exit_code, 1) << line << "\n" << run.out << run.err;
    EXPECT_NE(run.err.find("error"), std::string::npos) << line << run.err;
  }
}

TEST(GradeCommand, APageWithoutAMainKeyword) {
  // Title and H1 share no word: no main keyword to grade.
  quarnel::testing::FixtureServer server;
  server.serve("/", quarnel::testing::Response::html(
                        "<html><head><title>Alpha</title></head><body><h1>Beta</h1><p>Gamma delta.</p></body></html>"));
  const DataDir data;
  ASSERT_EQ(data.run({"-q", "crawl", server.url("/")}).exit_code, 0);
  const auto text = data.run({"grade", "latest", server.url("/")});
  // Having no keyword is an answer, not a failure: the exit code is 0 in both forms, with a hint
  // in the text and an explicit null in the JSON.
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_EQ(text.out, "no keyword: the page has no main keyword, pass --keyword\n");
  const auto json = data.run({"--json", "grade", "latest", server.url("/")});
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_NE(json.out.find("\"keyword\": null"), std::string::npos) << json.out;
}

TEST_F(StoredCrawl, UrlsOfATabOrFilter) {
  // The ms column varies from run to run: the golden file holds the rest.
  const auto strip_ms = [](const std::string& text) {
    return std::regex_replace(text, std::regex("(http[^\\n]*?) +[0-9]+\\n"), "$1\n");
  };
  // Sorting by address gives the rows a fixed order, which a golden file needs.
  const auto pages = data_->run({"urls", "latest", "--sort", "address", "--limit", "8"});
  ASSERT_EQ(pages.exit_code, 0) << pages.err;
  expect_golden("urls_internal_html.txt", strip_ms(stable(pages.out)));
  const auto missing = data_->run({"urls", "latest", "--filter", "response_codes.client_error_4xx", "--sort",
                                   "address"});
  expect_golden("urls_4xx.txt", strip_ms(stable(missing.out)));
  // A limit of 0 is raised to 1: the checks below expect a limit of 1 and a single row. The total
  // is still that of all rows.
  auto json = core::json::parse(data_->run({"--json", "urls", "latest", "--limit", "0"}).out);
  ASSERT_TRUE(json.ok() && json->is_object());
  const std::uint64_t total = json->as_object().find("total")->as_unsigned();
  // An offset beyond the last row gives the header without rows, and the range shows the offset
  // twice.
  EXPECT_EQ(data_->run({"urls", "latest", "--offset", "100"}).out,
            "URL  Status  Indexability  Title  Depth  Words  ms\nshowing 100-100 of " + std::to_string(total) + "\n");
  EXPECT_EQ(json->as_object().find("limit")->as_unsigned(), 1u);
  EXPECT_EQ(json->as_object().find("rows")->as_array().size(), 1u);
  // Adding or removing a field of a row changes this number, so the JSON form cannot change
  // unnoticed.
  EXPECT_EQ(json->as_object().find("rows")->as_array()[0].as_object().size(), 45u);

  // Without --tab, the tab has to be found from the filter's name, and that is case-sensitive: the
  // lower-case spelling worked above, the capital R is refused.
  const auto upper = data_->run({"urls", "latest", "--filter", "Response_codes.client_error_4xx"});
  EXPECT_EQ(upper.exit_code, 1);
  EXPECT_EQ(upper.err,
            "error: cannot tell which tab the filter 'Response_codes.client_error_4xx' belongs to: pass --tab "
            "(see `quarnel-cli filters`)\n");
  EXPECT_NE(data_->run({"urls", "latest", "--tab", "logs"}).err.find("the logs tab is the Bot hits table"),
            std::string::npos);
  EXPECT_NE(data_->run({"urls", "latest", "--sort", "nope"}).err.find("cannot sort by 'nope'"), std::string::npos);
}

TEST_F(StoredCrawl, AcceptAndRestoreAFinding) {
  const std::string home = site_->url("/");
  // Expects a crawl without acceptances, which is why both that are added below are also removed.
  const auto empty = data_->run({"accepted", "list", "latest"});
  EXPECT_EQ(empty.out, "Finding id  Scope  URLs  Note\n");
  EXPECT_EQ(data_->run({"--json", "accepted", "list", "latest"}).out, "[]\n");

  EXPECT_EQ(data_->run({"accepted", "add", "latest", "h2.missing", "--url", home}).out,
            "accepted h2.missing for " + home + "\n");
  // Without --url the acceptance covers the whole crawl, which the JSON shows as a null url.
  const auto whole = data_->run({"--json", "accepted", "add", "latest", "canonicals.missing", "--note", " on purpose "});
  EXPECT_EQ(whole.out, "{\n  \"accepted\": \"canonicals.missing\",\n  \"url\": null\n}\n");
  const auto listed = data_->run({"accepted", "list", "latest"});
  EXPECT_NE(listed.out.find("canonicals.missing  whole crawl"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("on purpose"), std::string::npos) << listed.out;

  // An acceptance is found by finding and scope together. h2.missing was accepted for the home
  // page only, so removing it without --url is refused, and the acceptance is still there for the
  // next call to remove.
  const auto wrong_scope = data_->run({"accepted", "remove", "latest", "h2.missing"});
  EXPECT_EQ(wrong_scope.exit_code, 1);
  EXPECT_EQ(wrong_scope.err,
            "error: h2.missing is not accepted for the whole crawl: list the acceptances with `accepted list`\n");
  EXPECT_EQ(data_->run({"accepted", "remove", "latest", "h2.missing", "--url", home}).out,
            "restored h2.missing for " + home + "\n");
  EXPECT_EQ(data_->run({"accepted", "remove", "latest", "canonicals.missing"}).exit_code, 0);

  // internal.html is a filter, not a finding. With --json the error is an object on standard
  // output, where the text form writes to standard error.
  const auto not_a_finding = data_->run({"--json", "accepted", "add", "latest", "internal.html"});
  EXPECT_EQ(not_a_finding.exit_code, 1);
  EXPECT_NE(not_a_finding.out.find("\"kind\": \"InvalidInput\""), std::string::npos) << not_a_finding.out;
  // One character over the limit of 500.
  const auto long_note = data_->run({"accepted", "add", "latest", "h2.missing", "--note", std::string(501, 'n')});
  EXPECT_EQ(long_note.err, "error: the note is longer than 500 characters: shorten it\n");
}

TEST_F(StoredCrawl, NgramsOfThePages) {
  const auto top = data_->run({"ngrams", "latest", "--limit", "3"});
  ASSERT_EQ(top.exit_code, 0) << top.err;
  EXPECT_TRUE(top.out.starts_with("N-gram")) << top.out;
  // The header and three rows.
  EXPECT_EQ(std::count(top.out.begin(), top.out.end(), '\n'), 4);
  auto json = core::json::parse(data_->run({"--json", "ngrams", "latest", "--min-n", "2", "--max-n", "2",
                                            "--limit", "2"}).out);
  ASSERT_TRUE(json.ok() && json->is_array());
  ASSERT_EQ(json->as_array().size(), 2u);
  EXPECT_EQ(json->as_array()[0].as_object().find("n")->as_unsigned(), 2u);
  // A lower bound above the upper one gives an empty result in both forms, whereas a lower bound
  // of 0 is an error.
  EXPECT_EQ(data_->run({"--json", "ngrams", "latest", "--min-n", "3", "--max-n", "2"}).out, "[]\n");
  EXPECT_EQ(data_->run({"ngrams", "latest", "--min-n", "3", "--max-n", "2"}).out, "N-gram  n  Count  Pages\n");
  EXPECT_EQ(data_->run({"ngrams", "latest", "--min-n", "0"}).err, "error: require 1 <= min_n <= max_n <= 6\n");
}

// A Japanese page's phrases are its words: no pair of single kana, no
// ideograph cut from its word, as the window's phrase tab shows them too.
TEST(StoredCrawlNgrams, AJapanesePageGivesWordNgrams) {
  quarnel::testing::FixtureServer site;
  site.serve("/", quarnel::testing::Response::html(
                      "<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>アルパイン テント 1</title></head>"
                      "<body><h1>アルパイン テント 1</h1><p>長い山旅に耐えるテントです</p></body></html>"));
  const DataDir data;
  const auto crawled = data.run({"-q", "crawl", site.url("/"), "--threads", "1"});
  ASSERT_EQ(crawled.exit_code, 0) << crawled.err;
  // The page is tiny and most of its phrases occur once, so the minimum count is set to 1 to have
  // them listed.
  const auto listed = data.run({"--json", "ngrams", "latest", "--min-n", "2", "--max-n", "2", "--min-count", "1"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  auto json = core::json::parse(listed.out);
  ASSERT_TRUE(json.ok() && json->is_array()) << listed.out;
  std::vector<std::string> phrases;
  for (const auto& row : json->as_array()) phrases.push_back(row.as_object().find("ngram")->as_string());
  // Each of these would come from cutting between characters: "で す" splits one word, and "い 山"
  // joins the end of one word to the start of the next.
  for (const char* cut : {"で す", "い 山", "に 耐", "え る"}) {
    EXPECT_EQ(std::find(phrases.begin(), phrases.end(), cut), phrases.end()) << cut << " in " << listed.out;
  }
  // The paragraph writes these two words without a space, so finding them as a pair shows that the
  // text was divided at the word boundary.
  EXPECT_NE(std::find(phrases.begin(), phrases.end(), "テント です"), phrases.end()) << listed.out;
}

// Words a dictionary of the language knows are one word each: Chinese by
// its word list, Japanese by MeCab, a verb parted from the ます after it
// and nowhere else.
TEST(StoredCrawlNgrams, ChineseAndJapaneseWordsAreTheirDictionariesWords) {
  // The words expected below come from the two dictionaries, so both must be installed for the
  // test to mean anything.
  QUARNEL_NEEDS_ORACLE(core::text::installed_japanese_morphemes() != nullptr &&
                           core::text::installed_chinese_words() != nullptr,
                       "mecab-ipadic-utf8 and python3-jieba", quarnel::testing::apt_install("mecab-ipadic-utf8 python3-jieba"));
  quarnel::testing::FixtureServer site;
  // The Chinese page links to the Japanese one, so a single crawl from the root stores both, each
  // with its own lang attribute.
  site.serve("/", quarnel::testing::Response::html(
                      "<html lang=\"zh\"><head><meta charset=\"utf-8\"><title>登山鞋</title></head>"
                      "<body><p>轻量透气面料的登山鞋。</p><a href=\"/ja\">日本語</a></body></html>"));
  site.serve("/ja", quarnel::testing::Response::html(
                        "<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>テント</title></head>"
                        "<body><p>アルパインの週末を快適に過ごせます。</p></body></html>"));
  const DataDir data;
  const auto crawled = data.run({"-q", "crawl", site.url("/"), "--threads", "1"});
  ASSERT_EQ(crawled.exit_code, 0) << crawled.err;
  const auto listed = data.run({"--json", "ngrams", "latest", "--min-n", "1", "--max-n", "2", "--min-count", "1"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  auto json = core::json::parse(listed.out);
  ASSERT_TRUE(json.ok() && json->is_array()) << listed.out;
  // A set, because only presence matters here, not order or count.
  std::set<std::string> phrases;
  for (const auto& row : json->as_array()) phrases.insert(row.as_object().find("ngram")->as_string());
  // Lengths 1 and 2 were requested, so the list mixes single words with pairs of neighbours: 轻量
  // and 透气 stand side by side in the text and also form a pair.
  for (const char* word : {"轻量", "透气", "面料", "アルパイン", "過ごせ", "ます", "過ごせ ます", "轻量 透气"}) {
    EXPECT_TRUE(phrases.contains(word)) << word << " not in " << listed.out;
  }
  // Pieces of words must be absent, and so must 過ごせます as a whole, since its ます is a word of its
  // own. "せ ます" would mean that the verb had been cut once more.
  for (const char* cut : {"轻", "量", "透", "面", "アル", "パイン", "ご", "せ", "過ごせます", "せ ます"}) {
    EXPECT_FALSE(phrases.contains(cut)) << cut << " in " << listed.out;
  }
}

TEST_F(StoredCrawl, CompareTwoCrawlsOfTheSite) {
  EXPECT_EQ(data_->run({"compare", "latest", "latest"}).err, "error: the two arguments are the same crawl\n");
  auto listed = core::json::parse(data_->run({"--json", "crawls", "list"}).out);
  ASSERT_TRUE(listed.ok() && listed->is_array());
  // The list is read as newest first, so the last entry is the oldest crawl.
  const std::string first = listed->as_array().back().as_object().find("path")->as_string();
  // Here the crawl is given once by path and once as `latest`: the check for the same crawl works
  // on what the arguments lead to, not on their spelling.
  EXPECT_EQ(data_->run({"compare", first, "latest"}).err, "error: the two arguments are the same crawl\n");

  // A second crawl of the unchanged site.
  ASSERT_EQ(data_->run({"-q", "crawl", site_->url(), "--threads", "1"}).exit_code, 0);
  const auto summary = data_->run({"compare", first, "latest"});
  ASSERT_EQ(summary.exit_code, 0) << summary.err;
  // The site did not change, so no address may be new or removed. The number of changed ones is
  // left open.
  EXPECT_TRUE(summary.out.starts_with("new URLs        0\nremoved URLs    0\nchanged URLs    ")) << summary.out;
  EXPECT_NE(summary.out.find("\nunchanged URLs  "), std::string::npos);

  // The test does not create out/deep, so the command has to. The capital extension checks that
  // .CSV is taken as CSV too.
  const auto csv = data_->dir / "out/deep/changes.CSV";
  const auto wrote = data_->run({"compare", first, "latest", "--out", csv.string()});
  EXPECT_TRUE(wrote.out.starts_with("wrote " + csv.string() + "\n")) << wrote.out;
  EXPECT_TRUE(testing::read_whole(csv).starts_with("change,url,field,old,new\n"));
  const auto json_file = data_->dir / "out/changes.txt";
  const auto with_json = data_->run({"--json", "compare", first, "latest", "--out", json_file.string()});
  // The "wrote" line comes before the JSON, so with --out standard output as a whole is not a JSON
  // document.
  EXPECT_TRUE(with_json.out.starts_with("wrote " + json_file.string() + "\n{\n")) << with_json.out;
  const std::string written = testing::read_whole(json_file);
  EXPECT_TRUE(written.starts_with("{\n  \"new_urls\": [],\n")) << written;
  EXPECT_FALSE(written.ends_with("\n"));
}

// A newer crawl that was stopped (its file says its analysis has not run)
// has no inlink counts to compare: the JSON gives no count for that kind,
// and the table does not list it; its outlinks, counted as its pages were
// stored, are compared.
TEST_F(StoredCrawl, CompareGivesNoInlinkCountForACrawlNotAnalysed) {
  auto listed = core::json::parse(data_->run({"--json", "crawls", "list"}).out);
  ASSERT_TRUE(listed.ok() && listed->is_array());
  const std::string first = listed->as_array().back().as_object().find("path")->as_string();
  ASSERT_EQ(data_->run({"-q", "crawl", site_->url(), "--threads", "1"}).exit_code, 0);
  listed = core::json::parse(data_->run({"--json", "crawls", "list"}).out);
  // Two crawls are expected: the one from the suite's set-up and the one just made. The front
  // entry is the newer.
  ASSERT_TRUE(listed.ok() && listed->is_array() && listed->as_array().size() == 2u);
  const std::string second = listed->as_array().front().as_object().find("path")->as_string();
  ASSERT_NE(second, first);
  {
    auto file = store::CrawlFile::open(second);
    ASSERT_TRUE(file) << file.error().to_string();
    // The second crawl ran to its end. Setting its state back to running and then to finished
    // leaves a file that counts as not analysed, without having to stop a crawl at the right
    // moment.
    ASSERT_TRUE((*file)->write_state_meta(store::CrawlState::running));
    ASSERT_TRUE((*file)->write_state_meta(store::CrawlState::finished));
    // Closed before the command opens the file from its own process, and checked, so that a failed
    // close is not mistaken for a wrong comparison.
    ASSERT_TRUE((*file)->close());
  }
  auto compared = core::json::parse(data_->run({"--json", "compare", first, second}).out);
  ASSERT_TRUE(compared.ok() && compared->is_object());
  std::map<std::string, core::json::Value> counts;
  for (const auto& pair : compared->as_object().find("counts")->as_array()) {
    // Each entry is a pair of name and value; the map makes the checks independent of their order.
    counts[pair.as_array().at(0).as_string()] = pair.as_array().at(1);
  }
  // The kind without a count is still among the twelve: it is present as null, not left out, so a
  // reader can tell "unknown" from 0.
  ASSERT_EQ(counts.size(), 12u);
  EXPECT_TRUE(counts.at("inlinks_changed").is_null());
  EXPECT_TRUE(counts.at("outlinks_changed").is_number());
  EXPECT_TRUE(counts.at("new_urls").is_number());
  const auto table = data_->run({"compare", first, second});
  ASSERT_EQ(table.exit_code, 0) << table.err;
  EXPECT_EQ(table.out.find("inlinks_changed"), std::string::npos) << table.out;
}

TEST(CsvLine, QuotesOnlyWhatNeedsIt) {
  // A comma, a quote or a line break puts a field in quotes, and a quote inside is doubled. The
  // empty last field adds nothing after its comma, so the line ends in a comma and a line break.
  EXPECT_EQ(csv_line({"plain", "a,b", "say \"hi\"", "two\nlines", ""}),
            "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\n");
}

}  // namespace
}  // namespace quarnel::cli
