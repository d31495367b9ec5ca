/*
 * Pins down the mirror's state file: the exact JSON text of a state, its way back through
 * read_json, and how the file on disk is replaced. Two states serve nearly all the tests, the
 * default one and the one from busy_state(), so that a file's content tells which write produced
 * it. The write tests compare whole files with state_json's text, and the last test has Python's
 * json module read the same bytes as a second opinion.
 */
#include "mirror/state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "mirror/paths.h"
#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::mirror {
namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which no state's text equals, so the comparisons fail rather than pass.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Built afresh at each call with equal values, so a test can write one and compare with another.
// The first file leaves its optional fields unset and the second fills them, which puts both null
// and real values into the text.
State busy_state() {
  State state;
  state.finished = true;
  state.seeds = {"https://site/"};
  FileEntry bare;
  bare.url = "https://site/logo.png";
  bare.path = "site/logo.png";
  bare.size = 7;
  FileEntry page;
  // Holds a quote, a backslash, a control character without a short JSON escape, a tab and a
  // newline: each must be escaped for the text to stay valid and on one line.
  page.url = "https://site/a\"b\\c\x01\t\n";
  page.path = "site/caf\xC3\xA9/\xE4\xB8\xAD.html";
  page.kind = FileKind::html;
  page.content_type = "text/html";
  page.charset = "UTF-8";
  page.etag = "\"e1\"";
  page.last_modified = "Sun, 06 Nov 1994 08:49:37 GMT";
  // The largest 64-bit unsigned value. A writer or reader that went through a double would turn it
  // into 18446744073709551616.
  page.remote_size = 18446744073709551615ull;
  page.size = 12;
  page.converted = true;
  page.links = {{"https://site/s.css", kLinkRequisite | kLinkRelative}, {"https://x/", 0}};
  page.nofollow = true;
  state.files = {bare, page};
  // Given out of order: the text must list B, a, z, since sorting by bytes puts the capital B
  // (0x42) before a (0x61).
  state.redirects = {{"https://site/z", "https://site/z/"},
                     {"https://site/B", "https://site/b"},
                     {"https://site/a", "https://site/a/"}};
  state.queue = {Item{"https://site/q#f", 3, true, "https://site/", true, false, "Shift_JIS"},
                 Item{"https://site/", 0, false, std::nullopt, false, true, std::nullopt}};
  state.seen = {"https://site/", "https://site/q"};
  state.bytes_downloaded = 4096;
  return state;
}

TEST(StateJson, EmptyStateOnOneLine) {
  EXPECT_EQ(state_json(State{}),
            "{\"version\":1,\"finished\":false,\"seeds\":[],\"files\":[],\"redirects\":{},"
            "\"queue\":[],\"seen\":[],\"bytes_downloaded\":0}");
}

TEST(StateJson, EveryKeyWrittenEscapedAndSorted) {
  const std::string text = state_json(busy_state());
  // One unbroken match fixes the order of the keys as well as their values, and shows that unset
  // fields are written as null, not left out.
  EXPECT_NE(text.find("{\"url\":\"https://site/logo.png\",\"path\":\"site/logo.png\",\"kind\":"
                      "\"other\",\"content_type\":null,\"charset\":null,\"etag\":null,"
                      "\"last_modified\":null,\"remote_size\":null,\"size\":7,\"converted\":false,"
                      "\"links\":[],\"nofollow\":false}"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"url\":\"https://site/a\\\"b\\\\c\\u0001\\t\\n\""), std::string::npos);
  EXPECT_NE(text.find("\"path\":\"site/caf\xC3\xA9/\xE4\xB8\xAD.html\""), std::string::npos);
  EXPECT_NE(text.find("\"links\":[[\"https://site/s.css\",3],[\"https://x/\",0]]"),
            std::string::npos);
  EXPECT_NE(text.find("\"remote_size\":18446744073709551615"), std::string::npos);
  EXPECT_NE(
      text.find("\"redirects\":{\"https://site/B\":\"https://site/b\","
                "\"https://site/a\":\"https://site/a/\",\"https://site/z\":\"https://site/z/\"}"),
      std::string::npos);
  EXPECT_NE(text.find("\"queue\":[{\"url\":\"https://site/q#f\",\"depth\":3,\"requisite\":true,"
                      "\"referer\":\"https://site/\",\"traversal_only\":true,\"seed\":false,"
                      "\"referer_charset\":\"Shift_JIS\"},"
                      "{\"url\":\"https://site/\",\"depth\":0,\"requisite\":false,\"referer\":null,"
                      "\"traversal_only\":false,\"seed\":true,\"referer_charset\":null}]"),
            std::string::npos);
  // The newline inside the page's URL must appear only as an escape, and no line end follows the
  // last brace.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  auto read = core::json::read_json<State>(text);
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(*read, busy_state());
}

