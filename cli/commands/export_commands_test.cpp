/*
 * Runs whole command lines against a temporary data directory and compares the exit code, both
 * output streams and the written files with what is expected. The data comes either from a
 * prepared report crawl copied in under the name "shop", or from a real crawl of a small local
 * server. Each test makes its own data directory, so no test depends on what another has stored,
 * and the golden files are only read.
 */
#include "cli/commands/export_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "cli/testing/cli_run.h"
#include "cli/testing/site_fixture.h"
#include "crawler/sitemap.h"
#include "testing/oracle.h"
#include "core/json/json.h"
#include "export/reports/test_report_crawl.h"
#include "export/test_golden.h"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
using testing::DataDir;

// Built from the source directory macro, so the golden files are found without regard to the
// folder the tests are started in.
const fs::path kGolden = fs::path(QUARNEL_SOURCE_DIR) / "export" / "testdata" / "golden" / "reports";

// The report test crawl stored in the data directory as "shop".
void add_report_crawl(const DataDir& data) {
  // The file's stem is the name the tests pass as the crawl argument: "shop.quarnel" is addressed
  // as "shop".
  const fs::path target = data.dir / "crawls" / "shop.quarnel";
  // copy_file does not create missing folders, so the crawls folder has to be there first.
  fs::create_directories(target.parent_path());
  exporting::testing::TestExportCrawl crawl;
  exporting::testing::write_report_crawl(crawl);
  // The crawl is closed before its file is copied, so the copy is not taken from a database still
  // being written. ASSERT_TRUE returns from the function on failure, which is why this helper
  // returns void.
  ASSERT_TRUE(crawl.file()->close().ok());
  fs::copy_file(crawl.folder() / "test.quarnel", target);
  // These are the side files of SQLite's write-ahead log. Committed data can still sit in the log,
  // so whichever of them exists must travel with the main file under the matching name.
  for (const char* side : {"-wal", "-shm"}) {
    const fs::path from = crawl.folder() / (std::string("test.quarnel") + side);
    if (fs::exists(from)) fs::copy_file(from, target.string() + side);
  }
}

// A final newline adds no empty last line, while an empty line in the middle is kept: "a\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    // Without a further newline, end is npos and the length is a huge number, which substr cuts to
    // the rest of the text.
    lines.push_back(text.substr(pos, end - pos));
    pos = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST(ExportCommandHelpers, FormatsAndFileNames) {
  // The letter case of the extension does not count.
  EXPECT_EQ(format_from_extension("a/result.XLSX"), core::Format::xlsx);
  EXPECT_EQ(format_from_extension("x.jsonl"), core::Format::ndjson);
  EXPECT_EQ(format_from_extension("noext"), std::nullopt);
  // A name that starts with its only dot has no extension in the sense of std::filesystem, so
  // ".csv" gives no format.
  EXPECT_EQ(format_from_extension(".csv"), std::nullopt);
  EXPECT_EQ(format_from_extension("x.tsv"), std::nullopt);
  EXPECT_EQ(sanitize_file_name("HTTP status"), "HTTP_status");
  EXPECT_EQ(sanitize_file_name("Titles-page_titles.missing"), "Titles-page_titles.missing");
  // The slashes go but the dots stay, so ".." ends up inside a longer name and no longer stands as
  // a path component. The non-ASCII letter is kept.
  EXPECT_EQ(sanitize_file_name("Überschrift/../x"), "Überschrift_.._x");
}

// The data directory is left without a crawl on purpose: with --list the command answers before it
// opens the service.
TEST(ExportCommands, NameListsNeedNoCrawl) {
  const DataDir data;
  const auto bulk = data.run({"--json", "bulk-export", "--list"});
  ASSERT_EQ(bulk.exit_code, 0) << bulk.err;
  auto names = core::json::parse(bulk.out);
  ASSERT_TRUE(names.ok() && names->is_array());
  // A fixed count, here and for the reports below: adding or removing a named export has to change
  // it.
  EXPECT_EQ(names->as_array().size(), 22u);
  // With --json the names are printed without the "Available" heading, so standard error stays
  // empty.
  EXPECT_EQ(bulk.err, "");
  const auto reports = data.run({"report", "--list"});
  ASSERT_EQ(reports.exit_code, 0) << reports.err;
  EXPECT_EQ(reports.err, "Available reports:\n");
  const auto report_lines = lines_of(reports.out);
  EXPECT_EQ(report_lines.size(), 27u);
  // The last entry is a pattern and not a plain name: this report takes a URL after the colon.
  EXPECT_EQ(report_lines.back(), "crawl_path:<url>");
}

