#include "plugins/api/page_view.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text/ascii.h"
#include "core/url/url.h"

namespace quarnel::plugins {
namespace {

std::string parsed_host(std::string_view url) {
  auto parsed = core::Url::parse(url);
  if (!parsed || !parsed->has_host()) return {};
  return core::text::ascii_lower(parsed->hostname());
}

// The short way for plain URLs must give what the parser gives, for the
// URLs it takes and for those it must leave to the parser.
TEST(UrlHostOf, GivesWhatTheParserGives) {
  const char* urls[] = {
      "http://example.com/a/b?c#d", "https://www.example.com", "http://example.com.", "http://a-b.c-d.example/x",
      "http://EXAMPLE.com/", "http://example.com:8080/", "http://user@example.com/", "http://ex%41mple.com/",
      "http://xn--bcher-kva.example/", "http://xn--invalid.example/", "http://a.xn--p1ai/", "http://127.0.0.1/",
      "http://127.1/", "http://0x7f.0.0.1/", "http://1.2.3.0x/", "http://example.123/", "http://a.0x1g/",
      "http://a..b/", "http://./", "http://a../", "http:///example.com/", "http://example.com\\path",
      "http://example.com/p\tq", "http://example.com/ä", " http://example.com/", "http://exa mple.com/",
      "ftp://example.com/", "mailto:a@example.com", "http:example.com", "https://", "http://example.com?q",
      "http://example.com#f", "https://-lead.trail-.example/",
  };
  for (const char* url : urls) EXPECT_EQ(url_host_of(url), parsed_host(url)) << url;
  EXPECT_EQ(url_host_of("http://example.com/a"), "example.com");
  EXPECT_EQ(url_host_of("http://0x7f.0.0.1/"), "127.0.0.1");
  EXPECT_EQ(url_host_of("mailto:a@example.com"), "");
}

}  // namespace
}  // namespace quarnel::plugins
