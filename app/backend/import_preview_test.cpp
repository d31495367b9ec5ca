// The data-file preview reads a file as the import itself does: its first
// line no further than the import's row bound, and the same error texts.
#include "app/backend/import_preview.h"

#include <gtest/gtest.h>

#include "service/imports/table_reader.h"
#include "testing/temp_dir.h"

namespace quarnel::app {
namespace {

// What the import's own reader says of a file: the error of its first rows.
std::string import_error(const std::filesystem::path& path) {
  auto delimiter = service::delimiter_of_file(path);
  if (!delimiter) return delimiter.error().message;
  auto reader = service::open_table_reader(path, *delimiter);
  if (!reader) return reader.error().message;
  service::TableRow row;
  for (;;) {
    auto more = service::next_table_row(*reader, row);
    if (!more) return more.error().message;
    if (!*more) return {};
  }
}

TEST(ImportPreview, AFirstLineIsReadNoFurtherThanTheImportReadsARow) {
  testing::TempDir dir;
  // No line break: a first line of 2 MiB, whose bytes past the row bound
  // are not UTF-8. The preview stops at the bound as the import does, and
  // says what the import says of the row.
  std::string endless = "url,score";
  endless.resize(service::kMaxImportRowBytes + 200'000, 'a');
  endless += "\xFF\xFE";
  endless.resize(2 * service::kMaxImportRowBytes, 'b');
  struct Case {
    const char* name;
    std::string content;
    std::string error;  // empty: the preview reads
  };
  const std::string path_text = (dir / "endless.csv").string();
  const Case cases[] = {
      {"endless.csv", endless,
       path_text + ": record 1 is longer than 1048576 bytes: the import reads rows of at most 1 MiB"},
      {"bad.csv", "\xFF,url\nhttps://a.test/,x\n", "stream did not contain valid UTF-8"},
      {"fine.csv", "url;score\nhttps://a.test/;1\n", ""},
  };
  for (const Case& c : cases) {
    const auto path = dir.write(c.name, c.content);
    const auto preview = read_import_preview(path.string(), std::nullopt);
    EXPECT_EQ(preview ? std::string() : preview.error(), c.error) << c.name;
    EXPECT_EQ(import_error(path), c.error) << c.name;
  }
  const auto fine = read_import_preview((dir / "fine.csv").string(), std::nullopt);
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->delimiter, service::Delimiter::semicolon);
  const auto missing = read_import_preview((dir / "missing.csv").string(), std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (dir / "missing.csv").string() + " does not exist: choose the file to import");
}

}  // namespace
}  // namespace quarnel::app
