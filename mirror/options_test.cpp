#include "mirror/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/config/crawl_config.h"
#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::mirror {
namespace {

namespace json = core::json;

std::string read_error(std::string_view text) {
  auto read = read_mirror_options(text);
  return read ? std::string("(read)") : read.error().to_string();
}

std::string value_error(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed) << text;
  auto read = read_mirror_options_value(*parsed);
  return read ? std::string("(read)") : read.error().to_string();
}

TEST(MirrorOptions, DefaultRecord) {
  const MirrorOptions d = MirrorOptions::defaults();
  EXPECT_EQ(d.user_agent, "Quarnel-Mirror/" + std::string(core::program_version()));
  EXPECT_EQ(d.user_agent, "Quarnel-Mirror/1.0.2");
  auto text = mirror_options_json(d);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\"urls\":[],\"directory_prefix\":\".\",\"recursive\":false,\"level\":null,"
            "\"mirror\":false,\"page_requisites\":false,\"convert_links\":false,"
            "\"backup_converted\":false,\"adjust_extension\":false,\"no_parent\":false,"
            "\"relative_only\":false,\"use_sitemaps\":false,\"span_hosts\":false,\"domains\":[],"
            "\"exclude_domains\":[],\"accept\":[],\"reject\":[],\"accept_regex\":null,"
            "\"reject_regex\":null,\"include_directories\":[],\"exclude_directories\":[],"
            "\"ignore_case\":false,\"follow_tags\":[],\"ignore_tags\":[],"
            "\"no_host_directories\":false,\"no_directories\":false,\"cut_dirs\":0,"
            "\"restrict_file_names\":\"auto\",\"default_page\":\"index.html\","
            "\"max_name_length\":200,\"wait\":0.0,\"random_wait\":false,\"waitretry\":10.0,"
            "\"limit_rate\":0,\"quota\":0,\"tries\":20,\"timeout\":30.0,"
            "\"user_agent\":\"Quarnel-Mirror/1.0.2\",\"headers\":[],\"referer\":null,"
            "\"load_cookies\":null,\"no_cookies\":false,\"http_user\":null,"
            "\"http_password\":null,\"proxy\":null,\"no_proxy\":false,"
            "\"no_check_certificate\":false,\"robots\":true,\"follow_redirects\":true,"
            "\"max_redirects\":20,\"save_headers\":false,\"content_on_error\":false,"
            "\"max_file_size\":0,\"concurrency\":1,\"use_server_timestamps\":true,"
            "\"timestamping\":false,\"continue_download\":false,\"no_clobber\":false,"
            "\"ignore_state\":false,\"use_renderer\":false}");
  EXPECT_EQ(json::record_desc<MirrorOptions>().fields().size(), 60u);
}

TEST(MirrorOptions, ReadsMembersOverTheDefaults) {
  const MirrorOptions d = MirrorOptions::defaults();
  const auto with = [&](auto change) {
    MirrorOptions o = d;
    change(o);
    return o;
  };
  const struct {
    const char* text;
    MirrorOptions expected;
  } kCases[] = {
      {"{}", d},
      {"[]", d},
      {"{\"tries\":3}", with([](auto& o) { o.tries = 3; })},
      {"{\"tries\":0}", with([](auto& o) { o.tries = 0; })},
      {"{\"level\":null}", d},
      {"{\"level\":0}", with([](auto& o) { o.level = 0u; })},
      {"{\"wait\":2}", with([](auto& o) { o.wait = 2.0; })},
      {"{\"restrict_file_names\":{\"windows\":null}}",
       with([](auto& o) { o.restrict_file_names = RestrictFileNames::windows; })},
      {"{\"restrict_file_names\":\"lowercase\"}",
       with([](auto& o) { o.restrict_file_names = RestrictFileNames::lowercase; })},
      {"{\"no-parent\":true,\"unknown\":[1,{\"x\":2}],\"Tries\":5}", d},
      {"[[\"https://site/\"],\"out\"]", with([](auto& o) {
         o.urls = {"https://site/"};
         o.directory_prefix = "out";
       })},
      {"{\"max_name_length\":18446744073709551615}",
       with([](auto& o) { o.max_name_length = std::numeric_limits<std::uint64_t>::max(); })},
      {"{\"load_cookies\":\"c.txt\",\"headers\":[\"A: b\",\"A: b\"]}", with([](auto& o) {
         o.load_cookies = "c.txt";
         o.headers = {"A: b", "A: b"};
       })},
  };
  for (const auto& c : kCases) {
    auto read = read_mirror_options(c.text);
    ASSERT_TRUE(read) << c.text << ": " << read.error().to_string();
    EXPECT_EQ(*read, c.expected) << c.text;
    auto parsed = json::parse(c.text);
    ASSERT_TRUE(parsed);
    auto from_value = read_mirror_options_value(*parsed);
    ASSERT_TRUE(from_value) << c.text << ": " << from_value.error().to_string();
    EXPECT_EQ(*from_value, c.expected) << c.text;
  }
}

