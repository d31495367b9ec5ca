/*
 * Checks the import door against real files, links and folders in temporary directories. The first
 * tests cover the opening itself: which paths are let through, the exact wording of refusals, the
 * size limit and folder listings. The next ones change a file between its opening and its reading,
 * by growing it or putting a link in its place, and expect the reader to keep to the opened file
 * and its cap. The last runs whole imports through the service with a remote and a local caller.
 * Many expectations compare full messages, so a change of wording in the code has to be made here
 * too.
 */
#include "service/imports/import_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "crawler/url_list.h"
#include "service/imports/import_fixture.h"
#include "service/imports/table_reader.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;
using testing::ShopCrawl;

// A header and one data row, 33 bytes in all; the growth test below counts from this size.
const std::string kCsv = "URL,clicks\nhttps://shop.test/a,5\n";

// Every path a caller names goes through one rule; a remote caller's place
// is decided from the text before anything at the path is looked at, so a
// missing file outside reads as outside, never as missing.
TEST(ImportFile, TheOneRuleForEveryPathACallerNames) {
  quarnel::testing::TempDir dir{"quarnel-import-path"};
  const fs::path allowed = dir / "allowed";
  dir.write("allowed/sub/in.csv", kCsv);
  dir.write("allowed-not/out.csv", kCsv);
  dir.write("file.txt", "x");
  fs::create_symlink(dir / "allowed-not" / "out.csv", allowed / "leads-out.csv");
  // The target is never created. The link must still be refused as leading out, not as missing, or
  // the answer would tell a remote caller what exists outside.
  fs::create_symlink(dir / "allowed-not" / "none.csv", allowed / "leads-nowhere.csv");
  fs::create_symlink("sub/in.csv", allowed / "stays-in.csv");
  // A second name for the same folder, for a setting that is itself a link: the path then matches
  // the folder as it was set, not its canonical form.
  fs::create_symlink(allowed, dir / "linked");
  const std::string folder = allowed.string();
  // Refusals name the canonical folder, so the expected text is built from it and holds even where
  // the temporary directory is itself reached through a link.
  const std::string canonical = fs::canonical(allowed).string();
  const auto remote = [](std::optional<std::string> f) { return ImportScope::import_folder("import_data", f); };
  const auto outside = [&](const std::string& path) {
    // The path is expected just as the caller wrote it, with any ".." left in; only the comparison
    // uses the normalised form.
    return path + " is outside the allowed import folder " + canonical +
           ": move it there, or change the folder in Settings > MCP";
  };
  const std::string ok;
  struct Case {
    std::string name;
    std::string path;
    ImportScope scope;
    std::string refusal;  // empty: opened
    ServiceErrorKind kind = ServiceErrorKind::InvalidInput;
  };
  // The cases with ".." follow the text rule: "allowed/sub/../sub/in.csv" normalises to a place
  // inside, while "../allowed-not/out.csv" is joined to the folder first and then lands beside it.
  // The sibling "allowed-not" shares the folder's leading characters but not its last component,
  // so it is outside.
  const std::vector<Case> cases = {
      {"a local user reads anywhere", (dir / "allowed-not/out.csv").string(), ImportScope::anywhere(), ok},
      {"no folder set: nothing", (allowed / "sub/in.csv").string(), remote(std::nullopt),
       "import_data: files are read only from the import folder, and none is set: choose one in Settings > MCP "
       "(mcp.import_dir) and put the file there"},
      {"a folder setting that names a file", (allowed / "sub/in.csv").string(), remote((dir / "file.txt").string()),
       "the import folder " + (dir / "file.txt").string() +
           " set in Settings > MCP does not exist or is not a folder: choose an existing folder there, or clear it "
           "to allow any local file"},
      {"inside, absolute", (allowed / "sub/in.csv").string(), remote(folder), ok},
      {"inside, relative to the folder", "sub/in.csv", remote(folder), ok},
      {"the folder itself", folder, remote(folder), ok},
      {"inside through the folder's link", (dir / "linked/sub/in.csv").string(), remote((dir / "linked").string()), ok},
      {"a link that stays inside", (allowed / "stays-in.csv").string(), remote(folder), ok},
      {"\"..\" that stays inside", (allowed / "sub/../sub/in.csv").string(), remote(folder), ok},
      {"outside, absolute", (dir / "allowed-not/out.csv").string(), remote(folder),
       outside((dir / "allowed-not/out.csv").string())},
      {"outside and missing: still outside", (dir / "allowed-not/none.csv").string(), remote(folder),
       outside((dir / "allowed-not/none.csv").string())},
      {"\"..\" leading out", (allowed / "../allowed-not/out.csv").string(), remote(folder),
       outside((allowed / "../allowed-not/out.csv").string())},
      {"relative \"..\" leading out", "../allowed-not/out.csv", remote(folder), outside("../allowed-not/out.csv")},
      {"a sibling that starts with the folder's name", (dir / "allowed-not").string(), remote(folder),
       outside((dir / "allowed-not").string())},
      {"a link leading out", (allowed / "leads-out.csv").string(), remote(folder),
       outside((allowed / "leads-out.csv").string())},
      {"a link leading out to nothing", (allowed / "leads-nowhere.csv").string(), remote(folder),
       outside((allowed / "leads-nowhere.csv").string())},
      {"missing inside", (allowed / "none.csv").string(), remote(folder),
       (allowed / "none.csv").string() + " does not exist: choose the file to import", ServiceErrorKind::NotFound},
      // Kept relative by an older version: the server's working folder (here
      // the one holding "allowed") never stands in for the folder chosen.
      {"a folder setting kept relative", "sub/in.csv", remote("allowed"),
       "the import folder allowed set in Settings > MCP is not a full path: choose it again there"},
  };
  // The last case needs the working folder to hold a real "allowed" with "sub/in.csv" in it: a
  // relative setting resolved from there would open the file, so only the explicit refusal can
  // make the case pass. The working folder belongs to the whole process, so it is put back after
  // the loop.
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = open_in_import_scope(c.path, c.scope);
    if (c.refusal.empty()) {
      // `opened` holds an error only when the expectation fails, and the message is evaluated only
      // then.
      EXPECT_TRUE(opened) << opened.error().message;
      continue;
    }
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, c.kind);
    EXPECT_EQ(opened.error().message, c.refusal);
  }
  fs::current_path(before);
}

