/*
 * Checks build_export_items from the command line down: option text goes through the real argument
 * parser, and the resulting specs or error texts are compared. One test covers the kinds, their
 * order and the fields they share, the other the refused names and the ends and sizes of the
 * offered lists.
 */
#include "cli/commands/export_items.h"

#include <gtest/gtest.h>

#include "cli/testing/parse_helpers.h"

namespace quarnel::cli {
namespace {

// Using the parser matters because build_export_items does not split at commas; the lists in these
// lines reach it already split.
ExportOpts options(const std::string& line) {
  return testing::parsed_as<CrawlArgs>("crawl " + line).exports;
}

// One line mixes the forms: four tab entries, two bulk exports, two reports and a sitemap make the
// nine items.
TEST(ExportItems, EveryKindInOrder) {
  auto items = build_export_items(options(
      "--export internal:internal.html,page_titles.missing,images,links: --bulk-export "
      "Link-Graph,inlinks_of:https://a/x --report crawl_path:https://a/,crawl_summary --sitemap "
      "--export-format xlsx --out out/{date}"));
  ASSERT_TRUE(items.ok()) << items.error().text();
  ASSERT_EQ(items->size(), 9u);
  const auto& v = *items;
  EXPECT_EQ(std::get<core::TabExport>(v[0].kind), (core::TabExport{core::Tab::internal, "internal.html"}));
  EXPECT_EQ(std::get<core::TabExport>(v[1].kind),
            (core::TabExport{core::Tab::page_titles, "page_titles.missing"}));
  EXPECT_EQ(std::get<core::TabExport>(v[2].kind), (core::TabExport{core::Tab::images, std::nullopt}));
  EXPECT_EQ(std::get<core::TabExport>(v[3].kind), (core::TabExport{core::Tab::links, std::nullopt}));
  EXPECT_EQ(std::get<core::BulkExport>(v[4].kind), (core::BulkExport{core::BulkExportId::link_graph, ""}));
  EXPECT_EQ(std::get<core::BulkExport>(v[5].kind),
            (core::BulkExport{core::BulkExportId::inlinks_of, "https://a/x"}));
  EXPECT_EQ(std::get<core::Report>(v[6].kind), (core::Report{core::ReportId::crawl_path, "https://a/"}));
  EXPECT_EQ(std::get<core::Report>(v[7].kind), (core::Report{core::ReportId::crawl_summary, ""}));
  EXPECT_TRUE(std::holds_alternative<core::SitemapOptions>(v[8].kind));
  // Items 0 to 7 follow --export-format; the sitemap at 8 does not.
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(v[i].format, core::Format::xlsx);
  EXPECT_EQ(v[8].format, core::Format::xml);
  for (const auto& item : v) {
    EXPECT_EQ(item.dir, "out/{date}");
    EXPECT_FALSE(item.csv_bom);
  }
  EXPECT_TRUE(build_export_items(options(""))->empty());
}

// Only the start of each message is compared, so the rest of a name list can change without
// touching these cases.
TEST(ExportItems, UnknownNames) {
  const struct {
    std::string line;
    std::string starts;
  } kCases[] = {
      {"--export nope", "unknown tab 'nope'. Tabs: internal, external,"},
      {"--export no.such", "cannot tell which tab the filter 'no.such' belongs to"},
      {"--bulk-export inlinks_of", "unknown bulk export 'inlinks_of'. Available: link_graph, anchor_inventory,"},
      {"--bulk-export link_graph:x", "unknown bulk export 'link_graph:x'."},
      {"--report crawl_path", "unknown report 'crawl_path'. Available: crawl_summary, redirect_map,"},
  };
  for (const auto& c : kCases) {
    auto items = build_export_items(options(c.line));
    ASSERT_FALSE(items.ok()) << c.line;
    EXPECT_TRUE(items.error().text().starts_with(c.starts)) << items.error().text();
  }
  EXPECT_TRUE(bulk_export_names().back() == "outlinks_of:<url>");
  EXPECT_EQ(report_names().back(), "crawl_path:<url>");
  // The sizes include the URL forms: 26 plain reports and one form, then 20 plain bulk exports and
  // two forms.
  EXPECT_EQ(report_names().size(), 27u);
  EXPECT_EQ(bulk_export_names().size(), 22u);
}

}  // namespace
}  // namespace quarnel::cli
