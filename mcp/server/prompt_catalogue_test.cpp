/*
 * Checks the catalogue through its public calls: the exact `prompts/list` JSON, message texts for
 * chosen arguments, and the errors for arguments that do not fit or names that are unknown.
 * message() folds success and failure into one string, so a test can compare either outcome
 * directly, and lines_of() splits a text so that lines can be counted and inspected. The tests
 * share one const catalogue, so their order does not matter.
 */
#include "mcp/server/prompt_catalogue.h"

#include <gtest/gtest.h>

#include "core/json/json.h"

namespace quarnel::mcp {
namespace {
namespace json = core::json;

const PromptCatalogue& catalogue() {
  static const PromptCatalogue built = PromptCatalogue::build();
  return built;
}

// Keeps empty pieces: "a\nb" gives two lines, "a\n" gives "a" and an empty one, and an empty text
// gives one empty line. A stray line feed at the end of a prompt would therefore change the counts
// checked below.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    auto end = text.find('\n', start);
    // For the last line end is npos, so the count is huge and substr cuts it at the end of the
    // text. start never passes the size, because it is at most one behind a line feed that was
    // found.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// The one user message of a prompt built with `arguments` (none: null).
std::string message(std::string_view name, std::optional<json::Value> arguments) {
  // Null and an empty object are different inputs to get(), so nullopt has to become a null
  // pointer. The pointer refers to the parameter, which lives through the call.
  auto result = catalogue().get(name, arguments ? &*arguments : nullptr);
  if (!result) return "error " + std::to_string(result.error().code) + ": " + result.error().message;
  const auto& messages = result->as_object().find("messages")->as_array();
  // EXPECT rather than ASSERT, because a fatal GoogleTest assertion can only be used in a function
  // that returns void.
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_FALSE(result->as_object().contains("description"));
  const auto& first = messages.at(0).as_object();
  EXPECT_EQ(first.find("role")->as_string(), "user");
  EXPECT_EQ(first.find("content")->as_object().find("type")->as_string(), "text");
  return first.find("content")->as_object().find("text")->as_string();
}

// Compares serialized text, so it also pins the order of prompts, keys and arguments. fix_findings
// shows that arguments follow the record and not the alphabet: crawl_id, url, issue_id.
TEST(Prompts, ListsSixWithTheirArguments) {
  EXPECT_EQ(json::serialize(catalogue().list()),
            R"({"prompts":[)"
            R"({"name":"complete_cards","description":"Complete the AI pages cards of a crawl with the information that is only in the page text, quoting the page exactly.",)"
            R"("arguments":[{"name":"crawl_id","description":"Id of a finished crawl (see list_crawls).","required":true}]},)"
            R"({"name":"find_broken_links","description":"Find broken links (4xx/5xx, timeouts) in a crawl and where they are linked from.",)"
            R"("arguments":[{"name":"crawl_id","description":"Id of a finished crawl (see list_crawls).","required":true}]},)"
            R"({"name":"fix_findings","description":"Retrieve every finding of a crawl (or of a new crawl of a URL) with its affected URLs, then fix the confirmed findings in the website project.",)"
            R"("arguments":[{"name":"crawl_id","description":"Id of a finished crawl. Omit when `url` is given.","required":false},)"
            R"({"name":"url","description":"Site URL to crawl when no crawl_id is given.","required":false},)"
            R"({"name":"issue_id","description":"Restrict the work to one finding id (see list_issues).","required":false}]},)"
            R"({"name":"run_recommendation_tests","description":"Run the recommendation tests of a crawl: answer each scenario using only the published cards, then declare what was missing.",)"
            R"("arguments":[{"name":"crawl_id","description":"Id of the crawl whose scenarios to run.","required":true},)"
            R"({"name":"run_label","description":"Label of this run, so two runs can be compared. Default: \"agent run\".","required":false}]},)"
            R"({"name":"seo_audit","description":"Guided technical SEO audit of a crawl: prioritised findings with affected URLs and fixes.",)"
            R"("arguments":[{"name":"crawl_id","description":"Id of an existing finished crawl. Omit to have the agent start one.","required":false},)"
            R"({"name":"url","description":"Site URL to crawl when no crawl_id is given.","required":false}]},)"
            R"({"name":"title_meta_review","description":"Review page titles and meta descriptions: missing, duplicate, too long or short; propose rewrites.",)"
            R"("arguments":[{"name":"crawl_id","description":"Id of a finished crawl (see list_crawls).","required":true}]}]})");
}

