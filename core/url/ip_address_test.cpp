/*
 * Checks the IP address functions by table. Two helpers parse a text, write the result back and
 * return it, so that expected values are plain strings. The tables pair accepted forms with their
 * canonical output, and refused ones with the word "failure".
 */
#include "core/url/ip_address.h"

#include <gtest/gtest.h>

namespace quarnel::core {
namespace {

// The word "failure" cannot be mistaken for a result, since a printed address holds just digits
// and dots.
std::string ipv4(std::string_view input) {
  auto v = parse_ipv4(input);
  if (!v) return "failure";
  std::string out;
  append_ipv4(*v, out);
  return out;
}

TEST(Ipv4, NumberForms) {
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"0x7f.0.0.1", "127.0.0.1"},
      {"0177.0.0.1", "127.0.0.1"},
      {"0X7F.1", "127.0.0.1"},
      {"127.1", "127.0.0.1"},
      {"2130706433", "127.0.0.1"},
      {"0x7f000001", "127.0.0.1"},
      {"1.2.3.4.", "1.2.3.4"},
      {"0x", "0.0.0.0"},
      {"1.0x", "1.0.0.0"},
      {"00", "0.0.0.0"},
      {"1.65535", "1.0.255.255"},
      {"4294967295", "255.255.255.255"},
      {"4294967296", "failure"},
      {"1.2.3.256", "failure"},
      {"256.1", "failure"},
      {"1.2.3.4.5", "failure"},
      {"08", "failure"},
      {"0xg", "failure"},
      {"1..2", "failure"},
      {"", "failure"},
      {"99999999999999999999", "failure"},
      {"1.2.3.4..", "failure"},
  };
  for (const auto& [input, want] : cases) EXPECT_EQ(ipv4(input), want) << input;
}

TEST(Ipv4, EndsInANumber) {
  EXPECT_TRUE(ends_in_a_number("example.123"));
  EXPECT_TRUE(ends_in_a_number("example.0x1f."));
  EXPECT_TRUE(ends_in_a_number("0x"));
  EXPECT_FALSE(ends_in_a_number("example.1a"));
  EXPECT_FALSE(ends_in_a_number("123.example"));
  EXPECT_FALSE(ends_in_a_number("."));
  // One trailing dot is ignored; the second leaves an empty last label, which is no number.
  EXPECT_FALSE(ends_in_a_number("a.."));
}

std::string ipv6(std::string_view input) {
  auto v = parse_ipv6(input);
  if (!v) return "failure";
  std::string out;
  append_ipv6(*v, out);
  return out;
}

TEST(Ipv6, ParseAndCompress) {
  const std::pair<const char*, const char*> cases[] = {
      {"::", "::"},
      {"::1", "::1"},
      {"1::", "1::"},
      {"0:0:0:0:0:0:0:1", "::1"},
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},       // the longest run wins
      {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},     // the first of equal runs wins
      {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},  // a single zero is not compressed
      {"ABCD:EF01::", "abcd:ef01::"},
      {"::ffff:192.168.0.1", "::ffff:c0a8:1"},
      {"::1.2.3.4", "::102:304"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      {"1:2:3:4:5:6:7:8:9", "failure"},
      {"1:2:3:4:5:6:7", "failure"},
      {"1::2::3", "failure"},
      {":1", "failure"},
      {"1:", "failure"},
      {"12345::", "failure"},
      {"::1.2.3", "failure"},
      {"::1.2.3.4.5", "failure"},
      {"::01.2.3.4", "failure"},
      {"::256.2.3.4", "failure"},
      {"1:2:3:4:5:6:7:1.2.3.4", "failure"},
      {"::g", "failure"},
      {"", "failure"},
  };
  for (const auto& [input, want] : cases) EXPECT_EQ(ipv6(input), want) << input;
}

}  // namespace
}  // namespace quarnel::core
