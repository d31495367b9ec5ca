#include "core/url/url.h"

#include <gtest/gtest.h>

namespace quarnel::core {
namespace {

Url must_parse(std::string_view input) {
  auto url = Url::parse(input);
  EXPECT_TRUE(url.ok()) << input << ": " << (url.ok() ? "" : message(url.error()));
  return url.ok() ? *url : Url();
}

TEST(Url, ComponentsOfAFullUrl) {
  Url url = must_parse("HTTPS://us%65r:p@ss@Example.COM:8080/a/./b/../c?q=1#top");
  EXPECT_EQ(url.href(), "https://us%65r:p%40ss@example.com:8080/a/c?q=1#top");
  EXPECT_EQ(url.protocol(), "https:");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.username(), "us%65r");
  EXPECT_EQ(url.password(), "p%40ss");
  EXPECT_EQ(url.host(), "example.com:8080");
  EXPECT_EQ(url.hostname(), "example.com");
  EXPECT_EQ(url.port(), "8080");
  EXPECT_EQ(url.port_number(), 8080);
  EXPECT_EQ(url.pathname(), "/a/c");
  EXPECT_EQ(url.search(), "?q=1");
  EXPECT_EQ(url.query(), "q=1");
  EXPECT_EQ(url.hash(), "#top");
  EXPECT_EQ(url.fragment(), "top");
  EXPECT_EQ(url.href_without_fragment(), "https://us%65r:p%40ss@example.com:8080/a/c?q=1");
  EXPECT_EQ(url.origin(), "https://example.com:8080");
  EXPECT_TRUE(url.is_special());
  EXPECT_TRUE(url.has_credentials());
  EXPECT_EQ(url.host_type(), HostType::kDomain);
}

// An empty query or fragment is kept in the href but reads as "" through
// search and hash, as in the URL API; has_query tells them apart.
TEST(Url, EmptyQueryAndFragment) {
  Url url = must_parse("http://h/p?#");
  EXPECT_EQ(url.href(), "http://h/p?#");
  EXPECT_TRUE(url.has_query());
  EXPECT_TRUE(url.has_fragment());
  EXPECT_EQ(url.search(), "");
  EXPECT_EQ(url.hash(), "");
  Url none = must_parse("http://h/p");
  EXPECT_FALSE(none.has_query());
  EXPECT_FALSE(none.has_fragment());
}

TEST(Url, ResolvesAgainstBase) {
  Url base = must_parse("https://example.com/dir/page.html?x=1#f");
  const std::pair<const char*, const char*> cases[] = {
      {"other.html", "https://example.com/dir/other.html"},
      {"../up.html", "https://example.com/up.html"},
      {"../../../../up.html", "https://example.com/up.html"},
      {"?y=2", "https://example.com/dir/page.html?y=2"},
      {"#g", "https://example.com/dir/page.html?x=1#g"},
      {"", "https://example.com/dir/page.html?x=1"},
      {"//cdn.example.net/a.js", "https://cdn.example.net/a.js"},
      {"/root", "https://example.com/root"},
      {"\\back\\slash", "https://example.com/back/slash"},
      {"https:rel", "https://example.com/dir/rel"},
      {"http:rel", "http://rel/"},
      {"  spaced out.html\t", "https://example.com/dir/spaced%20out.html"},
      {"mailto:a@b", "mailto:a@b"},
  };
  for (const auto& [input, want] : cases) {
    auto url = Url::parse(input, base);
    ASSERT_TRUE(url.ok()) << input;
    EXPECT_EQ(url->href(), want) << input;
  }
}

TEST(Url, ErrorsAreValuesWithMessages) {
  const std::pair<const char*, UrlError> cases[] = {
      {"no-scheme", UrlError::kRelativeWithoutBase},
      {"http://", UrlError::kEmptyHost},
      {"http://user@/", UrlError::kEmptyHost},
      {"http://exa mple.com/", UrlError::kInvalidDomainCharacter},
      {"sc://a b/", UrlError::kInvalidHostCharacter},
      {"http://1.2.3.256/", UrlError::kInvalidIpv4},
      {"http://[1::2::3]/", UrlError::kInvalidIpv6},
      {"http://[::1/", UrlError::kInvalidIpv6},
      {"http://xn--a.com/", UrlError::kInvalidIdn},
      {"http://host:8x/", UrlError::kInvalidPort},
      {"http://host:65536/", UrlError::kPortOutOfRange},
  };
  for (const auto& [input, error] : cases) {
    auto url = Url::parse(input);
    ASSERT_FALSE(url.ok()) << input;
    EXPECT_EQ(url.error(), error) << input << ": " << message(url.error());
  }
  EXPECT_EQ(message(UrlError::kInvalidDomainCharacter), "invalid domain character");
  EXPECT_EQ(message(UrlError::kRelativeWithoutBase), "relative URL without a base");
  auto opaque = Url::parse("x", must_parse("mailto:a@b"));
  ASSERT_FALSE(opaque.ok());
  EXPECT_EQ(opaque.error(), UrlError::kOpaqueBase);
}

// Bytes that are not UTF-8 read as U+FFFD, as a browser decoding the page
// to text first would see them.
TEST(Url, IllFormedUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(must_parse("http://h/\xC3(\xFF?\xE2\x82#\x80").href(),
            "http://h/%EF%BF%BD(%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
  // In a host it fails the IDNA step, as U+FFFD is disallowed there.
  EXPECT_FALSE(Url::parse("http://h\xFF/").ok());
}

TEST(Url, HostKinds) {
  EXPECT_EQ(must_parse("http://0x7f.1/").host_type(), HostType::kIpv4);
  EXPECT_EQ(must_parse("http://0x7f.1/").hostname(), "127.0.0.1");
  EXPECT_EQ(must_parse("http://[0:0::1]/").hostname(), "[::1]");
  EXPECT_EQ(must_parse("http://[0:0::1]/").host_type(), HostType::kIpv6);
  EXPECT_EQ(must_parse("file:///etc").host_type(), HostType::kEmpty);
  EXPECT_EQ(must_parse("sc://H%41st/").host_type(), HostType::kOpaque);
  EXPECT_EQ(must_parse("sc://H%41st/").hostname(), "H%41st");
  EXPECT_EQ(must_parse("sc:/p").host_type(), HostType::kNone);
  EXPECT_EQ(must_parse("http://BÜCHER.example/").hostname(), "xn--bcher-kva.example");
}

// A path starting with "//" and no host gets "/." before it, so that the
// href does not read back as having a host; pathname leaves it out.
TEST(Url, DotPrefixForHostlessDoubleSlashPath) {
  Url url = must_parse("web+demo:/.//not-a-host/");
  EXPECT_EQ(url.href(), "web+demo:/.//not-a-host/");
  EXPECT_EQ(url.pathname(), "//not-a-host/");
  EXPECT_EQ(url.host(), "");
  url.set_pathname("/plain");
  EXPECT_EQ(url.href(), "web+demo:/plain");
  url.set_pathname("//again");
  EXPECT_EQ(url.href(), "web+demo:/.//again");
  EXPECT_EQ(must_parse(url.href()), url);
}

TEST(Url, Origins) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://example.com:443/x", "https://example.com"},
      {"http://example.com:8080/", "http://example.com:8080"},
      {"ws://[::1]:1/", "ws://[::1]:1"},
      {"file:///tmp/x", "null"},
      {"data:text/plain,x", "null"},
      {"sc://host/", "null"},
      {"blob:https://example.com/uuid", "https://example.com"},
      {"blob:ftp://example.com/uuid", "null"},
  };
  for (const auto& [input, origin] : cases) EXPECT_EQ(must_parse(input).origin(), origin) << input;
}

