/*
 * Checks the managed browser's path layout, pinned figures, install marker, file hashing and
 * installation from an archive. manager_at supplies one fixed linux64 build to the tests that need
 * a manager, and those that touch the disk work on real files in a temporary folder of their own.
 * Installation tests go through Install, whose run() writes a small zip, hands it to
 * install_managed_browser and collects the progress reports; the tests then look at what is left
 * on disk.
 */
#include "render/managed_browser.h"

#include <gtest/gtest.h>

#include <fstream>

#include "render/test_support.h"
#include "testing/temp_dir.h"

namespace quarnel::render {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::TempDir;
using testing::ZipBuilder;

// The platform is fixed, so expectations do not depend on the machine running the tests. The
// version is a literal that the expected paths below repeat, so both must change together. The
// expected size and digests stay unset.
ChromiumManager manager_at(const fs::path& root) {
  ChromiumManager m;
  m.root = root;
  m.version = "157.0.8103.38";
  m.platform = Platform::linux64;
  m.base_url = "http://127.0.0.1:1/chrome-for-testing-public";
  return m;
}

// Reads in binary mode so that bytes compare exactly. A file that cannot be opened yields an empty
// string, which then fails any comparison with non-empty text.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Only paths are computed here; nothing has to exist under the root.
TEST(ManagedBrowser, LayoutBelowTheRoot) {
  const ChromiumManager m = manager_at("/data/chromium");
  EXPECT_EQ(version_dir(m), "/data/chromium/157.0.8103.38/linux64");
  // Staging sits beside the final folder under the same version, so putting it into place is a
  // rename within one parent folder.
  EXPECT_EQ(staging_dir(m), "/data/chromium/157.0.8103.38/.linux64.installing");
  EXPECT_EQ(managed_browser_executable(m), "/data/chromium/157.0.8103.38/linux64/chrome-linux64/chrome");
  EXPECT_EQ(download_zip_path(m), "/data/chromium/downloads/chrome-linux64-157.0.8103.38.zip.part");
  EXPECT_EQ(archive_file_name(Platform::win64), "chrome-win64.zip");
  EXPECT_EQ(executable_relative_path(Platform::win64), fs::path("chrome-win64") / "chrome.exe");
  EXPECT_EQ(executable_relative_path(Platform::mac_arm64),
            fs::path("chrome-mac-arm64") / "Google Chrome for Testing.app" / "Contents" / "MacOS" /
                "Google Chrome for Testing");
}

TEST(ManagedBrowser, ThePinnedFiguresAreReadCheckedOrRefused) {
  const std::string sha(64, 'a');
  const std::string md5(32, 'b');
  // Mixed-case digits go in to show that they are accepted and stored in lower case.
  auto ok = pinned_browser_build("/r", {"150000000", "0123456789ABCDEFabcdef0123456789", std::string(64, 'F')});
  ASSERT_TRUE(ok) << ok.error().to_string();
  // An empty optional never equals a value, so these comparisons also prove that each figure is
  // present.
  EXPECT_EQ(ok->expected_size, 150000000u);
  EXPECT_EQ(ok->expected_md5, "0123456789abcdefabcdef0123456789");
  EXPECT_EQ(ok->expected_sha256, std::string(64, 'f'));
  EXPECT_EQ(ok->version, kPinnedBrowserVersion);
  // Empty texts are not an error: the build succeeds and the three figures stay unknown.
  auto unknown = pinned_browser_build("/r", {"", "", ""});
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(unknown->expected_size || unknown->expected_md5 || unknown->expected_sha256);

  struct Case {
    PinnedArchive pinned;
    std::string message;
  };
  // This is 2^64, one more than a 64-bit unsigned size can hold, so it must be refused and not
  // wrap round to 0.
  const std::string too_big = "18446744073709551616";
  const std::string short_sha(63, 'a');
  // 31 digits plus "g" has the right length of 32, so only the check of the characters can refuse
  // it.
  const std::string not_hex = std::string(31, 'b') + "g";
  const std::string spaced_sha = sha + " ";  // the figures are views: each text outlives the table
  // Each row spoils exactly one figure and keeps the other two valid, so the message can only come
  // from the spoiled one.
  const Case cases[] = {
      {{"150 MB", md5, sha}, "install failed: the pinned Chromium archive size \"150 MB\" is not a whole number of bytes above 0"},
      {{"-1", md5, sha}, "install failed: the pinned Chromium archive size \"-1\" is not a whole number of bytes above 0"},
      {{"+5", md5, sha}, "install failed: the pinned Chromium archive size \"+5\" is not a whole number of bytes above 0"},
      {{"0", md5, sha}, "install failed: the pinned Chromium archive size \"0\" is not a whole number of bytes above 0"},
      {{too_big, md5, sha}, "install failed: the pinned Chromium archive size \"" + too_big +
                                "\" is not a whole number of bytes above 0"},
      {{"5", not_hex, sha}, "install failed: the pinned Chromium archive MD5 \"" + not_hex +
                                "\" is not 32 hexadecimal digits"},
      {{"5", md5, short_sha}, "install failed: the pinned Chromium archive SHA-256 \"" + short_sha +
                                  "\" is not 64 hexadecimal digits"},
      {{"5", md5, spaced_sha}, "install failed: the pinned Chromium archive SHA-256 \"" + spaced_sha +
                                 "\" is not 64 hexadecimal digits"},
  };
  for (const Case& c : cases) {
    auto refused = pinned_browser_build("/r", c.pinned);
    ASSERT_FALSE(refused) << c.message;
    EXPECT_EQ(refused.error().kind, RenderErrorKind::Install);
    EXPECT_EQ(refused.error().to_string(), c.message);
  }
}

// Builds the installation up step by step: nothing, a marker alone, a marker with a folder in the
// executable's place, and finally a marker with a real file.
TEST(ManagedBrowser, InstalledNeedsMarkerAndExecutable) {
  TempDir dir;
  const ChromiumManager m = manager_at(dir.path());
  EXPECT_FALSE(is_managed_browser_installed(m));
  dir.write("157.0.8103.38/linux64/installed.json", R"({"version":"157.0.8103.38"})");
  EXPECT_FALSE(is_managed_browser_installed(m));
  EXPECT_FALSE(read_install_marker(m));

  // A folder where the executable should be does not count either.
  fs::create_directories(managed_browser_executable(m));
  EXPECT_FALSE(is_managed_browser_installed(m));
  // The folder has to go first, because the file written next uses the same path.
  fs::remove(managed_browser_executable(m));

  dir.write("157.0.8103.38/linux64/chrome-linux64/chrome", "#!/bin/sh\n");
  EXPECT_TRUE(is_managed_browser_installed(m));
  EXPECT_FALSE(read_install_marker(m)) << "the marker lacks platform, sha256 and size";

  // Missing fields and repeated keys are refused, while key order is free and unknown keys are
  // ignored. An array is read by position: version, platform, sha256, size. The win64 row shows
  // that reading does not compare the marker with the manager's own platform.
  const std::pair<std::string, std::optional<InstallMarker>> markers[] = {
      {"not json", std::nullopt},
      {R"({"version":"1","platform":"linux64","sha256":"ab"})", std::nullopt},
      {R"({"size":5,"extra":true,"sha256":"ab","platform":"linux64","version":"1"})",
       InstallMarker{"1", Platform::linux64, "ab", 5}},
      {R"(["1","win64","cd",7])", InstallMarker{"1", Platform::win64, "cd", 7}},
      {R"({"version":"1","version":"2","platform":"linux64","sha256":"ab","size":1})", std::nullopt},
  };
  for (const auto& [text, expected] : markers) {
    dir.write("157.0.8103.38/linux64/installed.json", text);
    EXPECT_EQ(read_install_marker(m), expected) << text;
  }
}

// Compares the exact text: two-space indentation and no line break at the end.
TEST(ManagedBrowser, MarkerIsPrettyWithKeysInOrder) {
  EXPECT_EQ(write_install_marker({"157.0.8103.38", Platform::linux64, "abc", 42}),
            "{\n  \"version\": \"157.0.8103.38\",\n  \"platform\": \"linux64\",\n  \"sha256\": \"abc\",\n"
            "  \"size\": 42\n}");
}

TEST(ManagedBrowser, HashFileGivesBothDigestsAndSize) {
  TempDir dir;
  auto empty = hash_file(dir.write("empty", ""));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size, 0u);
  EXPECT_EQ(empty->md5, "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(empty->sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  // Larger than one read chunk.
  std::string big(3 * 1048576 + 7, 'a');
  auto digest = hash_file(dir.write("big", big));
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest->size, big.size());

