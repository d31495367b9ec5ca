// The subjects the export and report entries of the menus hand to the
// export-format dialog, whatever screen is shown.
#include <gtest/gtest.h>

#include "app/exports/export_destination.h"

namespace quarnel::app {
namespace {

TEST(ExportMenuActions, EachActionNamesItsSubject) {
  using B = core::BulkExportId;
  const struct {
    const char* action;
    B id;
    const char* stem;
  } bulk[] = {{"BulkIssues", B::findings, "findings"},
              {"BulkRedirectChains", B::redirect_hops, "redirect-hops"},
              {"BulkResponseHeaders", B::response_headers, "response-headers"}};
  for (const auto& c : bulk) {
    const BulkDataSet* set = find_bulk_data_set(c.action);
    ASSERT_NE(set, nullptr) << c.action;
    EXPECT_EQ(set->id, c.id) << c.action;
    EXPECT_EQ(set->stem, c.stem) << c.action;
  }
  // Orphans export a filter like any filter export, not a bulk data set.
  EXPECT_EQ(find_bulk_data_set("BulkOrphans"), nullptr);
  bool orphans = false;
  for (const FilterExport& filter : filter_exports()) {
    if (filter.action == "BulkOrphans") orphans = filter.filter_id == "sitemaps.orphan_urls";
  }
  EXPECT_TRUE(orphans);
  using R = core::ReportId;
  EXPECT_EQ(report_list("ReportCrawlOverview"), std::vector<R>{R::crawl_summary});
  EXPECT_EQ(report_list("ReportRedirects"), std::vector<R>{R::redirect_map});
  EXPECT_EQ(report_list("ReportRedirectChains"), (std::vector<R>{R::redirect_hops, R::redirect_canonical_paths}));
  EXPECT_EQ(report_list("ReportStructuredData"), std::vector<R>{R::structured_data});
}

}  // namespace
}  // namespace quarnel::app