TEST(Url, CopiesCompareByHref) {
  Url a = must_parse("http://example.com/a");
  Url b = a;
  EXPECT_EQ(a, b);
  b.set_pathname("/b");
  EXPECT_NE(a, b);
  EXPECT_LT(a, b);
  EXPECT_EQ(a.pathname(), "/a");
  EXPECT_EQ(b.pathname(), "/b");
  EXPECT_EQ(Url().href(), "about:blank");
}

// The setters keep the offsets right when a component grows or shrinks.
TEST(Url, SettersKeepOtherComponents) {
  Url url = must_parse("http://h/p?q#f");
  url.set_username("a user");
  url.set_password("pw");
  url.set_port("8080");
  url.set_hostname("example.org");
  url.set_search("x=1 2");
  url.set_hash("frag ment");
  url.set_pathname("/new path");
  EXPECT_EQ(url.href(), "http://a%20user:pw@example.org:8080/new%20path?x=1%202#frag%20ment");
  EXPECT_EQ(url.username(), "a%20user");
  EXPECT_EQ(url.hostname(), "example.org");
  url.set_protocol("https");
  url.set_port("443");
  EXPECT_EQ(url.host(), "example.org");
  url.set_username("");
  url.set_password("");
  url.set_search("");
  url.set_hash("");
  EXPECT_EQ(url.href(), "https://example.org/new%20path");
  EXPECT_FALSE(url.has_credentials());
  // Unusable values leave the URL unchanged.
  url.set_protocol("mailto");
  url.set_hostname("bad host");
  url.set_port("http");
  EXPECT_EQ(url.href(), "https://example.org/new%20path");
  EXPECT_FALSE(url.set_href("not a url").ok());
  EXPECT_EQ(url.href(), "https://example.org/new%20path");
  ASSERT_TRUE(url.set_href("sc:opaque path  ?q").ok());
  url.set_search("");
  EXPECT_EQ(url.href(), "sc:opaque path");
}

