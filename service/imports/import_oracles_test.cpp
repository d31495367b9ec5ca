// The imports beside outside programs: access logs written by nginx and
// lighttpd on loopback agree with goaccess's reading of them, and tables
// written by Python's csv module and by openpyxl read back cell for cell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/logs/server_log_fixture.h"
#include "core/json/json.h"
#include "core/text/unicode.h"
#include "service/imports/import_fixture.h"
#include "service/imports/table_reader.h"
#include "store/imported_data.h"
#include "testing/oracle.h"
#include "testing/program_run.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;
namespace logs = analysis::testing;
using quarnel::testing::TempDir;

// --- Access logs -----------------------------------------------------------------

void expect_goaccess_agrees(const quarnel::testing::ExternalServer& server, const fs::path& log) {
  // Imports the log into a new crawl and holds the totals, the hits per bot and the hits per path
  // against goaccess's figures for the same file. The server must have been stopped by then, since
  // the file is read twice and both readers need the same lines.
  const logs::GoaccessFigures theirs = logs::goaccess_figures(log);
  // Checks first that goaccess saw every request sent; with a short log the later comparisons
  // could agree and prove little.
  ASSERT_EQ(theirs.total, logs::server_log_requests().size());

  // The crawl starts at the server's own address instead of the default shop.test, so that the
  // logged requests belong to its host.
  testing::ShopCrawl shop(std::vector<std::string>{server.base_url() + "/"});
  auto result = shop.run(shop.service.import_logs(shop.id(), {log}, LogFormat::automatic, std::nullopt, nullptr, nullptr));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->summary.lines_read, theirs.total);
  EXPECT_EQ(result->summary.lines_parsed, theirs.valid);
  EXPECT_EQ(result->summary.lines_unreadable, theirs.failed);
  // Whatever the browser agent did not send came from a bot, so the expected count is a
  // subtraction.
  EXPECT_EQ(result->summary.bot_lines, theirs.total - logs::server_log_requests_by(logs::kBrowserAgent));

  // Per bot: goaccess names Googlebot and Bingbot as crawlers; GPTBot it
  // does not know, so its count is the requests sent.
  auto bots = shop.run(shop.service.list_bots(shop.id()));
  ASSERT_TRUE(bots);
  std::map<std::string, std::uint64_t> ours;
  // A bot missing from the list reads as 0 through operator[] below and fails its comparison,
  // whereas at() throws if goaccess lacks the crawler.
  for (const BotTotal& b : *bots) ours[b.bot_id] = b.hits;
  EXPECT_EQ(ours["googlebot"], theirs.crawlers.at("Googlebot/2.1"));
  EXPECT_EQ(ours["bingbot"], theirs.crawlers.at("bingbot/2.0"));
  EXPECT_EQ(ours["gptbot"], logs::server_log_requests_by(logs::kGptbotAgent));

  // Per path: goaccess's hits less the browser's requests.
  BotHitsQuery all;
  // The maps are compared whole, so the limit has to be large enough for all rows to come back at
  // once.
  all.limit = 1000;
  auto rows = shop.run(shop.service.bot_hit_rows(shop.id(), all));
  ASSERT_TRUE(rows);
  std::map<std::string, std::uint64_t> by_path;
  // Cutting off the base URL leaves the path with its leading slash, the form goaccess's figures
  // are keyed by. Rows that share a path are added up.
  for (const BotHitRow& r : rows->rows) by_path[r.url.substr(server.base_url().size())] += r.hits;
  EXPECT_EQ(by_path, logs::bot_hits_by_path(theirs));
}

// Checks for goaccess and curl before a server is started. The folder holds the served files, and
// each test gets its own because gtest builds a new fixture object per test.
class ServerLogImport : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("goaccess"), "goaccess",
                         quarnel::testing::apt_install("goaccess"));
    QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("curl"), "curl", quarnel::testing::apt_install("curl"));
  }
  TempDir dir_{"quarnel-server-log-import"};
};

TEST_F(ServerLogImport, NginxCountsAgreeWithGoaccess) {
  auto server = quarnel::testing::start_nginx({.docroot = logs::make_server_log_docroot(dir_), .access_log = true});
  QUARNEL_NEEDS_SERVER(server, "nginx", "nginx-light");
  logs::send_server_log_requests(**server);
  (*server)->stop();
  // The stopped server object is still needed here, for its base URL and its folder.
  expect_goaccess_agrees(**server, (*server)->dir() / "access.log");
}

