#include "core/json/value_changes.h"

#include <gtest/gtest.h>

#include "core/json/json.h"

namespace quarnel::core::json {
namespace {

Value read(std::string_view text) {
  auto value = parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : Value();
}

// What one program changed from the record it read, taken into the record
// as another program left it meanwhile.
TEST(TakeChanges, OnlyWhatChangedReachesTheRecordAtEveryDepth) {
  const struct {
    const char* into;
    const char* base;
    const char* now;
    const char* expected;
  } kCases[] = {
      // Two keys of one nested record, one changed by each program.
      {R"({"t":{"a":1,"b":9}})", R"({"t":{"a":1,"b":2}})", R"({"t":{"a":5,"b":2}})", R"({"t":{"a":5,"b":9}})"},
      // A key added, one dropped; the other's key stays.
      {R"({"x":1,"o":7})", R"({"x":1,"y":2})", R"({"x":1,"z":3})", R"({"x":1,"o":7,"z":3})"},
      // A list is one value: replaced whole.
      {R"({"l":[1,2,3]})", R"({"l":[1]})", R"({"l":[4]})", R"({"l":[4]})"},
      // A tagged record of another kind replaces the record.
      {R"({"a":{"type":"http","u":"x","p":"q"}})", R"({"a":{"type":"http","u":"x"}})",
       R"({"a":{"type":"cookies","c":[]}})", R"({"a":{"type":"cookies","c":[]}})"},
      // A choice written as its one key is a tagged record too: one
      // program's new choice and another's edit of the old one never make
      // one record of two choices.
      {R"({"s":{"every_hours":{"hours":3}}})", R"({"s":{"daily":{"time":"09:00"}}})",
       R"({"s":{"daily":{"time":"10:00"}}})", R"({"s":{"daily":{"time":"10:00"}}})"},
      {R"({"s":{"daily":{"time":"10:00"}}})", R"({"s":{"daily":{"time":"09:00"}}})",
       R"({"s":{"every_hours":{"hours":3}}})", R"({"s":{"every_hours":{"hours":3}}})"},
      // The same choice edited by both: key by key.
      {R"({"s":{"weekly":{"day":1,"time":"09:00"}}})", R"({"s":{"weekly":{"day":0,"time":"09:00"}}})",
       R"({"s":{"weekly":{"day":0,"time":"10:00"}}})", R"({"s":{"weekly":{"day":1,"time":"10:00"}}})"},
      // Unchanged: the other's record as it is.
      {R"({"t":{"a":3}})", R"({"t":{"a":1}})", R"({"t":{"a":1}})", R"({"t":{"a":3}})"},
      // Where the other made the record something else, the change is whole.
      {R"({"t":null})", R"({"t":{"a":1}})", R"({"t":{"a":2}})", R"({"t":{"a":2}})"},
  };
  for (const auto& c : kCases) {
    Value into = read(c.into);
    take_changes(into, read(c.base), read(c.now));
    EXPECT_EQ(serialize(into), c.expected) << c.into << " " << c.base << " " << c.now;
  }
}

TEST(MergeInto, KeysNamedAreMergedTheRestStay) {
  Value into = read(R"({"t":{"a":1,"b":2},"l":[1,2],"n":1})");
  merge_into(into, read(R"({"t":{"b":5,"c":6},"l":[3],"n":null})"));
  EXPECT_EQ(serialize(into), R"({"t":{"a":1,"b":5,"c":6},"l":[3],"n":null})");
  Value auth = read(R"({"type":"http","username":"u","password":"p"})");
  merge_into(auth, read(R"({"type":"cookies","cookies":[]})"));
  EXPECT_EQ(serialize(auth), R"({"type":"cookies","cookies":[]})");
  Value spec = read(R"({"daily":{"time":"09:00"}})");
  merge_into(spec, read(R"({"once":{"at":"x"}})"));
  EXPECT_EQ(serialize(spec), R"({"once":{"at":"x"}})");
}

}  // namespace
}  // namespace quarnel::core::json
