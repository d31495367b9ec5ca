#include "mcp/params/answer_trim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/json.h"
#include "mcp/params/json_test_support.h"

namespace quarnel::mcp {
namespace {

using test::parse;

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(TrimAnswer, DropsNullMembersAndCutsLongStrings) {
  struct Case {
    std::string in;
    std::size_t limit;
    std::string out;
  };
  const std::vector<Case> cases = {
      {R"({"a":null,"b":1})", 10, R"({"b":1})"},
      {R"([null,1])", 10, R"([null,1])"},
      {R"([{"x":null,"y":[{"z":null}]}])", 10, R"([{"y":[{}]}])"},
      {R"({"a":{"b":null,"c":null},"d":"abcd"})", 3, "{\"a\":{},\"d\":\"abc\u2026\"}"},
      {R"({"k":"abc","l":"","m":true,"n":1.5})", 3, R"({"k":"abc","l":"","m":true,"n":1.5})"},
      // Keys are never cut, values inside arrays are.
      {R"({"abcdef":["abcdef"]})", 2, "{\"abcdef\":[\"ab\u2026\"]}"},
      {"{\"e\":\"\u00e9\u00e9\u00e9\u00e9\"}", 3, "{\"e\":\"\u00e9\u00e9\u00e9\u2026\"}"},
  };
  for (const Case& c : cases) {
    core::json::Value v = parse(c.in);
    trim_answer(v, c.limit);
    EXPECT_EQ(compact_json(v), c.out) << c.in;
  }

  // Characters, not bytes: 301 two-byte characters are cut after 300; 300
  // four-byte ones stay whole.
  core::json::Value two(repeat("\u00e9", 301));
  trim_answer(two, 300);
  EXPECT_EQ(two.as_string(), repeat("\u00e9", 300) + "\u2026");
  core::json::Value four(repeat("\U0001F600", 300));
  trim_answer(four, 300);
  EXPECT_EQ(four.as_string(), repeat("\U0001F600", 300));

  // A part trimmed smaller stays so when the whole is trimmed again.
  core::json::Value nested = parse(R"({"row":{"t":"abcdef"},"u":"abcdef"})");
  trim_answer(nested.as_object()["row"], 2);
  trim_answer(nested, 4);
  EXPECT_EQ(compact_json(nested), "{\"row\":{\"t\":\"ab\u2026\"},\"u\":\"abcd\u2026\"}");
}

// Identifiers stay whole, free texts are cut: an absolute URL anywhere, and
// whatever stands under a URL, path or id member.
TEST(TrimAnswer, KeepsIdentifiersWhole) {
  const std::string long_url = "https://s.test/" + std::string(40, 'p');
  const std::string long_path = "/tmp/out/" + std::string(40, 'f') + ".csv";
  core::json::Value v = parse(R"({"url":")" + long_url + R"(","title":")" + long_url + R"( and more",)" +
                              R"("to":"/)" + std::string(40, 't') + R"(","paths":[")" + long_path + R"("],)" +
                              R"("crawl_id":")" + std::string(40, 'i') + R"(","links":[{"from":")" + long_url +
                              R"(","anchor":")" + std::string(40, 'a') + R"("}],"list":[")" + long_url + R"("]})");
  trim_answer(v, 10);
  EXPECT_EQ(compact_json(v), R"({"url":")" + long_url + R"(","title":"https://s.…","to":"/)" +
                                 std::string(40, 't') + R"(","paths":[")" + long_path + R"("],"crawl_id":")" +
                                 std::string(40, 'i') + R"(","links":[{"from":")" + long_url + R"(","anchor":")" +
                                 std::string(10, 'a') + "\u2026" + R"("}],"list":[")" + long_url + R"("]})");
  for (const char* key : {"url", "final_url", "urls", "path", "paths", "output_path", "id", "crawl_id", "job_id", "to",
                          "from", "file", "list_file", "folder", "output_dir"}) {
    EXPECT_TRUE(is_identifier_key(key)) << key;
  }
  for (const char* key : {"title", "anchor", "detail", "text", "valid", "toc", "identity"}) {
    EXPECT_FALSE(is_identifier_key(key)) << key;
  }
}

TEST(CapArrays, CutsEachLongMemberArrayAndCountsItAfterTheOtherMembers) {
  struct Case {
    const char* given;
    const char* capped;
  };
  const std::vector<Case> cases = {
      {R"({"a":[1,2,3,4],"b":"x","c":[1,2],"d":{"e":[[1,2,3],[4]]},"f":[{"g":[5,6,7]}]})",
       R"({"a":[1,2],"b":"x","c":[1,2],"d":{"e":[[1,2,3],[4]]},"f":[{"g":[5,6],"g_total":3}],"a_total":4})"},
      // An array that is no member keeps its elements; its objects are capped.
      {R"([1,2,3,[4,5,6],{"h":[7,8,9]}])", R"([1,2,3,[4,5,6],{"h":[7,8],"h_total":3}])"},
      // The outer array of a member is cut; the arrays inside it are not.
      {R"({"m":[[1,2,3],[4],[5]]})", R"({"m":[[1,2,3],[4]],"m_total":3})"},
      // A member already named like the count is replaced where it stands.
      {R"({"a_total":0,"a":[1,2,3],"z":1})", R"({"a_total":3,"a":[1,2],"z":1})"},
  };
  for (const Case& c : cases) {
    core::json::Value v = parse(c.given);
    cap_arrays(v, 2);
    EXPECT_EQ(compact_json(v), c.capped) << c.given;
  }
}

TEST(CompactJson, WritesTheToolResultText) {
  // Insertion order, UTF-8 as it is, the solidus bare, control characters
  // in their short or \u00xx form, integers above 2^63 in full.
  core::json::Object o;
  o.insert_or_assign("z", "caf\u00e9 / \"q\" \\");
  o.insert_or_assign("a", "\b\f\n\r\t\x01\x1f");
  o.insert_or_assign("n", std::uint64_t{18446744073709551615u});
  o.insert_or_assign("i", -5);
  EXPECT_EQ(compact_json(o),
            "{\"z\":\"caf\u00e9 / \\\"q\\\" \\\\\",\"a\":\"\\b\\f\\n\\r\\t\\u0001\\u001f\","
            "\"n\":18446744073709551615,\"i\":-5}");
}

}  // namespace
}  // namespace quarnel::mcp
