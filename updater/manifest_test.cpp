/*
 * Pins down what the manifest reader accepts and fills in by default, and what it refuses.
 * Accepted documents are compared field by field; for the refused ones only the failure is
 * checked, not the wording of its reason.
 */
#include "updater/manifest.h"

#include <gtest/gtest.h>

namespace quarnel::updater {
namespace {

TEST(ReadManifest, ReadsItsRecordsWithTheirDefaults) {
  // One document covers several rules: unknown keys at two levels are passed over, "AB" keeps its
  // case, Linux lacks a size, macOS is null, and blanks after the closing brace do no harm.
  const auto manifest = read_manifest(
      R"({"version": "1.0.3", "notes": "Fixes", "extra": [1, {"a": 2}],
          "platforms": {"windows": {"url": "https://x/setup.exe", "sha256": "AB", "size": 7, "more": true},
                        "linux": {"url": "https://x/setup.run", "sha256": "cd"}, "macos": null}}  )");
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version, "1.0.3");
  EXPECT_EQ(manifest->notes, "Fixes");
  EXPECT_EQ(manifest->platforms.windows, (Asset{"https://x/setup.exe", "AB", 7}));
  EXPECT_EQ(manifest->platforms.linux, (Asset{"https://x/setup.run", "cd", 0}));
  EXPECT_EQ(manifest->platforms.macos, std::nullopt);
  EXPECT_EQ(read_manifest("{}").value(), Manifest{});
  EXPECT_EQ(read_manifest(R"({"platforms": {"windows": null}})")->platforms.windows, std::nullopt);
}

TEST(ReadManifest, RefusesWhatIsNotAManifest) {
  // Repeated keys are tried at three depths, even inside the otherwise ignored "extra". A null
  // "platforms" is refused although a null single platform is accepted.
  for (const char* text : {
           R"({"version": "1", "version": "2"})",
           R"({"platforms": {"windows": {"url": "u", "sha256": "s", "url": "v"}}})",
           R"({"extra": {"k": 1, "k": 2}})",
           R"({"platforms": {"windows": {"url": "u"}}})",
           R"({"platforms": {"windows": {"sha256": "s"}}})",
           R"({"platforms": {"windows": {"url": 5, "sha256": "s"}}})",
           R"({"platforms": {"windows": {"url": "u", "sha256": "s", "size": -1}}})",
           R"({"platforms": {"windows": {"url": "u", "sha256": "s", "size": 1.5}}})",
           R"({"platforms": {"windows": "https://x"}})",
           R"({"platforms": null})",
           R"({"version": 3})",
           R"({"version": "1.0.3"} x)",
           R"(["1.0.3", "", {}])",
           "",
       }) {
    EXPECT_FALSE(read_manifest(text)) << text;
  }
}

}  // namespace
}  // namespace quarnel::updater