TEST_F(ServerLogImport, LighttpdCountsAgreeWithGoaccess) {
  quarnel::testing::LighttpdOptions options;
  options.docroot = logs::make_server_log_docroot(dir_);
  options.protected_prefix = "/private/";
  options.access_log = true;
  auto server = quarnel::testing::start_lighttpd(options);
  QUARNEL_NEEDS_SERVER(server, "lighttpd", "lighttpd");
  // lighttpd buffers its access log, so the stop that follows must come before the log is read, or
  // the last lines could be missing.
  logs::send_server_log_requests(**server);
  (*server)->stop();
  expect_goaccess_agrees(**server, (*server)->dir() / "access.log");
}

// --- Tables ------------------------------------------------------------------------

// Rows as the writing script printed them: a string, a number or null per cell.
std::vector<std::vector<core::json::Value>> written_rows(const std::string& script, const fs::path& file) {
  // With -c, Python puts the file path in sys.argv[1], where the scripts look for it. They write
  // the table there and print nothing but its rows as JSON.
  auto run = quarnel::testing::run_program({quarnel::testing::kDebianPython, "-c", script, file.string()});
  EXPECT_TRUE(run) << run.error();
  std::vector<std::vector<core::json::Value>> rows;
  // ASSERT macros need a void function, so failures are recorded with EXPECT and an empty result
  // is returned; the callers' check for 61 rows then ends the test.
  if (!run) return rows;
  EXPECT_EQ(run->exit_code, 0) << run->output;
  auto parsed = core::json::parse(run->output);
  EXPECT_TRUE(parsed) << run->output;
  if (!parsed) return rows;
  for (const auto& row : parsed->as_array()) rows.push_back(row.as_array());
  return rows;
}

// Awkward cells every writer must quote or keep: separators, quotes, line
// breaks, non-ASCII text, blanks, numbers of several forms.
constexpr const char* kCells = R"PY(
import random
random.seed(7)
words = ["plain", "with, comma", 'with "quotes"', "semi;colon", "tab\there", "two\nlines",
         "caf\u00e9 \u65e5\u672c", "", "  padded  ", "12%", "'apostrophe"]
def row(i):
    return ["https://shop.test/p%d?q=%d" % (i, i % 3), random.choice(words), random.randint(-5000, 5000),
            round(random.uniform(-100, 100), 3), random.choice(words)]
rows = [["URL", "Text", "Int", "Float", "More"]] + [row(i) for i in range(60)]
)PY";