// No crawl "shop" is stored here. Getting the message about the name or pattern, and not one about
// the crawl, shows that the arguments are checked first.
TEST(ExportCommands, BadNamesAndPatternsFailBeforeTheServiceOpens) {
  const DataDir data;
  const auto unknown = data.run({"bulk-export", "shop", "inlinks_of"});
  EXPECT_EQ(unknown.exit_code, 1);
  // Compared by its beginning, because the list of names goes on after the first one.
  EXPECT_TRUE(unknown.err.starts_with("error: unknown bulk export 'inlinks_of'. Available: link_graph, ")) << unknown.err;
  EXPECT_NE(unknown.err.find("inlinks_of:<url>"), std::string::npos);
  const auto regex = data.run({"sitemap", "shop", "--exclude", "("});
  EXPECT_EQ(regex.exit_code, 1);
  // What follows the colon is RE2's own wording, which this test leaves open.
  EXPECT_TRUE(regex.err.starts_with("error: invalid regex '(': ")) << regex.err;
  const auto tab = data.run({"export", "shop", "--tab", "nope", "--out", "x.csv"});
  EXPECT_TRUE(tab.err.starts_with("error: unknown tab 'nope'. Tabs: internal, ")) << tab.err;
  const auto none = data.run({"export", "shop", "--out", "x.csv"});
  EXPECT_EQ(none.err, "error: --tab is required (see `quarnel-cli filters` for the tab names)\n");
}

