// Differential test of the decoders against Node: random bytes and
// near-valid sequences in every encoding, decoded in replacement mode.
//
// Two oracles answer. @exodus/bytes, a conforming implementation installed
// by scripts/install-deps, must agree on every case in every encoding.
// Node's own TextDecoder (stock ICU) must agree where it follows the
// standard; in the encodings listed in kNodeBuiltinDeparts it does not
// (e.g. it reads windows-1252 as ISO-8859-1, Big5 without HKSCS, and drops
// the bytes of a broken ISO-2022-JP escape), so
// there its disagreements are only counted.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <random>
#include <set>

#include "core/encoding/decoder.h"
#include "core/encoding/encoding.h"
#include "core/testing/node_oracle.h"
#include "core/testing/test_data.h"
#include "testing/oracle.h"

namespace quarnel::core {
namespace {

namespace json = boost::json;

// Where Node 20's built-in TextDecoder is not the standard's decoder.
const std::set<Encoding> kNodeBuiltinDeparts = {
    Encoding::kIbm866,       Encoding::kKoi8U,       Encoding::kWindows874, Encoding::kWindows1252,
    Encoding::kWindows1253,  Encoding::kWindows1255, Encoding::kGbk,        Encoding::kBig5,
    Encoding::kEucJp,        Encoding::kShiftJis,    Encoding::kEucKr,      Encoding::kIso8859_16,
    Encoding::kXUserDefined, Encoding::kIso2022Jp,
};

std::string to_hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Byte strings built from units each encoding's decoder has a branch for.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  std::string bytes(Encoding e) {
    std::string s;
    if (rng_() % 4 == 0) {  // plain random bytes
      int n = rng_() % 24;
      for (int i = 0; i < n; ++i) s.push_back(char(rng_()));
      return s;
    }
    int units = 1 + rng_() % 10;
    for (int i = 0; i < units; ++i) unit(e, s);
    if (!s.empty() && rng_() % 4 == 0) s.pop_back();  // truncate the last sequence
    return s;
  }

 private:
  uint8_t range(int lo, int hi) { return uint8_t(lo + rng_() % (hi - lo + 1)); }
  // Mostly inside [lo, hi], sometimes just outside it.
  uint8_t near(int lo, int hi) {
    switch (rng_() % 8) {
      case 0:
        return uint8_t(lo - 1);
      case 1:
        return uint8_t(hi + 1);
      case 2:
        return uint8_t(rng_());
      default:
        return range(lo, hi);
    }
  }

