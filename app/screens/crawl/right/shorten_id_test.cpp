#include <gtest/gtest.h>

#include "app/screens/crawl/right/right_panel.h"

namespace quarnel::app::screens {
namespace {

TEST(ShortenId, TenWholeCharactersThenAnEllipsis) {
  const std::string smile = "\U0001F600";  // outside the BMP: two UTF-16 units
  std::string ten_smiles, eleven_smiles;
  for (int i = 0; i < 10; ++i) ten_smiles += smile;
  eleven_smiles = ten_smiles + smile;
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"c-20261117", "c-20261117"},
      {"c-2026-11-17-1", "c-2026-11-\u2026"},
      {"c-202611" + smile, "c-202611" + smile},             // 9 characters, 10 UTF-16 units
      {"c-2026111" + smile + "x", "c-2026111" + smile + "\u2026"},  // the tenth is not split
      {ten_smiles, ten_smiles},
      {eleven_smiles, ten_smiles + "\u2026"},
      {"\u00e9t\u00e9-2026-11-17", "\u00e9t\u00e9-2026-1\u2026"},
      // A combining mark is a character of its own, as every length limit counts.
      {"c-2026111e\u0301", "c-2026111e\u2026"},
  };
  for (const auto& [id, shown] : cases) EXPECT_EQ(shorten_id(id), shown) << id;
}

}  // namespace
}  // namespace quarnel::app::screens
