// Link texts of pages in legacy encodings against the decoder oracles:
// each page declares its charset by a label as sites write it; the
// Encoding Standard's decoder of that label (@exodus/bytes) must read every
// link's bytes as we do once the page's encoding is chosen.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <random>

#include "core/encoding/decoder.h"
#include "core/testing/node_oracle.h"
#include "core/testing/test_data.h"
#include "core/text/unicode.h"
#include "mirror/html.h"
#include "testing/oracle.h"

namespace quarnel::mirror {
namespace {

// The test's bytes need not be valid UTF-8, so they travel through JSON as hex. The loop variable
// is unsigned to keep both indexes within 0 to 15: byte 0xE9 gives "e9".
std::string to_hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Takes whole pairs only, so an odd last digit is dropped; std::stoi throws on a pair that does
// not start with a hex digit.
std::string from_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

TEST(LinkTextOracle, LegacyEncodingsReadAsTheStandardDecoderReadsThem) {
  auto node = core::testing::find_node();
  QUARNEL_NEEDS_ORACLE(node.has_value(), "node", testing::apt_install("nodejs npm"));
  const char* kLabels[] = {"latin1",     "shift_jis", "ks_c_5601-1987", "gb2312", "koi8-r",
                           "cp1251",     "big5",      "iso-8859-2",     "euc-jp", "windows-874",
                           "iso-8859-8", "utf-8",     "x-mac-cyrillic"};
  // The fixed seed gives the same 13 * 20 = 260 cases on each run, so a failure can be repeated.
  std::mt19937 rng(29);
  struct Case {
    std::string label;
    std::string document;
    HtmlLinkRef ref;
    std::string value;
  };
  std::vector<Case> cases;
  std::vector<std::string> lines;
  for (const char* label : kLabels) {
    for (int k = 0; k < 20; ++k) {
      // Bytes of every range, but no quote that would end the value.
      std::string value = "/p/";
      const int n = 1 + rng() % 12;
      for (int i = 0; i < n; ++i) {
        // About a third of the bytes are ASCII letters and the rest 0x80 to 0xFF, so multi-byte
        // encodings also meet broken sequences and a lead byte right before the closing quote.
        char c = static_cast<char>(rng() % 3 == 0 ? 'a' + rng() % 26 : 0x80 + rng() % 128);
        if (c == '"') c = 'q';
        value.push_back(c);
      }
      const std::string document = std::string("<html><head><meta charset=\"") + label +
                                   "\"></head><body><a href=\"" + value + "\">x</a></body></html>";
      const HtmlScan scan = scan_html(document, TagFilter());
      ASSERT_EQ(scan.links.size(), 1u);
      // The reference is kept together with its document because link_text later reads the link
      // out of that same text.
      cases.push_back({label, document, scan.links[0], value});
      boost::json::object o;
      o["label"] = label;
      o["bytes"] = to_hex(value);
      lines.push_back(boost::json::serialize(o));
    }
  }
  auto output = core::testing::run_node(
      *node, core::testing::source_dir() / "core/encoding/testdata/node_text_decoder_oracle.js",
      lines);
  ASSERT_TRUE(output.has_value()) << "the node oracle did not run";
  // Answers are matched to cases by position, so the counts must agree before the loop indexes
  // them.
  ASSERT_EQ(output->size(), cases.size());
  bool has_reference = false;
  int failures = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const boost::json::value answer = boost::json::parse((*output)[i]);
    has_reference = answer.at("has_reference").as_bool();
    // An answer without a reference decoder ends the comparison; the check after the loop then
    // deals with the missing package.
    if (!has_reference) break;
    const boost::json::value& reference = answer.at("reference");
    ASSERT_TRUE(reference.is_string()) << "the reference decoder lacks " << c.label;
    const std::string decoded = from_hex(reference.as_string());
    // The oracle is given only the raw value bytes, so attribute decoding and trimming are applied
    // to its answer here, before it is compared with link_text.
    const std::string expected(core::text::trim_white_space(decode_attribute_value(decoded)));
    // No charset is passed, as if no header had named one, which leaves the choice to the document
    // and its meta label.
    const core::Encoding chosen = choose_encoding(std::nullopt, c.document, FileKind::html);
    const std::string ours = link_text(c.ref, c.document, chosen);
    // The count goes up only on a mismatch. Details are printed for the first 20, while later ones
    // still count towards the total checked at the end.
    if (ours != expected && ++failures <= 20) {
      ADD_FAILURE() << c.label << " bytes " << to_hex(c.value) << " (chose "
                    << core::encoding_name(chosen) << ")\n  reference: " << to_hex(expected)
                    << "\n  ours: " << to_hex(ours);
    }
  }
  QUARNEL_NEEDS_ORACLE(has_reference, "@exodus/bytes (the reference decoder)",
                       testing::npm_install("@exodus/bytes@1.16.0"));
  EXPECT_EQ(failures, 0) << "of " << cases.size();
}

}  // namespace
}  // namespace quarnel::mirror