TEST(WriteStateJson, ReplacesTheFileThroughItsTemporaryName) {
  testing::TempDir tmp;
  ASSERT_TRUE(write_state_json(State{}, tmp.path()));
  // The second write finds a file already there, so this covers replacing as well as creating.
  ASSERT_TRUE(write_state_json(busy_state(), tmp.path()));
  EXPECT_EQ(slurp(tmp / ".quarnel-mirror.json"), state_json(busy_state()));
  EXPECT_FALSE(std::filesystem::exists(tmp / ".quarnel-mirror.json.tmp"));
}

TEST(WriteStateJson, FailureKeepsThePreviousFile) {
  // A folder where the temporary file goes fails the write for every
  // user (root writes into read-only folders).
  testing::TempDir tmp;
  ASSERT_TRUE(write_state_json(State{}, tmp.path()));
  std::filesystem::create_directory(tmp / ".quarnel-mirror.json.tmp");
  // The entry inside makes the folder non-empty, so removing the temporary name as a single file
  // or empty folder cannot clear the way.
  std::filesystem::create_directory(tmp / ".quarnel-mirror.json.tmp/x");
  auto failed = write_state_json(busy_state(), tmp.path());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, core::CoreErrorKind::io);
  EXPECT_EQ(slurp(tmp / ".quarnel-mirror.json"), state_json(State{}));
  // A missing output folder is a failure too; the write does not create it.
  auto missing = write_state_json(State{}, tmp / "absent");
  EXPECT_FALSE(missing);
}

// The state file lies in a folder the remote site fills: a link planted
// where the file goes is replaced, never written through.
TEST(WriteStateJson, NeverWritesThroughALink) {
  testing::TempDir tmp;
  tmp.write("victim.txt", "keep");
  std::filesystem::create_directory(tmp / "out");
  std::filesystem::create_symlink(tmp / "victim.txt", tmp / "out/.quarnel-mirror.json.tmp");
  ASSERT_TRUE(write_state_json(State{}, tmp / "out"));  // the link is removed, not followed
  EXPECT_EQ(slurp(tmp / "victim.txt"), "keep");
  // The first write left a real file here, and create_symlink fails on a name that exists.
  std::filesystem::remove(tmp / "out/.quarnel-mirror.json");
  std::filesystem::create_symlink(tmp / "victim.txt", tmp / "out/.quarnel-mirror.json");
  ASSERT_TRUE(write_state_json(State{}, tmp / "out"));
  EXPECT_EQ(slurp(tmp / "victim.txt"), "keep");
  // is_symlink looks at the name itself, not at its target, so this shows that the link gave way
  // to a real file.
  EXPECT_FALSE(std::filesystem::is_symlink(tmp / "out/.quarnel-mirror.json"));
}

TEST(WriteStateJson, PythonJsonReadsIt) {
  QUARNEL_NEEDS_ORACLE(testing::program_available(testing::kDebianPython), "python3",
                       testing::apt_install("python3"));
  testing::TempDir tmp;
  ASSERT_TRUE(write_state_json(busy_state(), tmp.path()));
  // The pairs hook sees each key as written, where a plain dict would silently keep the last of
  // two equal ones. The script also checks the raw bytes for a byte-order mark and a final
  // newline, which parsing alone might not reveal.
  const std::string script = R"(
import json, sys
def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    assert len(keys) == len(set(keys)), keys
    return dict(pairs)
raw = open(sys.argv[1], 'rb').read()
assert not raw.startswith(b'\xef\xbb\xbf') and not raw.endswith(b'\n')
state = json.loads(raw, object_pairs_hook=no_duplicates)
print(list(state))
print(list(state['files'][1]))
print(list(state['redirects']))
print(state['files'][1]['url'] == 'https://site/a"b\\c\x01\t\n', state['files'][1]['links'])
)";
  EXPECT_EQ(testing::python_oracle_output(script, {(tmp / ".quarnel-mirror.json").string()}),
            "['version', 'finished', 'seeds', 'files', 'redirects', 'queue', 'seen', "
            "'bytes_downloaded']\n"
            "['url', 'path', 'kind', 'content_type', 'charset', 'etag', 'last_modified', "
            "'remote_size', 'size', 'converted', 'links', 'nofollow']\n"
            "['https://site/B', 'https://site/a', 'https://site/z']\n"
            "True [['https://site/s.css', 3], ['https://x/', 0]]\n");
}

}  // namespace
}  // namespace quarnel::mirror
