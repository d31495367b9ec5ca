/*
 * Fills a log import result, a table import report and a bot total, then compares the complete
 * JSON text of each, so a renamed, moved or dropped key fails as surely as a wrong value.
 */
#include "service/imports/import_json.h"

#include <gtest/gtest.h>

namespace quarnel::service {
namespace {

store::DateTime at(std::int64_t millis) { return store::DateTime(std::chrono::milliseconds(millis)); }

TEST(ImportJson, KeysTimesAndNulls) {
  LogImportResult result;
  // A whole second, so no fraction is expected. The summary's last time is left unset on purpose,
  // to show up as null.
  result.summary.imported_at = at(1740810313000);
  result.summary.files = {"/logs/a.log"};
  result.summary.first = at(1740810313250);  // a fraction only when there is one
  result.summary.host = "shop.test";
  result.hits = 2;
  result.readings = {{"logs.bot_error", 1}, {"logs.hit_despite_robots", 0}};
  result.formats = {{"/logs/a.log", "combined"}};
  EXPECT_EQ(core::json::write_json(result),
            R"({"summary":{"imported_at":"2025-03-01T06:25:13Z","files":["/logs/a.log"],"lines_read":0,)"
            R"("lines_parsed":0,"lines_unreadable":0,"bot_lines":0,"other_host_lines":0,)"
            R"("first":"2025-03-01T06:25:13.250Z","last":null,"host":"shop.test","urls_capped":false},"hits":2,)"
            R"("days":0,"readings":{"logs.bot_error":1,"logs.hit_despite_robots":0},)"
            R"("formats":[["/logs/a.log","combined"]]})");

  // The initialisers go by member order: 3 rows read, made up of 1 matched, 1 not in the crawl and
  // 1 skipped. URL column 0 must print as 0, while the two empty priority members print as null.
  ImportReport report{"gsc", "/data/gsc.csv", 3, 1, 1, 1, {{"URL", false}, {"Clicks", true}}, 0, "URL", {}, {}};
  EXPECT_EQ(core::json::write_json(report),
            R"({"source":"gsc","file":"/data/gsc.csv","rows_read":3,"rows_matched":1,"rows_not_in_crawl":1,)"
            R"("rows_skipped":1,"columns":[{"name":"URL","numeric":false},{"name":"Clicks","numeric":true}],)"
            R"("url_column":0,"url_column_name":"URL","priority_column":null,"priority_column_name":null})");

  BotTotal bot{"gptbot", store::BotFamily::ai, 5, 2, std::nullopt, 1};
  EXPECT_EQ(core::json::write_json(bot),
            R"({"bot_id":"gptbot","family":"ai","hits":5,"urls":2,"last":null,"errors":1})");
}

}  // namespace
}  // namespace quarnel::service
