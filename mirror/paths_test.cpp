/*
 * Pins the naming rules with tables of input and expected text, one test per function, and follows
 * clashes through a PathRegistry that lives for a whole test. Within the registry tests the order
 * of calls is part of the case, since each claim changes what the next call gets. The file-time
 * test works on real files in a temporary folder, and the last test compares relative links with
 * what Python computes for the same paths.
 */
#include "mirror/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "core/encoding/utf8.h"
#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::mirror {
namespace {

using R = RestrictFileNames;

// A text that does not parse fails the test by name, and the empty Url returned lets the remaining
// cases run.
core::Url url(std::string_view text) {
  auto parsed = core::Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : core::Url();
}

struct PathCase {
  const char* url;
  PathConfig config;
  const char* expected;
};

// Everything but the mode keeps its default: "index.html", no cut folders, names up to 200 bytes,
// host folder on.
PathConfig with(R mode) {
  PathConfig c;
  c.restrict = mode;
  return c;
}
PathConfig windows() {
  return with(R::windows);
}

// Covers the whole way from URL to path, parser included, so a few rows show what the parser has
// already settled: the host in lower case, the default port dropped, "%2e%2e" resolved.
TEST(UrlToLocalPath, MapsUrlsAsWgetLaysOutADownload) {
  auto no_host = windows();
  no_host.no_host_directories = true;
  auto cut1 = windows();
  cut1.cut_dirs = 1;
  // More than the two folders of the URL it is used with, so the cut has to stop at their count.
  auto cut5 = windows();
  cut5.cut_dirs = 5;
  auto flat = windows();
  flat.no_directories = true;
  auto default_htm = windows();
  default_htm.default_page = "default.htm";
  // Two rows are easily misread. In "x%2Fy" the escape decodes to a slash, which is escaped again
  // so that the name stays one component. ".%2e." decodes to three dots, which is an ordinary
  // name, so the folder "..." is kept.
  const PathCase kCases[] = {
      {"https://Site/a/b/page.html", windows(), "site/a/b/page.html"},
      {"https://site/a/b/page.html", no_host, "a/b/page.html"},
      {"https://site/a/b/page.html", cut1, "site/b/page.html"},
      {"https://site/a/b/page.html", cut5, "site/page.html"},
      {"https://site/a/b/page.html", flat, "page.html"},
      {"https://site/", windows(), "site/index.html"},
      {"https://site/docs/", default_htm, "site/docs/default.htm"},
      {"http://site:8080/x", windows(), "site+8080/x"},
      {"http://site:8080/x", with(R::unix), "site:8080/x"},
      {"http://site:80/x", with(R::unix), "site/x"},
      {"https://site/list?page=2", windows(), "site/list@page=2"},
      {"https://site/list?page=2", with(R::unix), "site/list?page=2"},
      {"https://site/list?", windows(), "site/list"},  // an empty query is no query: one URL, one file
      {"https://site/a%20b/c%3Fd", windows(), "site/a b/c@d"},
      {"https://site/a%20b/c%3Fd", with(R::unix), "site/a b/c?d"},
      {"https://site/x%2Fy", windows(), "site/x%2Fy"},
      {"https://site/a//b/", windows(), "site/a/b/index.html"},
      {"https://site/con.txt", windows(), "site/_con.txt"},
      {"https://site/a%20", windows(), "site/a%20"},
      {"https://site/caf%C3%A9", with(R::ascii), "site/caf%C3%A9"},
      {"https://site/caf%C3%A9", with(R::unix), "site/caf\xC3\xA9"},
      {"https://site/Docs/README.TXT", with(R::lowercase), "site/docs/readme.txt"},
      {"https://site/Docs/README.TXT", with(R::uppercase), "SITE/DOCS/README.TXT"},
      // Beyond the wget layout: names that would mean something else here.
      {"https://site/a%09b", with(R::unix), "site/a%09b"},
      {"https://site/a%09b", with(R::nocontrol), "site/a\tb"},
      {"https://site/%2e%2e/x", with(R::unix), "site/x"},  // the URL parser drops dot segments
      {"https://site/a/.%2e./x", with(R::unix), "site/a/.../x"},
      {"https://site/%FF", with(R::unix), "site/%FF"},
      {"https://site/%00", with(R::unix), "site/%00"},
      {"https://[::1]:8080/x", with(R::unix), "[::1]:8080/x"},
      {"https://site/page#frag", with(R::unix), "site/page"},
      {"https://site/?q=1", with(R::unix), "site/index.html?q=1"},
  };
  for (const PathCase& c : kCases) {
    EXPECT_EQ(url_to_local_path(c.config, url(c.url)), c.expected) << c.url;
  }
}

TEST(UrlToLocalPath, ConfigFromOptionsTakesThisSystemsRule) {
  MirrorOptions options = MirrorOptions::defaults();
  // An empty default page has to fall back to "index.html"; otherwise a URL ending in '/' would be
  // named by the escape for an empty name, "_".
  options.default_page = "";
  const PathConfig config = PathConfig::from_options(options);
  EXPECT_EQ(config.restrict, R::unix);
  EXPECT_EQ(config.default_page, "index.html");
  // ':' and '?' both stay, which shows the `unix` rule at work and not just its value in the
  // config.
  EXPECT_EQ(url_to_local_path(config, url("http://site:8080/a?b")), "site:8080/a?b");
  // A mode that is set outright passes through unchanged.
  options.restrict_file_names = R::windows;
  EXPECT_EQ(PathConfig::from_options(options).restrict, R::windows);
}

// The same text is run under several modes, since what is escaped in one is kept in another: a tab
// becomes %09 under `unix` and stays under `nocontrol`, while '/' is escaped even there.
TEST(EscapeNameSegment, DotsEmptyAndModeCharacters) {
  const struct {
    const char* text;
    R mode;
    const char* expected;
  } kCases[] = {
      {".", R::unix, "%2E"},
      {"..", R::windows, "%2E%2E"},
      {"", R::ascii, "_"},
      {"...", R::unix, "..."},
      {"a\tb", R::unix, "a%09b"},
      {"a\tb", R::nocontrol, "a\tb"},
      {"a\x7f", R::ascii, "a%7F"},
      {"a\x01", R::nocontrol, "a\x01"},
      {"a/b", R::nocontrol, "a%2Fb"},
      {"<a*b|c>\"\\", R::windows, "%3Ca%2Ab%7Cc%3E%22%5C"},
      {"<a*b|c>\"\\", R::unix, "<a*b|c>\"\\"},
      {"a:b?c", R::windows, "a+b@c"},
      {"a:b?c", R::lowercase, "a:b?c"},
      {"\xC3\xA9", R::ascii, "%C3%A9"},
      {"\xC3\xA9", R::windows, "\xC3\xA9"},
      {"100%", R::ascii, "100%"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(escape_name_segment(c.text, c.mode), c.expected) << c.text;
  }
  // The length is given because a plain C string would end at the NUL. `nocontrol` keeps other
  // control characters but not this one.
  EXPECT_EQ(escape_name_segment(std::string_view("a\0b", 3), R::nocontrol), "a%00b");
}

TEST(FinishNameSegment, CaseDevicesAndTrailingCharacters) {
  // "com10" and "console" only begin like device names and stay as they are. The last text is
  // written as two literals because the 'e' is a hex digit and would otherwise be read into the
  // \x9F escape before it. Its sharp s turns into two letters, so the upper-case rule cannot work
  // letter by letter.
  const struct {
    const char* text;
    R mode;
    const char* expected;
  } kCases[] = {
      {"con.txt", R::windows, "_con.txt"},
      {"Lpt1", R::windows, "_Lpt1"},
      {"COM9.a.b", R::windows, "_COM9.a.b"},
      {"com10", R::windows, "com10"},
      {"console", R::windows, "console"},
      {"nul", R::unix, "nul"},
      {"a..", R::windows, "a.%2E"},
      {"...", R::windows, "..%2E"},
      {"a ", R::windows, "a%20"},
      {"a.", R::unix, "a."},
      {"\xC3\x89t\xC3\xA9", R::lowercase, "\xC3\xA9t\xC3\xA9"},
      {"stra\xC3\x9F"
       "e",
       R::uppercase, "STRASSE"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(finish_name_segment(c.text, c.mode), c.expected) << c.text;
  }
}

TEST(DecodePathSegment, BytesThatAreNotUtf8StayEncoded) {
  // Two kinds of leftovers: "%zz" and the cut "%4" are no escapes and stay as typed, while
  // "%e4%b8" decodes to two bytes of a three-byte character and is encoded again, now in upper
  // case. "%EF%BF%BD" is a valid U+FFFD and must not be mistaken for a decoding failure.
  const std::pair<const char*, const char*> kCases[] = {
      {"a%20b", "a b"},
      {"%E4%B8%AD", "\xE4\xB8\xAD"},
      {"%FF", "%FF"},
      {"a+b", "a+b"},
      {"%zz%4", "%zz%4"},
      {"%e4%b8", "%E4%B8"},
      {"%EF%BF%BD", "\xEF\xBF\xBD"},
      {"%41%", "A%"},
  };
  for (const auto& [text, expected] : kCases)
    EXPECT_EQ(decode_path_segment(text), expected) << text;
}

TEST(ShortenNameComponent, KeepsTheExtensionAfterAHashTag) {
  EXPECT_EQ(shorten_name_component("abc", 200), "abc");
  // The tag of "abc" is ~0541574b; with room for none of the name it is all that is left.
  EXPECT_EQ(shorten_name_component("abc", 2), "~0541574b");
  // 300 bytes in all. The 5 of ".html" and the 9 of the tag leave 186 of the 200 for the name, so
  // the '~' stands at index 186.
  const std::string html = std::string(295, 'a') + ".html";
  const std::string short_html = shorten_name_component(html, 200);
  EXPECT_EQ(short_html.size(), 200u);
  EXPECT_EQ(short_html.substr(0, 186), std::string(186, 'a'));
  EXPECT_EQ(short_html[186], '~');
  EXPECT_TRUE(short_html.ends_with(".html"));
  // The ending has 12 bytes, too many for an extension, so it is cut away with its dot, and 200 -
  // 9 = 191 bytes of the name remain.
  const std::string long_ext = std::string(288, 'a') + ".verylongext";
  const std::string short_long = shorten_name_component(long_ext, 200);
  EXPECT_EQ(short_long.size(), 200u);
  EXPECT_EQ(short_long.substr(0, 191), std::string(191, 'a'));
  EXPECT_EQ(short_long.find('.'), std::string::npos);
  // Never cut inside a character: 2-byte letters, an odd keep length.
  std::string wide;
  while (wide.size() < 300) wide += "\xC3\xA9";
  // 191 bytes would end in the middle of a letter, so the cut moves back to 190 and the result is
  // one byte under the limit.
  const std::string short_wide = shorten_name_component(wide, 200);
  EXPECT_EQ(short_wide.size(), 190u + 9u);
  EXPECT_TRUE(core::is_valid_utf8(short_wide));
  // The host folder and the folders are shortened too.
  PathConfig config = windows();
  // The 40-byte folder becomes 23 bytes of name and the 9-byte tag, 32 together; "site" is short
  // enough to stay whole.
  config.max_name_length = 32;
  const std::string path =
      url_to_local_path(config, url("https://site/" + std::string(40, 'd') + "/x.html"));
  EXPECT_EQ(path.substr(0, 5), "site/");
  EXPECT_EQ(path.substr(5, path.find('/', 5) - 5).size(), 32u);
}

// Names are compared without case but returned with the case they came in. The third page finds
// both "page.html" and "page~1.html" taken and so ends at ~2.
TEST(BuildLocalPath, RenamesClashesWithFilesAndFolders) {
  PathRegistry registry;
  EXPECT_EQ(build_local_path(registry, "site/Page.html", "https://site/Page.html"),
            "site/Page.html");
  EXPECT_EQ(build_local_path(registry, "site/page.html", "https://site/page.html"),
            "site/page~1.html");
  EXPECT_EQ(build_local_path(registry, "site/PAGE.html", "https://site/PAGE.html"),
            "site/PAGE~2.html");
  // The same URL again claims its own path.
  EXPECT_EQ(build_local_path(registry, "site/Page.html", "https://site/Page.html"),
            "site/Page.html");

  // The file comes first here, so the folder of the same name has to give way and becomes "docs_".
  EXPECT_EQ(build_local_path(registry, "site/docs", "https://site/docs"), "site/docs");
  EXPECT_EQ(build_local_path(registry, "site/docs/a.html", "https://site/docs/a.html"),
            "site/docs_/a.html");

  // The opposite order: the folder is already in use, so the file gives way. The rows after it
  // show where the number goes when there is no extension, only a leading dot, or an ending over 8
  // bytes.
  PathRegistry other;
  EXPECT_EQ(build_local_path(other, "site/docs/a.html", "https://site/docs/a.html"),
            "site/docs/a.html");
  EXPECT_EQ(build_local_path(other, "site/docs", "https://site/docs"), "site/docs~1");
  EXPECT_EQ(build_local_path(other, "site/README", "u1"), "site/README");
  EXPECT_EQ(build_local_path(other, "site/readme", "u2"), "site/readme~1");
  EXPECT_EQ(build_local_path(other, "site/.hidden", "u3"), "site/.hidden");
  EXPECT_EQ(build_local_path(other, "site/.HIDDEN", "u4"), "site/.HIDDEN~1");
  EXPECT_EQ(build_local_path(other, "site/a.verylongext", "u5"), "site/a.verylongext");
  EXPECT_EQ(build_local_path(other, "site/A.verylongext", "u6"), "site/A.verylongext~1");
}

// With -nH or -nd the site names the top of the output folder, where the
// engine keeps its state file and partial downloads.
TEST(BuildLocalPath, TheEnginesOwnFilesCountAsClaimed) {
  PathRegistry registry;
  // The rows share one registry, so their order counts. ".quarnel-mirror.json.tmp" is split at its
  // last dot, ".quarnel-parts" starts with its only dot and gets the number at the end, and the
  // file inside that folder has the folder renamed instead.
  const std::pair<const char*, const char*> kCases[] = {
      {".quarnel-mirror.json", ".quarnel-mirror~1.json"},
      {".QUARNEL-MIRROR.JSON", ".QUARNEL-MIRROR~2.JSON"},  // ~1 went to the line above
      {".quarnel-mirror.json.tmp", ".quarnel-mirror.json~1.tmp"},
      {".quarnel-parts", ".quarnel-parts~1"},
      {".quarnel-parts/abc.part", ".quarnel-parts_/abc.part"},
      {"site/.quarnel-mirror.json", "site/.quarnel-mirror.json"},  // only the top counts
  };
  for (const auto& [path, expected] : kCases) {
    EXPECT_EQ(build_local_path(registry, path, std::string("https://site/") + path), expected)
        << path;
  }
  // A claim registered from an old state file does not free the name either.
  register_local_path(registry, ".quarnel-mirror.json", "https://site/.quarnel-mirror.json");
  // Being the registered owner does not help, because the engine's names are tested apart from the
  // owner. The call comes back to ".quarnel-mirror~1.json", which this URL claimed in the first
  // row.
  EXPECT_NE(build_local_path(registry, ".quarnel-mirror.json", "https://site/.quarnel-mirror.json"),
            ".quarnel-mirror.json");
}

TEST(DirectoryIndexTwin, AFolderAndItsIndexNameEachOther) {
  // "xindex.html" ends with the index name, but no '/' stands before it. "a?b/" ends with a slash
  // that belongs to the query, so it is no folder.
  const struct {
    const char* key;
    const char* default_page;
    std::optional<std::string> twin;
  } kCases[] = {
      {"https://site/", "index.html", "https://site/index.html"},
      {"https://site/index.html", "index.html", "https://site/"},
      {"https://site/docs/", "index.html", "https://site/docs/index.html"},
      {"https://site/docs/index.html", "index.html", "https://site/docs/"},
      {"https://site/docs/default.htm", "default.htm", "https://site/docs/"},
      {"https://site:8080/a/", "index.html", "https://site:8080/a/index.html"},
      {"https://site/docs/xindex.html", "index.html", std::nullopt},
      {"https://site/docs/index.htm", "index.html", std::nullopt},
      {"https://site/?q=1", "index.html", std::nullopt},
      {"https://site/index.html?q=1", "index.html", std::nullopt},
      {"https://site/a?b/", "index.html", std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(directory_index_twin(c.key, c.default_page), c.twin) << c.key;
}

// The twin's name is this URL's own; any other owner still means ~1.
TEST(BuildLocalPath, ADirectoryIndexSharesItsFoldersName) {
  // Ownership moves with each call: the folder claims the name, then its index takes it over, then
  // the folder takes it back. That works because each passes the other as same_file.
  PathRegistry registry;
  EXPECT_EQ(build_local_path(registry, "site/index.html", "https://site/"), "site/index.html");
  EXPECT_EQ(build_local_path(registry, "site/index.html", "https://site/index.html", "https://site/"),
            "site/index.html");
  EXPECT_EQ(local_path_owner(registry, "site/index.html"), "https://site/index.html");
  EXPECT_EQ(build_local_path(registry, "site/index.html", "https://site/", "https://site/index.html"),
            "site/index.html");
  EXPECT_EQ(build_local_path(registry, "site/index.html", "https://site/other/", "https://site/other/index.html"),
            "site/index~1.html");
}

TEST(PathRegistry, OwnersAndReleases) {
  PathRegistry registry;
  // The claim is made in mixed case and looked up in others; both folders above the file are
  // claimed in lower case.
  register_local_path(registry, "Site/A/b.html", "u1");
  EXPECT_TRUE(registry.claimed_directories.contains("site"));
  EXPECT_TRUE(registry.claimed_directories.contains("site/a"));
  EXPECT_EQ(local_path_owner(registry, "site/a/B.HTML"), "u1");
  // Registering does not ask who owns the path: u2 simply replaces u1.
  register_local_path(registry, "site/a/b.html", "u2");
  EXPECT_EQ(local_path_owner(registry, "Site/A/b.html"), "u2");
  release_local_path(registry, "SITE/a/b.html");
  EXPECT_EQ(local_path_owner(registry, "site/a/b.html"), std::nullopt);
  // Releasing a path nobody claimed must do nothing.
  release_local_path(registry, "never/claimed");
  // The folder claim outlives the file, so a file named "site/a" would still be renamed, while the
  // freed file name goes to u3 without a number.
  EXPECT_TRUE(registry.claimed_directories.contains("site/a"));
  EXPECT_EQ(build_local_path(registry, "site/a/b.html", "u3"), "site/a/b.html");
}

TEST(ApplyAdjustExtension, AppendsWhatTheKindCallsFor) {
  // The extension is added behind the whole name, never swapped for the old one, so "style.php"
  // becomes "style.php.css". An extension already there counts in any case, and ".htm" is enough
  // for HTML.
  const struct {
    const char* path;
    FileKind kind;
    const char* expected;
  } kCases[] = {
      {"site/about", FileKind::html, "site/about.html"},
      {"site/INDEX.HTM", FileKind::html, "site/INDEX.HTM"},
      {"site/a.Html", FileKind::html, "site/a.Html"},
      {"site/style.php", FileKind::css, "site/style.php.css"},
      {"site/style.CSS", FileKind::css, "site/style.CSS"},
      {"site/list?page=2", FileKind::html, "site/list?page=2.html"},
      {"site/logo.png", FileKind::other, "site/logo.png"},
  };
  for (const auto& c : kCases) EXPECT_EQ(apply_adjust_extension(c.path, c.kind), c.expected);
}

TEST(RelativeLocalPath, LinksBetweenSavedFiles) {
  // A file linking to itself needs its name, not an empty link. From "site/docs" to
  // "site/docs_/a.html" no "../" is due, as "docs" is the file there and "site" its only folder.
  // The '%' in "b=%2F" is encoded once more, so that a browser decodes it back to the name on
  // disk.
  const struct {
    const char* from;
    const char* to;
    const char* expected;
  } kCases[] = {
      {"site/a/b/page.html", "site/img/x y.png", "../../img/x%20y.png"},
      {"site/page.html", "site/page.html", "page.html"},
      {"site/index.html", "site/docs/a.html", "docs/a.html"},
      {"site/docs/a.html", "site/index.html", "../index.html"},
      {"site/a.html", "other/b.html", "../other/b.html"},
      {"a.html", "b.html", "b.html"},
      {"site/docs", "site/docs_/a.html", "docs_/a.html"},
      {"site/list?page=2.html", "site/q?a=1&b=%2F#x", "q%3Fa=1%26b=%252F%23x"},
      {"site/p.html", "site/caf\xC3\xA9 +,-.=@_~.html", "caf%C3%A9%20+,-.=@_~.html"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(relative_local_path(c.from, c.to), c.expected) << c.from << " -> " << c.to;
  }
}

TEST(JoinRelativePath, EveryPieceStaysOneComponentInside) {
  const std::filesystem::path base = "/out";
  // The dot pieces become ordinary names instead of steps through the tree, and the leading '/' of
  // "/abs" does not make the result absolute. The backslash and the colon are plain characters in
  // a name here.
  const std::pair<const char*, const char*> kCases[] = {
      {"site/a/b.html", "/out/site/a/b.html"},
      {"site//a/", "/out/site/a"},
      {"../etc/passwd", "/out/%2E%2E/etc/passwd"},
      {"./x", "/out/%2E/x"},
      {"/abs", "/out/abs"},
      {"a\\b:c", "/out/a\\b:c"},
      {"", "/out"},
  };
  for (const auto& [text, expected] : kCases) {
    EXPECT_EQ(join_relative_path(base, text), std::filesystem::path(expected)) << text;
  }
  EXPECT_EQ(join_relative_path(base, std::string_view("a\0b", 3)),
            std::filesystem::path("/out/a%00b"));
}

TEST(SetFileMtime, StampsAFileBeneathTheFolderAndIgnoresFailures) {
  testing::TempDir tmp;
  tmp.write("out/site/a.html", "x");
  tmp.write("secret.txt", "s");
  // A link inside the folder that leads to a file outside it; the outside file's time must not
  // change when the link is stamped.
  std::filesystem::create_symlink(tmp / "secret.txt", tmp / "out/site/link.html");
  auto folder = core::fs::ConfinedFolder::open(tmp / "out");
  ASSERT_TRUE(folder);
  const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(784111777));
  // Read before the calls below, so that the last check compares it with the time after them.
  const auto secret_time = std::filesystem::last_write_time(tmp / "secret.txt");
  set_file_mtime(*folder, "site/a.html", when);
  // A missing file and a link are the two failures; neither is reported to the caller, so the test
  // can only look at what was left behind.
  set_file_mtime(*folder, "site/missing.html", when);
  set_file_mtime(*folder, "site/link.html", when);
  auto status = folder->status("site/a.html");
  // Two layers are checked before the time is read: that the query succeeded and that it found a
  // file.
  ASSERT_TRUE(status && status->has_value());
  EXPECT_EQ((*status)->modified, when);
  EXPECT_EQ(std::filesystem::last_write_time(tmp / "secret.txt"), secret_time);
}

}  // namespace
}  // namespace quarnel::mirror

namespace quarnel::mirror {
namespace {

// The link between two saved files is Python's os.path.relpath from the
// first file's folder, each component quoted with urllib.parse.quote and
// the bytes + , - . = @ _ ~ kept.
TEST(RelativeLocalPath, AgreesWithPythonRelpathAndQuote) {
  QUARNEL_NEEDS_ORACLE(testing::program_available(testing::kDebianPython), "python3",
                       testing::apt_install("python3"));
  // Chosen to hold characters that mean something in a URL ('%', '?', '#', '&', ';'), a space,
  // quotes, brackets and multi-byte letters, next to some that stay unquoted.
  const char* kFolders[] = {"site", "a",   "b c", "caf\xC3\xA9", "x%2Fy",
                            "q?r",  "[s]", "t#u", "+,=@~",       "v'w"};
  const char* kFiles[] = {"index.html", "page?a=1&b=2", "x y.png", "\xE4\xB8\xAD.html",
                          "100%.txt",   "a;b.css",      "~1.js",   "\"quoted\".html"};
  // A fixed seed gives the same 200 pairs on every run, so a mismatch can be repeated.
  std::mt19937 rng(11);
  const auto random_path = [&] {
    std::string path = "site";
    // Zero to three folders below "site". Every path starts there, so each pair shares at least
    // one folder.
    const int depth = rng() % 4;
    for (int i = 0; i < depth; ++i)
      path += std::string("/") + kFolders[rng() % std::size(kFolders)];
    return path + "/" + kFiles[rng() % std::size(kFiles)];
  };
  std::vector<std::string> args;
  std::string ours;
  for (int i = 0; i < 200; ++i) {
    const std::string from = random_path();
    const std::string to = random_path();
    // Source and target follow each other, and the script steps through its arguments two at a
    // time in the same order.
    args.push_back(from);
    args.push_back(to);
    // The newline matches the one print() adds, so the two outputs can be compared as one text.
    ours += relative_local_path(from, to) + "\n";
  }
  // ".." parts are passed through and the others quoted one by one, so the '/' between them is not
  // encoded. quote() leaves letters, digits, '_', '.' and '-' alone by itself; `safe` adds the
  // rest of what stays_in_link keeps.
  const std::string script = R"(
import posixpath, sys
from urllib.parse import quote
args = sys.argv[1:]
for i in range(0, len(args), 2):
    source, target = args[i], args[i + 1]
    start = posixpath.dirname(source) or '.'
    relative = posixpath.relpath(target, start)
    print('/'.join(part if part == '..' else quote(part, safe='+,=@~') for part in relative.split('/')))
)";
  EXPECT_EQ(testing::python_oracle_output(script, args), ours);
}

}  // namespace
}  // namespace quarnel::mirror
