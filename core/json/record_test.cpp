/*
 * Describes a few records, enums and a tagged variant to the JSON layer, then checks how they are
 * read and written, down to the wording and column of the errors. The descriptions are template
 * specialisations chosen by type, so they must stand before the tests that use them. Reading is
 * checked from text, where an error carries a line and column, and from an already parsed value,
 * where it carries none and may be worded differently. The closing tests send records to text and
 * back and pin the exact output. No test changes state that another one uses.
 */
#include "core/json/record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/json/json.h"
#include "core/testing/json_cases.h"

// Small records that show every field kind and both default styles: a
// configuration-like record filled from a default record, a stored-result
// record with required and defaulted fields, and a tagged choice.
namespace quarnel::core::json::fixtures {

// The enumerators count up from 0 and serve as positions in the JsonEnum name lists below, so both
// must keep the same order. record_list_test.cpp puts its fixtures in this same namespace: a type
// name used there must not get a second definition here if both are linked into one program.
enum class Mode { site, list };
enum class Robots { respect, ignore, ignore_but_report };

struct Limits {
  std::uint64_t title_max_chars = 65;
  double similarity = 0.85;
  // Settings holds a Limits and defaults its own comparison. Without this operator that comparison
  // would be deleted, and the checks on whole Settings records would not compile.
  friend bool operator==(const Limits&, const Limits&) = default;
};

struct Settings {
  Mode mode = Mode::site;
  std::vector<std::string> start_urls;
  // An absent key and a null both leave this unset, while 0 gives a value that is set and equals
  // 0. The tests keep the two apart.
  std::optional<std::uint64_t> max_urls;
  std::uint32_t max_redirects = 10;
  std::uint64_t threads = 4;
  std::uint64_t timeout_secs = 30;
  std::optional<double> max_rps;
  std::optional<std::string> proxy;
  // A vector of pairs keeps the order and repeated names, which a map would not: the round trip
  // below writes X-A twice. In JSON a pair is an array of exactly two strings.
  std::vector<std::pair<std::string, std::string>> headers;
  Robots robots = Robots::respect;
  Limits limits;
  std::string user_agent;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// Differs from a plain Settings{} in user_agent, which is empty there and "Agent/1.0" here. That
// difference is how a test can tell that absent keys were filled by this function and not by the
// member initialisers.
Settings default_settings() {
  Settings s;
  s.user_agent = "Agent/" + std::to_string(1) + ".0";
  return s;
}

struct Recommendation {
  std::string url;
  double score = 0;
  friend bool operator==(const Recommendation&, const Recommendation&) = default;
};

struct Script {
  std::string name;
  std::string code;
  std::optional<bool> action;
  friend bool operator==(const Script&, const Script&) = default;
};

// Has no operator== because it is used only for an error message, the one that says "1 element" in
// the singular.
struct Single {
  std::string id;
};

struct Widths {
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  float f32 = 0;
  std::vector<std::uint8_t> bytes;
  OrderedMap<std::uint32_t> counts;
  std::vector<std::string> notes;
  friend bool operator==(const Widths&, const Widths&) = default;
};

using Priority = std::variant<std::monostate, double, std::vector<double>, Recommendation>;

}  // namespace quarnel::core::json::fixtures

namespace quarnel::core::json {

using namespace fixtures;

template <>
struct JsonEnum<Mode> {
  // Found by the enumerator's value: Mode::list is 1 and gives "list". The array size has to
  // follow the enum, since an array with too few initialisers still compiles and leaves empty
  // names at its end.
  static constexpr std::array<std::string_view, 2> names = {"site", "list"};
};
template <>
struct JsonEnum<Robots> {
  static constexpr std::array<std::string_view, 3> names = {"respect", "ignore",
                                                            "ignore_but_report"};
};

template <>
struct JsonRecord<Limits> {
  static constexpr FloatStyle float_style = FloatStyle::config;
  static RecordDesc<Limits> describe() {
    // UsizeCodec changes the type named in errors: a field read with it reports "expected usize",
    // while timeout_secs, also a std::uint64_t but without the codec, reports "expected u64".
    return RecordDesc<Limits>("Limits",
                              {field<&Limits::title_max_chars, UsizeCodec>("title_max_chars"),
                               field<&Limits::similarity>("similarity")})
        .with_default_record([] { return Limits{}; });
  }
};

template <>
struct JsonRecord<Settings> {
  static constexpr FloatStyle float_style = FloatStyle::config;
  static RecordDesc<Settings> describe() {
    return RecordDesc<Settings>("Settings",
                                {
                                    field<&Settings::mode>("mode"),
                                    field<&Settings::start_urls>("start_urls"),
                                    field<&Settings::max_urls>("max_urls"),
                                    field<&Settings::max_redirects>("max_redirects"),
                                    field<&Settings::threads, UsizeCodec>("threads"),
                                    field<&Settings::timeout_secs>("timeout_secs"),
                                    field<&Settings::max_rps>("max_rps"),
                                    field<&Settings::proxy>("proxy"),
                                    field<&Settings::headers>("headers"),
                                    field<&Settings::robots>("robots"),
                                    field<&Settings::limits>("limits"),
                                    field<&Settings::user_agent>("user_agent"),
                                })
        .with_default_record(default_settings);
  }
};

template <>
struct JsonRecord<Recommendation> {
  static RecordDesc<Recommendation> describe() {
    // With no default record, a plain field such as url is required. Only defaulted() lets score
    // be absent, and it then stays 0.
    return {
        "Recommendation",
        {field<&Recommendation::url>("url"), field<&Recommendation::score>("score").defaulted()}};
  }
};

template <>
struct JsonRecord<Script> {
  static RecordDesc<Script> describe() {
    // None of these is marked defaulted, yet action may be missing from an object because its type
    // is std::optional. The positional form is stricter and wants all three elements.
    return {"Script",
            {field<&Script::name>("name"), field<&Script::code>("code"),
             field<&Script::action>("action")}};
  }
};

template <>
struct JsonRecord<Single> {
  static RecordDesc<Single> describe() { return {"Single", {field<&Single::id>("id")}}; }
};

template <>
struct JsonRecord<Widths> {
  static RecordDesc<Widths> describe() {
    // The omit_when on notes needs the defaulted() beside it: a key left out on writing has to be
    // allowed to be absent on reading, or the record could not read its own output.
    return {"Widths",
            {field<&Widths::u8>("u8").defaulted(), field<&Widths::u16>("u16").defaulted(),
             field<&Widths::i32>("i32").defaulted(), field<&Widths::i64>("i64").defaulted(),
             field<&Widths::f32>("f32").defaulted(), field<&Widths::bytes>("bytes").defaulted(),
             field<&Widths::counts>("counts").defaulted(),
             field<&Widths::notes>("notes").defaulted().omit_when(
                 [](const Widths& w) { return w.notes.empty(); })}};
  }
};

template <>
struct JsonTagged<Priority> {
  static TaggedDesc<Priority> describe() {
    // The number ties a name to an alternative of the variant, so reordering the alternatives of
    // Priority means renumbering here. A unit alternative carries no data and is written as a bare
    // string; a newtype one is written as an object with its name as the single key.
    return {"Priority",
            {unit<Priority, 0>("none"), newtype<Priority, 1>("fixed"),
             newtype<Priority, 2>("by_depth"), newtype<Priority, 3>("pick")}};
  }
};

namespace {

using core::testing::expect_text_errors;
using core::testing::expect_value_errors;
using core::testing::read_both;

TEST(RecordWithDefault, AbsentKeysTakeTheDefaultRecord) {
  const Settings defaults = default_settings();
  // Keys match by exact case, so "Mode" and "MAX_REDIRECTS" count as unknown and change nothing.
  // An unknown key may also appear twice, unlike a known one. An empty array is the positional
  // form with no elements, which a default record can fill completely.
  for (const char* text : {"{}", "[]", " { } \n", R"({"Mode":"list","MAX_REDIRECTS":3})",
                           R"({"unknown":{"a":[1,{"b":[]}]},"unknown":5})"}) {
    EXPECT_EQ(read_both<Settings>(text), defaults) << text;
  }
  Settings s = read_both<Settings>(R"({"zz":[[[{}]]],"max\u005fredirects":3,"proxy":null})");
  EXPECT_EQ(s.max_redirects, 3u);
  EXPECT_FALSE(s.proxy.has_value());
  EXPECT_EQ(s.user_agent, "Agent/1.0");

  // A nested record is read on its own: absent keys take its defaults.
  s = read_both<Settings>(R"({"limits":{"title_max_chars":70}})");
  EXPECT_EQ(s.limits.title_max_chars, 70u);
  EXPECT_EQ(s.limits.similarity, 0.85);

  // Present zero is a value, not absence; an integer float reads as a float.
  s = read_both<Settings>(R"({"max_urls":0,"max_rps":2,"timeout_secs":18446744073709551615})");
  // The three numbers sit on edges: a zero in an optional, an integer literal for a double, and
  // 18446744073709551615, the largest std::uint64_t. One more than that no longer reads as an
  // integer, as the error cases show.
  EXPECT_EQ(s.max_urls, std::optional<std::uint64_t>(0));
  EXPECT_EQ(s.max_rps, std::optional<double>(2.0));
  EXPECT_EQ(s.timeout_secs, 18446744073709551615u);
}

TEST(RecordWithDefault, PositionalFormFillsTheFirstFields) {
  Settings s = read_both<Settings>(R"(["list",["http://a/"],7])");
  EXPECT_EQ(s.mode, Mode::list);
  EXPECT_EQ(s.start_urls, std::vector<std::string>{"http://a/"});
  EXPECT_EQ(s.max_urls, std::optional<std::uint64_t>(7));
  EXPECT_EQ(s.max_redirects, 10u);
  // In the positional form null holds the place of an optional field, so later fields can be
  // reached without setting this one.
  EXPECT_EQ(read_both<Settings>(R"(["site",[],null])").max_urls, std::nullopt);
}

TEST(RecordWithDefault, ReadingErrors) {
  // The column tells how far the reader had got. A scalar of the wrong type is reported at its
  // last character, so -1 at columns 18 and 19 gives 19. An array or object of the wrong type is
  // reported just before its opening bracket. A duplicate key is reported at the end of the second
  // key, before its value is read, so repeating the same value fails too.
  expect_text_errors<Settings>({
      {R"({"mode":"site","mode":"list"})", "duplicate field `mode` at line 1 column 21"},
      {R"({"mode":"site","mode":"site"})", "duplicate field `mode` at line 1 column 21"},
      {R"({"max_redirects":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 19"},
      {R"({"max_redirects":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 27"},
      {R"({"threads":2.0})",
       "invalid type: floating point `2.0`, expected usize at line 1 column 14"},
      {R"({"threads":1e3})",
       "invalid type: floating point `1000.0`, expected usize at line 1 column 14"},
      {R"({"threads":-0})",
       "invalid type: floating point `-0.0`, expected usize at line 1 column 13"},
      {R"({"timeout_secs":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 36"},
      {R"({"threads":null})", "invalid type: null, expected usize at line 1 column 15"},
      {R"({"threads":"4"})", "invalid type: string \"4\", expected usize at line 1 column 14"},
      {R"({"threads":[4]})", "invalid type: sequence, expected usize at line 1 column 11"},
      {R"({"max_rps":"fast"})", "invalid type: string \"fast\", expected f64 at line 1 column 17"},
      {R"({"max_rps":1e999})", "number out of range at line 1 column 16"},
      {R"({"start_urls":null})", "invalid type: null, expected a sequence at line 1 column 18"},
      {R"({"start_urls":[1]})", "invalid type: integer `1`, expected a string at line 1 column 16"},
      {R"({"headers":{"a":"b"}})", "invalid type: map, expected a sequence at line 1 column 11"},
      {R"({"headers":[["a","b","c"]]})", "trailing characters at line 1 column 22"},
      {R"({"headers":[["a"]]})",
       "invalid length 1, expected a tuple of size 2 at line 1 column 17"},
      {R"({"headers":[[]]})", "invalid length 0, expected a tuple of size 2 at line 1 column 14"},
      {R"({"headers":["a"]})",
       "invalid type: string \"a\", expected a tuple of size 2 at line 1 column 15"},
      {R"({"limits":null})", "invalid type: null, expected struct Limits at line 1 column 14"},
      {R"({"limits":{"similarity":null}})", "invalid type: null, expected f64 at line 1 column 28"},
      {R"({"max_redirects":3,})", "trailing comma at line 1 column 20"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{\n  \"threads\": true\n}",
       "invalid type: boolean `true`, expected usize at line 2 column 17"},
      {"\"settings\"",
       "invalid type: string \"settings\", expected struct Settings at line 1 column 10"},
      {"12", "invalid type: integer `12`, expected struct Settings at line 1 column 2"},
      {"null", "invalid type: null, expected struct Settings at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {R"(["site",[],null,10,4,30,null,null,[],"respect",{},"ua",1])",
       "trailing characters at line 1 column 56"},
  });
}

TEST(RecordWithDefault, ValueReadingErrorsHaveNoPosition) {
  // Too many elements are worded differently here. The text route stops at the first surplus
  // element and says "trailing characters", while this one knows the whole length: Settings has 12
  // fields, so the array of 13 gives "invalid length 13".
  expect_value_errors<Settings>({
      {R"({"max_redirects":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"threads":null})", "invalid type: null, expected usize"},
      {R"({"threads":8.0})", "invalid type: floating point `8.0`, expected usize"},
      {R"({"timeout_secs":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {R"({"headers":[["a","b","c"]]})", "invalid length 3, expected fewer elements in array"},
      {R"(["site",[],null,10,4,30,null,null,[],"respect",{},"ua",1])",
       "invalid length 13, expected fewer elements in array"},
      {R"("s")", "invalid type: string \"s\", expected struct Settings"},
  });
  // A repeated key never fails on this path: the last value counts.
  auto value = parse(R"({"mode":"site","mode":"list"})");
  ASSERT_TRUE(value.ok());
  auto read = read_json_value<Settings>(*value);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->mode, Mode::list);
}

TEST(RecordWithDefault, OptionalRecordReadsNullAsNotSet) {
  // The first character decides: text starting with n is taken as null and must spell it out.
  // Hence "nulx" fails at its fourth character as a wrong word, and "nul" as text that ended too
  // soon, and neither is tried as a record.
  auto none = read_json<std::optional<Settings>>("  null ");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  auto some = read_json<std::optional<Settings>>("{}");
  ASSERT_TRUE(some.ok());
  // The first star opens the result and the second the optional inside it.
  EXPECT_EQ(**some, default_settings());
  auto misspelt = read_json<std::optional<Settings>>("nulx");
  EXPECT_EQ(misspelt.error().to_string(), "expected ident at line 1 column 4");
  auto cut = read_json<std::optional<Settings>>("nul");
  EXPECT_EQ(cut.error().to_string(), "EOF while parsing a value at line 1 column 3");
}

TEST(Enum, StringAndOneKeyForms) {
  EXPECT_EQ(read_both<Settings>(R"({"mode":"list"})").mode, Mode::list);
  EXPECT_EQ(read_both<Settings>(R"({"mode":"\u006cist"})").mode, Mode::list);
  // An enum value may also be an object with the name as its only key and null as its value, the
  // same shape a tagged choice without data accepts.
  EXPECT_EQ(read_both<Settings>(R"({"mode":{"list":null}})").mode, Mode::list);
  EXPECT_EQ(read_both<Settings>(R"({"robots":"ignore_but_report"})").robots,
            Robots::ignore_but_report);
  // The object form is read in step: one name, a colon, null, then the closing brace. So
  // {"site":null,"list":null} fails at column 20, right after the first null, and an empty object
  // fails where a name was due.
  expect_text_errors<Settings>({
      {R"({"mode":"Site"})",
       "unknown variant `Site`, expected `site` or `list` at line 1 column 14"},
      {R"({"mode":""})", "unknown variant ``, expected `site` or `list` at line 1 column 10"},
      {R"({"robots":"ignore-report"})",
       "unknown variant `ignore-report`, expected one of `respect`, `ignore`, "
       "`ignore_but_report` at line 1 column 25"},
      {R"({"mode":5})", "expected value at line 1 column 9"},
      {R"({"mode":null})", "expected value at line 1 column 9"},
      {R"({"mode":["site"]})", "expected value at line 1 column 9"},
      {R"({"mode":{}})", "expected value at line 1 column 10"},
      {R"({"mode":{5:null}})", "key must be a string at line 1 column 10"},
      {R"({"mode":{"list" null}})", "expected `:` at line 1 column 17"},
      {R"({"mode":{"list":1}})", "invalid type: integer `1`, expected unit at line 1 column 17"},
      {R"({"mode":{"list":nul}})", "expected ident at line 1 column 20"},
      {R"({"mode":{"site":null,"list":null}})", "expected value at line 1 column 20"},
      {R"({"mode":{"sit":null}})",
       "unknown variant `sit`, expected `site` or `list` at line 1 column 14"},
      {R"({"mode":{)", "EOF while parsing an object at line 1 column 9"},
      {R"({"mode":{"list")", "EOF while parsing an object at line 1 column 15"},
      {R"({"mode":{"list":)", "EOF while parsing a value at line 1 column 16"},
      {R"({"mode":{"list":null)", "EOF while parsing an object at line 1 column 20"},
      {R"({"mode":)", "EOF while parsing a value at line 1 column 8"},
  });
  // The parsed value is already complete, so its number of keys can be judged at once. Zero keys
  // and two keys get the same message here, where the text route reports different positions.
  expect_value_errors<Settings>({
      {R"({"mode":null})", "invalid type: null, expected string or map"},
      {R"({"mode":5})", "invalid type: integer `5`, expected string or map"},
      {R"({"mode":{}})", "invalid value: map, expected map with a single key"},
      {R"({"mode":{"site":null,"list":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"mode":{"list":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"mode":"js"})", "unknown variant `js`, expected `site` or `list`"},
  });
}

TEST(Enum, NamesAndLookup) {
  EXPECT_EQ(enum_name(Robots::ignore_but_report), "ignore_but_report");
  EXPECT_EQ(*enum_from_name<Mode>("list"), Mode::list);
  EXPECT_EQ(enum_from_name<Mode>("LIST").error(),
            "unknown variant `LIST`, expected `site` or `list`");
  // The list of names has four wordings: none at all, a single name, two joined by "or", and "one
  // of" for three or more, as the Robots cases above show.
  const std::string_view one[] = {"only"};
  EXPECT_EQ(unknown_variant("x", one), "unknown variant `x`, expected `only`");
  EXPECT_EQ(unknown_variant("x", {}), "unknown variant `x`, there are no variants");
}

TEST(RecordWithoutDefault, RequiredDefaultedAndOptionalFields) {
  // The short array is accepted because the element it lacks, score, is defaulted. Script refuses
  // ["n","c"] even though its missing third field is optional.
  EXPECT_EQ(read_both<Recommendation>(R"(["https://a/"])"),
            read_both<Recommendation>(R"({"url":"https://a/"})"));
  EXPECT_EQ(read_both<Recommendation>(R"({"x":1,"score":0.5,"x":[],"url":"u"})"),
            (Recommendation{"u", 0.5}));
  EXPECT_EQ(read_both<Script>(R"({"code":"c","name":"n"})"), (Script{"n", "c", std::nullopt}));
  expect_text_errors<Recommendation>({
      {"{}", "missing field `url` at line 1 column 2"},
      {"{\"score\":1}", "missing field `url` at line 1 column 11"},
      {"[]", "invalid length 0, expected struct Recommendation with 2 elements at line 1 column 2"},
      {R"({"url":"a","url":"b"})", "duplicate field `url` at line 1 column 16"},
      {R"({"url":"a","score":null})", "invalid type: null, expected f64 at line 1 column 23"},
      {R"(["a",1,2])", "trailing characters at line 1 column 8"},
      {R"(["a",1,])", "trailing comma at line 1 column 8"},
  });
  expect_text_errors<Script>({
      {R"({"name":"n"})", "missing field `code` at line 1 column 12"},
      {R"(["n","c"])",
       "invalid length 2, expected struct Script with 3 elements at line 1 column 9"},
  });
  expect_text_errors<Single>(
      {{"[]", "invalid length 0, expected struct Single with 1 element at line 1 column 2"}});
  expect_value_errors<Recommendation>({
      {"{}", "missing field `url`"},
      {"[]", "invalid length 0, expected struct Recommendation with 2 elements"},
      {R"(["a",1,2])", "invalid length 3, expected fewer elements in array"},
  });
}

TEST(Numbers, EachWidthHasItsRangeAndName) {
  // The key b appears twice in counts. A map field does not treat that as an error: b keeps its
  // first place, takes the last value, 3, and the size is 2.
  const Widths w = read_both<Widths>(
      R"({"u8":255,"u16":65535,"i32":-2147483648,"i64":-9223372036854775808,"f32":1e12,
          "bytes":[60,104,49],"counts":{"b":1,"a":2,"b":3}})");
  EXPECT_EQ(w.u8, 255);
  EXPECT_EQ(w.i64, INT64_MIN);
  EXPECT_EQ(w.f32, 1e12f);
  EXPECT_EQ(w.bytes, (std::vector<std::uint8_t>{60, 104, 49}));
  ASSERT_EQ(w.counts.size(), 2u);
  EXPECT_EQ(w.counts.begin()->first, "b");
  EXPECT_EQ(*w.counts.find("b"), 3u);
  // There are two kinds of overflow. 2147483648 still reads as an integer and is refused by i32 as
  // an invalid value. -9223372036854775809 lies below the 64-bit range, has already become a
  // floating point number, and is refused as an invalid type.
  expect_text_errors<Widths>({
      {R"({"u8":256})", "invalid value: integer `256`, expected u8 at line 1 column 9"},
      {R"({"u8":-0})", "invalid type: floating point `-0.0`, expected u8 at line 1 column 8"},
      {R"({"u8":"5"})", "invalid type: string \"5\", expected u8 at line 1 column 9"},
      {R"({"u16":1.5})", "invalid type: floating point `1.5`, expected u16 at line 1 column 10"},
      {R"({"i32":2147483648})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 17"},
      {R"({"i64":-9223372036854775809})",
       "invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column 27"},
      {R"({"bytes":"abc"})",
       "invalid type: string \"abc\", expected a sequence at line 1 column 14"},
      {R"({"bytes":[300]})", "invalid value: integer `300`, expected u8 at line 1 column 13"},
      {R"({"counts":[]})", "invalid type: sequence, expected a map at line 1 column 10"},
  });
}

TEST(TaggedChoice, VariantsWithAndWithoutData) {
  auto read = [](std::string_view text) { return read_json<Priority>(text); };
  EXPECT_EQ(read(R"("none")")->index(), 0u);
  EXPECT_EQ(read(R"({"none":null})")->index(), 0u);
  EXPECT_EQ(std::get<1>(*read(R"({"fixed":0.5})")), 0.5);
  EXPECT_EQ(std::get<2>(*read(R"({"by_depth":[1.0,0.5]})")), (std::vector<double>{1.0, 0.5}));
  EXPECT_EQ(std::get<3>(*read(R"({"pick":{"url":"u"}})")), (Recommendation{"u", 0}));
  // A bare name for an alternative with data is refused, and the message depends on the payload:
  // "newtype variant" for the number in fixed, "struct variant" for the record in pick.
  expect_text_errors<Priority>({
      {R"("fixed")", "invalid type: unit variant, expected newtype variant at line 1 column 7"},
      {R"("pick")", "invalid type: unit variant, expected struct variant at line 1 column 6"},
      {R"("zz")",
       "unknown variant `zz`, expected one of `none`, `fixed`, `by_depth`, `pick` at line 1 column "
       "4"},
      {R"({"fixed":1,"none":null})", "expected value at line 1 column 10"},
      {R"({"fixed":"1"})", "invalid type: string \"1\", expected f64 at line 1 column 12"},
      {R"(5)", "expected value at line 1 column 1"},
  });
  expect_value_errors<Priority>({
      {R"(5)", "invalid type: integer `5`, expected string or map"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"("by_depth")", "invalid type: unit variant, expected newtype variant"},
      {R"({"pick":{"score":1}})", "missing field `url`"},
  });
  // A default-constructed variant holds its first alternative, here std::monostate, which is the
  // unit "none".
  EXPECT_EQ(write_json(Priority{}), R"("none")");
  EXPECT_EQ(write_json(Priority{std::in_place_index<1>, 0.5}), R"({"fixed":0.5})");
  EXPECT_EQ(write_json(Priority{std::in_place_index<3>, Recommendation{"u", 1}}),
            R"({"pick":{"url":"u","score":1.0}})");
}

TEST(RoundTrip, WrittenRecordsReadBackEqual) {
  Settings full = default_settings();
  full.mode = Mode::list;
  // The bytes C3 A9 are one UTF-8 letter. A hex escape in C++ takes in as many hex digits as
  // follow, so the text after one must not start with a digit or a letter from a to f; the t here
  // ends it.
  full.start_urls = {"https://shop.test/", "https://shop.test/\xC3\xA9t\xC3\xA9"};
  full.max_urls = 0;
  full.max_redirects = 4294967295u;
  full.threads = 18446744073709551615u;
  full.max_rps = 0.00001;
  full.proxy = "http://proxy:3128";
  // The same name twice checks that headers are not merged. The value mixes a tab, a control
  // character, quotes and a backslash, which JSON has to escape.
  full.headers = {{"X-A", "1"}, {"X-A", "tab\there \x1b \"quoted\" \\"}};
  full.robots = Robots::ignore;
  full.limits = {0, 2.5};
  for (const Settings& s : {default_settings(), full}) {
    for (Form form : {Form::compact, Form::pretty}) {
      const std::string text = write_json(s, form);
      auto back = read_json<Settings>(text);
      ASSERT_TRUE(back.ok()) << text << back.error().to_string();
      EXPECT_EQ(*back, s) << text;
      auto from_value = read_json_value<Settings>(to_value(s));
      ASSERT_TRUE(from_value.ok());
      EXPECT_EQ(*from_value, s);
    }
  }
  Widths w;
  // 0.1 has no exact binary form and the comparison below is exact, so the written digits must
  // lead back to the very same float.
  w.f32 = 0.1f;
  w.notes = {"kept"};
  EXPECT_EQ(*read_json<Widths>(write_json(w)), w);
}

TEST(Writing, EveryKeyInDeclarationOrderNullsIncluded) {
  Settings s = default_settings();
  // Gives NaN. This works for max_rps because it is optional and accepts null on reading;
  // similarity, a plain double, refuses null. NaN also never equals itself, so a record holding it
  // cannot be compared whole, and only the one field is checked after reading back.
  s.max_rps = 0.0 / 0.0;
  EXPECT_EQ(write_json(s),
            R"({"mode":"site","start_urls":[],"max_urls":null,"max_redirects":10,"threads":4,)"
            R"("timeout_secs":30,"max_rps":null,"proxy":null,"headers":[],"robots":"respect",)"
            R"("limits":{"title_max_chars":65,"similarity":0.85},"user_agent":"Agent/1.0"})");
  // A non-finite float is written as null and reads back as absent.
  EXPECT_EQ(read_json<Settings>(write_json(s))->max_rps, std::nullopt);

  s.start_urls = {"https://a/"};
  s.headers = {{"Accept", "*/*"}};
  EXPECT_EQ(write_json(s, Form::pretty),
            "{\n"
            "  \"mode\": \"site\",\n"
            "  \"start_urls\": [\n"
            "    \"https://a/\"\n"
            "  ],\n"
            "  \"max_urls\": null,\n"
            "  \"max_redirects\": 10,\n"
            "  \"threads\": 4,\n"
            "  \"timeout_secs\": 30,\n"
            "  \"max_rps\": null,\n"
            "  \"proxy\": null,\n"
            "  \"headers\": [\n"
            "    [\n"
            "      \"Accept\",\n"
            "      \"*/*\"\n"
            "    ]\n"
            "  ],\n"
            "  \"robots\": \"respect\",\n"
            "  \"limits\": {\n"
            "    \"title_max_chars\": 65,\n"
            "    \"similarity\": 0.85\n"
            "  },\n"
            "  \"user_agent\": \"Agent/1.0\"\n"
            "}");

  // A field declared as left out when empty.
  Widths w;
  // Only notes disappears when empty; bytes and counts still appear as [] and {}. A float keeps
  // its decimal point even when whole, so f32 is written as 0.0.
  EXPECT_EQ(write_json(w), R"({"u8":0,"u16":0,"i32":0,"i64":0,"f32":0.0,"bytes":[],"counts":{}})");
  w.notes = {"n"};
  w.bytes = {60, 104, 49};
  EXPECT_EQ(
      write_json(w),
      R"({"u8":0,"u16":0,"i32":0,"i64":0,"f32":0.0,"bytes":[60,104,49],"counts":{},"notes":["n"]})");
}

}  // namespace
}  // namespace quarnel::core::json
