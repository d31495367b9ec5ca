/*
 * Checks the key parser, the curve-point test and the signature check against keys and signatures
 * made by the test feed's own helper. Good input is first shown to pass and is then altered one
 * step at a time, so that a refusal can be put down to the altered part. The altered texts are
 * encoded again with the project's own base64 code.
 */
#include "updater/feed_signature.h"

#include <gtest/gtest.h>

#include "fetch/http_auth.h"
#include "render/base64.h"
#include "updater/test_feed.h"

namespace quarnel::updater {
namespace {

TEST(ParseUpdateKey, TakesTheBuiltInFormWithAnyLineEnd) {
  const test::TestKey key;
  std::string text = key.public_text();
  ASSERT_TRUE(parse_update_key(text));
  text.pop_back();
  EXPECT_TRUE(parse_update_key(text + "\r\n"));
  EXPECT_TRUE(parse_update_key("  " + text + "  "));
  EXPECT_EQ(parse_update_key(text.substr(0, 40)), std::nullopt);  // not 32 bytes
  // 31, 32 and 33 bytes all encode to 44 characters of base64, so the text's length cannot tell
  // them apart; the decoded length has to be checked.
  EXPECT_EQ(parse_update_key(fetch::base64_encode(std::string(31, 'a'))), std::nullopt);
  EXPECT_EQ(parse_update_key(fetch::base64_encode(std::string(33, 'a'))), std::nullopt);
  EXPECT_EQ(parse_update_key("not base64 at all, not base64 at all, not b=="), std::nullopt);
}

TEST(ParseUpdateKey, RefusesBytesThatAreNoCurvePoint) {
  std::array<std::uint8_t, 32> bytes{};
  // y = 1 is the neutral point (x = 0); with the sign bit set it has no encoding.
  bytes[0] = 1;
  EXPECT_TRUE(is_curve_point(bytes));
  bytes[31] = 0x80;
  EXPECT_FALSE(is_curve_point(bytes));
  // y = 2: (y^2 - 1) / (d y^2 + 1) is not a square modulo p.
  bytes = {};
  bytes[0] = 2;
  EXPECT_FALSE(is_curve_point(bytes));
  // y = p (2^255 - 19) is not reduced.
  bytes.fill(0xff);
  // The encoding is little-endian: p's lowest byte is 0x100 - 19 = 0xed, and 0x7f at the top
  // leaves the sign bit clear.
  bytes[0] = 0xed;
  bytes[31] = 0x7f;
  EXPECT_FALSE(is_curve_point(bytes));
  // Sent as text, the same 32 bytes have the right length, so here the curve check has to refuse
  // them.
  const std::string p_text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  EXPECT_EQ(parse_update_key(fetch::base64_encode(p_text)), std::nullopt);
}

TEST(VerifyManifestSignature, HoldsOnlyForTheExactSignedBytes) {
  const test::TestKey key;
  const std::string manifest = R"({"version": "1.0.3", "notes": "", "platforms": {}})";
  const std::string signature = key.sign(manifest);
  EXPECT_TRUE(verify_manifest_signature(key.key(), manifest, signature));
  std::string trimmed = signature;
  trimmed.pop_back();
  EXPECT_TRUE(verify_manifest_signature(key.key(), manifest, trimmed));
  // The same JSON written another way is another message.
  EXPECT_FALSE(verify_manifest_signature(key.key(), R"({"version":"1.0.3","notes":"","platforms":{}})", signature));
  // White space is trimmed from the signature's text but counts in the manifest.
  EXPECT_FALSE(verify_manifest_signature(key.key(), manifest + "\n", signature));
  EXPECT_FALSE(verify_manifest_signature(test::TestKey().key(), manifest, signature));
  const std::string raw = *render::base64_decode(trimmed);
  for (const std::string& bad : {fetch::base64_encode(raw.substr(0, 63)), fetch::base64_encode(raw + "x"),
                                 std::string("***not base64***"), std::string(trimmed + "\xff"), std::string()}) {
    EXPECT_FALSE(verify_manifest_signature(key.key(), manifest, bad)) << bad;
  }
}

}  // namespace
}  // namespace quarnel::updater
