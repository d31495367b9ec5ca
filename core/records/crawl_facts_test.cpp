/*
 * Pins the stored JSON of the crawl records, the rounding of the health score and the address
 * format. Most tests write a record and compare the exact text, then read text back, both whole
 * and with parts missing. Where a reader only says that nothing was read, read_message shows the
 * error behind it.
 */
#include "core/records/crawl_facts.h"

#include <gtest/gtest.h>

#include "core/records/record_edits.h"
#include "core/testing/json_cases.h"

namespace quarnel::core {
namespace {

using testing::read_message;

TEST(CrawlFacts, SiteFacts) {
  const SiteFacts facts{"https://a.test", std::nullopt, 404};
  EXPECT_EQ(write_site_facts_json(facts),
            R"({"origin":"https://a.test","robots_txt":null,"llms_txt_status":404})");
  EXPECT_EQ(read_stored_site_facts(write_site_facts_json(facts)), facts);
  // A missing robots_txt key reads the same as the null that the writer puts there.
  EXPECT_EQ(read_stored_site_facts(R"({"origin":"https://a.test","llms_txt_status":404})"), facts);
  // In the array form a place cannot be skipped: the null fills robots_txt, and llms_txt_status is
  // then missing.
  EXPECT_EQ(read_message<SiteFacts>(R"(["o",null])"),
            "invalid length 2, expected struct SiteFacts with 3 elements");
  EXPECT_EQ(read_message<SiteFacts>(R"({"llms_txt_status":1})"), "missing field `origin`");
  EXPECT_FALSE(read_stored_site_facts("not json"));
  EXPECT_FALSE(read_stored_site_facts(R"({"robots_txt":"x","llms_txt_status":1})"));
  testing::expect_round_trip(SiteFacts{"https://a.test", "User-agent: *\nDisallow:", 200});
}

TEST(CrawlFacts, HealthRecord) {
  // No pages counts as full health, not as 0 percent.
  EXPECT_EQ(make_health_record(0, 0), (HealthRecord{100, 0, 0}));
  EXPECT_EQ(make_health_record(8, 1).score, 88);   // 87.5 rounds up
  // Two of three pages are clean: (400 + 3) / 6 is 67 after integer division.
  EXPECT_EQ(make_health_record(3, 1).score, 67);
  EXPECT_EQ(make_health_record(3, 9).score, 0);    // more errors than pages
  EXPECT_EQ(write_health_record_json(make_health_record(8, 1)),
            R"({"score":88,"pages":8,"pages_with_errors":1})");
  // 300 does not fit in eight bits; it is refused rather than wrapped to 44.
  EXPECT_EQ(read_message<HealthRecord>(R"({"score":300,"pages":1,"pages_with_errors":0})"),
            "invalid value: integer `300`, expected u8");
  EXPECT_FALSE(read_stored_health_record(R"({"score":300,"pages":1,"pages_with_errors":0})"));
  // The reader takes any eight-bit score, since the limit of 100 is applied only when the record
  // is made.
  EXPECT_EQ(read_stored_health_record(R"({"score":255,"pages":1,"pages_with_errors":0})")->score, 255);
  EXPECT_EQ(read_message<HealthRecord>("[1,2]"),
            "invalid length 2, expected struct HealthRecord with 3 elements");
}

// The address a start problem names is the host and port as a URL writes
// them: an IPv6 host goes in brackets before its port.
TEST(CrawlFacts, StartProblemAddressAndRecord) {
  // The IPv6 rows cover the three ways: brackets added before a port, brackets already there, and
  // no port, so none added.
  const struct {
    std::string host;
    std::uint16_t port;
    std::string address;
  } addresses[] = {
      {"shop.test", 0, "shop.test"},   {"shop.test", 8080, "shop.test:8080"}, {"::1", 8080, "[::1]:8080"},
      {"[::1]", 8080, "[::1]:8080"},   {"::1", 0, "::1"},
  };
  for (const auto& a : addresses) {
    StartProblem problem;
    problem.host = a.host;
    problem.port = a.port;
    EXPECT_EQ(start_problem_address(problem), a.address) << a.host << " " << a.port;
  }
  // The values follow the member order of StartProblem, so port comes after message; moving a
  // member there breaks this line and the comparison below.
  StartProblem redirected{StartProblemKind::outside_scope, "shop.test", 0, "", 8080, "http://shop.test:8080/x/"};
  EXPECT_EQ(write_start_problem_json(redirected),
            R"({"kind":"outside_scope","host":"shop.test","status":0,"message":"","port":8080,)"
            R"("redirect_to":"http://shop.test:8080/x/"})");
  EXPECT_EQ(read_stored_start_problem(write_start_problem_json(redirected)), redirected);
  // Stored before redirects were followed: the start URL itself failed.
  EXPECT_EQ(read_stored_start_problem(R"({"kind":"status","host":"shop.test","status":404})"),
            (StartProblem{StartProblemKind::status, "shop.test", 404, "", 0, ""}));
}

// With both fields defaulted, an empty object and an empty array both read as the blank record.
// null is neither form, so it gives none.
TEST(CrawlFacts, ImportRefHasNoRequiredField) {
  EXPECT_EQ(read_stored_import_ref("{}"), ImportRef{});
  EXPECT_EQ(read_stored_import_ref("[]"), ImportRef{});
  // A short array fills the fields from the front: source is set and column keeps its empty
  // default.
  EXPECT_EQ(read_stored_import_ref(R"(["gsc"])"), (ImportRef{"gsc", ""}));
  EXPECT_EQ(write_import_ref_json({"gsc", "clicks"}), R"({"source":"gsc","column":"clicks"})");
  EXPECT_FALSE(read_stored_import_ref("null"));
}

TEST(CrawlFacts, Rankings) {
  EXPECT_EQ(read_stored_ranking("[]"), Ranking{});
  EXPECT_EQ(write_ranking_json({}), "[]");
  // The reasons key is left out here, which gives an empty list and not a failed read.
  const Ranking one = read_stored_ranking(R"([{"url":"https://a.test/p"}])");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(one[0].reasons.empty());
  // The positional form with its second field defaulted is the same record.
  EXPECT_EQ(testing::read_both<Recommendation>(R"(["https://a.test/p"])"), one[0]);
  // One bad reason costs the whole list: the missing quote empties the ranking instead of dropping
  // that entry.
  EXPECT_EQ(read_stored_ranking(R"([{"url":"u","reasons":[{"text":"t"}]}])"), Ranking{});
  // Keys match by exact case, so URL does not fill url, and the required field counts as missing.
  EXPECT_EQ(read_stored_ranking(R"([{"URL":"u"}])"), Ranking{});
  // A default covers a missing key only; an explicit null is still a type error.
  EXPECT_EQ(read_message<Recommendation>(R"({"url":"u","reasons":null})"),
            "invalid type: null, expected a sequence");
  EXPECT_EQ(read_message<Reason>(R"(["t"])"), "invalid length 1, expected struct Reason with 2 elements");
  // Covers quotation marks that need escaping, several reasons under one entry, and an entry with
  // none. Comparing vectors also checks that the order survives.
  const Ranking full = {{"https://a.test/p", {{"fits", "\"quote\""}, {"cheap", "9 EUR"}}},
                        {"https://a.test/q", {}}};
  EXPECT_EQ(read_stored_ranking(write_ranking_json(full)), full);
}

}  // namespace
}  // namespace quarnel::core
