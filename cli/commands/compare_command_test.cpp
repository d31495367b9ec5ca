// `compare --out`: the comparison of two crawls of a site that changed
// between them, written as the workbook its .xlsx name asks for and read
// back by a workbook reader; a name asking for a format compare does not
// write is refused. And the one decision every --out file's format goes
// through.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "cli/commands/out_format.h"
#include "cli/testing/cli_run.h"
#include "core/json/json.h"
#include "service/crawls/crawl_fixture.h"
#include "store/crawl_file.h"
#include "testing/fixture_server.h"
#include "testing/oracle.h"

namespace quarnel::cli {
namespace {

using quarnel::testing::FixtureServer;
using quarnel::testing::Response;

TEST(OutFormat, EveryOutFileTakesItsFormatThroughOneDecision) {
  using core::Format;
  struct Case {
    const OutFormats* formats;
    const char* path;
    std::optional<Format> asked;   // --format
    std::optional<Format> format;  // none: refused
  };
  const std::optional<Format> none;
  const Case cases[] = {
      {&kExportOutFormats, "a/result.XLSX", none, Format::xlsx}, {&kExportOutFormats, "a.jsonl", none, Format::ndjson},
      {&kExportOutFormats, "a.xml", none, Format::xml},          {&kExportOutFormats, "a.txt", none, Format::csv},
      {&kExportOutFormats, "name", none, Format::csv},           {&kExportOutFormats, ".xlsx", none, Format::csv},
      {&kExportOutFormats, "t.csv", Format::xlsx, none},
      {&kExportOutFormats, "t.xlsx", Format::xlsx, Format::xlsx},
      {&kExportOutFormats, "t.txt", Format::xlsx, Format::xlsx}, {&kExportOutFormats, "t", Format::json, Format::json},
      {&kExportOutFormats, "t.jsonl", Format::ndjson, Format::ndjson},
      {&kExportOutFormats, "t.tsv", none, none},                 {&kExportOutFormats, "t.ods", Format::xlsx, none},
      {&kCompareOutFormats, "a.json", none, Format::json},       {&kCompareOutFormats, "deep/a.CSV", none, Format::csv},
      {&kCompareOutFormats, "a.Xlsx", none, Format::xlsx},       {&kCompareOutFormats, "a.txt", none, Format::json},
      {&kCompareOutFormats, "name", none, Format::json},         {&kCompareOutFormats, "a.xml", none, none},
      {&kCompareOutFormats, "a.jsonl", none, none},              {&kCompareOutFormats, "a.ndjson", none, none},
      {&kCompareOutFormats, "a.xls", none, none},                {&kCompareOutFormats, "a.ODS", none, none},
      {&kCompareOutFormats, "a.tsv", none, none},
  };
  for (const Case& c : cases) {
    const auto format = checked_out_format(c.path, *c.formats, c.asked);
    EXPECT_EQ(format ? std::optional<Format>(*format) : std::nullopt, c.format) << c.formats->command << " " << c.path;
  }
  EXPECT_EQ(checked_out_format("out/a.xml", kCompareOutFormats).error().text(),
            "compare cannot write 'a.xml': its --out file is .json, .csv or .xlsx (a name without one of these is "
            "written as json)");
  EXPECT_EQ(checked_out_format("out/a.xls", kCompareOutFormats).error().text(),
            "compare cannot write 'a.xls': its --out file is .json, .csv or .xlsx (a name without one of these is "
            "written as json)");
  EXPECT_EQ(checked_out_format("t.csv", kExportOutFormats, Format::xlsx).error().text(),
            "export cannot write xlsx to 't.csv': its name says .csv; name it .xlsx or leave the format out");
}

// Three pages, of which the second crawl finds one retitled, one gone
// missing (404) and one new.
class CompareOut : public ::testing::Test {
 protected:
  void SetUp() override {
    serve_first();
    ASSERT_EQ(data_.run({"-q", "crawl", site_.url("/"), "--threads", "1"}).exit_code, 0);
    auto listed = core::json::parse(data_.run({"--json", "crawls", "list"}).out);
    ASSERT_TRUE(listed.ok() && listed->is_array());
    first_ = listed->as_array().back().as_object().find("path")->as_string();
    site_.serve("/", Response::html(page("Home page of the site", R"(<a href="/a">a</a> <a href="/b">b</a>
      <a href="/new">new</a>)")));
    site_.serve("/a", Response::html(page("A page with another, longer title", "")));
    site_.serve("/b", Response::html(page("gone", ""), 404));
    site_.serve("/new", Response::html(page("The page added for the second crawl", "")));
    ASSERT_EQ(data_.run({"-q", "crawl", site_.url("/"), "--threads", "1"}).exit_code, 0);
  }
  static std::string page(const std::string& title, const std::string& body) {
    return "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1>" + body + "</body></html>";
  }
  void serve_first() {
    site_.serve("/", Response::html(page("Home page of the site", R"(<a href="/a">a</a> <a href="/b">b</a>)")));
    site_.serve("/a", Response::html(page("Page a of the site", "")));
    site_.serve("/b", Response::html(page("Page b of the site", "")));
  }

  FixtureServer site_;
  testing::DataDir data_;
  std::string first_;
};

// A baseline whose analysis never ran has no inlink figures: that kind of
// change was not compared, and its cell is empty, not a count of 0.
TEST_F(CompareOut, AChangeKindNotComparedHasAnEmptyCell) {
  {
    auto file = store::CrawlFile::open(first_);
    ASSERT_TRUE(file) << file.error().to_string();
    ASSERT_TRUE((*file)->write_state_meta(store::CrawlState::running));
    ASSERT_TRUE((*file)->write_state_meta(store::CrawlState::finished));
  }
  const auto book = data_.dir / "out/pending.xlsx";
  const auto wrote = data_.run({"compare", first_, "latest", "--out", book.string()});
  ASSERT_EQ(wrote.exit_code, 0) << wrote.err;
  QUARNEL_NEEDS_ORACLE(quarnel::testing::python_modules_available({"openpyxl"}), "python3-openpyxl",
                       quarnel::testing::apt_install("python3-openpyxl"));
  const std::string read = quarnel::testing::python_oracle_output(
      "import openpyxl, sys\n"
      "ws = openpyxl.load_workbook(sys.argv[1])['Change detection']\n"
      "for row in ws.iter_rows(min_row=2, values_only=True):\n"
      "    print(row)\n",
      {book.string()});
  EXPECT_NE(read.find("('inlinks_changed', None)\n"), std::string::npos) << read;
  EXPECT_NE(read.find("('title_changed', 2)\n"), std::string::npos) << read;
}

TEST_F(CompareOut, AComparisonWrittenAsXlsxIsAWorkbook) {
  const auto book = data_.dir / "out/changes.xlsx";
  const auto wrote = data_.run({"compare", first_, "latest", "--out", book.string()});
  ASSERT_EQ(wrote.exit_code, 0) << wrote.err;
  EXPECT_TRUE(wrote.out.starts_with("wrote " + book.string() + "\n")) << wrote.out;
  QUARNEL_NEEDS_ORACLE(quarnel::testing::python_modules_available({"openpyxl"}), "python3-openpyxl",
                       quarnel::testing::apt_install("python3-openpyxl"));
  // Every sheet with its rows, each cell with its type: numbers as numbers.
  const std::string read = quarnel::testing::python_oracle_output(
      "import openpyxl, sys\n"
      "book = openpyxl.load_workbook(sys.argv[1])\n"
      "print(book.sheetnames)\n"
      "for ws in book.worksheets:\n"
      "    print('#', ws.title, [c.value for c in ws[1]])\n"
      "    for row in ws.iter_rows(min_row=2, values_only=True):\n"
      "        print([(type(v).__name__, v) for v in row])\n",
      {book.string()});
  auto url = [&](const std::string& path) { return "('str', '" + site_.url(path) + "')"; };
  EXPECT_NE(read.find("['Summary', 'Change detection', 'New URLs', 'Removed URLs', 'Changed URLs']\n"),
            std::string::npos)
      << read;
  EXPECT_NE(read.find("# Summary ['Figure', 'URLs']\n[('str', 'New URLs'), ('int', 1)]\n"
                      "[('str', 'Removed URLs'), ('int', 0)]\n[('str', 'Changed URLs'), ('int', 3)]\n"),
            std::string::npos)
      << read;
  EXPECT_NE(read.find("# New URLs ['URL']\n[" + url("/new") + "]\n# Removed URLs ['URL']\n# Changed URLs"),
            std::string::npos)
      << read;
  EXPECT_NE(read.find("[" + url("/a") + ", ('str', 'title_changed'), ('str', 'Page a of the site'), "
                      "('str', 'A page with another, longer title')]"),
            std::string::npos)
      << read;
  EXPECT_NE(read.find("[" + url("/b") + ", ('str', 'status_code_changed'), ('int', 200), ('int', 404)]"),
            std::string::npos)
      << read;
  EXPECT_NE(read.find("[('str', 'status_code_changed'), ('int', 1)]"), std::string::npos) << read;
  EXPECT_NE(read.find("[('str', 'new_urls'), ('int', 1)]"), std::string::npos) << read;
  EXPECT_NE(read.find("[('str', 'inlinks_changed'), ('int', "), std::string::npos) << read;

  // A name that asks for a format compare does not write: refused, with
  // what it offers, before anything is written.
  const auto xml = data_.dir / "out/changes.xml";
  const auto refused = data_.run({"compare", first_, "latest", "--out", xml.string()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "error: compare cannot write 'changes.xml': its --out file is .json, .csv or .xlsx (a name without one of "
            "these is written as json)\n");
  EXPECT_FALSE(std::filesystem::exists(xml));
  const auto ods = data_.dir / "out/changes.ods";
  EXPECT_EQ(data_.run({"compare", first_, "latest", "--out", ods.string()}).exit_code, 1);
  EXPECT_FALSE(std::filesystem::exists(ods));
}

// A comparison written to an output that cannot take it says why, in the
// output's own words, in every format.
TEST_F(CompareOut, AnOutputThatCannotTakeItSaysWhy) {
  const auto fifo = data_.dir / "pipe.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto refused = data_.run({"compare", first_, "latest", "--out", fifo.string()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "error: cannot write " + fifo.string() + ": " + fifo.string() + ": nothing reads this FIFO\n");
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// A comparison that cannot be written whole (the file size limit stops it,
// as a full disk would) fails and leaves no cut file under the name; a
// file of that name from before stays as it was. The page's new title is
// long, so that the comparison is larger than the limit while the crawl
// files' own small writes stay under it.
TEST(CompareCommand, AWriteThatFailsLeavesNoCutFile) {
  FixtureServer site;
  const testing::DataDir data;
  auto page = [](const std::string& title) {
    return Response::html("<html><head><title>" + title + "</title></head><body><h1>x</h1></body></html>");
  };
  site.serve("/", page("A short title of the page"));
  ASSERT_EQ(data.run({"-q", "crawl", site.url("/"), "--threads", "1"}).exit_code, 0);
  auto listed = core::json::parse(data.run({"--json", "crawls", "list"}).out);
  ASSERT_TRUE(listed.ok() && listed->is_array());
  const std::string first = listed->as_array().back().as_object().find("path")->as_string();
  site.serve("/", page(std::string(60000, 'w')));
  ASSERT_EQ(data.run({"-q", "crawl", site.url("/"), "--threads", "1"}).exit_code, 0);

  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before), 0);  // inherited: a write past the limit fails with EFBIG
  for (const char* name : {"changes.csv", "changes.json"}) {
    const auto out = data.dir / "out" / name;
    const auto whole = data.run({"compare", first, "latest", "--out", out.string()});
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    const std::string written = testing::read_whole(out);
    ASSERT_GT(written.size(), 60000u) << name;
    std::vector<std::string> args{"--fsize=40000", QUARNEL_CLI_PATH};
    for (const std::string& arg : data.with({"compare", first, "latest", "--out", out.string()})) args.push_back(arg);
    const auto cut = testing::run_cli(args, {}, "/usr/bin/prlimit");
    EXPECT_EQ(cut.exit_code, 1) << name << ": " << cut.err;
    EXPECT_NE(cut.err.find("cannot write " + out.string()), std::string::npos) << cut.err;
    EXPECT_EQ(testing::read_whole(out), written) << name;
    std::filesystem::remove(out);
    const auto fresh = testing::run_cli(args, {}, "/usr/bin/prlimit");
    EXPECT_EQ(fresh.exit_code, 1) << name;
    EXPECT_FALSE(std::filesystem::exists(out)) << name;
    for (const auto& entry : std::filesystem::directory_iterator(out.parent_path())) {
      EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    }
  }
  ::sigaction(SIGXFSZ, &before, nullptr);
}

// A crawl that did not run to its end may lack addresses it had not
// reached: beside it the console tells no new (or removed) URLs, in its
// text and its JSON, and says which crawl is partial, as the window does.
TEST(CompareCommand, AComparisonWithAPartialCrawlSaysSo) {
  const testing::DataDir data;
  int n = 0;
  auto crawl = [&](const std::vector<std::string>& urls, service::CrawlState state) {
    core::CrawlConfig config;
    config.start_urls = {"https://s.test/"};
    std::vector<service::testing::HandPage> pages;
    for (const std::string& url : urls) pages.push_back({url});
    const auto path = data.dir / ("crawl-" + std::to_string(n++) + ".quarnel");
    auto file = service::testing::make_crawl_file(path, config, pages);
    EXPECT_TRUE(file->write_state_meta(state));
    if (state == service::CrawlState::finished) {
      EXPECT_TRUE(file->set_analysis_done());
    }
    EXPECT_TRUE(file->close());
    return path.string();
  };
  const std::vector<std::string> few = {"https://s.test/", "https://s.test/a"};
  const std::vector<std::string> more = {"https://s.test/", "https://s.test/b", "https://s.test/c"};
  using service::CrawlState;
  const struct {
    const char* name;
    CrawlState older;
    CrawlState newer;
    std::string new_urls;      // the text's figure
    std::string removed_urls;  // the text's figure
    std::string note;          // its start; empty: no note
  } cases[] = {
      {"both whole", CrawlState::finished, CrawlState::finished, "2", "1", ""},
      {"a stopped baseline", CrawlState::paused, CrawlState::finished, "\u2013", "1",
       "The baseline crawl has not run to its end"},
      {"a stopped current crawl", CrawlState::finished, CrawlState::paused, "2", "\u2013",
       "The current crawl has not run to its end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string older = crawl(few, c.older);
    const std::string newer = crawl(more, c.newer);
    const auto text = data.run({"compare", older, newer});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.out.find("new URLs        " + c.new_urls + "\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("removed URLs    " + c.removed_urls + "\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("note            " + c.note) != std::string::npos, !c.note.empty()) << text.out;
    EXPECT_EQ(text.out.find("note  ") != std::string::npos, !c.note.empty()) << text.out;

    const auto answer = data.run({"--json", "compare", older, newer});
    ASSERT_EQ(answer.exit_code, 0) << answer.err;
    auto parsed = core::json::parse(answer.out);
    ASSERT_TRUE(parsed.ok() && parsed->is_object()) << answer.out;
    const auto& object = parsed->as_object();
    EXPECT_EQ(object.find("new_urls")->is_null(), c.new_urls != "2") << answer.out;
    EXPECT_EQ(object.find("removed_urls")->is_null(), c.removed_urls != "1") << answer.out;
    EXPECT_EQ(object.find("older_partial")->as_bool(), c.new_urls != "2") << answer.out;
    EXPECT_EQ(object.find("newer_partial")->as_bool(), c.removed_urls != "1") << answer.out;
    const auto* note = object.find("note");
    ASSERT_TRUE(note) << answer.out;
    EXPECT_EQ(note->is_null(), c.note.empty()) << answer.out;
    if (!c.note.empty()) {
      EXPECT_TRUE(note->as_string().starts_with(c.note)) << answer.out;
    }
  }
}

}  // namespace
}  // namespace quarnel::cli