// The 60 values of the default record and one more.
constexpr const char* kSixtyOneElements =
    "[[],\".\",false,null,false,false,false,false,false,false,false,false,false,[],[],[],[],"
    "null,null,[],[],false,[],[],false,false,0,\"auto\",\"index.html\",200,0.0,false,10.0,0,0,"
    "20,30.0,\"ua\",[],null,null,false,null,null,null,false,false,true,true,20,false,false,0,"
    "1,true,false,false,false,false,false,7]";

TEST(MirrorOptions, RefusesValuesThatBreakTheTypeRules) {
  const std::pair<const char*, const char*> kCases[] = {
      {"{\"tries\":-1}", "invalid value: integer `-1`, expected u32 at line 1 column 11"},
      {"{\"tries\":4294967296}",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 19"},
      {"{\"tries\":3.0}", "invalid type: floating point `3.0`, expected u32 at line 1 column 12"},
      {"{\"tries\":\"3\"}", "invalid type: string \"3\", expected u32 at line 1 column 12"},
      {"{\"quota\":18446744073709551616}",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 29"},
      {"{\"recursive\":1}", "invalid type: integer `1`, expected a boolean at line 1 column 14"},
      {"{\"recursive\":null}", "invalid type: null, expected a boolean at line 1 column 17"},
      {"{\"urls\":\"https://site/\"}",
       "invalid type: string \"https://site/\", expected a sequence at line 1 column 23"},
      {"{\"urls\":[1]}", "invalid type: integer `1`, expected a string at line 1 column 10"},
      {"{\"restrict_file_names\":\"Windows\"}",
       "unknown variant `Windows`, expected one of `auto`, `unix`, `windows`, `nocontrol`, "
       "`ascii`, `lowercase`, `uppercase` at line 1 column 32"},
      {"{\"restrict_file_names\":{}}",
       "invalid value: map, expected map with a single key at line 1 column 25"},
      {"{\"restrict_file_names\":{\"unix\":null,\"ascii\":null}}",
       "invalid value: map, expected map with a single key at line 1 column 49"},
      {"{\"restrict_file_names\":[\"unix\"]}",
       "invalid type: sequence, expected string or map at line 1 column 31"},
      {"{\"restrict_file_names\":3}",
       "invalid type: integer `3`, expected string or map at line 1 column 24"},
      {"{\"restrict_file_names\":{\"unix\":1}}",
       "invalid type: integer `1`, expected unit at line 1 column 33"},
      {"{\"tries\":3,\"tries\":4}", "duplicate field `tries` at line 1 column 18"},
      {"null", "invalid type: null, expected struct MirrorOptions at line 1 column 4"},
      {"\"x\"", "invalid type: string \"x\", expected struct MirrorOptions at line 1 column 3"},
      {kSixtyOneElements,
       "invalid length 61, expected fewer elements in array at line 1 column 295"},
      {"{\"wait\":1e400}", "number out of range at line 1 column 13"},
  };
  for (const auto& [text, expected] : kCases) {
    EXPECT_EQ(read_error(text), expected) << text;
  }
}

// A parsed value reads by the same rules; its errors carry no position.
TEST(MirrorOptions, ValueReaderGivesTheSameMessagesWithoutPosition) {
  const std::pair<const char*, const char*> kCases[] = {
      {"{\"tries\":-1}", "invalid value: integer `-1`, expected u32"},
      {"{\"tries\":3.0}", "invalid type: floating point `3.0`, expected u32"},
      {"{\"restrict_file_names\":{}}", "invalid value: map, expected map with a single key"},
      {"{\"restrict_file_names\":[\"unix\"]}", "invalid type: sequence, expected string or map"},
      {"true", "invalid type: boolean `true`, expected struct MirrorOptions"},
  };
  for (const auto& [text, expected] : kCases) EXPECT_EQ(value_error(text), expected) << text;
  // The 61 elements are each valid; only the length is refused.
  EXPECT_EQ(value_error(kSixtyOneElements), "invalid length 61, expected fewer elements in array");
}

MirrorOptions busy_record() {
  MirrorOptions o = MirrorOptions::defaults();
  o.urls = {"https://site/", "http://other:8080/a?b#c"};
  o.directory_prefix = "out dir/caf\xC3\xA9";
  o.recursive = o.mirror = o.page_requisites = o.span_hosts = true;
  o.level = 7;
  o.domains = {"site", "site"};
  o.accept = {"*.pdf", ""};
  o.accept_regex = "a\"b\\c";
  o.reject_regex = "";
  o.restrict_file_names = RestrictFileNames::nocontrol;
  o.default_page = "";
  o.max_name_length = 5;
  o.wait = 1.5;
  o.waitretry = 1e21;
  o.timeout = 0.1;
  o.limit_rate = std::numeric_limits<std::uint64_t>::max();
  o.user_agent = "";
  o.headers = {"X-Api-Key: k", "Cookie: a=1"};
  o.load_cookies = "/tmp/c\ttab.txt";
  o.http_user = "u";
  o.http_password = "p\x01";
  o.concurrency = 0;
  o.robots = false;
  return o;
}

TEST(MirrorOptions, WritingAndReadingBackGivesTheSameRecord) {
  for (const MirrorOptions& record : {MirrorOptions::defaults(), busy_record()}) {
    for (json::Form form : {json::Form::compact, json::Form::pretty}) {
      auto text = mirror_options_json(record, form);
      ASSERT_TRUE(text);
      auto read = read_mirror_options(*text);
      ASSERT_TRUE(read) << read.error().to_string() << "\n" << *text;
      EXPECT_EQ(*read, record);
    }
    auto value = serialize_mirror_options(record);
    ASSERT_TRUE(value);
    auto from_value = read_mirror_options_value(*value);
    ASSERT_TRUE(from_value);
    EXPECT_EQ(*from_value, record);
  }
  auto text = mirror_options_json(busy_record());
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\"wait\":1.5,"), std::string::npos);
  EXPECT_NE(text->find("\"waitretry\":1e21,"), std::string::npos);
  EXPECT_NE(text->find("\"timeout\":0.1,"), std::string::npos);
  EXPECT_NE(text->find("\"level\":7,"), std::string::npos);
}

