/*
 * Holds url_host_of and url_path_of to the answers of core::Url, the full parser. Each URL in the
 * tables goes to both sides and the results must be equal, with "" standing for a text that does
 * not parse. Some answers are also written out by hand, so the two sides cannot agree on a wrong
 * one unnoticed. Calls to url_host_of are not independent, since it remembers hosts by authority,
 * so the order of the loops is part of that test.
 */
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
  // Hosts the text does not show plainly (ports, users, IP addresses, bad
  // ports or hosts) are remembered by authority: asked again with other
  // paths, and between other authorities, they still give the parser's answer.
  const char* authorities[] = {"http://127.0.0.1:8080", "http://user:pw@Example.com", "https://[::1]:443",
                               "http://a.test:8080",    "http://a.test:99999",        "http://%zz.test",
                               "http://0x7f.1",         "http://b.test:80",           "https://EX.test",
                               "http://a@b@c.test"};
  // Within a round the seven endings of one authority follow each other, so later ones can meet a
  // remembered host; the second round returns to it after the nine other authorities.
  for (int round = 0; round < 2; ++round) {
    for (const char* authority : authorities) {
      // The endings cover the ways an authority can stop, a backslash included, which counts as a
      // slash in http URLs. In "/x@y:1" the @ and the colon belong to the path and must not be
      // read as a user or a port.
      for (const char* rest : {"", "/", "/a/b?c=d", "?q", "#f", "\\x", "/x@y:1"}) {
        const std::string url = std::string(authority) + rest;
        EXPECT_EQ(url_host_of(url), parsed_host(url)) << url;
      }
    }
  }
  EXPECT_EQ(url_host_of("http://example.com/a"), "example.com");
  EXPECT_EQ(url_host_of("http://0x7f.0.0.1/"), "127.0.0.1");
  EXPECT_EQ(url_host_of("mailto:a@example.com"), "");
}

// Every path is joined to every authority, because the authority can decide the answer alone: port
// 99999 is above 65535, so nothing behind it parses and each path gives "".
TEST(UrlPathOf, GivesWhatTheParserGives) {
  const char* paths[] = {"",        "/",        "/a/b/",     "/a//b",     "/./a",       "/a/.",        "/a/..",
                         "/a/../b", "/%2e/a",   "/%2E%2e/a", "/.%2e",     "/a%2fb",     "/%41%zz",     "/a\\b",
                         "/a b",    "/a\"b",   "/<a>",      "/`{x}`",    "/^|~!$&'()", "/a.b/c..d",   "/...",
                         "/a?b/../c", "/a#/../c", "?q",      "#f",        "/ä",         "/a\tb",      "/a:b@c"};
  const char* authorities[] = {"http://example.com", "https://127.0.0.1:8443", "http://a.test:99999", "http://[::1]",
                               "ftp://example.com",  "http:///example.com"};
  for (const char* authority : authorities) {
    for (const char* path : paths) {
      const std::string url = std::string(authority) + path;
      auto parsed = core::Url::parse(url);
      EXPECT_EQ(url_path_of(url), parsed ? std::string(parsed->pathname()) : std::string()) << url;
    }
  }
  // An http URL without a path still has the path "/".
  EXPECT_EQ(url_path_of("http://example.com"), "/");
  EXPECT_EQ(url_path_of("http://a.test:99999/x"), "");
}

}  // namespace
}  // namespace quarnel::plugins
