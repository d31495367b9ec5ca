/*
 * Pins down the export ids: the sizes of the three catalogues, a sample of keys and labels, the
 * JSON forms of plain ids and of ids that carry a URL, and the messages for input that does not
 * read. The samples matter because labels are found by position, where a shifted table would still
 * compile.
 */
#include "core/export_options/export_ids.h"

#include <gtest/gtest.h>

#include "core/testing/json_cases.h"

namespace quarnel::core {
namespace {

TEST(ExportIds, CataloguesAndLabels) {
  EXPECT_EQ(json::JsonEnum<Tab>::names.size(), 30u);
  EXPECT_EQ(json::JsonEnum<BulkExportId>::names.size(), 23u);
  EXPECT_EQ(json::JsonEnum<ReportId>::names.size(), 27u);
  EXPECT_EQ(tab_key(Tab::response_codes), "response_codes");
  EXPECT_EQ(tab_label(Tab::response_codes), "HTTP status");
  EXPECT_EQ(tab_label(Tab::internal), "Internal");
  // logs is the last tab, at index 29, so this fails if a label goes missing anywhere before it.
  EXPECT_EQ(tab_label(Tab::logs), "Bot hits");
  EXPECT_EQ(tab_label(Tab::custom_search), "Text finder");
  // The same label as link_graph has, though the keys differ.
  EXPECT_EQ(bulk_export_label(BulkExportId::all_outlinks), "Link graph (every link)");
  EXPECT_EQ(bulk_export_label(BulkExportId::inlinks_of), "Inlinks");
  EXPECT_EQ(bulk_export_label(BulkExportId::screenshots), "Screenshots");
  EXPECT_EQ(report_label(ReportId::orphan_pages), "Orphan Pages");
  EXPECT_EQ(report_label(ReportId::structured_data), "Structured Data");
  EXPECT_EQ(report_label(ReportId::crawl_path), "How this URL was found");
  EXPECT_EQ(report_key(ReportId::hreflang_no_x_default), "hreflang_no_x_default");
}

TEST(ExportIds, ReadAndWrite) {
  EXPECT_EQ(testing::read_both<Report>(R"({"crawl_path":"https://a.test/x"})"),
            (Report{ReportId::crawl_path, "https://a.test/x"}));
  // An id without a URL may also come as an object with a null payload; the writer uses the plain
  // string.
  EXPECT_EQ(testing::read_both<BulkExport>(R"({"link_graph":null})").id, BulkExportId::link_graph);
  EXPECT_EQ(testing::read_both<BulkExport>(R"("all_outlinks")").id, BulkExportId::all_outlinks);
  EXPECT_EQ(json::write_json(BulkExport{BulkExportId::all_outlinks, {}}), R"("all_outlinks")");
  EXPECT_EQ(json::write_json(BulkExport{BulkExportId::outlinks_of, "https://a.test/"}),
            R"({"outlinks_of":"https://a.test/"})");
  EXPECT_EQ(json::write_json(Tab::page_titles), R"("page_titles")");
  testing::expect_round_trip(Report{ReportId::crawl_path, "u"});
  testing::expect_round_trip(BulkExport{BulkExportId::inlinks_of, "u"});
  // redirect_hops takes no URL and the writer leaves url out, so this round trip holds only with
  // an empty one.
  testing::expect_round_trip(Report{ReportId::redirect_hops, ""});
}

TEST(ExportIds, ReadingErrors) {
  // "Internal" is the label and "internal" the key: a label is not accepted, even when just a
  // capital differs. The message lists the names in enum order.
  testing::expect_value_errors<Tab>({
      {R"("Internal")",
       "unknown variant `Internal`, expected one of `internal`, `external`, `security`, "
       "`response_codes`, `url`, `page_titles`, `meta_description`, `meta_keywords`, `h1`, `h2`, "
       "`content`, `images`, `canonicals`, `directives`, `hreflang`, `javascript`, `links`, "
       "`amp`, `structured_data`, `social`, `sitemaps`, `mobile`, `accessibility`, `validation`, "
       "`custom_search`, `custom_extraction`, `custom_js`, `performance`, `geo`, `logs`"},
      {"1", "invalid type: integer `1`, expected string or map"},
  });
  // The id decides the payload: crawl_path wants a string, crawl_summary wants null, and the
  // object may hold just one key. A bare "crawl_path" fails because it brings no URL.
  testing::expect_value_errors<Report>({
      {R"("crawl_path")", "invalid type: unit variant, expected newtype variant"},
      {R"({"crawl_path":null})", "invalid type: null, expected a string"},
      {R"({"crawl_summary":"x"})", "invalid type: string \"x\", expected unit"},
      {R"({"crawl_summary":null,"redirect_map":null})",
       "invalid value: map, expected map with a single key"},
      {"[]", "invalid type: sequence, expected string or map"},
  });
  testing::expect_value_errors<BulkExport>({
      {R"({"link_graph":true})", "invalid type: boolean `true`, expected unit"},
      {R"("inlinks_of")", "invalid type: unit variant, expected newtype variant"},
  });
  // Errors from text also carry a position. Column 12 is the closing quote: ten characters of
  // crawl_path and two quotes.
  testing::expect_text_errors<Report>({
      {R"("crawl_path")", "invalid type: unit variant, expected newtype variant at line 1 column 12"},
  });
}

}  // namespace
}  // namespace quarnel::core
