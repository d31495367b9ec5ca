/*
 * Runs tables of raw bytes through the decoders and compares the text and the encoding chosen.
 * Each row sets two sources against each other, or leaves all but one out, so together the rows
 * pin the order in which choose_encoding asks them. Style sheets are checked twice, through
 * decode_style_sheet and through choose_style_sheet_encoding with the label taken out by hand. The
 * two label readers, for Content-Type and for meta, are then tested alone.
 */
#include "parse/charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quarnel::parse {
namespace {

using core::Encoding;

// `body` holds the bytes as fetched and `text` the expected UTF-8. An absent content_type means no
// header at all, which differs from a header without a charset.
struct DecodeCase {
  std::string name;
  std::string body;
  std::optional<std::string> content_type;
  std::string text;
  Encoding encoding;
  bool from_bom;
};

TEST(DecodeHtml, ChoosesTheEncodingLikeABrowser) {
  // The lone E9 is é in windows-1252, the encoding browsers use for the label iso-8859-1, and is
  // not valid UTF-8. The expected C3 A9 therefore shows that the bytes were converted, not passed
  // through.
  const std::string meta_latin = "<meta charset=iso-8859-1><p>caf\xE9";
  // Bodies with zero bytes are built with an explicit length, as a plain literal would end at the
  // first zero: the UTF-16 row has 2 bytes of mark and 4 of text. In the row with 4100 spaces the
  // meta element starts past the 4096 bytes searched, so the valid bytes give UTF-8.
  const DecodeCase cases[] = {
      {"empty", "", std::nullopt, "", Encoding::kUtf8, false},
      {"utf-8 mark beats the header", "\xEF\xBB\xBF<p>caf\xC3\xA9", "text/html; charset=iso-8859-1",
       "<p>caf\xC3\xA9", Encoding::kUtf8, true},
      {"utf-16le mark", std::string("\xFF\xFE" "a\0b\0", 6), std::nullopt, "ab",
       Encoding::kUtf16Le, true},
      {"bare utf-16le mark", "\xFF\xFE", std::nullopt, "", Encoding::kUtf16Le, true},
      {"header charset", "\x82\xA0", "text/html; charset=Shift_JIS", "\xE3\x81\x82",
       Encoding::kShiftJis, false},
      {"quoted header charset", "x", "text/html; charset = \"koi8-r\"", "x", Encoding::kKoi8R,
       false},
      {"unknown header label falls to the meta", meta_latin, "text/html; charset=bogus",
       "<meta charset=iso-8859-1><p>caf\xC3\xA9", Encoding::kWindows1252, false},
      {"meta utf-16 reads as utf-8", "<meta charset=utf-16><p>x", std::nullopt,
       "<meta charset=utf-16><p>x", Encoding::kUtf8, false},
      {"header utf-16 is honoured", std::string("a\0", 2), "text/html;charset=utf-16", "a",
       Encoding::kUtf16Le, false},
      {"single e9 byte", "\xE9", std::nullopt, "\xC3\xA9", Encoding::kWindows1252, false},
      {"valid utf-8", "caf\xC3\xA9", std::nullopt, "caf\xC3\xA9", Encoding::kUtf8, false},
      {"meta after 4096 bytes is not seen", std::string(4100, ' ') + "<meta charset=koi8-r>",
       std::nullopt, std::string(4100, ' ') + "<meta charset=koi8-r>", Encoding::kUtf8, false},
      {"replacement encoding", "abc", "text/html; charset=iso-2022-kr", "\xEF\xBF\xBD",
       Encoding::kReplacement, false},
  };
  for (const DecodeCase& c : cases) {
    // Only views the row's string, which lives as long as the table.
    const std::optional<std::string_view> type =
        c.content_type ? std::optional<std::string_view>(*c.content_type) : std::nullopt;
    const DecodedHtml got = decode_html(c.body, type);
    EXPECT_EQ(got.text, c.text) << c.name;
    EXPECT_EQ(got.encoding, c.encoding) << c.name;
    EXPECT_EQ(got.from_bom, c.from_bom) << c.name;
  }
}

// Like DecodeCase, with the linking document's encoding as a further source; from_bom is not
// compared here.
struct StyleSheetCase {
  std::string name;
  std::string body;
  std::optional<std::string> content_type;
  std::optional<Encoding> fallback;  // the linking document's encoding
  std::string text;
  Encoding encoding;
};

TEST(DecodeStyleSheet, TheLinkingDocumentsEncodingComesAfterTheSheetsOwnDeclarations) {
  // "url(/img/日本.png)" in Shift_JIS: not valid UTF-8.
  const std::string sjis = "url(/img/\x93\xFA\x96\x7B.png)";
  // The same text in UTF-8. The Shift_JIS bytes 93 FA 96 7B end in the code of '{', which is why
  // the windows-1252 row expects a brace in its text.
  const std::string nihon = "url(/img/\xE6\x97\xA5\xE6\x9C\xAC.png)";
  // The rows with a fallback show that it is not weighed against the bytes: C3 A9 is valid UTF-8,
  // yet with windows-1252 it becomes two characters, C3 83 C2 A9. Likewise a lone E9 under a
  // UTF-16 fallback is read as UTF-8 and gives U+FFFD, not the é that windows-1252 would give.
  const StyleSheetCase cases[] = {
      {"fallback reads an undeclared sheet", sjis, "text/css", Encoding::kShiftJis, nihon,
       Encoding::kShiftJis},
      {"fallback beats valid utf-8", "a{content:'\xC3\xA9'}", std::nullopt, Encoding::kWindows1252,
       "a{content:'\xC3\x83\xC2\xA9'}", Encoding::kWindows1252},
      {"utf-16 fallback reads as utf-8", "a{content:'\xC3\xA9'}", std::nullopt, Encoding::kUtf16Le,
       "a{content:'\xC3\xA9'}", Encoding::kUtf8},
      {"utf-16be fallback reads as utf-8", "\xE9", std::nullopt, Encoding::kUtf16Be, "\xEF\xBF\xBD",
       Encoding::kUtf8},
      {"byte-order mark beats the fallback", "\xEF\xBB\xBF" + nihon, std::nullopt,
       Encoding::kShiftJis, nihon, Encoding::kUtf8},
      {"header charset beats the fallback", "\xE9", "text/css; charset=iso-8859-1",
       Encoding::kShiftJis, "\xC3\xA9", Encoding::kWindows1252},
      {"@charset beats the fallback", "@charset \"koi8-r\";\xC1", std::nullopt, Encoding::kShiftJis,
       "@charset \"koi8-r\";\xD0\xB0", Encoding::kKoi8R},
      {"@charset utf-16 beats the fallback as utf-8", "@charset \"utf-16\";\xC3\xA9", std::nullopt,
       Encoding::kShiftJis, "@charset \"utf-16\";\xC3\xA9", Encoding::kUtf8},
      {"unknown header label falls to the fallback", sjis, "text/css; charset=bogus",
       Encoding::kShiftJis, nihon, Encoding::kShiftJis},
      {"without a fallback: windows-1252", sjis, "text/css", std::nullopt,
       "url(/img/\xE2\x80\x9C\xC3\xBA\xE2\x80\x93{.png)", Encoding::kWindows1252},
      {"without a fallback: valid utf-8", nihon, std::nullopt, std::nullopt, nihon,
       Encoding::kUtf8},
  };
  for (const StyleSheetCase& c : cases) {
    const std::optional<std::string_view> type =
        c.content_type ? std::optional<std::string_view>(*c.content_type) : std::nullopt;
    const DecodedHtml got = decode_style_sheet(c.body, type, c.fallback);
    EXPECT_EQ(got.text, c.text) << c.name;
    EXPECT_EQ(got.encoding, c.encoding) << c.name;
    // Takes the label out the way decode_style_sheet does, so that the choice made without
    // decoding is held to the same expected encoding. `label` has to stay in scope, since
    // `declared` points into it.
    std::optional<std::string> label;
    if (type) label = charset_from_content_type(*type);
    const std::optional<std::string_view> declared =
        label ? std::optional<std::string_view>(*label) : std::nullopt;
    EXPECT_EQ(choose_style_sheet_encoding(c.body, declared, c.fallback).encoding, c.encoding)
        << c.name;
  }
}

TEST(CharsetFromContentType, TakesTheFirstCharsetOnly) {
  // Absent and empty come out alike: charset= with nothing behind it gives no label, not an empty
  // one. The comma row shows that a list is cut after its first entry.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"text/html; charset=UTF-8", "utf-8"},
      {"text/html; charset='latin1'", "latin1"},
      {"text/html; charset = \"gbk\" ; x=y", "gbk"},
      {"text/html; x-charset=koi8-r", "koi8-r"},
      {"text/html; charsetx=1; charset=utf-8", std::nullopt},
      {"text/html; charset=", std::nullopt},
      {"text/html", std::nullopt},
      {"text/html; charset=utf-8,foo", "utf-8"},
  };
  for (const auto& [value, want] : cases) {
    EXPECT_EQ(charset_from_content_type(value), want) << value;
  }
}

TEST(SniffMetaCharset, ReadsEveryFormOfDeclaration) {
  // Tag and attribute match in any case, and the label comes back in lower case.
  EXPECT_EQ(sniff_meta_charset("<META CHARSET=\"Windows-1251\">"), "windows-1251");
  EXPECT_EQ(sniff_meta_charset(
                "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">"),
            "euc-jp");
  // The meta tag closes before charset= appears, so the words in the paragraph are not taken for a
  // declaration.
  EXPECT_EQ(sniff_meta_charset("<meta name=x><p>charset=utf-8"), std::nullopt);
  EXPECT_EQ(sniff_meta_charset("<p>no meta here"), std::nullopt);
}

}  // namespace
}  // namespace quarnel::parse