TEST(Prompts, MessagesFollowTheArgumentsGiven) {
  auto audit = lines_of(message("seo_audit", std::nullopt));
  // Stops the test on a wrong count, since audit[1] would be out of range in a vector that is too
  // short.
  ASSERT_EQ(audit.size(), 3u);
  EXPECT_EQ(audit[1], "Ask me which site to audit, or pick an existing crawl with list_crawls.");
  // With both given, crawl_id wins and the url is left out of the text.
  audit = lines_of(message("seo_audit", json::Object{{"crawl_id", "c1"}, {"url", "https://s.test/"}}));
  EXPECT_TRUE(audit[1].starts_with("Use the existing crawl `c1` (check crawl_status first;")) << audit[1];

  auto fix = lines_of(message("fix_findings", json::Object{{"url", "s.test"}, {"issue_id", "h1.missing"}}));
  // Seven lines: the opening, the crawl, the scope and four numbered steps.
  ASSERT_EQ(fix.size(), 7u);
  EXPECT_TRUE(fix[1].starts_with("Crawl s.test with start_crawl")) << fix[1];
  EXPECT_EQ(fix[2], "Only handle finding `h1.missing` (skip the others for now), but still retrieve all of its affected URLs.");
  fix = lines_of(message("fix_findings", json::Object{{"crawl_id", ""}, {"url", "s.test"}}));
  EXPECT_TRUE(fix[1].starts_with("Use the existing crawl ``:")) << fix[1];  // an empty string counts as given
  EXPECT_EQ(fix[2], "Handle every finding, highest impact first.");

  const auto run = message("run_recommendation_tests", json::Object{{"crawl_id", "c"}});
  EXPECT_NE(run.find(R"(with run_label "agent run", the ranked)"), std::string::npos);
  // An empty run_label is kept as it is; the default applies when the field is absent.
  EXPECT_NE(message("run_recommendation_tests", json::Object{{"crawl_id", "c"}, {"run_label", ""}})
                .find(R"(with run_label "", the ranked)"),
            std::string::npos);

  // Values go in exactly as received: no escaping.
  const std::string odd = "a\"b`c";
  const auto cards = message("complete_cards", json::Object{{"crawl_id", odd}});
  EXPECT_EQ(lines_of(cards).size(), 2u);
  EXPECT_TRUE(cards.starts_with("Complete the AI pages cards of crawl `a\"b`c`.\n1) list_cards {crawl_id: \"a\"b`c\", "));
  // The id goes in three times: in the opening, in the list_cards call and in the get_card call.
  std::size_t count = 0;
  for (auto at = cards.find(odd); at != std::string::npos; at = cards.find(odd, at + 1)) ++count;
  EXPECT_EQ(count, 3u);

  // The one message compared whole, line feeds included, so a change to its wording has to be made
  // here too.
  EXPECT_EQ(message("find_broken_links", json::Object{{"crawl_id", "x"}}),
            "Find the broken links in crawl `x`.\n"
            "1) query_urls {crawl_id: \"x\", filter: \"response_codes.client_error_4xx\"} and the same for the server "
            "error (5xx) and no-response filters (use list_filters {crawl_id: \"x\", tab: \"response_codes\"} to see "
            "the exact filter ids and counts).\n"
            "2) For each broken URL (up to 20, worst first by inlinks) call get_inlinks to see which pages link to it "
            "and with what anchor text.\n"
            "3) Report: broken URL, status code, number of inlinks, the linking pages (max 5 each) and the suggested "
            "fix (update link, restore page or add a 301). If there are more than 20, give the totals and offer to "
            "continue with the next page (offset).");
  EXPECT_EQ(lines_of(message("title_meta_review", json::Object{{"crawl_id", "x"}})).size(), 5u);
}

TEST(Prompts, ArgumentsThatDoNotFitAndUnknownNames) {
  EXPECT_EQ(message("find_broken_links", std::nullopt),
            "error -32602: Missing required parameters: missing field `crawl_id`");
  // crawl_id is present but is a number. Just the prefix is compared, so the reader's own wording
  // may change.
  EXPECT_TRUE(message("find_broken_links", json::Object{{"crawl_id", 3}}).starts_with(
      "error -32602: Failed to parse parameters: "));
  // The same field is missing as in the first case, but an object was sent, so the prefix differs.
  EXPECT_TRUE(message("title_meta_review", json::Object{}).starts_with("error -32602: Failed to parse parameters: "));

  auto unknown = catalogue().get("seo-audit", nullptr);
  // error() is read next, so a prompt that was found has to stop the test here.
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "prompt 'seo-audit' not found");
  EXPECT_EQ(json::serialize(*unknown.error().data),
            R"({"available_prompts":["complete_cards","find_broken_links","fix_findings",)"
            R"("run_recommendation_tests","seo_audit","title_meta_review"]})");
}

}  // namespace
}  // namespace quarnel::mcp
