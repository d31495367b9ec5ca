/*
 * Checks what wget-style words do to a MirrorOptions record and which messages they produce. The
 * value readers are called directly with tables of text and expected results; the other tests go
 * through parse_wget_flags, the table-driven ones mainly by way of run() and expect_effects().
 * Effects are judged on the whole record, so an option that also changes a field it should leave
 * alone fails its case. The input file and confinement tests work on real files in a temporary
 * folder, and one of them changes HOME and the working folder for the whole process and puts both
 * back.
 */
#include "mirror/wget_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "core/fs/read_cap.h"
#include "core/text/unicode.h"
#include "mirror/wget_parser.h"
#include "testing/temp_dir.h"

namespace quarnel::mirror {
namespace {

using Words = std::vector<std::string>;
// The same URL that run() appends is put into the expected record by expect_effects(), so the two
// must stay in step.
constexpr const char* kUrl = "https://site/";

// Either flags is set and error is empty, or the parse failed and error holds the to_string()
// form, which starts with the error kind ("config: ...") where error().message does not.
struct Outcome {
  std::optional<WgetFlags> flags;
  std::string error;
};

// Takes the words by value because it appends to them. The URL has to be there: words that yield
// no URL fail with "no URL given", which would hide what the case is about.
Outcome run(Words words, const WgetConfinement& confinement = {}) {
  words.push_back(kUrl);
  auto parsed = parse_wget_flags(words, confinement);
  if (!parsed) return {std::nullopt, parsed.error().to_string()};
  return {std::move(*parsed), {}};
}

// Words (before the URL), the fields they change from the defaults, the
// warnings they add.
struct Effect {
  Words words;
  // Receives a record that already holds the defaults and kUrl, and edits only what the words
  // should change; an empty body states that the record ends up at its defaults.
  std::function<void(MirrorOptions&)> expected;
  // Compared exactly and in order, so a case that leaves this out also asserts that no warning is
  // given.
  std::vector<std::string> warnings = {};
};

// Must return void: the ASSERT inside leaves the function on failure, so the first case that does
// not parse ends the remaining ones, while a wrong record or warning lets the loop go on.
template <std::size_t N>
void expect_effects(const Effect (&cases)[N]) {
  for (const Effect& c : cases) {
    const Outcome outcome = run(c.words);
    ASSERT_TRUE(outcome.flags) << ::testing::PrintToString(c.words) << ": " << outcome.error;
    MirrorOptions expected = MirrorOptions::defaults();
    expected.urls = {kUrl};
    c.expected(expected);
    EXPECT_EQ(outcome.flags->options, expected) << ::testing::PrintToString(c.words);
    EXPECT_EQ(outcome.flags->warnings, c.warnings) << ::testing::PrintToString(c.words);
  }
}

// A size past the bound (an infinite one too) is refused with the bound,
// not held at the most 64 bits count.
constexpr std::uint64_t kPastBound = ~std::uint64_t{0};

// Unit letters are taken in either case and are powers of 1024: 1.5m is 1.5 * 1048576 = 1572864.
// The bound itself is allowed, 1024t = 1125899906842624, and 1025t is not. The bare word inf gives
// 0, but "+inf k" is an infinite number and is refused with the bound, as is 1e309, which is too
// large for a double.
TEST(WgetValueReaders, Sizes) {
  const std::pair<const char*, std::optional<std::uint64_t>> kCases[] = {
      {"2G", 2147483648ull},
      {"1.5m", 1572864},
      {"500K", 512000},
      {" 10 ", 10},
      {"inf", 0},
      {"INFINITY", 0},
      {" inf", 0},
      {"1t", 1099511627776ull},
      {"1024t", 1125899906842624ull},
      {"0.5", 0},
      {"1025t", kPastBound},
      {"1e309", kPastBound},
      {"1e400", kPastBound},
      {"+inf k", kPastBound},
      {"20000000000000000000", kPastBound},
      {"-1", std::nullopt},
      {"nan", std::nullopt},
      {"", std::nullopt},
      {"1x", std::nullopt},
      {"k", std::nullopt},
      {"0x10", std::nullopt},
      {"1e", std::nullopt},
      {".5k", 512},
      {"5.k", 5120},
  };
  for (const auto& [value, expected] : kCases) {
    // The messages quote the value without its outer white space, so the expected texts are built
    // from the trimmed form.
    const std::string trimmed(core::text::trim_white_space(value));
    // Both options share one reader; the name decides only the label and whether the bound is
    // given in bytes or in bytes per second.
    for (const auto& [name, unit] : {std::pair{"quota", "bytes"}, std::pair{"limit-rate", "bytes per second"}}) {
      auto size = parse_size_value(name, value);
      // Three outcomes are told apart: a size, the kPastBound marker, and no value for text that
      // is not a size. The marker cannot clash with a real result, since it lies far above the
      // largest size accepted.
      if (expected && *expected != kPastBound) {
        ASSERT_TRUE(size) << value << ": " << size.error().message;
        EXPECT_EQ(*size, *expected) << value;
      } else if (expected) {
        ASSERT_FALSE(size) << value;
        EXPECT_EQ(size.error().message, std::string(name) + " must be from 0 to 1125899906842624 " + unit +
                                            " (got \"" + trimmed + "\")");
      } else {
        ASSERT_FALSE(size) << value;
        EXPECT_EQ(size.error().message, std::string(name) + ": invalid size \"" + trimmed + "\"");
      }
    }
  }
}

// Whole numbers up to 4294967295, the most 32 bits hold; one more is refused, not wrapped. White
// space around digits is accepted but not around the word: " 7 " is 7, while " inf" is refused,
// unlike in the size reader.
TEST(WgetValueReaders, Counts) {
  const std::pair<const char*, std::optional<std::uint32_t>> kCases[] = {
      {"inf", 0},
      {"INFINITY", 0},
      {"0", 0},
      {" 7 ", 7},
      {"+3", 3},
      {"4294967295", 4294967295u},
      {" inf", std::nullopt},
      {"4294967296", std::nullopt},
      {"-1", std::nullopt},
      {"1.0", std::nullopt},
      {"", std::nullopt},
      {"++1", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const auto& [value, expected] : kCases) {
    auto count = parse_count_value("level", value);
    if (expected) {
      ASSERT_TRUE(count) << value;
      EXPECT_EQ(*count, *expected);
    } else {
      ASSERT_FALSE(count) << value;
      // Counts are quoted as given, with their white space, so the expected text uses value itself
      // and no trimmed copy.
      EXPECT_EQ(count.error().message, std::string("level: invalid number \"") + value + "\"");
    }
  }
}

// Unit letters are lower case only here: 1m is 60 seconds and 1M is refused, although sizes take
// both. The kind of refusal depends on the result after the unit is applied: 1e308w overflows to
// infinity and is an invalid time, while 1e300 stays finite and is refused with the bound.
TEST(WgetValueReaders, Times) {
  constexpr double kPastDay = -1;  // refused with the bound, a day
  const std::pair<const char*, std::optional<double>> kCases[] = {
      {"1m", 60},
      {"1.5m", 90},
      {"2h", 7200},
      {"1d", 86400},
      {"0.125w", 75600},
      {"3s", 3},
      {" 2 ", 2},
      {"0", 0},
      {"1e2", 100},
      {"-0", 0},
      {"86400", 86400},
      {"1M", std::nullopt},
      {"-1", std::nullopt},
      {"nan", std::nullopt},
      {"", std::nullopt},
      {"s", std::nullopt},
      // Not finite: refused, never stored as null.
      {"inf", std::nullopt},
      {"infinity", std::nullopt},
      {"1e400", std::nullopt},
      {"1e308w", std::nullopt},
      // Finite but past a day: refused with the bound.
      {"86400.5", kPastDay},
      {"1w", kPastDay},
      {"1e18", kPastDay},
      {"1e300", kPastDay},
      {"1000w", kPastDay},
  };
  for (const auto& [value, expected] : kCases) {
    const std::string trimmed(core::text::trim_white_space(value));
    for (const char* name : {"wait", "timeout"}) {
      auto time = parse_time_value(name, value);
      // A negative marker is free to use because no negative time is ever accepted; -0 is, and
      // compares equal to 0.
      if (expected && *expected != kPastDay) {
        ASSERT_TRUE(time) << value << ": " << time.error().message;
        // Exact comparison of doubles works because the fractions in the table are exact in
        // binary: 0.125w is 0.125 * 604800 = 75600 with no rounding.
        EXPECT_EQ(*time, *expected) << value;
      } else if (expected) {
        ASSERT_FALSE(time) << value;
        EXPECT_EQ(time.error().message, std::string(name) + " must be from 0 to 86400 seconds (got \"" + trimmed + "\")");
      } else {
        ASSERT_FALSE(time) << value;
        EXPECT_EQ(time.error().message, std::string(name) + ": invalid time \"" + trimmed + "\"");
      }
    }
  }
}

// Words are matched without regard to case and after trimming, as "YES" and " true " show.
// Anything else is an error and does not count as off, the empty text included.
TEST(WgetValueReaders, OnOff) {
  for (const char* on : {"1", "on", "YES", " true "}) EXPECT_EQ(*parse_on_off("robots", on), true);
  for (const char* off : {"0", "no", "Off", "FALSE"})
    EXPECT_EQ(*parse_on_off("robots", off), false);
  auto bad = parse_on_off("robots", "maybe");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "robots: expected on/off, got \"maybe\"");
  EXPECT_FALSE(parse_on_off("robots", ""));
}

TEST(ApplyWgetOption, EffectsOnTheRecord) {
  // Several options write one field, and the last one wins: -T 5, --read-timeout=6 and
  // --connect-timeout 7 leave timeout at 7. An option that is ignored does not have its value
  // checked, so --dns-timeout=x only warns. An OS mode beats a case mode in --restrict-file-names,
  // with a warning, and an empty list there goes back to the default.
  const Effect kCases[] = {
      {{"-l", "inf"}, [](auto& o) { o.level = 0u; }},
      {{"-l", "INFINITY"}, [](auto& o) { o.level = 0u; }},
      {{"-l", "0"}, [](auto& o) { o.level = 0u; }},
      {{"-m", "-l", "3"},
       [](auto& o) {
         // Words apply in the order given: -m sets the level to 0 and the later -l 3 replaces it.
         o.recursive = o.mirror = o.timestamping = true;
         o.level = 3u;
       }},
      {{"-l", "3", "-m"},
       [](auto& o) {
         // The same words the other way round: -m comes last and overwrites the 3 with 0.
         o.recursive = o.mirror = o.timestamping = true;
         o.level = 0u;
       }},
      {{"-Q", " inf"}, [](auto&) {}},
      {{"-Q", "2G"}, [](auto& o) { o.quota = 2147483648ull; }},
      {{"-w", "1m"}, [](auto& o) { o.wait = 60; }},
      {{"--header", "A: 1", "--header=B: 2"},
       [](auto& o) {
         // Headers add up over repeated options. An empty --header= clears those collected so far,
         // which the case after this one shows.
         o.headers = {"A: 1", "B: 2"};
       }},
      {{"--header", "A: 1", "--header="}, [](auto&) {}},
      {{"-A", "pdf, ,jpg,"},
       [](auto& o) {
         // Lists are split at commas and blank pieces are dropped: "pdf, ,jpg," has four pieces,
         // of which two remain.
         o.accept = {"pdf", "jpg"};
       }},
      {{"-A", "a", "--accept=a", "-A", ""},
       [](auto& o) {
         // Repeated lists are appended with duplicates kept. An empty value adds nothing and,
         // unlike an empty header, clears nothing.
         o.accept = {"a", "a"};
       }},
      {{"-D", "x,y", "--exclude-domains", "z", "-I", "/a", "-X", "/b", "--follow-tags=a",
        "--ignore-tags", "img"},
       [](auto& o) {
         o.domains = {"x", "y"};
         o.exclude_domains = {"z"};
         o.include_directories = {"/a"};
         o.exclude_directories = {"/b"};
         o.follow_tags = {"a"};
         o.ignore_tags = {"img"};
       }},
      {{"--restrict-file-names=windows,lowercase"},
       [](auto& o) { o.restrict_file_names = RestrictFileNames::windows; },
       {"--restrict-file-names: case modes cannot be combined with an OS mode here; case ignored"}},
      {{"--restrict-file-names=lowercase,uppercase"},
       [](auto& o) { o.restrict_file_names = RestrictFileNames::uppercase; }},
      {{"--restrict-file-names=ascii", "--restrict-file-names="}, [](auto&) {}},
      {{"--regex-type=posix"},
       [](auto&) {},
       {"--regex-type ignored: patterns always use the mirror's own regular-expression syntax "
        "(RE2)"}},
      {{"-T", "5", "--read-timeout=6", "--connect-timeout", "7"}, [](auto& o) { o.timeout = 7; }},
      {{"--dns-timeout=x", "--save-cookies", "c", "-F", "-B", "b", "-x", "--keep-session-cookies"},
       [](auto&) {},
       {"--dns-timeout ignored", "--save-cookies ignored: cookies are kept for the session only",
        "--force-html ignored", "--base ignored"}},
      {{"-q", "-v", "-nv", "--progress=dot", "--backups=3"},
       [](auto&) {},
       {"--quiet has no effect", "--verbose has no effect", "--no-verbose has no effect",
        "--progress has no effect", "--backups has no effect"}},
      {{"-U", "", "--referer", "r", "--user", "u", "--password=p", "--http-user=v",
        "--http-password", "q"},
       [](auto& o) {
         // An empty user agent is a value of its own and is stored. --user and --http-user fill
         // the same field, as do --password and --http-password, so the later v and q replace u
         // and p.
         o.user_agent = "";
         o.referer = "r";
         o.http_user = "v";
         o.http_password = "q";
       }},
      {{"--default-page", "", "--accept-regex", " a ", "--reject-regex="},
       [](auto& o) {
         // Patterns are kept exactly as typed, since a space can be part of a regular expression;
         // empty values are stored too.
         o.default_page = "";
         o.accept_regex = " a ";
         o.reject_regex = "";
       }},
      {{"--no-use-server-timestamps", "--use-server-timestamps"}, [](auto&) {}},
      {{"--no-use-server-timestamps"}, [](auto& o) { o.use_server_timestamps = false; }},
      {{"-L", "-N", "-c", "-nc", "--save-headers", "--content-on-error", "--no-proxy",
        "--no-check-certificate", "--no-cookies", "--ignore-case", "--random-wait", "-H", "-K",
        "--html-extension", "-nH", "-nd"},
       [](auto& o) {
         // Switches that pull in different directions, such as -N, -c and -nc, are accepted
         // together here; the parse only records them.
         o.relative_only = o.timestamping = o.continue_download = o.no_clobber = true;
         o.save_headers = o.content_on_error = o.no_proxy = o.no_check_certificate = true;
         o.no_cookies = o.ignore_case = o.random_wait = o.span_hosts = true;
         o.backup_converted = o.adjust_extension = o.no_host_directories = true;
         o.no_directories = true;
       }},
      {{"--max-redirect=0", "--cut-dirs", "2", "-t", "0", "--limit-rate=1k", "--max-file-size=1m",
        "--waitretry=5"},
       [](auto& o) {
         // Zero is taken as a value for redirects and tries. The size units apply here as well: 1k
         // is 1024 and 1m is 1048576.
         o.max_redirects = 0;
         o.cut_dirs = 2;
         o.tries = 0;
         o.limit_rate = 1024;
         o.max_file_size = 1048576;
         o.waitretry = 5;
       }},
  };
  expect_effects(kCases);
}

TEST(ApplyWgetOption, FailuresEndTheParse) {
  // Messages name the option by its long name even when the short one was typed (-w gives "wait"),
  // and wgetrc commands fail with the same texts. A quote inside a quoted value is escaped, as in
  // the header case, and a lone tab after wait= is trimmed to nothing before it is quoted.
  const std::pair<Words, const char*> kCases[] = {
      {{"-l", " inf"}, "config: level: invalid number \" inf\""},
      {{"--limit-rate=-1"}, "config: limit-rate: invalid size \"-1\""},
      {{"-w", "1M"}, "config: wait: invalid time \"1M\""},
      {{"-w", "inf"}, "config: wait: invalid time \"inf\""},
      {{"--read-timeout=1e400"}, "config: read-timeout: invalid time \"1e400\""},
      {{"--header", "no colon"}, "config: header: \"no colon\" is not \"Name: value\""},
      {{"--restrict-file-names=auto"}, "config: restrict-file-names: unknown mode \"auto\""},
      {{"--restrict-file-names=unix,Windows"},
       "config: restrict-file-names: unknown mode \"Windows\""},
      {{"--regex-type=perl"}, "config: regex-type: unknown type \"perl\""},
      {{"-e", "robots"}, "config: -e \"robots\": expected name=value"},
      {{"-e", "robots=maybe"}, "config: robots: expected on/off, got \"maybe\""},
      {{"-e", "tries=x"}, "config: tries: invalid number \"x\""},
      {{"-e", "header=bad\"one"}, "config: header: \"bad\\\"one\" is not \"Name: value\""},
      {{"-e", "wait=\t"}, "config: wait: invalid time \"\""},
      {{"--input-file=-"}, "config: --input-file=- (stdin) is not supported"},
      {{"-i", "/nonexistent/urls.txt"},
       "config: cannot read input file /nonexistent/urls.txt: No such file or directory"},
  };
  for (const auto& [words, expected] : kCases) {
    // run() leaves error empty when the parse succeeds, so words that are wrongly accepted fail
    // here too.
    EXPECT_EQ(run(words).error, expected) << ::testing::PrintToString(words);
  }
}

TEST(RunWgetrcCommand, NamesFoldCaseDashesAndUnderscores) {
  const Effect kCases[] = {
      {{"-e", "Robots=OFF"}, [](auto& o) { o.robots = false; }},
      {{"-e", "use_server_timestamps=off", "-e", "Use-Server-Timestamps = on", "-e",
        "usesevertimestamps=0"},
       [](auto& o) { o.use_server_timestamps = false; }},
      {{"-e", "parent=off", "-e", "cookies=no", "-e", "clobber=0", "-e", "use_proxy=off", "-e",
        "directories=off", "-e", "host_directories=off", "-e", "check_certificate=off"},
       [](auto& o) {
         // Commands phrased positively set the opposite field: parent=off turns no_parent on, and
         // cookies=no turns no_cookies on.
         o.no_parent = o.no_cookies = o.no_clobber = o.no_proxy = o.no_directories = true;
         o.no_host_directories = o.no_check_certificate = true;
       }},
      {{"-m", "-e", "mirror=off"},
       [](auto& o) {
         // mirror=off does not undo an earlier -m; all that it set stays, level 0 included.
         o.recursive = o.mirror = o.timestamping = true;
         o.level = 0u;
       }},
      {{"-e", "mirror=on"},
       [](auto& o) {
         // mirror=on does everything -m does, not just setting the mirror field.
         o.recursive = o.mirror = o.timestamping = true;
         o.level = 0u;
       }},
      {{"-e", "http_proxy=http://p:3128", "-e", "https_proxy="}, [](auto&) {}},
      {{"-e", "https_proxy=http://p:3128"}, [](auto& o) { o.proxy = "http://p:3128"; }},
      {{"-e", "reclevel=4", "-e", "dir_prefix= out ", "-e", "http_passwd=s", "-e",
        "restrict_file_names=nocontrol"},
       [](auto& o) {
         // Command values are trimmed, so " out " becomes "out". http_proxy and https_proxy share
         // the one proxy field, and an empty value clears it, which is why the pair of them
         // further up leaves the defaults.
         o.level = 4u;
         o.directory_prefix = "out";
         o.http_password = "s";
         o.restrict_file_names = RestrictFileNames::nocontrol;
       }},
      {{"-e", "Bogus_Command=1", "-e", "=x"},
       [](auto&) {},
       {"-e Bogus_Command: unknown or ignored wgetrc command",
        "-e : unknown or ignored wgetrc command"}},
      {{"-e", "page-requisites=1", "-e", "convert_links=yes", "-e", "timestamping=on", "-e",
        "noparent=1", "-e", "noclobber=on", "-e", "recursive=1", "-e", "span_hosts=1", "-e",
        "relative_only=1", "-e", "continue=1"},
       [](auto& o) {
         // Negative names such as noparent=1 work beside parent=off and reach the same field. An
         // unknown command, tested just above, only warns and is shown with the spelling that was
         // typed.
         o.page_requisites = o.convert_links = o.timestamping = o.no_parent = true;
         o.no_clobber = o.recursive = o.span_hosts = o.relative_only = true;
         o.continue_download = true;
       }},
  };
  expect_effects(kCases);
}

// Lines are trimmed, which also removes the \r of Windows line ends; blank lines and lines
// starting with # are skipped, and the last line needs no line break.
TEST(InputFile, LinesBecomeUrlsWhereTheOptionStands) {
  testing::TempDir tmp;
  const auto file =
      tmp.write("urls.txt", "\n  https://a/  \r\n# comment\n\t\nhttps://b/\r\nhttps://c/");
  auto parsed = parse_wget_flags({"https://first/", "-i", file.string(), "https://last/"});
  ASSERT_TRUE(parsed) << parsed.error().message;
  // The file's URLs go in at the place of -i among the other words, not before or after them all.
  EXPECT_EQ(parsed->options.urls,
            (std::vector<std::string>{"https://first/", "https://a/", "https://b/", "https://c/",
                                      "https://last/"}));
  auto only_file = parse_wget_flags({"--input-file", file.string()});
  ASSERT_TRUE(only_file);
  EXPECT_EQ(only_file->options.urls.size(), 3u);
  // A file without URLs can be read without an error; the parse fails afterwards because nothing
  // was left to fetch.
  const auto empty = tmp.write("empty.txt", "# nothing\n\n");
  EXPECT_EQ(parse_wget_flags({"-i", empty.string()}).error().message, "no URL given");
  // One byte that is not valid UTF-8 refuses the whole file.
  const auto binary = tmp.write("bad.txt", "https://a/\xFF\n");
  EXPECT_EQ(parse_wget_flags({"-i", binary.string()}).error().message,
            "cannot read input file " + binary.string() + ": stream did not contain valid UTF-8");
  // Read as a confined one is: one opening of a regular file.
  EXPECT_EQ(parse_wget_flags({"-i", tmp.path().string()}).error().message,
            "input-file: \"" + tmp.path().string() + "\" is not a regular file");
}

// The user's own paths read a leading "~" as the home folder, as the
// shell would have: never a folder named "~" in the working folder, for
// the file read at once as for the folders kept.
TEST(InputFile, ALeadingTildeIsTheHomeFolder) {
  testing::TempDir tmp;
  tmp.write("home/urls.txt", "https://home/\n");
  // A folder really named "~" stands ready in the working folder, so reading the path literally
  // would succeed and give the wrong URL instead of going unnoticed as a missing file.
  tmp.write("~/urls.txt", "https://tilde-folder/\n");
  const char* home = std::getenv("HOME");
  // The text is copied because setenv may invalidate the pointer getenv returned. The pointer
  // itself is later tested only for null, to tell an unset HOME from an empty one.
  const std::string kept = home ? home : "";
  const std::filesystem::path before = std::filesystem::current_path();
  ::setenv("HOME", (tmp / "home").c_str(), 1);
  std::filesystem::current_path(tmp.path());
  auto parsed = parse_wget_flags({"-i", "~/urls.txt", "-P", "~/copy", "--load-cookies", "~/c.txt"});
  auto other = parse_wget_flags({"-i", "~bob/urls.txt"});
  // Both process-wide settings go back before the first ASSERT: a failing one leaves the test at
  // once, and later tests would run with a HOME and a working folder inside a temporary folder.
  std::filesystem::current_path(before);
  if (home) ::setenv("HOME", kept.c_str(), 1); else ::unsetenv("HOME");

  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->options.urls, std::vector<std::string>{"https://home/"});
  EXPECT_EQ(parsed->options.directory_prefix, tmp / "home" / "copy");
  // Neither the copy folder nor c.txt exists: these paths are resolved and stored, not opened.
  EXPECT_EQ(parsed->options.load_cookies, tmp / "home" / "c.txt");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().kind, core::CoreErrorKind::config);
  EXPECT_EQ(other.error().message,
            "input-file: ~bob/urls.txt: \"~name\" is not read as another account's home folder; give a full path");
}