TEST(ImportFile, SizeLimitRegularFilesAndFolderListings) {
  // 268435456 is 256 * 1048576, the largest size let through; one byte more is refused and shown
  // rounded up to 257 MB.
  EXPECT_EQ(check_import_size(268435456), std::nullopt);
  EXPECT_EQ(check_import_size(268435457),
            "the file is 257 MB: the import accepts at most 256 MB, split it by source or export fewer rows");
  quarnel::testing::TempDir dir{"quarnel-input-file"};
  dir.write("in/logs/b.log", "x");
  dir.write("in/logs/a.log", "x");
  fs::create_directories(dir / "in" / "logs" / "nested");
  // The link's target lies beside "in", outside the import folder, and is written by the next
  // line. It has to exist by the time of the listing, since a link to nothing would not be listed.
  fs::create_symlink(dir / "elsewhere.log", dir / "in" / "logs" / "c.log");
  dir.write("elsewhere.log", "x");
  const auto scope = ImportScope::import_folder("import_logs", (dir / "in").string());
  // A caller that wants a file gets "not found" for a folder, though the same path can be listed
  // through look_up_import_entry below.
  auto folder = open_import_file(dir / "in" / "logs", scope, true);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind, ServiceErrorKind::NotFound);
  // The files were written as b, then a, so the expected list also shows the sorting; "nested" is
  // missing from it because only regular files are kept.
  auto listed = look_up_import_entry(dir / "in" / "logs", scope);
  ASSERT_TRUE(listed) << listed.error().message;
  EXPECT_TRUE(listed->directory);
  // The link is listed, and refused when it is opened.
  EXPECT_EQ(listed->files, (std::vector<fs::path>{dir / "in/logs/a.log", dir / "in/logs/b.log", dir / "in/logs/c.log"}));
  // The size limit is off here, so the refusal can come only from the place the link leads to.
  auto link = open_import_file(dir / "in/logs/c.log", scope, false);
  ASSERT_FALSE(link);
  EXPECT_NE(link.error().message.find("is outside the allowed import folder"), std::string::npos);
}

