/*
 * Pins the JSON forms of AuthConfig and the wording of its errors, mostly through tables of cases
 * handed to shared helpers. Accepted input goes through read_both, written values through fixed
 * texts and expect_round_trip, and refused input through two tables: one for text, whose messages
 * end in a line and column, and one for parsed values, whose messages have no place. Some cases
 * wrap the settings in a CrawlConfig, which covers an absent or null setting and places counted in
 * the outer text.
 */
#include "core/config/auth_config.h"

#include <gtest/gtest.h>

#include "core/config/crawl_config.h"
#include "core/testing/json_cases.h"

namespace quarnel::core {
namespace {

using testing::expect_text_errors;
using testing::expect_value_errors;
using testing::read_both;

AuthConfig http(std::string username, std::string password) {
  return AuthConfig{AuthConfig::Http{std::move(username), std::move(password)}};
}

// An empty list still selects the Cookies alternative, so cookies({}) differs from a default
// AuthConfig, whose variant starts as Http with two empty texts.
AuthConfig cookies(std::vector<std::pair<std::string, std::string>> list) {
  return AuthConfig{AuthConfig::Cookies{std::move(list)}};
}

// Members of the other variant are not even type-checked: the cookies row with an integer username
// and a null password reads well, though both would fail under the http tag. The two "sid" entries
// must both survive, in order.
TEST(AuthConfig, ReadsBothVariantsInEveryShape) {
  // The tag may stand anywhere; members of the other variant and unknown
  // keys are dropped.
  const struct {
    const char* text;
    AuthConfig expected;
  } kCases[] = {
      {R"({"username":"u","password":"p","type":"http"})", http("u", "p")},
      {R"({"type":"http","cookies":[["a","b"]],"username":"u","x":{"y":[]},"password":"p"})",
       http("u", "p")},
      {R"({"type":"http","username":"","password":""})", http("", "")},
      {R"(["http","u","p"])", http("u", "p")},
      {R"({"type":"cookies","cookies":[]})", cookies({})},
      {R"({"username":1,"cookies":[["sid","1"],["sid","2"]],"password":null,"type":"cookies"})",
       cookies({{"sid", "1"}, {"sid", "2"}})},
      {R"(["cookies",[["sid","abc"]]])", cookies({{"sid", "abc"}})},
  };
  for (const auto& c : kCases) {
    // A failed EXPECT lets the later rows run, and the streamed text tells which row it was.
    EXPECT_EQ(read_both<AuthConfig>(c.text), c.expected) << c.text;
  }
}

TEST(AuthConfig, IsWrittenTagFirst) {
  EXPECT_EQ(json::write_json(http("u", "p")), R"({"type":"http","username":"u","password":"p"})");
  EXPECT_EQ(json::write_json(cookies({})), R"({"type":"cookies","cookies":[]})");
  // The pretty form indents by two spaces a level and breaks the inner arrays too, so one cookie
  // takes four lines: the brackets of its pair at four spaces, its name and value at six.
  EXPECT_EQ(json::write_json(cookies({{"a", "1"}}), json::Form::pretty),
            "{\n"
            "  \"type\": \"cookies\",\n"
            "  \"cookies\": [\n"
            "    [\n"
            "      \"a\",\n"
            "      \"1\"\n"
            "    ]\n"
            "  ]\n"
            "}");
  // These values strain the writer: a quote and a control byte that JSON must escape, a two-byte
  // UTF-8 letter, a repeated name, and empty names, values and passwords.
  for (const AuthConfig& auth : {http("user \"x\"", ""), http("", "p\x1b\xC3\xA9"), cookies({}),
                                 cookies({{"a", "1"}, {"a", ""}, {"", "="}})}) {
    testing::expect_round_trip(auth);
  }
}

// Both ways of leaving the setting out give nullopt, which is distinct from an Http with empty
// texts: that one is still a chosen method.
TEST(AuthConfig, AbsentAndNullMeanNoAuthentication) {
  EXPECT_EQ(read_both<CrawlConfig>("{}").auth, std::nullopt);
  EXPECT_EQ(read_both<CrawlConfig>(R"({"auth":null})").auth, std::nullopt);
  const std::string written = json::write_json(default_crawl_config());
  // The default configuration writes the key with null and does not omit it. The comma in the
  // searched text also requires another member to follow, so moving auth to the end of the object
  // would fail here.
  EXPECT_NE(written.find(R"("auth":null,)"), std::string::npos);
  // The positional form is accepted inside a configuration as well.
  EXPECT_EQ(read_both<CrawlConfig>(R"({"auth":["http","u","p"]})").auth, http("u", "p"));
}

// The tag is checked as it is read, so its errors stand at the tag; all
// other errors are found once the whole value was read and stand at its end.
TEST(AuthConfig, ReadingErrorsFromText) {
  // Columns count from 1 and name the last character read. In {"type":"http","type":"http"} the
  // second key closes at column 21, where the repeat is seen. In
  // {"type":"http","username":5,"password":"p"} the 5 stands at column 27, but the error is given
  // at 43, the closing brace, since members are read only after the whole value. The row with
  // username 5 and tag "basic" shows the tag going first: the unknown variant is reported, not the
  // integer before it.
  expect_text_errors<AuthConfig>({
      {R"("http")",
       "invalid type: string \"http\", expected internally tagged enum AuthConfig at line 1 "
       "column 6"},
      {"5",
       "invalid type: integer `5`, expected internally tagged enum AuthConfig at line 1 "
       "column 1"},
      {"false",
       "invalid type: boolean `false`, expected internally tagged enum AuthConfig at line 1 "
       "column 5"},
      {R"({"username":"u"})", "missing field `type` at line 1 column 16"},
      {"[]", "missing field `type` at line 1 column 2"},
      {R"({"type":"http","type":"http"})", "duplicate field `type` at line 1 column 21"},
      {R"({"type":"HTTP"})",
       "unknown variant `HTTP`, expected `http` or `cookies` at line 1 column 14"},
      {R"({"type":"Http"})",
       "unknown variant `Http`, expected `http` or `cookies` at line 1 column 14"},
      {R"({"username":5,"type":"basic"})",
       "unknown variant `basic`, expected `http` or `cookies` at line 1 column 28"},
      {R"({"type":1})",
       "invalid type: integer `1`, expected variant identifier at line 1 column 9"},
      {R"({"type":null})", "invalid type: null, expected variant identifier at line 1 column 12"},
      {R"({"type":"http"})", "missing field `username` at line 1 column 15"},
      {R"({"type":"http","username":"u"})", "missing field `password` at line 1 column 30"},
      {R"({"type":"cookies"})", "missing field `cookies` at line 1 column 18"},
      {R"({"username":"a","type":"http","username":"b","password":""})",
       "duplicate field `username` at line 1 column 59"},
      {R"({"type":"http","username":"u","password":"p","password":"q"})",
       "duplicate field `password` at line 1 column 60"},
      {R"({"type":"cookies","cookies":[],"cookies":[]})",
       "duplicate field `cookies` at line 1 column 44"},
      {R"({"type":"http","username":5,"password":"p"})",
       "invalid type: integer `5`, expected a string at line 1 column 43"},
      {R"({"type":"http","username":"u","password":null})",
       "invalid type: null, expected a string at line 1 column 46"},
      {R"({"type":"cookies","cookies":{}})",
       "invalid type: map, expected a sequence at line 1 column 31"},
      {R"({"type":"cookies","cookies":[{"name":"a","value":"b"}]})",
       "invalid type: map, expected a tuple of size 2 at line 1 column 55"},
      {R"({"type":"cookies","cookies":[["a"]]})",
       "invalid length 1, expected a tuple of size 2 at line 1 column 36"},
      {R"({"type":"cookies","cookies":[[]]})",
       "invalid length 0, expected a tuple of size 2 at line 1 column 33"},
      {R"({"type":"cookies","cookies":[["a","b","c"]]})",
       "invalid length 3, expected 2 elements in sequence at line 1 column 44"},
      {R"(["http"])",
       "invalid length 0, expected struct variant AuthConfig::Http with 2 elements at line 1 "
       "column 8"},
      {R"(["http","u"])",
       "invalid length 1, expected struct variant AuthConfig::Http with 2 elements at line 1 "
       "column 12"},
      {R"(["cookies"])",
       "invalid length 0, expected struct variant AuthConfig::Cookies with 1 element at line 1 "
       "column 11"},
      {R"(["http","u","p","x"])",
       "invalid length 3, expected 2 elements in sequence at line 1 column 20"},
      {R"(["cookies",[],[]])",
       "invalid length 2, expected 1 element in sequence at line 1 column 17"},
      {R"(["http",1,"p"])", "invalid type: integer `1`, expected a string at line 1 column 14"},
      {R"(["basic","u","p"])",
       "unknown variant `basic`, expected `http` or `cookies` at line 1 column 8"},
      {R"([1])", "invalid type: integer `1`, expected variant identifier at line 1 column 2"},
      // Syntax errors inside the kept members keep their own place.
      {R"({"type":"http","x":[1,]})", "trailing comma at line 1 column 23"},
      {R"({"type":"http")", "EOF while parsing an object at line 1 column 14"},
      {"", "EOF while parsing a value at line 1 column 0"},
  });
  // Inside a configuration the place counts from the configuration's start.
  expect_text_errors<CrawlConfig>({
      {R"({"auth":"http"})",
       "invalid type: string \"http\", expected internally tagged enum AuthConfig at line 1 "
       "column 14"},
      {R"({"auth":{"type":"http"},"threads":1})", "missing field `username` at line 1 column 23"},
  });
}

// The wording matches the text path with the place left off. The row with three items in a pair
// holds the parsed path to the message for buffered content, "2 elements in sequence".
TEST(AuthConfig, ReadingErrorsFromValues) {
  expect_value_errors<AuthConfig>({
      {R"("http")", "invalid type: string \"http\", expected internally tagged enum AuthConfig"},
      {R"({"username":"u"})", "missing field `type`"},
      {"[]", "missing field `type`"},
      {R"({"type":"basic"})", "unknown variant `basic`, expected `http` or `cookies`"},
      {R"({"type":true})", "invalid type: boolean `true`, expected variant identifier"},
      {R"({"type":"http","password":"p"})", "missing field `username`"},
      {R"({"type":"http","username":"u","password":null})",
       "invalid type: null, expected a string"},
      {R"({"type":"cookies","cookies":[["a","b","c"]]})",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"type":"cookies","cookies":[{"name":"a"}]})",
       "invalid type: map, expected a tuple of size 2"},
      {R"(["http"])", "invalid length 0, expected struct variant AuthConfig::Http with 2 elements"},
      {R"(["cookies",[],[]])", "invalid length 2, expected 1 element in sequence"},
  });
  // A parsed value holds a key once (its first place, its last value), so a
  // repeated tag or field never fails on this path.
  auto value = json::parse(R"({"type":"http","type":"cookies","cookies":[]})");
  // ASSERT leaves the test on failure, so the dereference below is reached only with a parsed
  // value.
  ASSERT_TRUE(value.ok());
  auto read = read_auth_config_value(*value);
  // The streamed message is evaluated only when the assertion fails, so error() is not called on a
  // successful result.
  ASSERT_TRUE(read.ok()) << read.error().to_string();
  // This result shows that the last tag won: had "http" been kept, the read would have failed for
  // want of a username.
  EXPECT_EQ(*read, cookies({}));
}

}  // namespace
}  // namespace quarnel::core
