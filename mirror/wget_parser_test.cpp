/*
 * Checks the wget command line parser through its public entry point, with the option table tested
 * directly for duplicates. Most tests are tables of word lists, each with the URLs, options,
 * warnings or error text it should give. Two small helpers run the parser with the default
 * confinement and turn a failure into text. Expected results also cover what apply_wget_option
 * does with a value, so a change there can fail these tests too.
 */
#include "mirror/wget_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "testing/temp_dir.h"

namespace quarnel::mirror {
namespace {

using Words = std::vector<std::string>;
// Added to most rows because a line without a URL fails, which would hide the result the row is
// about.
constexpr const char* kUrl = "https://site/";

// The words are a by-value parameter and are gone when the assertions run, so the result has to
// own its strings.
core::Result<WgetFlags, core::CoreError> parse(Words words) {
  return parse_wget_flags(words);
}

// A line that parses by mistake yields "(parsed)", which shows up plainly in the mismatch. The
// text from to_string() carries the "config: " prefix that the parser's own messages lack.
std::string failure(Words words) {
  auto parsed = parse(std::move(words));
  return parsed ? std::string("(parsed)") : parsed.error().to_string();
}

// Adding or removing an option means changing the count here.
TEST(WgetOptionTable, HoldsTheOptionsOnce) {
  const auto& table = wget_option_table();
  EXPECT_EQ(table.size(), 110u);
  std::set<std::string_view> names;
  std::set<char> letters;
  for (const WgetOption& option : table) {
    EXPECT_TRUE(names.insert(option.name).second) << option.name;
    // Zero is shared by the many options without a letter, so it is left out of the uniqueness
    // check.
    if (option.short_letter) {
      EXPECT_TRUE(letters.insert(option.short_letter).second) << option.name;
    }
  }
}

TEST(ParseWgetFlags, WordLoop) {
  // Only the URLs are compared here. In the "--" row the first "-r" is an option, while the second
  // "-r" and "--level=2" come after the marker and become URLs. The last row shows that spaces in
  // a word are kept.
  const struct {
    Words words;
    std::vector<std::string> urls;
  } kCases[] = {
      {{"wget", kUrl}, {kUrl}},
      {{"/usr/bin/wget", kUrl}, {kUrl}},
      {{"WGET", kUrl}, {"WGET", kUrl}},
      {{"wget.exe", kUrl}, {"wget.exe", kUrl}},
      {{"-r", "--", "-r", "--level=2"}, {"-r", "--level=2"}},
      {{"", "-", kUrl}, {"", "-", kUrl}},
      {{" spaced url "}, {" spaced url "}},
  };
  for (const auto& c : kCases) {
    auto parsed = parse(c.words);
    // Has to be an ASSERT, since the next line reads the parsed value.
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->options.urls, c.urls);
  }
}

TEST(ParseWgetFlags, GrammarFailures) {
  // Candidates in an ambiguity message follow table order. "--no-wait" is unknown because wait
  // takes a value, while "--no-unlink" names a switch that has no negation. "--no-verbose" is a
  // table entry and so refuses "=1". In the "--no-mirror=x" row the negation passes, and the error
  // comes from the word after it. "--post-d=x" shows that a shortened name is reported in full.
  const std::pair<Words, const char*> kCases[] = {
      {{}, "config: no URL given"},
      {{"wget"}, "config: no URL given"},
      {{"-r", "-np", "--wait=1"}, "config: no URL given"},
      {{"--e=x", kUrl},
       "config: option --e is ambiguous (exclude-domains, exclude-directories, execute)"},
      {{"--page_requisites", kUrl}, "config: unknown option --page_requisites"},
      {{"--no-level", kUrl}, "config: unknown option --no-level"},
      {{"--no-c", kUrl},
       "config: option --no-c is ambiguous (no-cookies, no-check-certificate, no-clobber, "
       "no-cache, no-clobber-dirs)"},
      {{kUrl, "--level"}, "config: option --level requires a value"},
      {{"--level", "-r", kUrl}, "config: level: invalid number \"-r\""},
      {{"--recursive=1", kUrl}, "config: option --recursive does not take a value"},
      {{"--no-no-parent", kUrl}, "config: --no-no-parent is not supported"},
      {{"--no-level=3", kUrl}, "config: unknown option --no-level"},
      {{"--no-wait", kUrl}, "config: unknown option --no-wait"},
      {{"--no-verbose=1", kUrl}, "config: option --no-verbose does not take a value"},
      {{"--no-mirror=x", "--no-quota", kUrl}, "config: unknown option --no-quota"},
      {{"--no-robots", kUrl}, "config: unknown option --no-robots"},
      {{"--no-backups", kUrl}, "config: unknown option --no-backups"},
      {{"--no-unlink", kUrl}, "config: --no-unlink is not supported"},
      {{"-n", kUrl}, "config: -n requires a letter (-nc, -nd, -nH, -np, -nv)"},
      {{"-rn", kUrl}, "config: -n requires a letter (-nc, -nd, -nH, -np, -nv)"},
      {{"-nx", kUrl}, "config: unknown option -nx"},
      {{"-z", kUrl}, "config: unknown option -z"},
      {{kUrl, "-l"}, "config: option -l requires a value"},
      {{"-O", "out.html", kUrl},
       "config: --output-document is not supported by the mirror downloader"},
      {{"--spider", kUrl}, "config: --spider is not supported by the mirror downloader"},
      {{"--post-d=x", kUrl}, "config: --post-data is not supported by the mirror downloader"},
  };
  // The message prints the words, as the rows carry no names of their own.
  for (const auto& [words, expected] : kCases) {
    EXPECT_EQ(failure(words), expected) << ::testing::PrintToString(words);
  }
}

TEST(ParseWgetFlags, PrefixesNegationsAndClusters) {
  MirrorOptions base = MirrorOptions::defaults();
  base.urls = {kUrl};
  // Changes a fresh copy of base, so rows can't affect one another and state just their
  // differences from the defaults.
  const auto with = [&](const std::function<void(MirrorOptions&)>& change) {
    MirrorOptions o = base;
    change(o);
    return o;
  };
  // The whole option set is compared, so a row also fails if an unrelated field changes.
  // "--user=x" is an exact name although "user-agent" starts the same way, and "--user-a" is long
  // enough to be a unique prefix. "--no-recursive=yes" parses because the negated path doesn't
  // look at an attached value. In "-rnp" the last two letters are the no-parent pair, so
  // page_requisites stays off. "-P -r" takes "-r" as the folder, not as a switch.
  const struct {
    Words words;
    MirrorOptions expected;
    std::vector<std::string> warnings;
  } kCases[] = {
      {{"--lev=2", kUrl}, with([](auto& o) { o.level = 2u; }), {}},
      {{"--user=x", kUrl}, with([](auto& o) { o.http_user = "x"; }), {}},
      {{"--user-a", "ua", kUrl}, with([](auto& o) { o.user_agent = "ua"; }), {}},
      {{"--no-clobber", kUrl}, with([](auto& o) { o.no_clobber = true; }), {}},
      {{"-e", "page_requisites=on", kUrl}, with([](auto& o) { o.page_requisites = true; }), {}},
      {{"-r", "--no-recursive", kUrl}, base, {}},
      {{"-r", "--no-recursive=yes", kUrl}, base, {}},
      {{"-m", "--no-mirror", kUrl},
       with([](auto& o) {
         // These are left over from -m, as --no-mirror resets the mirror field alone.
         o.recursive = o.timestamping = true;
         o.level = 0u;
       }),
       {}},
      {{"--no-quiet", "--no-debug", "--no-show-progress", "--no-server-response", kUrl}, base, {}},
      {{"-rkp", kUrl},
       with([](auto& o) { o.recursive = o.convert_links = o.page_requisites = true; }),
       {}},
      {{"-rnp", kUrl}, with([](auto& o) { o.recursive = o.no_parent = true; }), {}},
      {{"-rl", "3", kUrl},
       with([](auto& o) {
         // The 'l' is the last letter of its cluster, so "3" comes from the next word.
         o.recursive = true;
         o.level = 3u;
       }),
       {}},
      {{"-l5", kUrl}, with([](auto& o) { o.level = 5u; }), {}},
      {{"-erobots=off", kUrl}, with([](auto& o) { o.robots = false; }), {}},
      {{"-nvr", kUrl}, with([](auto& o) { o.recursive = true; }), {"--no-verbose has no effect"}},
      {{"-nHcd", kUrl},
       with([](auto& o) { o.no_host_directories = o.continue_download = true; }),
       {"--debug has no effect"}},
      {{"--no-span", kUrl}, base, {}},  // a prefix of span-hosts, negated
      {{"-P", "-r", kUrl}, with([](auto& o) { o.directory_prefix = "-r"; }), {}},
      {{"--directory-prefix=", kUrl}, with([](auto& o) { o.directory_prefix = ""; }), {}},
      {{"--accept=a,b=c", kUrl},
       with([](auto& o) {
         // The second '=' belongs to the value, and the comma then splits that value into two
         // entries.
         o.accept = {"a", "b=c"};
       }),
       {}},
  };
  for (const auto& c : kCases) {
    auto parsed = parse(c.words);
    ASSERT_TRUE(parsed) << ::testing::PrintToString(c.words) << ": " << parsed.error().message;
    EXPECT_EQ(parsed->options, c.expected) << ::testing::PrintToString(c.words);
    // Checked for rows without warnings as well, where the list must be empty.
    EXPECT_EQ(parsed->warnings, c.warnings) << ::testing::PrintToString(c.words);
  }
}

TEST(ParseWgetFlags, TheWorkedLine) {
  // Mixes the ways to give a value: "-e" and "-A" take the next word, while "--wait=1.5" has it
  // attached. "-np" is one pair, separate from the "-p" that follows later.
  const Words words = {"wget", "-m",         "-np",        "-k", "-p",      "-E",
                       "-e",   "robots=off", "--wait=1.5", "-A", "pdf,jpg", kUrl};
  auto parsed = parse(words);
  ASSERT_TRUE(parsed) << parsed.error().message;
  MirrorOptions expected = MirrorOptions::defaults();
  expected.urls = {kUrl};
  // The first three come from -m alone, as does the level of 0 below; the other four have a switch
  // each.
  expected.recursive = expected.mirror = expected.timestamping = expected.no_parent =
      expected.convert_links = expected.page_requisites = expected.adjust_extension = true;
  expected.level = 0u;
  expected.robots = false;
  expected.wait = 1.5;
  expected.accept = {"pdf", "jpg"};
  EXPECT_EQ(parsed->options, expected);
  EXPECT_TRUE(parsed->warnings.empty());

  Words more = words;
  // Goes in before the URL. Neither switch changes the options, and only -q adds a warning; -x is
  // accepted silently.
  more.insert(more.end() - 1, {"-q", "-x"});
  auto noisy = parse(more);
  ASSERT_TRUE(noisy);
  EXPECT_EQ(noisy->options, expected);
  EXPECT_EQ(noisy->warnings, std::vector<std::string>{"--quiet has no effect"});
}

// Command lines as wget's manual writes them either work or say why not.
TEST(ParseWgetFlags, ManualCommandLines) {
  // An empty string means the line must parse. These rows check just that outcome or the error,
  // not the resulting options. The "-i -" row has no URL, yet the stdin error wins because it
  // arises while words are still being read. In the row with "bookmarks.html" the parse stops at
  // --spider, before -i is reached, so the test doesn't need that file.
  const std::pair<Words, const char*> kCases[] = {
      {{"wget", "-r", "--tries=10", "http://fly.cc.fer.hr/", "-o", "log"}, ""},
      {{"wget", "-r", "-l1", "--no-parent", "-A.gif", "http://www.example.com/dir/"}, ""},
      {{"wget", "-r", "-N", "-l", "inf", "--no-remove-listing", "ftp://example/"}, ""},
      {{"wget", "--mirror", "--convert-links", "--backup-converted", "--html-extension", "-o",
        "/home/me/weeklog", "https://www.example.com/"},
       ""},
      {{"wget", "-m", "-k", "-K", "-E", "https://www.example.com/", "-o", "/home/me/weeklog"}, ""},
      {{"wget", "-p", "--convert-links", "http://www.example.com/dir/page.html"}, ""},
      {{"wget", "-E", "-H", "-k", "-K", "-p", "http://www.example.com/"}, ""},
      {{"wget", "-nd", "-r", "-l1", "-P/tmp/x", "http://x/"}, ""},
      {{"wget", "--load-cookies", "cookies.txt", "-p", "http://server.com/interesting/article.php"},
       ""},
      {{"wget", "--save-cookies", "cookies.txt", "--keep-session-cookies", "--post-data",
        "user=foo&password=bar", "http://server.com/auth.php"},
       "config: --post-data is not supported by the mirror downloader"},
      {{"wget", "-O", "-", "http://jagor.srce.hr/", "http://www.srce.hr/"},
       "config: --output-document is not supported by the mirror downloader"},
      {{"wget", "-i", "-"}, "config: --input-file=- (stdin) is not supported"},
      {{"wget", "--spider", "--force-html", "-i", "bookmarks.html"},
       "config: --spider is not supported by the mirror downloader"},
      {{"wget", "-c", "ftp://sunsite.doc.ic.ac.uk/ls-lR.Z"}, ""},
      {{"wget", "--limit-rate=20k", "-w", "2", "--random-wait", "-Q2m", "http://x/"}, ""},
      {{"wget", "--header=Accept-Charset: iso-8859-2", "--header=Accept-Language: hr",
        "http://fly.srk.fer.hr/"},
       ""},
      {{"wget", "--restrict-file-names=windows,lowercase", "-X", "/~nobody,/~somebody",
        "http://x/"},
       ""},
  };
  for (const auto& [words, expected] : kCases) {
    auto parsed = parse(words);
    EXPECT_EQ(parsed ? std::string() : parsed.error().to_string(), expected)
        << ::testing::PrintToString(words);
  }
  // Rows are picked by position: 15 is the line with two headers and 14 the one with --limit-rate.
  // A row inserted above them shifts both numbers.
  auto headers = parse(kCases[15].first);
  ASSERT_TRUE(headers);
  // Repeated --header options add up in the order given, and the space after the colon is kept.
  EXPECT_EQ(headers->options.headers,
            (std::vector<std::string>{"Accept-Charset: iso-8859-2", "Accept-Language: hr"}));
  auto rate = parse(kCases[14].first);
  ASSERT_TRUE(rate);
  // Suffixes count in steps of 1024: "20k" is 20 * 1024 = 20480, and the "2m" attached to -Q is 2
  // * 1024 * 1024 = 2097152.
  EXPECT_EQ(rate->options.limit_rate, 20480u);
  EXPECT_EQ(rate->options.quota, 2097152u);
  EXPECT_EQ(rate->options.wait, 2.0);
}

}  // namespace
}  // namespace quarnel::mirror