// The cap a file was opened under holds while it is read: a file that grows
// past it is read to the cap and refused, whatever it holds; one that grows
// within it is read whole.
TEST(ImportFile, AFileIsReadNoFurtherThanItsCapWhateverItGrowsTo) {
  quarnel::testing::TempDir dir{"quarnel-import-grows"};
  const fs::path path = dir.write("in/data.csv", kCsv);
  auto file = open_import_file(path, ImportScope::import_folder("import_data", (dir / "in").string()), true);
  ASSERT_TRUE(file) << file.error().message;
  // The cap travels with the opened file only when the limit was asked for; the same file opened
  // without it gives a source with no cap.
  EXPECT_EQ(file->source().max_bytes, core::fs::kMaxReadFileBytes);
  EXPECT_EQ(open_import_file(path, ImportScope::anywhere(), false)->source().max_bytes, std::nullopt);

  // 33 + 40 = 73 bytes: a small cap given straight to the reader stands in for the real one, so
  // the test needs no file of 256 MB.
  const std::uint64_t cap = kCsv.size() + 40;
  // Opens a reader on the descriptor path, then makes the file `grown` bytes long and counts the
  // rows until the reader ends or fails. The file must have its first 33 bytes only when this is
  // called, since the number of bytes to add is worked out from that size.
  const auto rows_read = [&](const fs::path& name, std::uint64_t grown) -> ServiceResult<std::size_t> {
    auto reader = open_table_reader(name, Delimiter::comma, ImportRead(file->read_path(), cap));
    if (!reader) return core::fail(std::move(reader).error());
    // The file grows once the reader holds it.
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(grown - kCsv.size(), 'x');
    std::size_t rows = 0;
    for (TableRow row;;) {
      auto more = next_table_row(*reader, row);
      if (!more) return core::fail(std::move(more).error());
      if (!*more) return rows;
      ++rows;
    }
  };
  const auto within = rows_read(path, cap);
  ASSERT_TRUE(within) << within.error().message;
  // The header, the data row and one row of 40 "x" characters. The file ends at exactly 73 bytes,
  // the cap itself, which is still within it.
  EXPECT_EQ(*within, 3u);
  // Cuts the file back to 33 bytes in place. It remains the same file, so the descriptor opened at
  // the top still serves the second run, which adds 41 bytes and reaches 74, one past the cap.
  fs::resize_file(path, kCsv.size());
  const auto past = rows_read(path, cap + 1);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().kind, ServiceErrorKind::InvalidInput);
  // The message names the general limit of 256 MB and not the 73 bytes used here, because its text
  // is built from the constant and not from the reader's cap.
  EXPECT_EQ(past.error().message, import_grew_message());
  EXPECT_EQ(past.error().message,
            "the file grew past 256 MB while it was read: the import accepts at most 256 MB, split it by source or "
            "export fewer rows");
}

// A workbook is read whole: one past the cap is refused before it is read,
// with the words the text formats give, whatever it holds (a damaged one
// too), and one within it is read.
TEST(ImportFile, AWorkbookPastItsCapIsRefusedBeforeItIsRead) {
  quarnel::testing::TempDir dir{"quarnel-import-workbook-cap"};
  // Padded to 117 bytes, so its cap below is 116. Parsing it would fail with some other error;
  // getting the message about the cap shows that the size is looked at first.
  const fs::path damaged = dir.write("in/damaged.xlsx", "not a zip archive" + std::string(100, 'x'));
  const fs::path book = dir / "in/book.xlsx";
  fs::copy_file(testing::import_fixture("gsc.xlsx"), book);
  const auto scope = ImportScope::import_folder("import_data", (dir / "in").string());
  for (const fs::path& path : {damaged, book}) {
    SCOPED_TRACE(path.string());
    auto file = open_import_file(path, scope, true);
    // Opening passes for the damaged workbook too: it checks the place, the type and the size,
    // never the contents.
    ASSERT_TRUE(file) << file.error().message;
    // One byte under the file's size is the tightest cap that must refuse it. The call after the
    // loop uses the exact size and must succeed, so the two together fix the limit as inclusive.
    auto refused = open_table_reader(path, Delimiter::comma, ImportRead(file->read_path(), fs::file_size(path) - 1));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ServiceErrorKind::InvalidInput);
    EXPECT_EQ(refused.error().message, import_grew_message());
  }
  auto file = open_import_file(book, scope, true);
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_TRUE(open_table_reader(book, Delimiter::comma, ImportRead(file->read_path(), fs::file_size(book))));
}