  void utf8_code_point(std::string& s) {
    static const uint32_t kTops[] = {0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
    uint32_t cp = rng_() % (kTops[rng_() % 4] + 1);
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    std::string enc;
    if (cp < 0x80)
      enc.push_back(char(cp));
    else if (cp < 0x800)
      enc += {char(0xC0 | cp >> 6), char(0x80 | (cp & 63))};
    else if (cp < 0x10000)
      enc += {char(0xE0 | cp >> 12), char(0x80 | ((cp >> 6) & 63)), char(0x80 | (cp & 63))};
    else
      enc += {char(0xF0 | cp >> 18), char(0x80 | ((cp >> 12) & 63)), char(0x80 | ((cp >> 6) & 63)),
              char(0x80 | (cp & 63))};
    if (enc.size() > 1 && rng_() % 5 == 0) enc.resize(1 + rng_() % (enc.size() - 1));  // truncated
    if (rng_() % 10 == 0) enc[rng_() % enc.size()] = char(rng_());                     // damaged
    s += enc;
  }

  void unit(Encoding e, std::string& s) {
    if (rng_() % 5 == 0) {  // ASCII, including controls and the bytes decoders special-case
      static const char kAscii[] = "A z~\\\x1B\x0E\x0F\x7F\x00$(@BJI0";
      s.push_back(kAscii[rng_() % (sizeof kAscii - 1)]);
      return;
    }
    switch (e) {
      case Encoding::kUtf8:
        utf8_code_point(s);
        return;
      case Encoding::kUtf16Le:
      case Encoding::kUtf16Be: {
        static const uint16_t kUnits[] = {0x0041, 0x00E9, 0x4E00, 0xD83D, 0xDE00,
                                          0xDBFF, 0xDC00, 0xFEFF, 0xFFFF};
        uint16_t u = rng_() % 3 == 0 ? uint16_t(rng_()) : kUnits[rng_() % std::size(kUnits)];
        char hi = char(u >> 8), lo = char(u & 0xFF);
        if (e == Encoding::kUtf16Le)
          s += {lo, hi};
        else
          s += {hi, lo};
        return;
      }
      case Encoding::kGbk:
      case Encoding::kGb18030:
        if (rng_() % 3 == 0) {  // four bytes
          s += {char(near(0x81, 0xFE)), char(near(0x30, 0x39)), char(near(0x81, 0xFE)),
                char(near(0x30, 0x39))};
        } else {
          s += {char(near(0x80, 0xFF)), char(near(0x40, 0xFE))};
        }
        return;
      case Encoding::kBig5:
        s += {char(near(0x81, 0xFE)), char(near(0x40, 0xFE))};
        return;
      case Encoding::kEucKr:
        s += {char(near(0x81, 0xFE)), char(near(0x41, 0xFE))};
        return;
      case Encoding::kShiftJis:
        s += {char(near(0x80, 0xFC)), char(near(0x40, 0xFC))};
        return;
      case Encoding::kEucJp:
        switch (rng_() % 3) {
          case 0:
            s += {char(0x8E), char(near(0xA1, 0xDF))};
            return;
          case 1:
            s += {char(0x8F), char(near(0xA1, 0xFE)), char(near(0xA1, 0xFE))};
            return;
          default:
            s += {char(near(0xA1, 0xFE)), char(near(0xA1, 0xFE))};
            return;
        }
      case Encoding::kIso2022Jp: {
        static const char* kEscapes[] = {"\x1B$B", "\x1B$@", "\x1B(B", "\x1B(J", "\x1B(I",
                                         "\x1B(",  "\x1B$",  "\x1B(X", "\x1B"};
        if (rng_() % 3 == 0)
          s += kEscapes[rng_() % std::size(kEscapes)];
        else
          s += {char(near(0x21, 0x7E)), char(near(0x21, 0x7E))};
        return;
      }
      default:
        s.push_back(char(range(0x80, 0xFF)));
        return;  // single-byte and the rest
    }
  }

  std::mt19937 rng_;
};

TEST(DecoderDifferential, MatchesNodeTextDecoder) {
  auto node = testing::find_node();
  QUARNEL_NEEDS_ORACLE(node.has_value(), "node", ::quarnel::testing::apt_install("nodejs npm"));

  const int kPerEncoding = getenv("QUARNEL_DIFF_CASES") ? atoi(getenv("QUARNEL_DIFF_CASES")) : 100;
  Generator gen(7);
  struct Case {
    Encoding encoding;
    std::string bytes;
  };
  std::vector<Case> cases;
  std::vector<std::string> lines;
  for (int i = 0; i < kEncodingCount; ++i) {
    auto e = static_cast<Encoding>(i);
    // TextDecoder refuses the replacement encoding's labels by design; the
    // unit tests cover its one rule.
    if (e == Encoding::kReplacement) continue;
    for (int k = 0; k < kPerEncoding; ++k) {
      cases.push_back({e, gen.bytes(e)});
      json::object o;
      o["label"] = encoding_name(e);
      o["bytes"] = to_hex(cases.back().bytes);
      lines.push_back(json::serialize(o));
    }
  }
  auto output = testing::run_node(
      *node, testing::source_dir() / "core/encoding/testdata/node_text_decoder_oracle.js", lines);
  ASSERT_TRUE(output.has_value()) << "the node oracle did not run";
  ASSERT_EQ(output->size(), cases.size());

  int failures = 0;
  bool has_reference = false;
  std::map<Encoding, int> builtin_departures;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    json::value answer = json::parse((*output)[i]);
    std::string ours = to_hex(decode(c.bytes, c.encoding));
    has_reference = answer.at("has_reference").as_bool();
    const json::value& reference = answer.at("reference");
    const json::value& builtin = answer.at("builtin");
    auto report = [&](const char* oracle, const json::value& want) {
      if (++failures <= 30)
        ADD_FAILURE() << encoding_name(c.encoding) << " bytes " << to_hex(c.bytes) << "\n  "
                      << oracle << ": " << testing::str(want) << "\n  ours: " << ours;
    };
    if (has_reference) {
      EXPECT_TRUE(reference.is_string())
          << "the reference decoder lacks " << encoding_name(c.encoding);
      if (reference.is_string() && testing::str(reference) != ours) report("reference", reference);
    }
    bool builtin_differs = !builtin.is_string() || testing::str(builtin) != ours;
    if (kNodeBuiltinDeparts.count(c.encoding)) {
      builtin_departures[c.encoding] += builtin_differs;
    } else if (builtin_differs) {
      report("node builtin", builtin);
    }
  }
  EXPECT_EQ(failures, 0) << "of " << cases.size() << " cases";
  for (const auto& [e, n] : builtin_departures)
    std::cout << "Node's built-in TextDecoder differs from the standard in " << encoding_name(e)
              << ": " << n << " of " << kPerEncoding << " cases\n";
  // Without the reference decoder the encodings where Node's own TextDecoder
  // departs from the standard were checked by nothing.
  QUARNEL_NEEDS_ORACLE(has_reference, "@exodus/bytes (the reference decoder)",
                       ::quarnel::testing::npm_install("@exodus/bytes@1.16.0"));
}