// A time with no written form would be null, which no reader takes back:
// the record beside every other in mirrors.json would cost them all.
TEST(MirrorOptions, RefusesNonFiniteTimesAndBadPaths) {
  for (auto change : {+[](MirrorOptions& m) { m.wait = std::numeric_limits<double>::infinity(); },
                      +[](MirrorOptions& m) { m.waitretry = -std::numeric_limits<double>::infinity(); },
                      +[](MirrorOptions& m) { m.timeout = std::nan(""); }}) {
    MirrorOptions o = MirrorOptions::defaults();
    change(o);
    auto text = mirror_options_json(o);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), json::kNonFiniteNumber);
    EXPECT_FALSE(serialize_mirror_options(o));
  }

  for (auto change : {+[](MirrorOptions& m) { m.directory_prefix = "out\xFF"; },
                      +[](MirrorOptions& m) { m.load_cookies = "c\xC3"; }}) {
    MirrorOptions bad = MirrorOptions::defaults();
    change(bad);
    auto written = mirror_options_json(bad);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "path contains invalid UTF-8 characters");
    std::string into;
    json::Writer out(into, json::Form::compact, json::FloatStyle::record);
    EXPECT_FALSE(serialize_mirror_options(out, bad));
    EXPECT_EQ(into, "");  // nothing half-written
  }
}