  auto missing = hash_file(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, RenderErrorKind::Io);
}

// dir must stay the first member, since manager and archive are initialised from it. The root is a
// subfolder, which leaves room inside the temporary folder to look for files that landed outside
// the root.
struct Install {
  TempDir dir;
  ChromiumManager manager = manager_at(dir / "root");
  fs::path archive = dir / "root" / "downloads" / "chrome.zip.part";
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;

  // May be called again on the same object: the archive is written anew, the installed files
  // remain and reports keeps growing. The size 123 and digest "feed" do not describe the zip; they
  // are recognisable values to find again in the marker.
  core::Result<void, RenderError> run(const ZipBuilder& zip) {
    fs::create_directories(archive.parent_path());
    EXPECT_TRUE(zip.write(archive));
    return install_managed_browser(manager, archive, 123, "feed", [this](std::uint64_t done, std::uint64_t total) {
      reports.emplace_back(done, total);
    });
  }
};

TEST(InstallManagedBrowser, ExtractsMarksAndRenamesIntoPlace) {
  Install install;
  ZipBuilder zip;
  zip.folder("chrome-linux64/")
      .add("chrome-linux64/chrome", "#!/bin/sh\necho chrome\n", S_IFREG | 0755)
      .add("chrome-linux64/resources/a.pak", "pak")
      .link("chrome-linux64/chrome-link", "chrome");
  // Six more entries make ten: the folder, two files, the link and these. The folder and the link
  // count towards the progress total too.
  for (int i = 0; i < 6; ++i) zip.add("chrome-linux64/locales/" + std::to_string(i) + ".pak", "x");
  ASSERT_TRUE(install.run(zip));

  const ChromiumManager& m = install.manager;
  EXPECT_TRUE(is_managed_browser_installed(m));
  EXPECT_FALSE(fs::exists(staging_dir(m)));
  // The marker holds the size and digest exactly as the caller passed them, not figures computed
  // from the archive.
  EXPECT_EQ(read_install_marker(m), (InstallMarker{"157.0.8103.38", Platform::linux64, "feed", 123}));
  const fs::path exe = managed_browser_executable(m);
  EXPECT_EQ(read_text(exe), "#!/bin/sh\necho chrome\n");
  EXPECT_NE(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::none);
  // The link became a copy of its target.
  EXPECT_FALSE(fs::is_symlink(version_dir(m) / "chrome-linux64" / "chrome-link"));
  EXPECT_EQ(read_text(version_dir(m) / "chrome-linux64" / "chrome-link"), "#!/bin/sh\necho chrome\n");
  // Ten entries extracted at once: one report, at the end.
  EXPECT_EQ(install.reports, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{10, 10}}));
}

