#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "mirror/html.h"
#include "mirror/links.h"
#include "mirror/util.h"
#include "parse/charset.h"
#include "parse/parse_page.h"
#include "testing/oracle.h"

namespace quarnel::mirror {
namespace {

TEST(DecodeEntities, OnePassOverNamedAndNumericReferences) {
  const std::pair<std::string_view, std::string_view> kCases[] = {
      {"a&amp;b", "a&b"},
      {"&AMP;", "&AMP;"},
      {"&unknown;", "&unknown;"},
      {"&lt", "&lt"},
      {"&lt;&gt;&quot;&apos;&nbsp;", "<>\"'\xC2\xA0"},
      {"&#65;&#x41;&#X41;", "AAA"},
      {"&#+65;&#x+41;", "AA"},
      {"&#-65;", "&#-65;"},
      {"&#xD800;", "&#xD800;"},
      {"&#x110000;", "&#x110000;"},
      {"&#4294967296;", "&#4294967296;"},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"&#;&#x;", "&#;&#x;"},
      {"&#12a;", "&#12a;"},
      {"&#000000065;", "A"},               // ';' is the 12th byte from '&'
      {"&#0000000065;", "&#0000000065;"},  // ';' is the 13th
      {"&amp;lt;", "&lt;"},
      {"&&amp;", "&&"},
      {"no references", "no references"},
      {"&", "&"},
      {"x&#233;y", "x\xC3\xA9y"},
  };
  for (const auto& [text, expected] : kCases) EXPECT_EQ(decode_entities(text), expected) << text;
  EXPECT_EQ(decode_entities("&#0;"), std::string(1, '\0'));
}

// The mirror reads a response's charset as the crawl does.
TEST(CharsetFromContentType, ReadsTheParameter) {
  const std::pair<const char*, std::optional<std::string>> kCases[] = {
      {"text/html; Charset='ISO-8859-2'", "iso-8859-2"},
      {"text/html", std::nullopt},
      {"text/html; charset=", std::nullopt},
      {"text/html; charset=utf-8; x=y", "utf-8"},
      {"text/html; charset=\"utf-8\"", "utf-8"},
      {"text/html; charset= \"'koi8-r'\" ", "koi8-r"},
      {"text/html; xcharset=latin1", "latin1"},  // a longer name ending in charset matches
      {"text/html; CHARSET=Shift_JIS extra", "shift_jis"},
      {"text/html; charset=\"\"", std::nullopt},
  };
  for (const auto& [value, expected] : kCases) {
    EXPECT_EQ(parse::charset_from_content_type(value), expected) << value;
  }
}

TEST(FormatHttpDate, ImfFixdateInUtc) {
  using namespace std::chrono;
  const auto at = [](long long seconds, long long millis = 0) {
    return system_clock::time_point(duration_cast<system_clock::duration>(
        std::chrono::seconds(seconds) + milliseconds(millis)));
  };
  const std::pair<system_clock::time_point, const char*> kCases[] = {
      {at(784111777, 900), "Sun, 06 Nov 1994 08:49:37 GMT"},
      {at(0), "Thu, 01 Jan 1970 00:00:00 GMT"},
      {at(-1, 500), "Wed, 31 Dec 1969 23:59:59 GMT"},
      {at(-1, -1), "Wed, 31 Dec 1969 23:59:58 GMT"},
      {at(951782400), "Tue, 29 Feb 2000 00:00:00 GMT"},
      {at(9000000000), "Wed, 14 Mar 2255 16:00:00 GMT"},
  };
  for (const auto& [time, expected] : kCases) EXPECT_EQ(format_http_date(time), expected);
}

}  // namespace
}  // namespace quarnel::mirror