TEST(ImportFile, ReadsGoThroughTheOpenedFileWhateverIsSwappedIn) {
  quarnel::testing::TempDir dir{"quarnel-import-swap"};
  const fs::path path = dir.write("in/data.csv", kCsv);
  // Has the same address in its row but "hunter2" as the second value, so the row that is read
  // shows which of the two files it came from.
  dir.write("secret.csv", "URL,secret\nhttps://shop.test/a,hunter2\n");
  auto file = open_import_file(path, ImportScope::import_folder("import_data", (dir / "in").string()), true);
  ASSERT_TRUE(file) << file.error().message;
  // A link to a file outside replaces the checked one before it is read.
  fs::remove(path);
  // `path` now leads to the other file, while the descriptor still holds the removed one: on
  // Linux, a file without a name lives on as long as it is open.
  fs::create_symlink(dir / "secret.csv", path);
  // The bare path turns into an ImportRead without a cap. The first argument still names
  // "data.csv", but the bytes come from the descriptor.
  auto reader = open_table_reader(path, Delimiter::comma, file->read_path());
  ASSERT_TRUE(reader);
  TableRow row;
  // The first call takes the header row and the second the data row, which is the one compared.
  ASSERT_TRUE(*next_table_row(*reader, row));
  ASSERT_TRUE(*next_table_row(*reader, row));
  EXPECT_EQ(row, (TableRow{"https://shop.test/a", "5"}));
  // Opened now, the link is followed and found outside.
  auto again = open_import_file(path, ImportScope::import_folder("import_data", (dir / "in").string()), true);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, ServiceErrorKind::InvalidInput);
  EXPECT_NE(again.error().message.find("is outside the allowed import folder"), std::string::npos);
}

TEST(ImportFile, AUrlListIsReadThroughItsOpeningInItsOwnFormat) {
  quarnel::testing::TempDir dir{"quarnel-list-swap"};
  const fs::path path = dir.write("in/list.csv", "url,note\nhttps://a.test/,x\n");
  dir.write("secret.txt", "https://secret.test/\n");
  auto file = open_import_file(path, ImportScope::import_folder("import_data", (dir / "in").string()), true);
  ASSERT_TRUE(file) << file.error().message;
  fs::remove(path);
  fs::create_symlink(dir / "secret.txt", path);
  // The name still gives the format (CSV) and the name in messages.
  auto urls = crawler::read_url_list(path.string(), file->read_path());
  ASSERT_TRUE(urls) << urls.error().to_string();
  EXPECT_EQ(*urls, (std::vector<std::string>{"https://a.test/"}));
  fs::remove(path);
  // Here the bytes are to come from a file that does not exist. The error must still name the list
  // the user chose, not the path it was read from.
  auto gone = crawler::read_url_list(path.string(), dir / "in/absent.csv");
  ASSERT_FALSE(gone);
  EXPECT_NE(gone.error().message.find(path.string()), std::string::npos) << gone.error().message;
}

TEST(ImportFile, ARemoteImportStaysInTheImportFolder) {
  ShopCrawl shop;
  const fs::path inside = shop.dir.write("imports/gsc.csv", kCsv);
  const fs::path outside = shop.dir.write("private/gsc.csv", kCsv);
  // No folder set: a remote caller reads nothing at all.
  auto unset = shop.run(shop.service.import_data(shop.id(), outside, "gsc", {}, {}, Caller::remote));
  ASSERT_FALSE(unset);
  EXPECT_EQ(unset.error().message, no_import_folder_message("import_data"));
  auto logs = shop.run(shop.service.import_logs(shop.id(), {shop.dir.write("private/a.log", "")}, LogFormat::automatic,
                                                std::nullopt, [](float, std::string_view) {}, [] { return false; },
                                                Caller::remote));
  ASSERT_FALSE(logs);
  EXPECT_EQ(logs.error().message, no_import_folder_message("import_logs"));
  // From here on "imports" is allowed, and "private", beside it, stays outside.
  ASSERT_TRUE(shop.service.modify_settings(
      [&](Settings& s) { s.mcp.import_dir = (shop.dir / "imports").string(); }));
  auto refused = shop.run(shop.service.import_data(shop.id(), outside, "gsc", {}, {}, Caller::remote));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ServiceErrorKind::InvalidInput);
  // The refused import must leave no trace: no source is recorded for the crawl.
  EXPECT_TRUE(shop.run(shop.service.list_import_sources(shop.id()))->empty());
  auto imported = shop.run(shop.service.import_data(shop.id(), inside, "gsc", {}, {}, Caller::remote));
  ASSERT_TRUE(imported) << imported.error().message;
  // The file's one data row has a URL that the crawl also holds, so one row is matched.
  EXPECT_EQ(imported->rows_matched, 1u);
  // The local user is not held to the folder.
  EXPECT_TRUE(shop.run(shop.service.import_data(shop.id(), outside, "mine", {}, {})));
}

}  // namespace
}  // namespace quarnel::service
