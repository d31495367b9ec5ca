#include "core/encoding/decoder.h"

#include <gtest/gtest.h>

#include "core/encoding/cjk_index.h"
#include "core/encoding/encoding.h"

namespace quarnel::core {
namespace {

using encoding_internal::CjkIndex;

constexpr const char* kFffd = "\xEF\xBF\xBD";

std::string operator""_b(const char* s, size_t n) {
  return std::string(s, n);
}

TEST(EncodingLabels, LookupTrimsAndIgnoresCase) {
  EXPECT_EQ(encoding_for_label("utf-8"), Encoding::kUtf8);
  EXPECT_EQ(encoding_for_label(" \t\n\f\rUTF8 \n"), Encoding::kUtf8);
  EXPECT_EQ(encoding_for_label("Latin1"), Encoding::kWindows1252);
  EXPECT_EQ(encoding_for_label("US-ASCII"), Encoding::kWindows1252);
  EXPECT_EQ(encoding_for_label("iso-8859-9"), Encoding::kWindows1254);
  EXPECT_EQ(encoding_for_label("GB2312"), Encoding::kGbk);
  EXPECT_EQ(encoding_for_label("x-sjis"), Encoding::kShiftJis);
  EXPECT_EQ(encoding_for_label("ucs-2"), Encoding::kUtf16Le);
  EXPECT_EQ(encoding_for_label("utf-16"), Encoding::kUtf16Le);
  EXPECT_EQ(encoding_for_label("iso-2022-kr"), Encoding::kReplacement);
  EXPECT_EQ(encoding_for_label("cseucpkdfmtjapanese"), Encoding::kEucJp);
  // Not labels: the replacement encoding's own name, other whitespace,
  // near misses, and the empty string.
  for (const char* bad : {"replacement", "\vutf-8", "utf-8\xC2\xA0", "utf-7", "latin-1", "", " ",
                          "cseucpkdfmtjapanese1", "utf_8"})
    EXPECT_EQ(encoding_for_label(bad), std::nullopt) << bad;
}

TEST(EncodingLabels, EveryNameIsALabelOfItself) {
  for (int i = 0; i < kEncodingCount; ++i) {
    auto e = static_cast<Encoding>(i);
    if (e == Encoding::kReplacement) continue;
    EXPECT_EQ(encoding_for_label(encoding_name(e)), e) << encoding_name(e);
  }
  EXPECT_EQ(encoding_name(Encoding::kShiftJis), "Shift_JIS");
  EXPECT_EQ(encoding_name(Encoding::kBig5), "Big5");
  EXPECT_EQ(encoding_name(Encoding::kGb18030), "gb18030");
  EXPECT_EQ(encoding_name(Encoding::kIso8859_8I), "ISO-8859-8-I");
}

// One U+FFFD per maximal subpart of an ill-formed sequence.
TEST(Decode, Utf8MaximalSubparts) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\x80"
       "b"_b,
       "a\uFFFDb"},
      {"\xC0\xAF"_b, "\uFFFD\uFFFD"},            // overlong lead is invalid alone
      {"\xE0\x80\xAF"_b, "\uFFFD\uFFFD\uFFFD"},  // E0 needs A0..BF next
      {"\xE0\xA0"_b, "\uFFFD"},                  // truncated: one error
      {"\xED\xA0\x80"_b, "\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xF0\x9F\x98"_b
       "A",
       "\uFFFDA"},                                         // truncated four-byte, then ASCII
      {"\xF4\x90\x80\x80"_b, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF5\xFF"_b, "\uFFFD\uFFFD"},
      {"\xEF\xBB\xBFx"_b, "\uFEFFx"},  // a BOM is text here
      {"\xF0\x9F\x98\x80"_b, "\U0001F600"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(decode(in, Encoding::kUtf8), want);
}

TEST(Decode, Utf16) {
  EXPECT_EQ(decode("A\0\x3D\xD8\x00\xDE"_b, Encoding::kUtf16Le), "A\U0001F600");
  EXPECT_EQ(decode("\0A\xD8\x3D\xDE\x00"_b, Encoding::kUtf16Be), "A\U0001F600");
  // A lone lead surrogate: error, and the next unit is read on its own.
  EXPECT_EQ(decode("\x3D\xD8"
                   "A\0"_b,
                   Encoding::kUtf16Le),
            "\uFFFDA");
  EXPECT_EQ(decode("\x3D\xD8\x3D\xD8\x00\xDE"_b, Encoding::kUtf16Le), "\uFFFD\U0001F600");
  EXPECT_EQ(decode("\x00\xDE"
                   "A"_b,
                   Encoding::kUtf16Le),
            "\uFFFD\uFFFD");  // lone trail, odd byte
  EXPECT_EQ(decode("\x3D\xD8"
                   "A"_b,
                   Encoding::kUtf16Le),
            "\uFFFD");  // one error at the end
  EXPECT_EQ(decode("\xFF\xFE"
                   "A\0"_b,
                   Encoding::kUtf16Le),
            "\uFEFFA");
}

TEST(Decode, SingleByteFollowsTheStandardsIndexes) {
  // windows-1252: 0x80 is the euro sign but 0x81 stays U+0081 (ICU leaves
  // it unmapped); latin1 and ascii labels mean this encoding.
  EXPECT_EQ(decode("\x80\x81\x8D\x8F\x90\x9D\xFF"_b, Encoding::kWindows1252),
            "\u20AC\u0081\u008D\u008F\u0090\u009D\u00FF");
  EXPECT_EQ(decode("\xDB\xFC"_b, Encoding::kWindows874), std::string(kFffd) + kFffd);
  EXPECT_EQ(decode("\x1A\x1C\x7F\xFF"_b, Encoding::kIbm866), "\x1A\x1C\x7F\u00A0");
  EXPECT_EQ(decode("\xAE\xBE"_b, Encoding::kKoi8U), "\u045E\u040E");
  EXPECT_EQ(decode("\xAA"_b, Encoding::kWindows1253), kFffd);
  EXPECT_EQ(decode("\xCA"_b, Encoding::kWindows1255), "\u05BA");
  EXPECT_EQ(decode("\xA4\xA5"_b, Encoding::kIso8859_16), "\u20AC\u201E");
  EXPECT_EQ(decode("\xA1"_b, Encoding::kIso8859_3), "\u0126");
  EXPECT_EQ(decode("\xA5"_b, Encoding::kIso8859_3), kFffd);
  EXPECT_EQ(decode("A\x80\xFF"_b, Encoding::kXUserDefined), "A\uF780\uF7FF");
  EXPECT_EQ(decode("anything"_b, Encoding::kReplacement), kFffd);
  EXPECT_EQ(decode(""_b, Encoding::kReplacement), "");
}

TEST(Decode, Gb18030AndGbk) {
  EXPECT_EQ(decode("\x80"_b, Encoding::kGbk), "\u20AC");
  EXPECT_EQ(decode("\xA1\xA1"_b, Encoding::kGb18030), "\u3000");
  EXPECT_EQ(decode("\xA6\xD9\xFE\x59"_b, Encoding::kGb18030), "\uFE10\u9FB4");  // GB18030-2022
  EXPECT_EQ(decode("\x81\x30\x81\x30"_b, Encoding::kGb18030), "\u0080");
  EXPECT_EQ(decode("\x84\x31\xA4\x39"_b, Encoding::kGb18030), "\uFFFF");
  EXPECT_EQ(decode("\x90\x30\x81\x30"_b, Encoding::kGb18030), "\U00010000");
  EXPECT_EQ(decode("\xE3\x32\x9A\x35"_b, Encoding::kGb18030), "\U0010FFFF");
  EXPECT_EQ(decode("\x81\x35\xF4\x37"_b, Encoding::kGb18030), "\uE7C7");  // pointer 7457
  EXPECT_EQ(decode("\x84\x31\xA5\x30"_b, Encoding::kGb18030), kFffd);     // past 39419
  // A bad third byte hands the second back: "0" then "A" read again.
  EXPECT_EQ(decode("\x81\x30"
                   "A"_b,
                   Encoding::kGb18030),
            std::string(kFffd) + "0A");
  // A bad fourth byte hands back the last three: "0", then 0x81 0x41.
  EXPECT_EQ(decode("\x81\x30\x81"
                   "A"_b,
                   Encoding::kGb18030),
            std::string(kFffd) + "0\u4E04");
  EXPECT_EQ(decode("\x81\x7F"_b, Encoding::kGb18030), std::string(kFffd) + "\x7F");
  EXPECT_EQ(decode("\x81"_b, Encoding::kGb18030), kFffd);
  EXPECT_EQ(decode("\xFF"_b, Encoding::kGb18030), kFffd);
}

TEST(Decode, Big5) {
  EXPECT_EQ(decode("\xA4\x40"_b, Encoding::kBig5), "\u4E00");
  EXPECT_EQ(decode("\x88\x62\x88\x64"_b, Encoding::kBig5), "\u00CA\u0304\u00CA\u030C");
  EXPECT_EQ(decode("\x87\x40"_b, Encoding::kBig5), "\u43F0");  // HKSCS
  EXPECT_EQ(decode("\x88\x40"_b, Encoding::kBig5), "\u31C0");  // ICU has it in the PUA
  EXPECT_EQ(decode("\xF9\xFE"_b, Encoding::kBig5), "\uFFED");
  EXPECT_EQ(decode("\x80"_b, Encoding::kBig5), kFffd);
  // No entry (ICU's PUA dropped); an ASCII trail byte is read again.
  EXPECT_EQ(decode("\x81\x40"_b, Encoding::kBig5), std::string(kFffd) + "@");
  EXPECT_EQ(decode("\xA1\x30"_b, Encoding::kBig5), std::string(kFffd) + "0");
  EXPECT_EQ(decode("\xA1\x80"_b, Encoding::kBig5), kFffd);
}

TEST(Decode, Japanese) {
  EXPECT_EQ(decode("\x82\xA0\x81\x5F\x5C\x7E\x80\xA1\xDF"_b, Encoding::kShiftJis),
            "\u3042\uFF3C\\~\u0080\uFF61\uFF9F");
  EXPECT_EQ(decode("\xF0\x40"_b, Encoding::kShiftJis), "\uE000");  // user-defined row
  EXPECT_EQ(decode("\xFA\x40"_b, Encoding::kShiftJis), "\u2170");  // IBM extension
  EXPECT_EQ(decode("\x82"
                   "A"_b,
                   Encoding::kShiftJis),
            std::string(kFffd) + "A");
  EXPECT_EQ(decode("\xA0\xFD"_b, Encoding::kShiftJis), std::string(kFffd) + kFffd);

  EXPECT_EQ(decode("\xA4\xA2\x8E\xB1\x8F\xA2\xAF"_b, Encoding::kEucJp), "\u3042\uFF71\u02D8");
  EXPECT_EQ(decode("\x8F\xF3\xF3"_b, Encoding::kEucJp), kFffd);  // ICU's extra Roman numeral
  EXPECT_EQ(decode("\xA4"
                   "A"_b,
                   Encoding::kEucJp),
            std::string(kFffd) + "A");
  EXPECT_EQ(decode("\x8F\xA2"_b, Encoding::kEucJp), kFffd);

  const std::pair<std::string, std::string> jis[] = {
      {"\x1B$B$\"\x1B(BA"_b, "\u3042A"},
      {"\x1B(J\\~"_b, "\u00A5\u203E"},
      {"\x1B(I\x21"_b, "\uFF61"},
      {"\x1B(B\x1B(BA"_b, "\uFFFDA"},   // an escape right after an escape is an error
      {"\x1B$B$"_b, "\uFFFD"},          // lead byte then the end
      {"\x1B$B$\x1B(BA"_b, "\uFFFDA"},  // escape in the trail position
      {"\x1B(X"_b, "\uFFFD(X"},         // unknown escape: lead and byte read again
      {"\x1B"_b, "\uFFFD"},
      {"\x0E\x80"_b, "\uFFFD\uFFFD"},
  };
  for (const auto& [in, want] : jis) EXPECT_EQ(decode(in, Encoding::kIso2022Jp), want);
}

TEST(Decode, EucKr) {
  EXPECT_EQ(decode("\xB0\xA1\x81\x41"_b, Encoding::kEucKr), "\uAC00\uAC02");
  EXPECT_EQ(decode("\xC9\xA1"_b, Encoding::kEucKr), kFffd);  // user-defined: no entry
  EXPECT_EQ(decode("\x81"
                   "A"_b,
                   Encoding::kEucKr),
            "\uAC02");
  EXPECT_EQ(decode("\x81\x20"_b, Encoding::kEucKr), std::string(kFffd) + " ");
  EXPECT_EQ(decode("\x80"_b, Encoding::kEucKr), kFffd);
}

TEST(Decode, BomSniffing) {
  EXPECT_EQ(decode_with_bom_sniffing("\xEF\xBB\xBFhi"_b, Encoding::kWindows1252), "hi");
  EXPECT_EQ(decode_with_bom_sniffing("\xFF\xFEh\0"_b, Encoding::kUtf8), "h");
  EXPECT_EQ(decode_with_bom_sniffing("\xFE\xFF\0h"_b, Encoding::kUtf8), "h");
  EXPECT_EQ(decode_with_bom_sniffing("\xE9"_b, Encoding::kWindows1252), "\u00E9");
  EXPECT_EQ(sniff_bom("\xEF\xBB"_b), std::nullopt);
}

// The indexes built from ICU plus corrections must equal the standard's,
// entry for entry; the checksums were computed from the standard's index
// files (with GB18030-2022) by testdata/generate_tables.js.
TEST(CjkIndex, EqualsTheStandardsIndexes) {
  using encoding_internal::cjk_index_checksum;
  EXPECT_EQ(cjk_index_checksum(CjkIndex::kJis0208), 0xf7deec2d06477726u);
  EXPECT_EQ(cjk_index_checksum(CjkIndex::kJis0212), 0xaee2b89fb7807f1cu);
  EXPECT_EQ(cjk_index_checksum(CjkIndex::kEucKr), 0x5dab56cc6213a925u);
  EXPECT_EQ(cjk_index_checksum(CjkIndex::kGb18030), 0x55257293285488deu);
  EXPECT_EQ(cjk_index_checksum(CjkIndex::kBig5), 0xe5ab484d6cb701eau);
}

}  // namespace
}  // namespace quarnel::core