TEST(Url, SettersAcceptViewsIntoTheirOwnUrl) {
  Url url = must_parse("http://example.com/a/b?c#d");
  url.set_pathname(url.search());
  EXPECT_EQ(url.href(), "http://example.com/%3Fc?c#d");
  url.set_hash(url.href());
  EXPECT_EQ(url.hash(), "#http://example.com/%3Fc?c#d");
}

// Where Node 20's URL departs from the standard (see the differential
// test), the standard's answer, pinned.
TEST(Url, StandardWhereNodeDiffers) {
  EXPECT_EQ(must_parse("http://a/b/.x/../c").href(), "http://a/b/c");
  EXPECT_EQ(must_parse("sc:/..").href(), "sc:/");
  EXPECT_EQ(must_parse("sc://h/a/..").href(), "sc://h/");
  EXPECT_FALSE(Url::parse("x#y", must_parse("sc:opaque")).ok());
  EXPECT_EQ(Url::parse("#y", must_parse("sc:opaque"))->href(), "sc:opaque#y");
  EXPECT_FALSE(Url::parse("http://xn--abc-/").ok());           // Punycode of ASCII alone
  EXPECT_FALSE(Url::parse("http://examp\xD7\x9C.com/").ok());  // LTR label with a Hebrew letter

  Url port = must_parse("http://h:99/");
  port.set_port("x1");
  port.set_port("\t");
  EXPECT_EQ(port.href(), "http://h:99/");
  port.set_host("other:x");
  EXPECT_EQ(port.href(), "http://other:99/");
  port.set_host(":/x");
  EXPECT_EQ(port.href(), "http://other:99/");

  Url hostless = must_parse("sc:/p");
  hostless.set_host("");
  EXPECT_EQ(hostless.href(), "sc:///p");
  hostless.set_host("h:8080");
  EXPECT_EQ(hostless.href(), "sc://h:8080/p");

  Url zero = must_parse("a://h:0/");
  zero.set_protocol("b");
  EXPECT_EQ(zero.href(), "b://h:0/");
}

}  // namespace
}  // namespace quarnel::core