// The random seed is fixed, so each run writes the same table: a header and 60 rows whose URLs
// differ by their /p number, which lets a lookup by URL find exactly one row.
TEST(TableOracles, CsvWrittenByPythonReadsBackCellForCell) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available(quarnel::testing::kDebianPython), "python3",
                       quarnel::testing::apt_install("python3"));
  // The tab is spelled as a backslash and a t because it is pasted into Python source, where '\t'
  // becomes the character.
  for (const auto& [delimiter, name] : std::vector<std::pair<std::string, std::string>>{
           {",", "comma.csv"}, {"\\t", "tabs.tsv"}, {";", "semicolons.csv"}}) {
    SCOPED_TRACE(name);
    // A new crawl per delimiter keeps the values of one import out of the next.
    testing::ShopCrawl shop;
    const fs::path file = shop.dir / name;
    // newline='' stops Python from altering the line ends the csv module writes. The rows are
    // printed through str() because a CSV file holds only text: -5 is expected back as "-5".
    const std::string script = std::string(kCells) +
                               "import csv, json, sys\n"
                               "with open(sys.argv[1], 'w', newline='', encoding='utf-8') as f:\n"
                               "    csv.writer(f, delimiter='" + delimiter + "').writerows(rows)\n"
                               "print(json.dumps([[str(c) for c in r] for r in rows]))\n";
    const auto rows = written_rows(script, file);
    ASSERT_EQ(rows.size(), 61u);

    // The reader's rows are the written ones, cell for cell.
    auto reader = open_table_reader(file, *delimiter_of_file(file));
    ASSERT_TRUE(reader);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      TableRow row;
      auto more = next_table_row(*reader, row);
      // Two conditions in one: the read succeeded, and it delivered a row rather than the end of
      // the file.
      ASSERT_TRUE(more && *more) << r;
      // Equal widths are required before the cells are compared, as the loop indexes both rows by
      // c.
      ASSERT_EQ(row.size(), rows[r].size()) << r;
      for (std::size_t c = 0; c < row.size(); ++c) EXPECT_EQ(row[c], rows[r][c].as_string()) << r << "," << c;
    }

    // And so are the stored values, trimmed, with the numbers of the numeric
    // columns (a semicolon file reads decimal commas, so its floats are text).
    auto report = shop.run(shop.service.import_data(shop.id(), file, "py", {}, {}));
    ASSERT_TRUE(report) << report.error().message;
    // 60 and not 61, since the header isn't counted as a row.
    EXPECT_EQ(report->rows_read, 60u);
    EXPECT_TRUE(report->columns[2].numeric);
    // Starts at 1 to pass over the header. The /p URLs are not among the crawl's pages, yet their
    // values must be found.
    for (std::size_t r = 1; r < rows.size(); ++r) {
      const std::string url = rows[r][0].as_string();
      auto values = store::imported_values(shop.crawl->io->access(), url);
      ASSERT_TRUE(values);
      ASSERT_EQ(values->size(), 5u) << url;
      for (std::size_t c = 0; c < 5; ++c) {
        const std::string cell = rows[r][c].as_string();
        // Here "  padded  " is expected as "padded", while the reader above had to keep its
        // blanks.
        EXPECT_EQ((*values)[c].text, std::string(core::text::trim_white_space(cell))) << url << "," << c;
        if (report->columns[c].numeric) {
          // The flag selects decimal commas and must match how the import read the file, so it is
          // true for the semicolon file alone.
          EXPECT_EQ((*values)[c].number, parse_import_number(cell, name == "semicolons.csv")) << url << "," << c;
        }
      }
      // Checks the Int column without the import's own number parser. Integers up to 5000 are
      // exact in a double, so plain equality holds.
      EXPECT_EQ((*values)[2].number, std::stod(rows[r][2].as_string()));
    }
  }
}

// Splits the table over two sheets, 40 rows on the first and 21 on the second, and expects the
// reader to run through both as one sequence of 61 rows. Empty strings are written as None, so
// they have no text in the workbook and must read back as "".
TEST(TableOracles, XlsxWrittenByOpenpyxlReadsBackCellForCell) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::python_modules_available({"openpyxl"}), "openpyxl",
                       quarnel::testing::apt_install("python3-openpyxl"));
  TempDir dir;
  const fs::path file = dir / "written.xlsx";
  const std::string script = std::string(kCells) +
                             "import json, sys, openpyxl\n"
                             "wb = openpyxl.Workbook()\n"
                             "ws = wb.active\n"
                             "for r in rows[:40]: ws.append([c if c != '' else None for c in r])\n"
                             "ws2 = wb.create_sheet('Second')\n"
                             "for r in rows[40:]: ws2.append([c if c != '' else None for c in r])\n"
                             "wb.save(sys.argv[1])\n"
                             "print(json.dumps(rows))\n";
  const auto rows = written_rows(script, file);
  ASSERT_EQ(rows.size(), 61u);
  auto reader = open_table_reader(file, Delimiter::comma);
  ASSERT_TRUE(reader) << reader.error().message;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    TableRow row;
    auto more = next_table_row(*reader, row);
    ASSERT_TRUE(more && *more) << r;
    row.resize(rows[r].size());  // a row ends at its last value
    for (std::size_t c = 0; c < row.size(); ++c) {
      // This script prints the rows without str(), so numbers arrive as JSON numbers and the type
      // tells which comparison applies.
      const core::json::Value& written = rows[r][c];
      if (written.is_string()) {
        EXPECT_EQ(row[c], written.as_string()) << r << "," << c;
      } else {
        // A number cell reads back, through the import's number reading, as
        // the same number.
        auto number = parse_import_number(row[c], false);
        ASSERT_TRUE(number) << r << "," << c << ": " << row[c];
        // The number has been through decimal text on its way, so a few units in the last place
        // are allowed.
        EXPECT_DOUBLE_EQ(*number, written.to_float()) << r << "," << c;
      }
    }
  }
  // One read past the last row must succeed and report the end, not an error or a further row.
  TableRow after;
  auto end = next_table_row(*reader, after);
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
}

}  // namespace
}  // namespace quarnel::service