// Every label, in the spellings a page may use, names the same encoding for
// us as for both oracles (TextDecoder refuses the replacement encoding and,
// in Node, the encodings it lacks: those are checked with the reference).
TEST(DecoderDifferential, LabelsMatchNode) {
  auto node = testing::find_node();
  QUARNEL_NEEDS_ORACLE(node.has_value(), "node", ::quarnel::testing::apt_install("nodejs npm"));
  std::vector<std::string> labels;
  for (const auto& [label, encoding] : encoding_labels()) {
    std::string upper(label);
    for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
    labels.push_back(std::string(label));
    labels.push_back(" \t" + upper + "\n\f\r");
    labels.push_back(std::string(label) + "x");  // near misses: no encoding
    labels.push_back(std::string(label.substr(1)));
    labels.push_back("\v" + std::string(label));  // not ASCII whitespace
  }
  std::vector<std::string> lines;
  for (const auto& label : labels) lines.push_back(json::serialize(json::object{{"label", label}}));
  auto output = testing::run_node(
      *node, testing::source_dir() / "core/encoding/testdata/node_text_decoder_oracle.js", lines);
  ASSERT_TRUE(output.has_value()) << "the node oracle did not run";
  ASSERT_EQ(output->size(), labels.size());
  bool has_reference = false;
  for (size_t i = 0; i < labels.size(); ++i) {
    json::value answer = json::parse((*output)[i]);
    auto ours = encoding_for_label(labels[i]);
    std::string name = ours ? std::string(encoding_name(*ours)) : "";
    for (char& c : name) c = char(tolower(static_cast<unsigned char>(c)));
    const json::value& builtin = answer.at("builtin");
    // Node lacks a few encodings; a label it does resolve must agree.
    if (builtin.is_string() || !ours) {
      EXPECT_EQ(testing::str(builtin), name) << json::serialize(json::string(labels[i]));
    }
    has_reference = answer.at("has_reference").as_bool();
    if (has_reference) {
      EXPECT_EQ(testing::str(answer.at("reference")), name)
          << json::serialize(json::string(labels[i]));
    }
  }
  QUARNEL_NEEDS_ORACLE(has_reference, "@exodus/bytes (the reference decoder)",
                       ::quarnel::testing::npm_install("@exodus/bytes@1.16.0"));
}

}  // namespace
}  // namespace quarnel::core