// Laid over a written record, a partial object changes only its members.
TEST(MirrorOptions, PartialObjectOverARecord) {
  auto value = serialize_mirror_options(busy_record());
  ASSERT_TRUE(value);
  json::Object& object = value->as_object();
  object.insert_or_assign("tries", json::Value(std::uint64_t{3}));
  object.insert_or_assign("not_a_key", json::Value(true));
  auto read = read_mirror_options_value(*value);
  ASSERT_TRUE(read);
  MirrorOptions expected = busy_record();
  expected.tries = 3;
  EXPECT_EQ(*read, expected);
}

TEST(MirrorOptions, NormalisingForAnEngine) {
  const struct {
    bool mirror;
    std::uint64_t max_name_length;
    std::uint64_t concurrency;
    bool recursive_after;
    std::uint64_t max_after;
    std::uint64_t concurrency_after;
  } kCases[] = {
      {true, 0, 0, true, 32, 1},    {false, 1000, 8, false, 240, 8}, {false, 200, 1, false, 200, 1},
      {false, 31, 2, false, 32, 2}, {false, 241, 2, false, 240, 2},
  };
  for (const auto& c : kCases) {
    MirrorOptions o = MirrorOptions::defaults();
    o.mirror = c.mirror;
    o.max_name_length = c.max_name_length;
    o.concurrency = c.concurrency;
    const MirrorOptions n = normalize_mirror_options(o);
    EXPECT_EQ(n.recursive, c.recursive_after);
    EXPECT_EQ(n.timestamping, c.recursive_after);
    EXPECT_EQ(n.max_name_length, c.max_after);
    EXPECT_EQ(n.concurrency, c.concurrency_after);
    EXPECT_EQ(n.level, o.level);  // the depth rule reads `mirror` itself
    EXPECT_EQ(n.mirror, o.mirror);
  }
}

// Python's json module, told to refuse a repeated key, reads what we write
// and finds the 60 keys in order with the same values.
TEST(MirrorOptions, PythonJsonReadsTheWrittenForm) {
  QUARNEL_NEEDS_ORACLE(testing::program_available(testing::kDebianPython), "python3",
                       testing::apt_install("python3"));
  testing::TempDir tmp;
  auto text = mirror_options_json(busy_record(), json::Form::pretty);
  ASSERT_TRUE(text);
  const auto file = tmp.write("options.json", *text);
  const std::string script = R"(
import json, sys
def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    assert len(keys) == len(set(keys)), keys
    return dict(pairs)
record = json.load(open(sys.argv[1]), object_pairs_hook=no_duplicates)
print(len(record), list(record)[0], list(record)[-1])
print(record["waitretry"], record["wait"], record["limit_rate"], record["level"])
print(json.dumps(record["accept_regex"]), json.dumps(record["directory_prefix"]))
print(record["restrict_file_names"], record["concurrency"], record["http_password"] == "p\x01")
)";
  EXPECT_EQ(testing::python_oracle_output(script, {file.string()}),
            "60 urls use_renderer\n"
            "1e+21 1.5 18446744073709551615 7\n"
            "\"a\\\"b\\\\c\" \"out dir/caf\\u00e9\"\n"
            "nocontrol 0 True\n");
}

}  // namespace
}  // namespace quarnel::mirror
