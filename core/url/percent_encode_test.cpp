/*
 * Checks the encode table against separately written sets, then encoding, decoding and form
 * parsing on small literal strings. The form tests also exercise the percent codec in context,
 * ending with a round trip from fields to text and back.
 */
#include "core/url/percent_encode.h"

#include <gtest/gtest.h>

#include "core/url/form_urlencoded.h"

namespace quarnel::core {
namespace {

// The printable ASCII each set encodes, spelled out from the URL Standard,
// so the table that builds the sets is checked byte for byte.
TEST(PercentEncode, SetsMatchTheStandard) {
  const std::pair<EncodeSet, std::string_view> sets[] = {
      {EncodeSet::kC0Control, ""},
      {EncodeSet::kFragment, " \"<>`"},
      {EncodeSet::kQuery, " \"#<>"},
      {EncodeSet::kSpecialQuery, " \"#'<>"},
      {EncodeSet::kPath, " \"#<>?`{}"},
      {EncodeSet::kUserinfo, " \"#/:;<=>?@[\\]^`{|}"},
      {EncodeSet::kComponent, " \"#$%&+,/:;<=>?@[\\]^`{|}"},
      {EncodeSet::kFormUrlencoded, " !\"#$%&'()+,/:;<=>?@[\\]^`{|}~"},
  };
  for (const auto& [set, printable] : sets) {
    for (int b = 0; b < 256; ++b) {
      // The range tests come first, so find only decides for bytes 0x20 to 0x7E.
      bool want = b < 0x20 || b > 0x7E || printable.find(char(b)) != std::string_view::npos;
      EXPECT_EQ(in_encode_set(static_cast<unsigned char>(b), set), want)
          << "set " << int(set) << " byte " << b;
    }
  }
}

TEST(PercentEncode, EncodesBytesOfUtf8) {
  EXPECT_EQ(percent_encode("a b/ü\x7f", EncodeSet::kPath), "a%20b/%C3%BC%7F");
  EXPECT_EQ(percent_encode("a b/", EncodeSet::kComponent), "a%20b%2F");
  std::string plus;
  // The space turns into a plus while the literal plus becomes %2B, which keeps the two distinct
  // for a decoder.
  percent_encode_append("a b+c", EncodeSet::kFormUrlencoded, plus, true);
  EXPECT_EQ(plus, "a+b%2Bc");
}

TEST(PercentDecode, DecodesOnlyWellFormedEscapes) {
  // In %%41 the first percent sign is kept and scanning resumes at the second, which starts a
  // valid escape. The %00 case gives its length explicitly because a plain literal would end at
  // the NUL.
  const std::pair<const char*, std::string_view> cases[] = {
      {"%41%62c", "Abc"}, {"%", "%"},      {"%4", "%4"}, {"%4g", "%4g"},
      {"%%41", "%A"},     {"%c3%BC", "ü"}, {"a%", "a%"}, {"%00", std::string_view("\0", 1)},
      {"%zz%2", "%zz%2"},
  };
  for (const auto& [input, want] : cases) EXPECT_EQ(percent_decode(input), want) << input;
  EXPECT_EQ(percent_decode("%FF"), "\xFF");
  // Both the stray byte FF and the lead byte C3 cut off by the end of input become U+FFFD.
  EXPECT_EQ(percent_decode_to_utf8("%FFa%C3"),
            "\xEF\xBF\xBD"
            "a\xEF\xBF\xBD");
}

TEST(FormUrlencoded, ParsesQueries) {
  FormFields want = {{"a", "1"},   {"b c", "d+e"}, {"", "x"},
                     {"flag", ""}, {"k", "v=w"},   {"\xEF\xBF\xBD", "ü"}};
  // Empty pieces between ampersands yield no field, but =x yields one with an empty name. Only the
  // first equals sign splits, so k gets v=w.
  EXPECT_EQ(parse_form_urlencoded("a=1&&b+c=d%2Be&=x&flag&k=v=w&%FF=%C3%BC&"), want);
  EXPECT_TRUE(parse_form_urlencoded("").empty());
  EXPECT_TRUE(parse_form_urlencoded("&&").empty());
}

TEST(FormUrlencoded, SerializesAndReadsBack) {
  // The empty pair is written as a lone equals sign, which is what lets it survive the read back.
  FormFields fields = {{"q", "café & crème"}, {"a b", "*-._~!"}, {"", ""}};
  std::string text = serialize_form_urlencoded(fields);
  EXPECT_EQ(text, "q=caf%C3%A9+%26+cr%C3%A8me&a+b=*-._%7E%21&=");
  EXPECT_EQ(parse_form_urlencoded(text), fields);
}

}  // namespace
}  // namespace quarnel::core
