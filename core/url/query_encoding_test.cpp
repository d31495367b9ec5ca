#include "core/url/query_encoding.h"

#include <gtest/gtest.h>

#include "core/encoding/encoder.h"
#include "core/encoding/utf8.h"

namespace quarnel::core {
namespace {

// "日本", "é", "€", "中", "한" in UTF-8.
const std::string kNihon = "\xE6\x97\xA5\xE6\x9C\xAC";
const std::string kE = "\xC3\xA9";
const std::string kEuro = "\xE2\x82\xAC";
const std::string kZhong = "\xE4\xB8\xAD";
const std::string kHan = "\xED\x95\x9C";

TEST(EncodeHtmlErrors, EachEncodersBytesAndItsErrors) {
  const struct {
    std::string text;
    Encoding encoding;
    std::string bytes;
  } cases[] = {
      {"a" + kNihon, Encoding::kShiftJis, "a\x93\xFA\x96\x7B"},
      {kNihon, Encoding::kEucJp, "\xC6\xFC\xCB\xDC"},
      {"\xEF\xBD\xB1", Encoding::kShiftJis, "\xB1"},        // half-width katakana
      {"\xEF\xBD\xB1", Encoding::kEucJp, "\x8E\xB1"},
      {"\xC2\xA5", Encoding::kShiftJis, "\x5C"},
      {kE + kEuro, Encoding::kWindows1252, "\xE9\x80"},
      {kE, Encoding::kIso8859_2, "\xE9"},
      {kNihon, Encoding::kWindows1252, "&#26085;&#26412;"},  // the "html" error mode
      {kZhong, Encoding::kBig5, "\xA4\xA4"},
      {kZhong, Encoding::kGbk, "\xD6\xD0"},
      {kEuro, Encoding::kGbk, "\x80"},
      {kHan, Encoding::kEucKr, "\xC7\xD1"},
      {kNihon, Encoding::kUtf8, kNihon},
      {kNihon, Encoding::kIso2022Jp, kNihon},  // no encoder here: UTF-8 as before
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_html_errors(c.text, c.encoding), c.bytes) << encoding_name(c.encoding) << " " << c.text;
  }
  EXPECT_EQ(url_query_encoding(Encoding::kUtf16Le), Encoding::kUtf8);
}

// A query character the encoding writes never comes out as "&", "#" or
// ";": the query's escapes of "&#N;" rely on it, telling the encoder's
// "&#N;" for a character it cannot write from a character's own bytes. An
// encoder added here that breaks it (a stateful one, as ISO-2022-JP's would
// be) fails this.
TEST(QueryInDocumentEncoding, NoWrittenCharacterGivesTheEscapesBytes) {
  for (int n = 0; n < kEncodingCount; ++n) {
    const Encoding encoding = static_cast<Encoding>(n);
    if (encoding == Encoding::kUtf8 || url_query_encoding(encoding) != encoding || !has_legacy_encoder(encoding)) {
      continue;
    }
    std::size_t bad = 0;
    for (char32_t cp = 0x80; cp < 0x10000 && bad < 3; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      std::string text;
      append_utf8(cp, text);
      const std::string bytes = encode_html_errors(text, encoding);
      if (bytes.starts_with("&#")) continue;  // not written: the escape
      if (bytes.find_first_of("&#;") != std::string::npos) {
        ++bad;
        ADD_FAILURE() << encoding_name(encoding) << " writes U+" << std::hex << static_cast<std::uint32_t>(cp)
                      << " with an escape's byte";
      }
    }
  }
}

// The query is written in the document's encoding; the path, the
// fragment and the rest stay as they are, for the parser's UTF-8.
TEST(QueryInDocumentEncoding, OnlyTheQueryTakesTheEncoding) {
  const struct {
    std::string href;
    Encoding encoding;
    std::string expected;
  } cases[] = {
      // The bytes that are ASCII stay as they are, as the URL standard
      // writes them: the second byte of "本" is "{".
      {"?q=" + kNihon, Encoding::kShiftJis, "?q=%93%FA%96{"},
      {"/" + kNihon + "/?q=" + kNihon + "&x=1#" + kNihon, Encoding::kShiftJis,
       "/" + kNihon + "/?q=%93%FA%96{&x=1#" + kNihon},
      {"https://shop.test/a?q=" + kNihon, Encoding::kEucJp, "https://shop.test/a?q=%C6%FC%CB%DC"},
      {"#top?q=" + kNihon, Encoding::kShiftJis, "#top?q=" + kNihon},
      {"/a?q=plain", Encoding::kShiftJis, "/a?q=plain"},
      {"?q=" + kNihon, Encoding::kUtf8, "?q=" + kNihon},
      {"?q=" + kNihon, Encoding::kUtf16Be, "?q=" + kNihon},
      // What the encoding cannot write is "&#N;" escaped as the URL
      // standard escapes it: its "#" starts no fragment, its "&" and ";"
      // part no query.
      {"?q=" + kNihon + "&r=" + kE, Encoding::kWindows1252, "?q=%26%2326085%3B%26%2326412%3B&r=%E9"},
      {"?q=a" + kE + kNihon, Encoding::kIso8859_2, "?q=a%E9%26%2326085%3B%26%2326412%3B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_query_in_document_encoding(c.href, c.encoding), c.expected) << c.href;
  }
}

}  // namespace
}  // namespace quarnel::core