TEST(ExportCommands, ExportWritesOneTabFileNamedForAFolder) {
  const DataDir data;
  add_report_crawl(data);
  const fs::path folder = data.dir / "tabs";
  // The folder must exist beforehand: the command makes up a file name only when --out is already
  // a directory, and otherwise reads the path as the file to write.
  fs::create_directories(folder);
  const auto run = data.run({"export", "shop", "--tab", "response_codes", "--out", folder.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The label "HTTP status" with its space replaced; with no --format the folder case falls back
  // to csv.
  EXPECT_EQ(run.out, (folder / "HTTP_status.csv").string() + "\n");
  EXPECT_EQ(run.err, "9 row(s) written\n");
  const auto filtered = data.run({"export", "shop", "--filter", "page_titles.missing", "--out", folder.string()});
  ASSERT_EQ(filtered.exit_code, 0) << filtered.err;
  // The filter's dot survives the sanitizing, so it is seen in the name beside the dot of the
  // extension.
  EXPECT_EQ(filtered.out, (folder / "Titles-page_titles.missing.csv").string() + "\n");
  // This path does not exist yet, so it counts as a file name and its upper-case extension selects
  // the workbook format.
  const auto book = data.run({"export", "shop", "--tab", "internal", "--out", (folder / "result.XLSX").string()});
  ASSERT_EQ(book.exit_code, 0) << book.err;
  // An xlsx workbook is a zip archive, and those start with the bytes "PK".
  EXPECT_EQ(testing::read_whole(folder / "result.XLSX").substr(0, 2), "PK");
  // A --format the file's name denies is refused before anything is written.
  const auto denied = data.run({"export", "shop", "--tab", "internal", "--format", "xlsx", "--out",
                                (folder / "t.csv").string()});
  EXPECT_EQ(denied.exit_code, 1);
  EXPECT_EQ(denied.err, "error: export cannot write xlsx to 't.csv': its name says .csv; name it .xlsx or leave the "
                        "format out\n");
  EXPECT_FALSE(fs::exists(folder / "t.csv"));
  // A compressed name is refused: the table would be written plain under it.
  const auto gz = data.run({"export", "shop", "--tab", "internal", "--out", (folder / "t.csv.gz").string()});
  EXPECT_EQ(gz.exit_code, 1);
  EXPECT_EQ(gz.err, "error: export cannot write 't.csv.gz': its --out file is .csv, .xlsx, .json, .ndjson or .xml (a "
                    "name without one of these is written as csv)\n");
  EXPECT_FALSE(fs::exists(folder / "t.csv.gz"));
}

// A command that writes its files into the --out folder makes no folder
// whose name says it is a compressed file; `export` refuses the names its
// table would not be written in.
TEST(ExportCommands, NoCommandWritesUnderACompressedName) {
  const DataDir data;
  add_report_crawl(data);
  // Needed by the schedule case below, which names the profile "site".
  data.dir.write("profiles/site.json", R"({"start_urls": ["http://127.0.0.1:9/"]})");
  // Each argv is complete but for --out, which the loop appends; command is the name the error
  // message must begin with, two words for a subcommand.
  const struct {
    std::vector<std::string> argv;
    const char* command;
  } cases[] = {
      {{"bulk-export", "shop", "link_graph"}, "bulk-export"},
      {{"report", "shop", "crawl_summary"}, "report"},
      {{"sitemap", "shop"}, "sitemap"},
      {{"cards", "export", "shop", "--formats", "md"}, "cards export"},
      {{"crawl", "http://127.0.0.1:9/", "--export", "internal"}, "crawl"},
      {{"schedule", "add", "n", "--when", "every 6h", "--profile", "site", "--export", "internal"}, "schedule add"},
  };
  for (const auto& c : cases) {
    // Six names for each of the six commands give 36 runs, and all must fail alike.
    for (const char* name : {"x.csv.gz", "x.csv.Z", "x.lz", "x.lzma", "x.tar", "x.rar"}) {
      // A fresh copy for each name; appending to the case itself would pile up the --out options.
      std::vector<std::string> argv = c.argv;
      argv.insert(argv.end(), {"--out", (data.dir / name).string()});
      const auto run = data.run(argv);
      EXPECT_EQ(run.exit_code, 1) << c.command << " " << name;
      // The text after the last dot with its case kept: "x.csv.gz" gives "gz" and "x.csv.Z" gives
      // "Z".
      const std::string extension = std::string(name).substr(std::string(name).rfind('.') + 1);
      EXPECT_EQ(run.err, "error: " + std::string(c.command) + " writes its files into the folder --out names, and '" +
                             name + "' says ." + extension + ": no folder of that name is made; name it without ." +
                             extension + "\n")
          << c.command;
      // The refusal must come before the folder is created, not just before files are written into
      // it.
      EXPECT_FALSE(fs::exists(data.dir / name)) << c.command << " " << name;
    }
  }
  // The export command writes a file and not a folder, so its message differs; here only the
  // failure and the missing file are checked.
  for (const char* name : {"t.csv.Z", "t.lz", "t.lzma", "t.tar", "t.rar"}) {
    const auto run = data.run({"export", "shop", "--tab", "internal", "--out", (data.dir / name).string()});
    EXPECT_EQ(run.exit_code, 1) << name;
    EXPECT_FALSE(fs::exists(data.dir / name)) << name;
  }
}

TEST(ExportCommands, BulkExportsAndReportsMatchTheirGoldenFiles) {
  const DataDir data;
  add_report_crawl(data);
  const fs::path out = data.dir / "out";
  // Names may be joined by commas or given as separate arguments; this run mixes both forms.
  const auto bulk = data.run({"bulk-export", "shop", "link_graph,cookies", "findings", "--out", out.string()});
  ASSERT_EQ(bulk.exit_code, 0) << bulk.err;
  // The paths come out in the order the names were given. Findings.csv is checked by name only,
  // the other two by content as well.
  EXPECT_EQ(lines_of(bulk.out), (std::vector<std::string>{(out / "Link_graph_every_link.csv").string(),
                                                          (out / "Cookies.csv").string(),
                                                          (out / "Findings.csv").string()}));
  EXPECT_EQ(testing::read_whole(out / "Cookies.csv"), testing::read_whole(kGolden / "bulk_cookies.csv"));
  EXPECT_EQ(testing::read_whole(out / "Link_graph_every_link.csv"),
            testing::read_whole(kGolden / "bulk_link_graph.csv"));

  const auto report = data.run({"--json", "report", "shop", "crawl_summary,crawl_path:https://r.test/missing",
                                "--out", out.string()});
  ASSERT_EQ(report.exit_code, 0) << report.err;
  auto json = core::json::parse(report.out);
  ASSERT_TRUE(json.ok() && json->is_object()) << report.out;
  const auto& files = json->as_object().find("files")->as_array();
  // Six tables come from crawl_summary and one from crawl_path, so one report name can yield
  // several files.
  ASSERT_EQ(files.size(), 7u);
  for (const auto& file : files) {
    const fs::path path = file.as_string();
    // The golden findings table names a plug-in's finding, which needs the plug-in.
    if (path.filename() == "crawl_summary_findings.csv") continue;
    // The written file and its golden file share a name, so a renamed output fails here as well.
    EXPECT_EQ(testing::read_whole(path), testing::read_whole(kGolden / path.filename())) << path;
  }
  // The count is 0 although seven files were written; text mode would print no row line for such a
  // result.
  EXPECT_EQ(json->as_object().find("rows")->as_unsigned(), 0u);
}

TEST(ExportCommands, SitemapWritesIntoTheOutputFolder) {
  const DataDir data;
  add_report_crawl(data);
  const fs::path out = data.dir / "maps";
  // The exclude pattern is a regular expression that may match anywhere in the URL, so "orphan"
  // needs no wildcards around it.
  const auto run = data.run({"sitemap", "shop", "--out", out.string(), "--exclude", "orphan"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, (out / "sitemap.xml").string() + "\n");
  EXPECT_EQ(run.err, "2 row(s) written\n");
  const std::string text = testing::read_whole(out / "sitemap.xml");
  EXPECT_NE(text.find("<loc>https://r.test/de/</loc>"), std::string::npos) << text;
  EXPECT_EQ(text.find("orphan"), std::string::npos);

  // Nothing eligible: no file, and the reason said.
  for (const bool images : {false, true}) {
    // The pattern "." matches any character and so excludes every page. This reaches the empty
    // result with a valid crawl and valid options.
    std::vector<std::string> args = {"sitemap", "shop", "--out", (data.dir / "none").string(), "--exclude", "."};
    if (images) args.push_back("--images");
    const auto none = data.run(args);
    // An empty result still exits with 0; the reason on standard error is the only sign of it.
    ASSERT_EQ(none.exit_code, 0) << none.err;
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, images ? "no image sitemap was written: no page left after the filters has an image\n"
                               : "no sitemap was written: no page of the crawl is left after the filters\n");
  }
}

// The crawler keeps a page's links in the link table, not in its stored
// record: a later page of a series, marked by a rel="prev" link element or
// Link header, is still left out of the sitemap unless asked for, both by
// the crawl's own export and by the sitemap command.
TEST(ExportCommands, SitemapsOfACrawlLeaveOutTheLaterPagesOfASeries) {
  using quarnel::testing::Response;
  // Four pages in a chain: the home page links to the list, and the list is continued by two later
  // pages. The second is marked by a link element and the third by a Link header, so both sources
  // are covered.
  quarnel::testing::FixtureServer server;
  server.serve("/", Response::html("<title>Home</title><a href=\"/list\">list</a>"));
  server.serve("/list", Response::html("<head><title>List</title><link rel=\"next\" href=\"/list/2\"></head>"));
  server.serve("/list/2", Response::html("<head><title>List 2</title><link rel=\"prev\" href=\"/list\">"
                                         "<link rel=\"next\" href=\"/list/3\"></head>"));
  server.serve("/list/3",
               Response::html("<title>List 3</title>").header("Link", "<" + server.url("/list/2") + ">; rel=\"prev\""));
  const DataDir data;
  const fs::path after = data.dir / "after";
  // The crawl writes its own sitemap here; the loop below makes the command build the same one
  // from the stored crawl.
  const auto crawl = data.run({"-q", "crawl", server.url("/"), "--threads", "1", "--sitemap", "--out", after.string()});
  ASSERT_EQ(crawl.exit_code, 0) << crawl.err;
  const auto locs = [](const fs::path& file) {
    std::vector<std::string> urls;
    auto parsed = crawler::parse_sitemap_xml(testing::read_whole(file));
    // EXPECT and not ASSERT, because the lambda returns a value. A file that cannot be parsed
    // gives an empty list, which then fails the comparison too.
    EXPECT_TRUE(parsed.ok()) << file;
    if (parsed.ok()) {
      for (const auto& entry : parsed->entries) urls.push_back(entry.loc);
    }
    // Sorted so that the order of the entries in the file does not matter.
    std::sort(urls.begin(), urls.end());
    return urls;
  };
  // The first page of the series has a rel="next" but no rel="prev", so it stays in the sitemap.
  const std::vector<std::string> first{server.url("/"), server.url("/list")};
  EXPECT_EQ(locs(after / "sitemap.xml"), first);
  for (const bool paginated : {false, true}) {
    // A folder for each pass, so a pass cannot read the file the other one wrote.
    const fs::path out = data.dir / (paginated ? "all" : "first");
    std::vector<std::string> args{"sitemap", "latest", "--out", out.string()};
    if (paginated) args.push_back("--include-paginated");
    const auto run = data.run(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> expected = first;
    // Appending keeps the list sorted, as the comparison with the sorted URLs needs: both later
    // pages sort after the list page.
    if (paginated) expected.insert(expected.end(), {server.url("/list/2"), server.url("/list/3")});
    EXPECT_EQ(locs(out / "sitemap.xml"), expected) << paginated;
  }
}

// The same for the table exports: the rel="next" and rel="prev" columns of
// the internal tab and the mobile tab's alternate show the pages' link
// elements and Link headers after a real crawl.
TEST(ExportCommands, TabExportsOfACrawlShowTheLinksOfASeries) {
  using quarnel::testing::Response;
  // The same chain as in the sitemap test, with a mobile alternate added to the list page. That
  // alternate is a link element only, and no page is served under its address.
  quarnel::testing::FixtureServer server;
  server.serve("/", Response::html("<title>Home</title><a href=\"/list\">list</a>"));
  server.serve("/list", Response::html("<head><title>List</title><link rel=\"next\" href=\"/list/2\">"
                                       "<link rel=\"alternate\" media=\"only screen and (max-width: 640px)\" "
                                       "href=\"/m/list\"></head>"));
  server.serve("/list/2", Response::html("<head><title>List 2</title><link rel=\"prev\" href=\"/list\">"
                                         "<link rel=\"next\" href=\"/list/3\"></head>"));
  server.serve("/list/3",
               Response::html("<title>List 3</title>").header("Link", "<" + server.url("/list/2") + ">; rel=\"prev\""));
  const DataDir data;
  const auto crawl = data.run({"-q", "crawl", server.url("/"), "--threads", "1"});
  ASSERT_EQ(crawl.exit_code, 0) << crawl.err;
  // URL -> the cells of `labels`, "" for an empty one.
  const auto cells = [&](const char* tab, std::vector<std::string> labels) {
    // The .json ending picks the format, so the command needs no --format.
    const fs::path out = data.dir / (std::string(tab) + ".json");
    const auto run = data.run({"export", "latest", "--tab", tab, "--out", out.string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::map<std::string, std::vector<std::string>> rows;
    auto parsed = core::json::parse(testing::read_whole(out));
    EXPECT_TRUE(parsed.ok() && parsed->is_array()) << tab;
    // The EXPECT above does not stop the lambda, so this return keeps as_array from being called
    // on something else.
    if (!parsed.ok() || !parsed->is_array()) return rows;
    for (const auto& row : parsed->as_array()) {
      // The brackets create the row on first use. A URL listed twice would gather its cells in one
      // entry, four in place of two for the internal tab, and so fail the comparison.
      auto& shown = rows[row.as_object().find("URL")->as_string()];
      for (const std::string& label : labels) {
        const auto* value = row.as_object().find(label);
        // A missing column, a null and an empty string all look the same here; the filled cells
        // expected below are what prove that the labels are right.
        shown.push_back(value && value->is_string() ? value->as_string() : "");
      }
    }
    return rows;
  };
  using Rows = std::map<std::string, std::vector<std::string>>;
  // The pages give relative links, yet full URLs are expected. The last page's rel="prev" comes
  // from its Link header alone.
  EXPECT_EQ(cells("internal", {"rel=\"next\"", "rel=\"prev\""}),
            (Rows{{server.url("/"), {"", ""}},
                  {server.url("/list"), {server.url("/list/2"), ""}},
                  {server.url("/list/2"), {server.url("/list/3"), server.url("/list")}},
                  {server.url("/list/3"), {"", server.url("/list/2")}}}));
  // Only the list page declares an alternate. The maps are compared whole, so a row of its own for
  // the alternate would fail.
  EXPECT_EQ(cells("mobile", {"Mobile Alternate"}),
            (Rows{{server.url("/"), {""}},
                  {server.url("/list"), {server.url("/m/list")}},
                  {server.url("/list/2"), {""}},
                  {server.url("/list/3"), {""}}}));
}

TEST(ExportCommands, ACrawlWritesEveryRequestedExport) {
  quarnel::testing::SiteSpec spec;
  spec.pages = 15;
  spec.redirects = 2;
  spec.missing = 1;
  testing::ServedSite site(spec);
  const DataDir data;
  const fs::path out = data.dir / "after";
  // All export options of the crawl command in one run, the second --export entry with a filter
  // after the colon.
  const auto run = data.run({"crawl", site.url(), "--threads", "4", "--report", "crawl_summary,redirect_map",
                             "--bulk-export", "link_graph", "--export", "internal,response_codes:response_codes.client_error_4xx",
                             "--sitemap", "--out", (out / "{date}").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err << run.out;
  std::vector<fs::path> written;
  // Recursive, because "{date}" in the --out path stands for a folder whose name the test does not
  // know.
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (entry.is_regular_file()) written.push_back(entry.path());
  }
  std::vector<std::string> names = exporting::testing::names_of(written);
  // Sorted by bytes, which puts the names with a capital first, as in the expected list.
  std::sort(names.begin(), names.end());
  // Eleven files: six of crawl_summary and one for each of the other five requests. The filter's
  // dot is an underscore here, unlike in the names the export command makes for a folder.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "HTTP_status-response_codes_client_error_4xx.csv", "Internal.csv", "Link_graph_every_link.csv",
                       "crawl_summary_content_types.csv", "crawl_summary_crawl_depth.csv", "crawl_summary_findings.csv",
                       "crawl_summary_http_status.csv", "crawl_summary_indexability.csv", "crawl_summary_summary.csv",
                       "redirect_map.csv", "sitemap.xml"}));
  for (const fs::path& file : written) {
    EXPECT_NE(run.out.find("exported   " + file.string() + "\n"), std::string::npos) << file << "\n" << run.out;
  }
  // Any of the written files would do to find the folder, since they all lie in the same one.
  const fs::path sitemap = written.front().parent_path() / "sitemap.xml";
  auto parsed = crawler::parse_sitemap_xml(testing::read_whole(sitemap));
  ASSERT_TRUE(parsed.ok());
  // One entry for each page of the manifest: the redirects and the missing page set up in the spec
  // must not add entries.
  EXPECT_EQ(parsed->entries.size(), site.manifest.pages.size());
  // This stands after the other checks, so they have run before the external program is asked for.
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("xmllint"), "xmllint",
                       quarnel::testing::apt_install("libxml2-utils"));
  // With --noout xmllint parses the file without printing it back, which makes it a second opinion
  // beside the project's own sitemap parser.
  quarnel::testing::oracle_output({"xmllint", "--noout", sitemap.string()});
}

}  // namespace
}  // namespace quarnel::cli
