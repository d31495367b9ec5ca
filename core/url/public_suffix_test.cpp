#include "core/url/public_suffix.h"

#include <gtest/gtest.h>

#include <string>

namespace quarnel::core {
namespace {

struct Case {
  const char* host;
  const char* suffix;  // with the private section
  const char* registrable;
  const char* icann_suffix;
};

// Rules from the list's ICANN part (co.uk, *.ck with !www.ck, *.kawasaki.jp
// with !city.kawasaki.jp) and private part (github.io, blogspot.com).
TEST(PublicSuffix, ListRules) {
  const Case cases[] = {
      {"www.example.co.uk", "co.uk", "example.co.uk", "co.uk"},
      {"example.co.uk", "co.uk", "example.co.uk", "co.uk"},
      {"co.uk", "co.uk", "", "co.uk"},
      {"com", "com", "", "com"},
      {"a.b.example.com", "com", "example.com", "com"},
      // Wildcard and exception rules.
      {"b.c.ck", "c.ck", "b.c.ck", "c.ck"},
      {"www.ck", "ck", "www.ck", "ck"},
      {"a.www.ck", "ck", "www.ck", "ck"},
      {"a.b.kawasaki.jp", "b.kawasaki.jp", "a.b.kawasaki.jp", "b.kawasaki.jp"},
      {"city.kawasaki.jp", "kawasaki.jp", "city.kawasaki.jp", "kawasaki.jp"},
      // Private section only with the flag's default.
      {"user.github.io", "github.io", "user.github.io", "io"},
      {"github.io", "github.io", "", "io"},
      {"foo.blogspot.com", "blogspot.com", "foo.blogspot.com", "com"},
      // A last label no rule names is a suffix by itself.
      {"example.notatld", "notatld", "example.notatld", "notatld"},
      {"localhost", "localhost", "", "localhost"},
      // IDN suffixes are matched in their Punycode form.
      {"www.xn--85x722f.xn--55qx5d.cn", "xn--55qx5d.cn", "xn--85x722f.xn--55qx5d.cn",
       "xn--55qx5d.cn"},
      // A trailing dot stays with the suffix.
      {"www.example.com.", "com.", "example.com.", "com."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    std::string host = c.host;
    EXPECT_EQ(host.substr(host.size() - public_suffix_length(host)), c.suffix);
    EXPECT_EQ(registrable_domain(host), c.registrable);
    EXPECT_EQ(host.substr(host.size() - public_suffix_length(host, SuffixRules::kIcannOnly)),
              c.icann_suffix);
  }
}

TEST(PublicSuffix, NotDomains) {
  for (const char* host : {"", "192.168.0.1", "[::1]", ".", "a..", "1.2.3.0x4"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(public_suffix_length(host), 0u);
    EXPECT_EQ(registrable_domain(host), "");
  }
  EXPECT_EQ(registrable_domain("..com"), "");
}

}  // namespace
}  // namespace quarnel::core
