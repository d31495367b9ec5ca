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

const std::string kCsv = "URL,clicks\nhttps://shop.test/a,5\n";

TEST(ImportFile, TheImportFolderRuleOnPathsAsGiven) {
  quarnel::testing::TempDir dir{"quarnel-import-path"};
  const fs::path allowed = dir / "allowed";
  dir.write("allowed/sub/in.csv", kCsv);
  dir.write("allowed-not/out.csv", kCsv);
  dir.write("file.txt", "x");
  fs::create_symlink(dir / "allowed-not" / "out.csv", allowed / "leads-out.csv");
  const std::string folder = allowed.string();
  const std::string canonical = fs::canonical(allowed).string();
  struct Case {
    std::string path;
    std::optional<std::string> folder;
    std::optional<std::string> refusal;
  };
  const std::string outside_hint = ": move it there, or change the folder in Settings > MCP";
  const std::vector<Case> cases = {
      {(dir / "allowed-not/out.csv").string(), std::nullopt, std::nullopt},  // no folder: anything
      {(allowed / "sub/in.csv").string(), folder, std::nullopt},
      {folder, folder, std::nullopt},  // the folder itself
      {(allowed / "sub/../sub/in.csv").string(), folder, std::nullopt},
      {(dir / "allowed-not/out.csv").string(), folder,
       (dir / "allowed-not/out.csv").string() + " is outside the allowed import folder " + canonical + outside_hint},
      {(allowed / "../allowed-not/out.csv").string(), folder,
       (allowed / "../allowed-not/out.csv").string() + " is outside the allowed import folder " + canonical +
           outside_hint},
      {(allowed / "leads-out.csv").string(), folder,
       (allowed / "leads-out.csv").string() + " is outside the allowed import folder " + canonical + outside_hint},
      {(allowed / "none.csv").string(), folder,
       "cannot resolve " + (allowed / "none.csv").string() + ": No such file or directory"},
      {(allowed / "sub/in.csv").string(), (dir / "file.txt").string(),
       "the import folder " + (dir / "file.txt").string() +
           " set in Settings > MCP does not exist or is not a folder: choose an existing folder there, or clear it "
           "to allow any local file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(check_import_path(c.path, c.folder), c.refusal);
  }
}

TEST(ImportFile, SizeLimitAndInputFilesNeedAFolder) {
  EXPECT_EQ(check_import_size(268435456), std::nullopt);
  EXPECT_EQ(check_import_size(268435457),
            "the file is 256 MB: the import accepts at most 256 MB, split it by source or export fewer rows");
  quarnel::testing::TempDir dir{"quarnel-input-file"};
  const fs::path list = dir.write("in/list.txt", "https://s.test/\n");
  fs::create_directories(dir / "in" / "folder");
  auto refusal = check_input_file("list_file", list.string(), std::nullopt);
  ASSERT_TRUE(refusal);
  EXPECT_TRUE(refusal->starts_with("list_file: files are read only from the import folder")) << *refusal;
  EXPECT_NE(refusal->find("Settings > MCP"), std::string::npos);
  EXPECT_EQ(check_input_file("list_file", list.string(), (dir / "in").string()), std::nullopt);
  EXPECT_EQ(check_input_file("list_file", (dir / "in" / "folder").string(), (dir / "in").string()),
            "list_file: " + (dir / "in" / "folder").string() + " is not a regular file");
}

TEST(ImportFile, ReadsGoThroughTheOpenedFileWhateverIsSwappedIn) {
  quarnel::testing::TempDir dir{"quarnel-import-swap"};
  const fs::path path = dir.write("in/data.csv", kCsv);
  dir.write("secret.csv", "URL,secret\nhttps://shop.test/a,hunter2\n");
  auto file = open_import_file(path, (dir / "in").string(), true);
  ASSERT_TRUE(file) << file.error().message;
  // A link to a file outside replaces the checked one before it is read.
  fs::remove(path);
  fs::create_symlink(dir / "secret.csv", path);
  auto reader = open_table_reader(path, Delimiter::comma, file->read_path());
  ASSERT_TRUE(reader);
  TableRow row;
  ASSERT_TRUE(*next_table_row(*reader, row));
  ASSERT_TRUE(*next_table_row(*reader, row));
  EXPECT_EQ(row, (TableRow{"https://shop.test/a", "5"}));
  // Opened now, the link is followed and found outside.
  auto again = open_import_file(path, (dir / "in").string(), true);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, ServiceErrorKind::InvalidInput);
  EXPECT_NE(again.error().message.find("is outside the allowed import folder"), std::string::npos);
}

TEST(ImportFile, AUrlListIsReadThroughItsOpeningInItsOwnFormat) {
  quarnel::testing::TempDir dir{"quarnel-list-swap"};
  const fs::path path = dir.write("in/list.csv", "url,note\nhttps://a.test/,x\n");
  dir.write("secret.txt", "https://secret.test/\n");
  auto file = open_import_file(path, (dir / "in").string(), true);
  ASSERT_TRUE(file) << file.error().message;
  fs::remove(path);
  fs::create_symlink(dir / "secret.txt", path);
  // The name still gives the format (CSV) and the name in messages.
  auto urls = crawler::read_url_list(path.string(), file->read_path());
  ASSERT_TRUE(urls) << urls.error().to_string();
  EXPECT_EQ(*urls, (std::vector<std::string>{"https://a.test/"}));
  fs::remove(path);
  auto gone = crawler::read_url_list(path.string(), dir / "in/absent.csv");
  ASSERT_FALSE(gone);
  EXPECT_NE(gone.error().message.find(path.string()), std::string::npos) << gone.error().message;
}

TEST(ImportFile, ARemoteImportStaysInTheImportFolder) {
  ShopCrawl shop;
  const fs::path inside = shop.dir.write("imports/gsc.csv", kCsv);
  const fs::path outside = shop.dir.write("private/gsc.csv", kCsv);
  ASSERT_TRUE(shop.service.modify_settings(
      [&](Settings& s) { s.mcp.import_dir = (shop.dir / "imports").string(); }));
  auto refused = shop.run(shop.service.import_data(shop.id(), outside, "gsc", {}, {}, Caller::remote));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ServiceErrorKind::InvalidInput);
  EXPECT_TRUE(shop.run(shop.service.list_import_sources(shop.id()))->empty());
  auto imported = shop.run(shop.service.import_data(shop.id(), inside, "gsc", {}, {}, Caller::remote));
  ASSERT_TRUE(imported) << imported.error().message;
  EXPECT_EQ(imported->rows_matched, 1u);
  // The local user is not held to the folder.
  EXPECT_TRUE(shop.run(shop.service.import_data(shop.id(), outside, "mine", {}, {})));
}

}  // namespace
}  // namespace quarnel::service
