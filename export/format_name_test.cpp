#include "export/format_name.h"

#include <gtest/gtest.h>

namespace quarnel::exporting {
namespace {

const OutFormats kTables{"export",
                         {core::Format::csv, core::Format::xlsx, core::Format::json, core::Format::ndjson,
                          core::Format::xml},
                         core::Format::csv};

// No file carries a format its name denies: a compressed name is refused
// as any other format no export writes, with or without a format asked.
TEST(OutFileFormat, ACompressedNameIsRefused) {
  const struct {
    const char* name;
    std::optional<core::Format> asked;
    std::optional<core::Format> written;  // none: refused
  } cases[] = {
      {"t.csv", std::nullopt, core::Format::csv},
      {"t.txt", std::nullopt, core::Format::csv},
      {"t.csv.gz", std::nullopt, std::nullopt},
      {"a.csv.GZ", std::nullopt, std::nullopt},
      {"t.json.zst", std::nullopt, std::nullopt},
      {"t.zip", std::nullopt, std::nullopt},
      {"t.csv.gz", core::Format::csv, std::nullopt},
      {"t.tsv", std::nullopt, std::nullopt},
      {"t.csv.Z", std::nullopt, std::nullopt},
      {"t.csv.lz", std::nullopt, std::nullopt},
      {"t.lzma", std::nullopt, std::nullopt},
      {"t.tar", std::nullopt, std::nullopt},
      {"t.RAR", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto format = out_file_format(c.name, kTables, c.asked);
    if (c.written) {
      ASSERT_TRUE(format) << c.name << ": " << format.error();
      EXPECT_EQ(*format, *c.written) << c.name;
    } else {
      EXPECT_FALSE(format) << c.name;
    }
  }
  auto gz = out_file_format("t.csv.gz", kTables, core::Format::csv);
  ASSERT_FALSE(gz);
  EXPECT_EQ(gz.error(), "export cannot write csv to 't.csv.gz': its name says .gz; name it .csv or leave the format out");
}

// A folder is refused by its name only when the name says it is a
// compressed file or an archive.
TEST(OutFolderRefusal, OnlyACompressedNameIsRefused) {
  for (const char* name : {"out", "quarnel-output", "x.csv", "v1.2", ".gz", "a/b.zip/c"}) {
    EXPECT_EQ(out_folder_refusal(name, "sitemap"), std::nullopt) << name;
  }
  for (const char* name : {"x.csv.gz", "x.Z", "x.lz", "x.lzma", "x.tar", "x.rar", "x.TGZ", "x.zip"}) {
    EXPECT_NE(out_folder_refusal(name, "sitemap"), std::nullopt) << name;
  }
  // A trailing separator or "." names the same folder.
  for (const char* name : {"t.tar/", "./t.zip/", "t.csv.gz/.", "a/x.rar//"}) {
    EXPECT_NE(out_folder_refusal(name, "sitemap"), std::nullopt) << name;
  }
  for (const char* name : {"t.tar/c/", "x.zip/..", "/"}) {
    EXPECT_EQ(out_folder_refusal(name, "sitemap"), std::nullopt) << name;
  }
  EXPECT_EQ(out_folder_refusal("t.tar/", "sitemap"),
            "sitemap writes its files into the folder --out names, and 't.tar' says .tar: no folder of that name "
            "is made; name it without .tar");
  EXPECT_FALSE(out_file_format("t.csv.gz/", kTables));
  EXPECT_EQ(out_folder_refusal("x.csv.gz", "sitemap"),
            "sitemap writes its files into the folder --out names, and 'x.csv.gz' says .gz: no folder of that name "
            "is made; name it without .gz");
}

}  // namespace
}  // namespace quarnel::exporting
