/*
 * Pins the mapping from URLs to file names with tables of inputs and results, from plain paths to
 * dot segments, bad escapes and name clashes.
 */
#include "export/cards/export_path.h"

#include <gtest/gtest.h>

namespace quarnel::exporting::cards {
namespace {

// The cleaned dot segments need all the steps: "..%20" is no dot segment to the URL parser,
// decodes to two dots and a space, becomes ".._", is trimmed to ".." and ends as "_". Three dots
// are an ordinary name, so "..." only gains its extension.
TEST(CardExportPath, UrlsToRelativePaths) {
  const struct {
    const char* url;
    const char* path;
  } cases[] = {
      {"https://s.example/p/x", "p/x.md"},
      {"https://s.example/p/", "p/index.md"},
      {"https://s.example/", "index.md"},
      {"https://s.example", "index.md"},
      {"https://s.example/a.html", "a.html.md"},
      {"https://s.example/caf%C3%A9/a b", "café/a_b.md"},
      {"https://s.example/p/x?q=1#top", "p/x.md"},
      {"not a url", "index.md"},
      {"https://s.example/a//b", "a/b.md"},
      {"https://s.example/___/x", "x.md"},
      {"https://s.example/%ff", "index.md"},
      {"https://s.example/%41%2fB", "A_B.md"},
      // Dot segments: resolved by the URL parser, or cleaned into one.
      {"https://s.example/%2e%2e/x", "x.md"},
      {"https://s.example/..%20/..%20/.config/app/settings", "_/_/.config/app/settings.md"},
      {"https://s.example/._/x", "_/x.md"},
      {"https://s.example/%20.%20/", "_/index.md"},
      {"https://s.example/...", "....md"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_to_export_path(c.url, "md"), c.path) << c.url;
  EXPECT_EQ(url_to_export_path("https://s.example/p/", "json"), "p/index.json");
}

TEST(CardExportPath, SegmentsCleanedAndCut) {
  EXPECT_EQ(sanitize_path_segment("__a b?c__"), "a_b_c");
  // Nothing is decoded at this level: all four characters become "_" and are trimmed away.
  EXPECT_EQ(sanitize_path_segment("%/\\:"), "");
  // Letters and digits of any script stay; of the last three characters only the "_" is trimmed.
  EXPECT_EQ(sanitize_path_segment("ÉtéΩ٣-._"), "ÉtéΩ٣-.");
  std::string long_segment;
  for (int i = 0; i < 100; ++i) long_segment += "é";
  const std::string cut = sanitize_path_segment(long_segment);
  EXPECT_EQ(cut.size(), 160u);  // 80 characters of two bytes
  // An escape without two hex digits is kept as written.
  EXPECT_EQ(percent_decode_lossy("a%zz%4"), "a%zz%4");
  EXPECT_EQ(percent_decode_lossy("%C3%a9%ff"), "é\uFFFD");
}

TEST(CardExportPath, UniqueNamesNeverShareAFile) {
  const struct {
    std::vector<std::string> requests;
    std::vector<std::string> names;
  } cases[] = {
      {{"a_b.md", "a_b.md", "a_b.md"}, {"a_b.md", "a_b-1.md", "a_b-2.md"}},
      {{"shop/index.md", "shop/index.md"}, {"shop/index.md", "shop/index-1.md"}},
      {{"p/x-1.md", "p/x.md", "p/x.md"}, {"p/x-1.md", "p/x.md", "p/x-2.md"}},
      {{"p/x.md", "p/x.md", "p/x-1.md"}, {"p/x.md", "p/x-1.md", "p/x-1-1.md"}},
      {{"p/x.md", "p/x-1.md", "p/x.md", "p/x.md"}, {"p/x.md", "p/x-1.md", "p/x-2.md", "p/x-3.md"}},
      {{"README", "README"}, {"README", "README-1"}},
  };
  for (const auto& c : cases) {
    // A fresh map for each case, as numbering depends on every earlier request.
    ExportNames seen;
    std::vector<std::string> names;
    for (const auto& r : c.requests) names.push_back(unique_export_name(seen, r));
    EXPECT_EQ(names, c.names) << c.requests.back();
  }
}

}  // namespace
}  // namespace quarnel::exporting::cards
