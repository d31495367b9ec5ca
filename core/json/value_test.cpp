/*
 * Checks Value and Object through their public calls: how an object treats repeated keys, order,
 * lookup and erasure, which kind an integer takes, and that parsed text serializes back in both
 * forms. The expected texts depend on members keeping their insertion order.
 */
#include "core/json/value.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json/json.h"

namespace quarnel::core::json {
namespace {

TEST(Value, RepeatedKeyKeepsFirstPlaceAndLastValue) {
  auto parsed = parse(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(parsed.ok());
  const Object& o = parsed->as_object();
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o.members()[0].key, "a");
  EXPECT_EQ(o.members()[0].value, Value(3));
  EXPECT_EQ(serialize(*parsed), R"({"a":3,"b":2})");
}

TEST(Value, LargeObjectsStayOrderedAndFindable) {
  Object o;
  for (int i = 0; i < 1000; ++i) o.insert_or_assign("k" + std::to_string(i), Value(i));
  // Assigning to a present key replaces its value in place: k10 goes from 10 to -10 and stays at
  // index 10, and the size stays 1000.
  for (int i = 0; i < 1000; i += 2) o.insert_or_assign("k" + std::to_string(i), Value(-i));
  ASSERT_EQ(o.size(), 1000u);
  EXPECT_EQ(o.members()[10].key, "k10");
  EXPECT_EQ(*o.find("k10"), Value(-10));
  EXPECT_EQ(*o.find("k999"), Value(999));
  EXPECT_EQ(o.find("k1000"), nullptr);
  // Erasing the first member moves the others up by one, so the lookup of k998 below checks that
  // finding a key survives the shift.
  EXPECT_TRUE(o.erase("k0"));
  EXPECT_EQ(o.members()[0].key, "k1");
  EXPECT_EQ(*o.find("k998"), Value(-998));
}

TEST(Value, IntegersAreUnsignedFromZeroAndSignedBelow) {
  EXPECT_EQ(Value(5).kind(), Value::Kind::unsigned_integer);
  EXPECT_EQ(Value(-5).kind(), Value::Kind::signed_integer);
  EXPECT_EQ(Value(5u), Value(5));
  // The kind counts in equality, so an integer 5 differs from a floating 5.0.
  EXPECT_NE(Value(5), Value(5.0));
}

TEST(Value, SerializesBothForms) {
  auto parsed = parse(R"({"a":[1,-2,2.5,"x",true,null,{},[]],"b":{"c":{}}})");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(serialize(*parsed), R"({"a":[1,-2,2.5,"x",true,null,{},[]],"b":{"c":{}}})");
  EXPECT_EQ(serialize(*parsed, Form::pretty),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    -2,\n"
            "    2.5,\n"
            "    \"x\",\n"
            "    true,\n"
            "    null,\n"
            "    {},\n"
            "    []\n"
            "  ],\n"
            "  \"b\": {\n"
            "    \"c\": {}\n"
            "  }\n"
            "}");
}

}  // namespace
}  // namespace quarnel::core::json