namespace quarnel::mirror {
namespace {

// Python's email.utils writes the same date text for the same second.
TEST(FormatHttpDate, AgreesWithPythonEmailUtils) {
  QUARNEL_NEEDS_ORACLE(testing::program_available(testing::kDebianPython), "python3",
                       testing::apt_install("python3"));
  // The clock's nanoseconds reach to the year 2262.
  std::vector<long long> times = {0,          784111777,  951782400, 1700000000,
                                  2147483647, 4102444800, 9000000000};
  std::mt19937_64 rng(5);
  for (int i = 0; i < 50; ++i) times.push_back(static_cast<long long>(rng() % 9000000000ull));
  std::string ours;
  std::vector<std::string> args;
  for (long long t : times) {
    ours += format_http_date(std::chrono::system_clock::time_point(std::chrono::seconds(t))) + "\n";
    args.push_back(std::to_string(t));
  }
  const std::string script = R"(
import sys
from email.utils import formatdate, parsedate_to_datetime
for arg in sys.argv[1:]:
    text = formatdate(int(arg), usegmt=True)
    assert int(parsedate_to_datetime(text).timestamp()) == int(arg)
    print(text)
)";
  EXPECT_EQ(testing::python_oracle_output(script, args), ours);
}

}  // namespace
}  // namespace quarnel::mirror

namespace quarnel::mirror {
namespace {

// One page's bytes read by the crawl's parser and by the mirror find the
// same link: both choose the charset by one rule (a byte-order mark before
// the response's charset, then the page's declaration, then UTF-8 or
// windows-1252), UTF-16 pages included.
TEST(PageCharset, TheCrawlAndTheMirrorReadAPageAlike) {
  // Latin-1 text as UTF-16LE with its mark: each byte, then a zero byte.
  const auto utf16le = [](std::string_view latin1) {
    std::string out = "\xFF\xFE";
    for (char c : latin1) out += std::string{c, '\0'};
    return out;
  };
  const struct {
    const char* name;
    std::string body;
    std::optional<std::string> content_type;
  } cases[] = {
      {"windows-1252 without a declaration", "<a href=\"caf\xE9.html\">x</a>", "text/html"},
      {"windows-1252 declared by the header", "<a href=\"caf\xE9.html\">x</a>", "text/html; charset=windows-1252"},
      {"UTF-8 with its mark, the header saying latin1", "\xEF\xBB\xBF<a href=\"caf\xC3\xA9.html\">x</a>",
       "text/html; charset=iso-8859-1"},
      {"UTF-8 declared by a meta element", "<meta charset=utf-8><a href=\"caf\xC3\xA9.html\">x</a>", std::nullopt},
      {"UTF-16LE with its mark", utf16le("<a href=\"caf\xE9.html\">x</a>"), "text/html"},
      // The references of the HTML standard, as the crawl's parser reads them.
      {"a named reference", "<a href=\"caf&eacute;.html\">x</a>", "text/html"},
      {"a named reference without its ';'", "<a href=\"caf&eacute.html\">x</a>", "text/html"},
  };
  const core::Url page = *core::Url::parse("https://s.test/p.html");
  core::CrawlConfig config;
  config.start_urls = {"https://s.test/"};
  for (const auto& c : cases) {
    core::FetchResult fetch;
    fetch.url = fetch.final_url = "https://s.test/p.html";
    fetch.status = 200;
    fetch.content_type = c.content_type;
    fetch.body.assign(c.body.begin(), c.body.end());
    const core::PageData crawled = parse::parse_page(fetch, config);
    ASSERT_EQ(crawled.links.size(), 1u) << c.name;
    EXPECT_EQ(crawled.links[0].to, "https://s.test/caf%C3%A9.html") << c.name;

    std::optional<std::string> label;
    if (c.content_type) label = parse::charset_from_content_type(*c.content_type);
    const ExtractedLinks mirrored = extract_links(c.body, FileKind::html, page, label, TagFilter());
    ASSERT_EQ(mirrored.links.size(), 1u) << c.name;
    EXPECT_EQ(mirrored.links[0].url.href(), crawled.links[0].to) << c.name;
  }
}

}  // namespace
}  // namespace quarnel::mirror
