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

}  // namespace
}  // namespace quarnel::exporting