TEST(InstallManagedBrowser, ReplacesAnEarlierInstallationOnlyWhenComplete) {
  Install install;
  ASSERT_TRUE(install.run(ZipBuilder().add("chrome-linux64/chrome", "old").add("chrome-linux64/old-only", "x")));
  // The second archive lacks old-only, so its absence afterwards proves that the folder was
  // replaced and not merged.
  ASSERT_TRUE(install.run(ZipBuilder().add("chrome-linux64/chrome", "new")));
  EXPECT_EQ(read_text(managed_browser_executable(install.manager)), "new");
  EXPECT_FALSE(fs::exists(version_dir(install.manager) / "chrome-linux64" / "old-only"));

  // A failed attempt leaves the complete installation untouched.
  auto failed = install.run(ZipBuilder().add("elsewhere/chrome", "broken"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(read_text(managed_browser_executable(install.manager)), "new");
}

TEST(InstallManagedBrowser, RefusesArchivesThatEscapeOrLackTheBrowser) {
  struct Case {
    ZipBuilder zip;
    std::string message;
  };
  // The executable is looked for before the rename, so the error names its path in the staging
  // folder.
  const fs::path staged_exe = fs::path("157.0.8103.38") / ".linux64.installing" / "chrome-linux64" / "chrome";
  std::vector<Case> cases;
  // A valid executable comes along, so the path of the other entry is the only reason left to
  // refuse.
  cases.push_back({ZipBuilder().add("chrome-linux64/chrome", "x").add("../evil.txt", "evil"),
                   "install failed: unsafe path in archive: ../evil.txt"});
  // Two of the three ".." cancel chrome-linux64/a and the third climbs out of the extraction
  // folder, so checking only the start of the path would miss it.
  cases.push_back({ZipBuilder().add("chrome-linux64/a/../../../evil.txt", "evil"),
                   "install failed: unsafe path in archive: chrome-linux64/a/../../../evil.txt"});
  cases.push_back({ZipBuilder().add("/etc/evil.txt", "evil"), "install failed: unsafe path in archive: /etc/evil.txt"});
  // For links it is the target that escapes, yet the message names the link's own entry.
  cases.push_back({ZipBuilder().add("chrome-linux64/chrome", "x").link("chrome-linux64/passwd", "../../../../etc/passwd"),
                   "install failed: unsafe path in archive: chrome-linux64/passwd"});
  cases.push_back({ZipBuilder().add("chrome-linux64/chrome", "x").link("chrome-linux64/abs", "/etc/passwd"),
                   "install failed: unsafe path in archive: chrome-linux64/abs"});
  cases.push_back({ZipBuilder().add("chrome-win64/chrome.exe", "x"), "archive does not contain the expected executable"});
  for (Case& c : cases) {
    // A fresh folder for each case keeps leftovers of one from hiding or causing a failure in the
    // next.
    Install install;
    auto result = install.run(c.zip);
    ASSERT_FALSE(result) << c.message;
    EXPECT_NE(result.error().to_string().find(c.message), std::string::npos) << result.error().to_string();
    EXPECT_FALSE(fs::exists(staging_dir(install.manager)));
    EXPECT_FALSE(fs::exists(install.archive)) << "an unusable archive is deleted";
    EXPECT_FALSE(fs::exists(install.dir / "evil.txt"));
    EXPECT_FALSE(fs::exists(install.dir / "root" / "evil.txt"));
    if (c.message.starts_with("archive does not")) {
      EXPECT_NE(result.error().to_string().find(staged_exe.string()), std::string::npos);
    }
  }
}

TEST(InstallManagedBrowser, ArchiveThatIsNoZip) {
  Install install;
  fs::create_directories(install.archive.parent_path());
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the installation reads it. It does not create folders, hence the step before.
  std::ofstream(install.archive) << "this is not a zip archive at all";
  auto result = install_managed_browser(install.manager, install.archive, 1, "x", {});
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().to_string().starts_with("install failed: invalid archive: "))
      << result.error().to_string();
  EXPECT_FALSE(fs::exists(install.archive));
}

}  // namespace
}  // namespace quarnel::render
