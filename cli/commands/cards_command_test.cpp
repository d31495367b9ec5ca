// `cards` on a real crawl of the fixture shop (export/cards/testdata/shop),
// against golden outputs (cli/testdata/cards/; QUARNEL_UPDATE_GOLDEN=1
// rewrites them). Agent values and test runs, which only assistants make,
// are written into the crawl file between runs of the program.
#include "cli/commands/cards_command.h"

#include <gtest/gtest.h>

#include <regex>

#include "cli/testing/cli_run.h"
#include "cli/testing/crawled_site.h"
#include "export/cards/shop_fixture.h"
#include "store/card_scenarios.h"
#include "store/cards.h"
#include "store/crawl_file.h"
#include "store/crawl_file_access.h"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::DataDir;

// One crawled shop per test, with its own server and data folder. The constructor only stores the
// outcome of the crawl, so each test asserts crawl.exit_code before it relies on anything else.
// The program runs as a separate step for every command, and what passes from one run to the next
// is the state in the data folder.
struct ShopCrawl {
  explicit ShopCrawl(bool store_html = true) {
    exporting::cards::testing::serve_shop(server);
    // With store_html false the config is an empty object, so the crawl falls back to the
    // program's defaults. BuildOfACrawlWithoutHtml relies on that default leaving the HTML out.
    const fs::path config = data.dir.write("config.json", store_html ? R"({"store_html":true})" : "{}");
    // One thread keeps the crawl from depending on how several workers would share the pages,
    // which the golden outputs need.
    crawl = data.run({"-q", "crawl", server.url("/"), "--threads", "1", "--config", config.string()});
  }
  CliRun run(std::vector<std::string> args, const std::vector<std::string>& env = {}) const {
    return testing::run_cli(data.with(std::move(args)), env);
  }
  // The loopback address as one fixed site, and times as TIME.
  std::string stable(std::string text) const {
    // Both replacements are needed before a golden comparison, because the server address and the
    // times belong to one run of the test.
    text = testing::replace_all(std::move(text), server.base_url(), "http://shop.test");
    // Only the JSON form is matched, with one space after the colon: "built_at": "..." becomes
    // "built_at": "TIME", while plain tables pass through unchanged. The raw string needs its own
    // delimiter because the pattern itself contains a closing parenthesis followed by a quote.
    return std::regex_replace(text, std::regex(R"re("(built_at|updated_at)": "[^"]+")re"), "\"$1\": \"TIME\"");
  }
  // Returns the first .quarnel file of the folder. Directory order is unspecified, so this is only
  // well defined while a test makes a single crawl. Without a crawl file the path is empty.
  fs::path crawl_file() const {
    for (const auto& e : fs::directory_iterator(data.dir.path() / "crawls")) {
      if (e.path().extension() == ".quarnel") return e.path();
    }
    return {};
  }
  // Opens the crawl file while no program has it open.
  template <class F>
  void with_file(F change) const {
    // A failed ASSERT here leaves with_file, not the calling test, which carries on with its next
    // line. The same holds for an ASSERT inside the callback: it leaves the callback, and the file
    // is still closed below.
    auto file = store::CrawlFile::open(crawl_file());
    ASSERT_TRUE(file) << file.error().to_string();
    store::CrawlFileAccess access(*file);
    change(access);
    // Closed explicitly, so that a failing close fails the test and the next run of the program
    // finds the file released.
    ASSERT_TRUE((*file)->close());
  }
  std::string url(const std::string& path) const { return server.url(path); }

  quarnel::testing::FixtureServer server;
  DataDir data;
  CliRun crawl;
};

void expect_golden(const std::string& name, const std::string& text) { testing::expect_golden("cards", name, text); }

// Builds a property as an assistant would have proposed it. The fixed time keeps the stored value
// the same from run to run, and both times are equal because nothing has changed the property yet.
core::CardProperty agent_value(const std::string& url, const std::string& key, const std::string& value,
                               const std::string& quote, core::PropertyStatus status) {
  core::CardProperty p = core::new_property(url, key, value, quote, core::PropertySource::agent);
  p.status = status;
  p.proposed_by = "assistant";
  p.created_at = core::CardTime(std::chrono::milliseconds(1'700'000'000'000));
  p.updated_at = p.created_at;
  return p;
}

// The order matters: the list is read before any build to pin the empty table, then the cards are
// built, and only then are sorting, filtering and paging compared.
TEST(CardsCommand, BuildAndList) {
  const ShopCrawl shop;
  ASSERT_EQ(shop.crawl.exit_code, 0) << shop.crawl.err;
  const auto before = shop.run({"cards", "list", "latest"});
  EXPECT_EQ(before.exit_code, 0) << before.err;
  // A crawl without built cards is not an error: the header and a count of zero are printed with
  // exit code 0.
  EXPECT_EQ(before.out, "URL  Type  Title  Missing OpenAI  Missing Merchant  Not found  Ready\n0 card(s)\n");

  const auto built = shop.run({"cards", "build", "latest"});
  ASSERT_EQ(built.exit_code, 0) << built.err;
  EXPECT_EQ(built.out, "13 card(s) built\n");
  EXPECT_EQ(built.err, "Building cards...\n");
  // The progress text goes to stderr even with --json, so stdout holds one JSON document and
  // nothing else. Building a second time gives the same 13 cards rather than adding to them.
  const auto json = shop.run({"--json", "cards", "build", "latest"});
  EXPECT_EQ(json.out, "{\n  \"cards\": 13,\n  \"without_html\": 0\n}\n");
  EXPECT_EQ(json.err, "Building cards...\n");
  EXPECT_EQ(shop.run({"-q", "--json", "cards", "build", "latest"}).err, "");

  const auto list = shop.run({"cards", "list", "latest"});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  expect_golden("list.txt", shop.stable(list.out));
  expect_golden("list_type_desc.txt", shop.stable(shop.run({"cards", "list", "latest", "--sort", "type", "--desc"}).out));
  const auto ready = shop.run({"cards", "list", "latest", "--filter", "feed-ready"});
  expect_golden("list_feed_ready.txt", shop.stable(ready.out));
  // The hyphen and underscore spellings of a filter must give identical output, and so must the
  // short and long names of the sort below. Comparing the two runs with each other avoids a second
  // golden file.
  EXPECT_EQ(shop.run({"cards", "list", "latest", "--filter", "feed_ready"}).out, ready.out);
  EXPECT_EQ(shop.run({"cards", "list", "latest", "--sort", "rank"}).out,
            shop.run({"cards", "list", "latest", "--sort", "internal_rank"}).out);
  // An offset past the last card prints no rows, yet the count stays 13: it is the number of
  // matching cards, not of those on the page.
  const auto beyond = shop.run({"cards", "list", "latest", "--offset", "200"});
  EXPECT_EQ(beyond.out, "URL  Type  Title  Missing OpenAI  Missing Merchant  Not found  Ready\n13 card(s)\n");
  expect_golden("list_page.json", shop.stable(shop.run({"--json", "cards", "list", "latest", "--limit", "2"}).out));

  // Names are case-sensitive and are not corrected. The error goes to stderr and nothing reaches
  // stdout.
  const auto filter = shop.run({"cards", "list", "latest", "--filter", "Products"});
  EXPECT_EQ(filter.exit_code, 1);
  EXPECT_EQ(filter.out, "");
  EXPECT_EQ(filter.err, "error: unknown filter 'Products'\n");
  EXPECT_EQ(shop.run({"cards", "list", "latest", "--sort", "size"}).err, "error: unknown sort 'size'\n");
  // With both the crawl and the filter wrong, the filter must not be the one reported, which pins
  // that the crawl is resolved first.
  const auto both = shop.run({"cards", "list", "no-such-crawl", "--filter", "Products"});
  EXPECT_EQ(both.exit_code, 1);
  EXPECT_EQ(both.err.find("unknown filter"), std::string::npos) << both.err;
}

// Missing HTML does not stop a build: all 13 cards are made, and the shortfall is told on stderr
// after the progress line, so stdout reads the same as for a full crawl.
TEST(CardsCommand, BuildOfACrawlWithoutHtml) {
  const ShopCrawl shop(false);
  ASSERT_EQ(shop.crawl.exit_code, 0) << shop.crawl.err;
  const auto built = shop.run({"cards", "build", "latest"});
  EXPECT_EQ(built.out, "13 card(s) built\n");
  EXPECT_EQ(built.err,
            "Building cards...\n13 card(s) have no stored HTML: the Markdown copies are text only. Re-crawl with "
            "\"Store HTML\" to convert the pages.\n");
}

// Seeds one proposal, then rejects and accepts it in turn. The second decision must succeed, so a
// rejection is not final. No cards are built first: deciding needs only the stored property.
TEST(CardsCommand, Decide) {
  const ShopCrawl shop;
  ASSERT_EQ(shop.crawl.exit_code, 0) << shop.crawl.err;
  const std::string shoe = shop.url("/p/trail-shoe");
  shop.with_file([&](store::CrawlFileAccess& access) {
    ASSERT_TRUE(store::upsert_card_properties(
        access, {agent_value(shoe, "material", "mesh", "breathable mesh", core::PropertyStatus::proposed)}));
  });
  const auto rejected = shop.run({"cards", "decide", "latest", shoe, "material", "reject"});
  EXPECT_EQ(rejected.exit_code, 0) << rejected.err;
  EXPECT_EQ(rejected.out, "rejected\n");
  // A successful decision prints its bare word even with --json. The failing one further down does
  // print a JSON object.
  EXPECT_EQ(shop.run({"--json", "cards", "decide", "latest", shoe, "material", "accept"}).out, "accepted\n");
  // Reads the file again to prove that the last decision was stored and not merely printed. The
  // size is checked together with the result so that front() is never called on an empty list.
  shop.with_file([&](store::CrawlFileAccess& access) {
    auto stored = store::card_properties(access, shoe);
    ASSERT_TRUE(stored && stored->size() == 1u);
    EXPECT_EQ(stored->front().status, core::PropertyStatus::accepted);
  });
  // The property was never proposed for this page, so there is nothing to decide. With --json the
  // error appears twice: as text on stderr and as an object with its kind on stdout.
  const auto missing = shop.run({"--json", "cards", "decide", "latest", shoe, "gtin", "accept"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "error: " + shoe + " has no proposed property 'gtin'\n");
  EXPECT_NE(missing.out.find("\"kind\": \"NotFound\""), std::string::npos) << missing.out;
}

// Goes from refused exports to partial and full ones, and ends with the default folder. Export
// works straight from the crawl here, as no `cards build` comes before it.
TEST(CardsCommand, Export) {
  const ShopCrawl shop;
  ASSERT_EQ(shop.crawl.exit_code, 0) << shop.crawl.err;
  // Without --formats the OpenAI feed is included, so its seller values become mandatory. The
  // progress line comes before the error, which shows that this check happens after the export has
  // begun.
  const auto needs = shop.run({"cards", "export", "latest"});
  EXPECT_EQ(needs.exit_code, 1);
  EXPECT_EQ(needs.err,
            "Exporting AI files...\nerror: the OpenAI feed needs the seller name, the target countries and the store country: fill them in "
            "the export dialog\n");
  // A seller name made only of spaces counts as missing, even when both countries are given.
  EXPECT_EQ(shop.run({"cards", "export", "latest", "--seller-name", "  ", "--target-countries", "IT",
                      "--store-country", "IT"})
                .exit_code,
            1);
  // Here no progress line is expected: the format list is parsed before the export starts, and one
  // unknown item refuses the whole list although md is valid.
  const auto unknown = shop.run({"cards", "export", "latest", "--formats", "md,csv"});
  EXPECT_EQ(unknown.err, "error: unknown format 'csv'. Formats: md, llms, openai-feed, merchant-feed, jsonld\n");

  const fs::path out = shop.data.dir.path() / "ai";
  // The list " MD ,, LLMS " comes down to md and llms. Neither is a feed, so no seller values are
  // needed and no feeds folder may appear.
  const auto some = shop.run({"cards", "export", "latest", "--formats", " MD ,, LLMS ", "--out", out.string()});
  ASSERT_EQ(some.exit_code, 0) << some.err;
  EXPECT_EQ(some.out, out.string() + "\n");
  EXPECT_EQ(some.err, "Exporting AI files...\n17 file(s) written\n");
  EXPECT_TRUE(fs::exists(out / "llms.txt"));
  EXPECT_TRUE(fs::exists(out / "pages/p/x-2.md"));
  EXPECT_FALSE(fs::exists(out / "feeds"));
  expect_golden("export_llms.txt", shop.stable(testing::read_whole(out / "llms.txt")));

  // All formats are written here. The countries " it, de ,," are trimmed and the empty items
  // dropped, giving ["it","de"] in the feed. With --json the file count moves into the object, so
  // stderr lacks the "written" line seen above.
  const auto all = shop.run({"--json", "cards", "export", "latest", "--seller-name", "Acme", "--target-countries",
                             " it, de ,,", "--store-country", "IT", "--out", (out / "all").string()});
  ASSERT_EQ(all.exit_code, 0) << all.err;
  EXPECT_EQ(all.out, "{\n  \"dir\": \"" + (out / "all").string() + "\",\n  \"files\": 25\n}\n");
  EXPECT_EQ(all.err, "Exporting AI files...\n");
  EXPECT_NE(testing::read_whole(out / "all/feeds/openai.jsonl").find("\"target_countries\":[\"it\",\"de\"]"),
            std::string::npos);
  const auto none = shop.run({"cards", "export", "latest", "--formats", "", "--out", (out / "none").string()});
  EXPECT_EQ(none.err, "Exporting AI files...\n3 file(s) written\n");

  // The default folder: Downloads/Quarnel/<host>-<crawl id>, Downloads as
  // the user's folder settings name it.
  const fs::path downloads = shop.data.dir.path() / "downloads";
  // Pointing XDG_CONFIG_HOME at the test's own folder makes the program read the user-dirs.dirs
  // written below, so the export stays out of the real Downloads folder.
  const fs::path config = shop.data.dir.path() / "xdg";
  shop.data.dir.write("xdg/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + downloads.string() + "\"\n");
  const auto defaulted = shop.run({"-q", "cards", "export", "latest", "--formats", "llms"},
                                  {"XDG_CONFIG_HOME=" + config.string()});
  ASSERT_EQ(defaulted.exit_code, 0) << defaulted.err;
  // The crawl id is the stem of the crawl file, and the host is used without its port.
  const std::string expected = (downloads / "Quarnel").string() + "/127.0.0.1-" + shop.crawl_file().stem().string();
  EXPECT_EQ(defaulted.out, expected + "\n");
  EXPECT_TRUE(fs::exists(fs::path(expected) / "llms.txt"));
}

// Imports a CSV, exports it, and imports the result again, so that reading and writing are checked
// against each other. A file with one bad row closes the test.
TEST(CardsCommand, ScenariosInAndOut) {
  const ShopCrawl shop;
  ASSERT_EQ(shop.crawl.exit_code, 0) << shop.crawl.err;
  EXPECT_EQ(shop.run({"cards", "scenarios", "list", "latest"}).out, "Name  Status  Expected  Must not  Scope\n0 scenario(s)\n");
  EXPECT_EQ(shop.run({"--json", "cards", "scenarios", "list", "latest"}).out, "[]\n");
  // The rows cover the loose forms the reader accepts: a quoted comma, "|" and ";" both separating
  // pages, a trailing separator, and " TRUE " with spaces and capitals. The row of bare commas is
  // skipped, so four data rows give three scenarios.
  const fs::path csv = shop.data.dir.write(
      "in.csv",
      "name,need,expected,must_not,scope,id,draft\n"
      "Wet trails,\"shoes for wet, rocky trails\",/p/trail-shoe | /p/graph-boot; ,/p/x,/p/,fixed-id, TRUE \n"
      ",,,,,,\n"
      "'=Formula,a need,,,,,no\n"
      "city,shoes for the city,,,,,\n");
  const auto imported = shop.run({"cards", "scenarios", "import", "latest", csv.string()});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_EQ(imported.out, "3 scenario(s) imported\n");
  expect_golden("scenarios.txt", shop.run({"cards", "scenarios", "list", "latest"}).out);
  const std::string listed = shop.run({"--json", "cards", "scenarios", "list", "latest"}).out;
  // An id given in the file is kept rather than replaced by a new one.
  EXPECT_NE(listed.find("\"id\": \"fixed-id\",\n    \"name\": \"Wet trails\""), std::string::npos) << listed;

  const fs::path written = shop.data.dir.path() / "out.csv";
  const auto exported = shop.run({"--json", "cards", "scenarios", "export", "latest", written.string()});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  // The path goes to stdout, where a script can pick it up, and the count to stderr, with --json
  // as well.
  EXPECT_EQ(exported.out, written.string() + "\n");
  EXPECT_EQ(exported.err, "3 scenario(s) written\n");
  const std::string text = testing::read_whole(written);
  // The written form is normalised: the "|" of the input became "; ", the trailing separator is
  // gone, and " TRUE " became true. The need is quoted again because it contains a comma.
  EXPECT_NE(text.find("Wet trails,\"shoes for wet, rocky trails\",/p/trail-shoe; /p/graph-boot,/p/x,/p/,fixed-id,true\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("'=Formula,a need,"), std::string::npos) << text;
  // A name that says another format than CSV is refused, nothing written.
  for (const char* name : {"s.csv.gz", "s.xlsx"}) {
    const fs::path other = shop.data.dir.path() / name;
    const auto named = shop.run({"cards", "scenarios", "export", "latest", other.string()});
    EXPECT_EQ(named.exit_code, 1) << name;
    EXPECT_NE(named.err.find("cards scenarios export cannot write '" + std::string(name) + "'"), std::string::npos)
        << named.err;
    EXPECT_FALSE(fs::exists(other)) << name;
  }
  // Read back into the same crawl, every scenario replaces itself.
  ASSERT_EQ(shop.run({"cards", "scenarios", "import", "latest", written.string()}).exit_code, 0);
  // The second import may change the update times, so both sides go through stable() before they
  // are compared.
  EXPECT_EQ(shop.stable(shop.run({"--json", "cards", "scenarios", "list", "latest"}).out), shop.stable(listed));

  const fs::path bad = shop.data.dir.write("bad.csv", "name,need\nfine,a need\nonly a name,\n");
  const auto refused = shop.run({"cards", "scenarios", "import", "latest", bad.string()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "error: line 3: the scenario needs the buyer's need\n");
  EXPECT_EQ(shop.run({"cards", "scenarios", "list", "latest"}).out.find("fine"), std::string::npos);
}

// Writes two runs that share the label "Spring" and start 123 ms apart, then finds them by label
// and by id.
TEST(CardsCommand, Runs) {
  const ShopCrawl shop;
  ASSERT_EQ(shop.crawl.exit_code, 0) << shop.crawl.err;
  EXPECT_EQ(shop.run({"cards", "runs", "list", "latest"}).out, "Id  Label  Date  Passed  Partial  Failed\n");
  shop.with_file([&](store::CrawlFileAccess& access) {
    // Makes one answer per outcome, numbered s0, s1 and so on. The escape sequence, tab and
    // newline in the texts are deliberate: the goldens pin how control characters from stored text
    // are printed. The first answer's 0.666 does the same for a fraction.
    auto run = [](std::string id, std::string label, std::int64_t ms, std::vector<store::Outcome> outcomes) {
      store::TestRun r;
      r.id = std::move(id);
      r.label = std::move(label);
      r.started_at = core::CardTime(std::chrono::milliseconds(ms));
      for (std::size_t i = 0; i < outcomes.size(); ++i) {
        store::RunAnswer a;
        a.scenario_id = "s" + std::to_string(i);
        a.scenario_name = "Scenario " + std::to_string(i) + "\x1b[31m";
        a.answer.scenario_id = a.scenario_id;
        a.answer.ranking = {{"https://shop.test/p/trail-shoe\t", {{"grips", "grips on wet rock"}, {"light", "q"}}},
                            {"https://shop.test/p/x", {}}};
        a.answer.missing = {"waterproofing\nrating"};
        a.scored.outcome = outcomes[i];
        a.scored.grounded = i == 0 ? 0.666 : 1.0;
        r.answers.push_back(std::move(a));
      }
      return r;
    };
    ASSERT_TRUE(store::save_run(access, run("run-old", "Spring", 1'700'000'000'000,
                                            {store::Outcome::passed, store::Outcome::failed})));
    // One partial and two passed, against one passed and one failed in the older run, so the
    // counts tell the two rows apart in the list.
    ASSERT_TRUE(store::save_run(access, run("run-new", "Spring", 1'700'000'000'123,
                                            {store::Outcome::partial, store::Outcome::passed, store::Outcome::passed})));
  });
  expect_golden("runs.txt", shop.run({"cards", "runs", "list", "latest"}).out);
  // The label fits both runs, so this golden also pins which of them is shown.
  expect_golden("run_show.txt", shop.run({"cards", "runs", "show", "latest", "Spring"}).out);
  // An id reaches the older run despite the shared label. The length 17 is exactly "Spring
  // (run-old)" plus its newline.
  EXPECT_EQ(shop.run({"cards", "runs", "show", "latest", "run-old"}).out.substr(0, 17), "Spring (run-old)\n");
  expect_golden("run_show.json", shop.run({"--json", "cards", "runs", "show", "latest", "run-new"}).out);
  // Labels are matched with their case, so "spring" finds nothing.
  const auto none = shop.run({"cards", "runs", "show", "latest", "spring"});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "error: no run matches 'spring' (see `cards runs list`)\n");
}

}  // namespace
}  // namespace quarnel::cli
