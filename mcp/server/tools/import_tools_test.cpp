/*
 * Calls the import_data and import_logs tools against crawls made by hand in a ToolSite and
 * compares their answers and refusals. Each test first writes its files under the site's own
 * folder, then sets `mcp.import_dir` through the service, because that setting decides which of
 * those files a call may read. Refusals are matched on their wording, while accepted imports are
 * checked through the counts, names and file lists they report. The log tests also cover names
 * relative to the import folder and a cancel signal handed in with the call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mcp/server/tool_checks.h"
#include "mcp/server/tools/tool_fixture.h"
#include "service/imports/import_file.h"
#include "testing/compression.h"

namespace quarnel::mcp {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;
using testing::ToolSite;

// The order of the steps matters. The first call runs with no import folder, the table of bad
// paths runs with the whole site as import folder, and the folder is narrowed to `in` only for the
// last part. Each stage leaves one reason for a refusal, so the expected text tells which check
// answered.
TEST(ImportDataTool, ChecksPathsBeforeTheServiceAndStaysInTheImportFolder) {
  ToolSite f;
  const std::string id = f.hand_crawl(f.dir / "shop.quarnel", {"https://s.test/", "https://s.test/a"});
  // The upper-case extension is deliberate: the import further down succeeds with it, so
  // extensions are compared without regard to case. The one data row names a URL of the crawl.
  const fs::path csv = f.dir.write("in/backlinks.CSV", "URL,links\nhttps://s.test/a,3\n");
  // Without an import folder a remote caller reads nothing.
  EXPECT_EQ(f.call("import_data", {{"crawl_id", id}, {"path", csv.string()}}).text,
            service::no_import_folder_message("import_data"));
  // The import folder is the whole site here, so none of the paths in the table can be refused for
  // lying outside it.
  ASSERT_TRUE(f.service.modify_settings([&](service::Settings& s) { s.mcp.import_dir = f.dir.path().string(); }));
  // A folder whose name ends in .csv passes the extension check, which leaves the "is not a file"
  // check to refuse it.
  fs::create_directories(f.dir / "in" / "folder.csv");
  f.dir.write("in/Report.PDF", "x");
  // This is a well-formed export with a URL of the crawl, so when it is refused later the cause is
  // its place and not its content.
  f.dir.write("outside/secret.csv", "URL,x\nhttps://s.test/a,1\n");
  struct Case {
    std::string path;
    std::string text;
  };
  // Report.PDF exists, so its extension alone refuses it, and the message gives that extension in
  // lower case. The name `.csv` counts as having no extension, because a leading dot starts a file
  // name in std::filesystem. none.csv and folder.csv have an allowed extension and so get as far
  // as the checks on disk.
  const std::vector<Case> cases = {
      {"  ", "give `path`: a local .csv, .tsv or .xlsx file"},
      {"https://x.test/a.csv",
       "`path` must be a file on this computer, not 'https://x.test/a.csv': download the export first and pass its path"},
      {(f.dir / "in/Report.PDF").string(), ".pdf cannot be imported; allowed formats: .csv, .tsv, .xlsx"},
      {(f.dir / "in/.csv").string(), "a file without an extension cannot be imported; allowed formats: .csv, .tsv, .xlsx"},
      {(f.dir / "in/none.csv").string(), (f.dir / "in/none.csv").string() + " does not exist: pass the path of the file to import"},
      {(f.dir / "in/folder.csv").string(), (f.dir / "in/folder.csv").string() + " is not a file: pass the path of the file to import"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.call("import_data", {{"crawl_id", id}, {"path", c.path}}).text, c.text);

  // The blanks around the id and the path must be trimmed before use, or neither the crawl nor the
  // file would be found. No `name` is given, so the source is called after the file without its
  // extension: backlinks.CSV gives "backlinks".
  auto imported = f.call("import_data", {{"crawl_id", " " + id}, {"path", "  " + csv.string() + " "}});
  ASSERT_FALSE(imported.error) << imported.text;
  EXPECT_EQ(imported["source"].as_string(), "backlinks");
  EXPECT_EQ(imported["rows_matched"].as_unsigned(), 1u);

  // With an import folder, a file outside it, or a link leading out, is refused.
  ASSERT_TRUE(f.service.modify_settings([&](service::Settings& s) { s.mcp.import_dir = (f.dir / "in").string(); }));
  // The link itself lies in the import folder and only its target is outside, so comparing the
  // path as written would let it through. The link has to be resolved before the comparison.
  fs::create_symlink(f.dir / "outside/secret.csv", f.dir / "in/link.csv");
  for (const fs::path& path : {f.dir / "outside/secret.csv", f.dir / "in/link.csv"}) {
    auto refused = f.call("import_data", {{"crawl_id", id}, {"path", path.string()}});
    // The message repeats the path the caller passed, so for the link it names the link and not
    // the file it leads to.
    EXPECT_TRUE(refused.text.starts_with(path.string() + " is outside the allowed import folder ")) << refused.text;
  }
  EXPECT_FALSE(f.call("import_data", {{"crawl_id", id}, {"path", csv.string()}, {"name", " again "}}).error);
  const auto sources = f.run(f.service.list_import_sources(id));
  // Two sources stand for the two imports that succeeded, "backlinks" and "again". The refused
  // calls left none behind.
  ASSERT_EQ(sources->size(), 2u);
  EXPECT_EQ((*sources)[0].name, "again");
}

// Covers how a list of paths becomes a list of files: blank entries are dropped, a folder stands
// for the log files directly in it, and a file reached in two ways counts once.
TEST(ImportLogsTool, FilesAndFoldersAreCheckedAndCountedOnce) {
  ToolSite f;
  const std::string id = f.hand_crawl(f.dir / "logs.quarnel", {"https://s.test/", "https://s.test/a"});
  const std::string line =
      "66.249.66.1 - - [10/Mar/2025:10:00:00 +0000] \"GET /a HTTP/1.1\" 200 512 \"-\" \"Mozilla/5.0 (compatible; "
      "Googlebot/2.1; +http://www.google.com/bot.html)\"\n";
  const fs::path log = f.dir.write("logs/access.LOG", line);
  // Not a log extension: when the folder is imported, this file must be passed over without
  // failing the call.
  f.dir.write("logs/data.csv", "x");
  // The log sits one level below `only`, and the call on `only` is expected to find nothing, which
  // fixes that subfolders are not searched.
  f.dir.write("only/sub/a.log", line);
  // An extension that merely begins like .log is refused, and the message shows it as written,
  // capitals included.
  f.dir.write("odd/x.Log1", line);
  EXPECT_EQ(f.call("import_logs", {{"crawl_id", id}, {"paths", json::Array{log.string()}}}).text,
            service::no_import_folder_message("import_logs"));
  ASSERT_TRUE(f.service.modify_settings([&](service::Settings& s) { s.mcp.import_dir = f.dir.path().string(); }));
  EXPECT_EQ(f.call("import_logs", {{"crawl_id", id}, {"paths", json::Array{" ", ""}}}).text,
            "give `paths`: one or more .log, .txt or .gz files, or folders that contain them");
  EXPECT_EQ(f.call("import_logs", {{"crawl_id", id}, {"paths", json::Array{(f.dir / "only").string()}}}).text,
            "no .log, .txt or .gz file in " + (f.dir / "only").string() +
                ": pass a folder that contains server logs, or list the files");
  EXPECT_EQ(f.call("import_logs", {{"crawl_id", id}, {"paths", json::Array{(f.dir / "odd/x.Log1").string()}}}).text,
            ".Log1 cannot be imported: server logs are .log, .txt or .gz files (pass the log file itself or a folder "
            "of them)");
  // The folder already contains access.LOG, which is then also named directly. The blank host must
  // not make the call fail.
  auto imported = f.call("import_logs", {{"crawl_id", id},
                                         {"paths", json::Array{(f.dir / "logs").string(), log.string()}},
                                         {"host", "  "},
                                         {"format", "auto"}});
  ASSERT_FALSE(imported.error) << imported.text;
  EXPECT_EQ(imported["summary"].as_object().find("files")->as_array().size(), 1u);  // listed twice, read once
  // The position of the members is part of what is tested: `crawl_id` is third from the end and
  // the hint for the next call is last. The size is asserted first because `size() - 3` on an
  // unsigned number would wrap round for a shorter answer.
  const auto& members = imported.answer.as_object().members();
  ASSERT_GE(members.size(), 3u);
  EXPECT_EQ(members[members.size() - 3].key, "crawl_id");
  EXPECT_EQ(members.back().value.as_string(),
            "export {crawl_id, tab: \"logs\"} or bulk_export {crawl_id, which: \"bot_hits\"}");
}

// A relative name is a name in the import folder: it is found, listed,
// measured and read there, whatever the server's working folder holds under
// that name, and one that leads out of the folder is refused.
TEST(ImportLogsTool, ARelativeNameIsReadAndMeasuredInTheImportFolderOnly) {
  ToolSite f;
  const std::string id = f.hand_crawl(f.dir / "logs.quarnel", {"https://s.test/", "https://s.test/a"});
  const std::string line =
      "66.249.66.1 - - [10/Mar/2025:10:00:00 +0000] \"GET /a HTTP/1.1\" 200 512 \"-\" \"Googlebot/2.1\"\n";
  const fs::path in = f.dir / "in";
  f.dir.write("in/access.log", line);
  f.dir.write("in/only-here.log", line);
  f.dir.write("in/logs/a.log", line);
  // Growing an empty file sets its size without writing that much content. One byte over
  // kMaxLogBytes is the smallest size that must be refused.
  fs::resize_file(f.dir.write("in/huge.log", ""), kMaxLogBytes + 1);
  f.dir.write("outside.log", line);
  // The working folder holds a file of the same name, too big to import,
  // and none of the others.
  fs::resize_file(f.dir.write("cwd/access.log", ""), kMaxLogBytes + 1);
  ASSERT_TRUE(f.service.modify_settings([&](service::Settings& s) { s.mcp.import_dir = in.string(); }));
  // Changes the working folder of the whole process for the length of the test. `was` is
  // initialised before the constructor body runs, so it holds the old folder, and the destructor
  // restores it even when an ASSERT leaves the test early. Being declared after `f`, it is
  // destroyed first, so the process has left the site's folder before `f` goes.
  struct InFolder {
    fs::path was = fs::current_path();
    explicit InFolder(const fs::path& folder) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(was); }
  } working(f.dir / "cwd");
  // The tool reports resolved paths, so the expected ones are built from the canonical folder in
  // case the temporary folder is itself reached through a link.
  const std::string canonical = fs::canonical(in).string();
  const std::string too_big =
      "the log files add up to more than 2 GB: one import accepts at most 2 GB of files, so split them into separate "
      "imports";
  struct Case {
    std::string path;
    std::string read;  // the file read, or empty for a refusal
    std::string refusal;
  };
  // access.log would be too big if it were measured in the working folder, and only-here.log does
  // not exist there at all. In the last case `logs/..` leads back to `in` and the next `..` to the
  // site's folder, where outside.log is a readable log.
  const std::vector<Case> cases = {
      {"access.log", canonical + "/access.log", ""},
      {"only-here.log", canonical + "/only-here.log", ""},
      {"logs", canonical + "/logs/a.log", ""},
      {"./logs/a.log", canonical + "/logs/a.log", ""},
      {"huge.log", "", too_big},
      {"../outside.log", "", "../outside.log is outside the allowed import folder " + canonical},
      {"logs/../../outside.log", "", "logs/../../outside.log is outside the allowed import folder " + canonical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto result = f.call("import_logs", {{"crawl_id", id}, {"paths", json::Array{c.path}}});
    if (c.read.empty()) {
      EXPECT_TRUE(result.text.starts_with(c.refusal)) << result.text;
      continue;
    }
    ASSERT_FALSE(result.error) << result.text;
    const auto& files = result["summary"].as_object().find("files")->as_array();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].as_string(), c.read);
    EXPECT_EQ(result["summary"].as_object().find("lines_read")->as_unsigned(), 1u);
  }
  // The same file named twice, relative and in full, is read once.
  auto twice = f.call("import_logs", {{"crawl_id", id}, {"paths", json::Array{"access.log", (in / "access.log").string()}}});
  ASSERT_FALSE(twice.error) << twice.text;
  EXPECT_EQ(twice["summary"].as_object().find("files")->as_array().size(), 1u);
}

// The call's cancel reaches the reading: a cancelled import writes nothing.
TEST(ImportLogsTool, ACancelledCallStopsTheReading) {
  ToolSite f;
  const std::string id = f.hand_crawl(f.dir / "logs.quarnel", {"https://s.test/", "https://s.test/a"});
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    text += "66.249.66.1 - - [10/Mar/2025:10:00:00 +0000] \"GET /a HTTP/1.1\" 200 512 \"-\" \"Googlebot/2.1\"\n";
  }
  const fs::path log = f.dir.write("logs/access.log.gz", quarnel::testing::gzip_compress(text));
  ASSERT_TRUE(f.service.modify_settings([&](service::Settings& s) { s.mcp.import_dir = f.dir.path().string(); }));
  auto cancel = std::make_shared<CancelSignal>();
  cancel->cancel();
  json::Value args(json::Object{{"crawl_id", id}, {"paths", json::Array{log.string()}}});
  auto result = service::block_on(f.service, f.mcp_server.call_tool("import_logs", &args, cancel));
  // A cancelled import is still a result of the call, marked with `isError`, and not a failure of
  // call_tool itself.
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->as_object().find("isError")->as_bool());
  EXPECT_THAT(json::serialize(*result), ::testing::HasSubstr("the log import was cancelled; no data was written"));
  // Not cancelled, the same call imports and its answer has no warnings.
  auto imported = f.call("import_logs", {{"crawl_id", id}, {"paths", json::Array{log.string()}}});
  ASSERT_FALSE(imported.error) << imported.text;
  EXPECT_FALSE(imported.has("warnings"));
}

}  // namespace
}  // namespace quarnel::mcp