// For callers acting for someone else, input files, cookie files and the
// output folder stay inside the folders they allow.
TEST(WgetConfinement, RefusesPathsOutsideTheAllowedFolders) {
  testing::TempDir tmp;
  tmp.write("imports/urls.txt", "https://a/\n");
  tmp.write("secret.txt", "https://stolen/\n");
  std::filesystem::create_directories(tmp / "data/mirrors");
  // The link's own path lies in the allowed folder and only its target does not, so a check of the
  // path text alone would let it through.
  std::filesystem::create_symlink(tmp / "secret.txt", tmp / "imports/link.txt");
  const WgetConfinement confined{tmp / "imports", tmp / "data/mirrors", std::nullopt, std::nullopt};

  // Each relative path is taken in the folder of its option: urls.txt and c.txt under imports,
  // site under data/mirrors.
  auto relative =
      parse_wget_flags({"-i", "urls.txt", "-P", "site", "--load-cookies", "c.txt"}, confined);
  ASSERT_TRUE(relative) << relative.error().message;
  EXPECT_EQ(relative->options.urls, std::vector<std::string>{"https://a/"});
  EXPECT_EQ(relative->options.directory_prefix, tmp.path() / "data/mirrors/site");
  EXPECT_EQ(relative->options.load_cookies, tmp.path() / "imports/c.txt");

  const std::string outside = "\" is outside the allowed folder \"";
  // The message shows the path as typed, not as resolved, together with the allowed folder. The
  // route does not matter: dir_prefix through -e is checked and named like --directory-prefix, and
  // its ../../x climbs from data/mirrors to the temporary folder itself.
  const std::pair<Words, std::string> kRefused[] = {
      {{"-i", (tmp / "secret.txt").string(), kUrl},
       "input-file: \"" + (tmp / "secret.txt").string() + outside + (tmp / "imports").string() +
           "\""},
      {{"-i", "../secret.txt", kUrl},
       "input-file: \"../secret.txt" + outside + (tmp / "imports").string() + "\""},
      {{"-i", "link.txt", kUrl},
       "input-file: \"link.txt" + outside + (tmp / "imports").string() + "\""},
      {{"-P", "/tmp", kUrl},
       "directory-prefix: \"/tmp" + outside + (tmp / "data/mirrors").string() + "\""},
      {{"-e", "dir_prefix=../../x", kUrl},
       "directory-prefix: \"../../x" + outside + (tmp / "data/mirrors").string() + "\""},
      {{"--load-cookies", "/etc/passwd", kUrl},
       "load-cookies: \"/etc/passwd" + outside + (tmp / "imports").string() + "\""},
      // "~" is the home folder, not a folder of that name in the allowed one.
      {{"-P", "~/x", kUrl}, "directory-prefix: \"~/x" + outside + (tmp / "data/mirrors").string() + "\""},
      {{"-i", "~/urls.txt", kUrl}, "input-file: \"~/urls.txt" + outside + (tmp / "imports").string() + "\""},
  };
  for (const auto& [words, expected] : kRefused) {
    auto parsed = parse_wget_flags(words, confined);
    ASSERT_FALSE(parsed) << ::testing::PrintToString(words);
    EXPECT_EQ(parsed.error().message, expected);
    EXPECT_EQ(parsed.error().kind, core::CoreErrorKind::config);
  }
  // An input file is read through one opening of a regular file within the
  // limit: a FIFO would hold the parse up for good.
  ASSERT_EQ(::mkfifo((tmp / "imports/fifo.txt").c_str(), 0600), 0);
  std::filesystem::resize_file(tmp.write("imports/big.txt", ""), 2 * 1048576);  // sparse
  // A copy, so that confined keeps having no size limit for the checks that use it.
  WgetConfinement limited = confined;
  limited.max_input_bytes = 1048576;
  EXPECT_EQ(parse_wget_flags({"-i", "fifo.txt", kUrl}, confined).error().message,
            "input-file: \"fifo.txt\" is not a regular file");
  EXPECT_EQ(parse_wget_flags({"-i", "big.txt", kUrl}, limited).error().message,
            "input-file: \"big.txt\" has 2 MB: at most 1 MB are read");
  // The limit refuses only what exceeds it; the small file in the same folder is still read.
  EXPECT_TRUE(parse_wget_flags({"-i", "urls.txt", kUrl}, limited));
  // Without -P the prefix stays at the relative default and is not resolved into the output
  // folder.
  auto no_prefix = parse_wget_flags({kUrl}, confined);
  ASSERT_TRUE(no_prefix);
  EXPECT_EQ(no_prefix->options.directory_prefix, ".");  // the job's own folder is chosen later
  // Unconfined, the same words are the user's own choice, read within the
  // same cap; a file whose URLs were copied is named with their count.
  auto own = parse_wget_flags({"-i", (tmp / "secret.txt").string(), "-P", "/tmp"});
  ASSERT_TRUE(own);
  ASSERT_EQ(own->input_files.size(), 1u);
  EXPECT_EQ(own->input_files[0].path, (tmp / "secret.txt").string());
  // No URL stands among the words, so every URL in the record came from the file and the two
  // counts must agree.
  EXPECT_EQ(own->input_files[0].urls, own->options.urls.size());
  // The size limit works on its own, with no folder set.
  WgetConfinement capped;
  capped.max_input_bytes = 1048576;
  EXPECT_EQ(parse_wget_flags({"-i", (tmp / "imports/big.txt").string()}, capped).error().message,
            "input-file: \"" + (tmp / "imports/big.txt").string() + "\" has 2 MB: at most 1 MB are read");
  EXPECT_EQ(parse_wget_flags({"-i", (tmp / "imports/fifo.txt").string()}).error().message,
            "input-file: \"" + (tmp / "imports/fifo.txt").string() + "\" is not a regular file");
  // One byte past the cap reads as past it, under the cap of every path.
  std::filesystem::resize_file(tmp.write("over.txt", ""), core::fs::kMaxReadFileBytes + 1);  // sparse
  // With no limit given, the general cap of 256 MB applies. Sizes in the message are rounded up to
  // whole MB, so one byte more reads as 257 MB.
  EXPECT_EQ(parse_wget_flags({"-i", (tmp / "over.txt").string()}).error().message,
            "input-file: \"" + (tmp / "over.txt").string() + "\" has 257 MB: at most 256 MB are read");
  // Shrinks the file from 2 MB to one byte over the limit. Rounded down, the message would claim 1
  // MB against a limit of 1 MB; rounded up, it says 2 MB.
  std::filesystem::resize_file(tmp / "imports/big.txt", 1048576 + 1);
  EXPECT_EQ(parse_wget_flags({"-i", (tmp / "imports/big.txt").string()}, capped).error().message,
            "input-file: \"" + (tmp / "imports/big.txt").string() + "\" has 2 MB: at most 1 MB are read");
}

}  // namespace
}  // namespace quarnel::mirror
