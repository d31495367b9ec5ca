/*
 * Feeds whole command lines to the parser and checks what comes out: `parsed_as` gives the typed
 * record of a line that parses, `exit_of` the code, stream and text of one that ends in help, a
 * version or an error. Refusals go through `expect_usage_error`, which pins the common frame of a
 * message, and callers add the pieces special to their case. Lines are passed as one string, or as
 * a vector when an argument contains a space or unusual bytes. One test changes the `HOME`
 * variable and puts it back; the others share no state.
 */
#include "cli/grammar.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/testing/parse_helpers.h"
#include "core/config/crawl_config.h"
#include "cli/value_enums.h"

namespace quarnel::cli {
namespace {

using testing::exit_of;
using testing::parsed_as;

// A record with the fields that `set` gives it and defaults elsewhere.
template <class T, class F>
T with(F set) {
  // Value initialisation applies the member initialisers, so comparing this record with a parsed
  // one also proves that the defaults in the grammar and in the struct agree.
  T record{};
  set(record);
  return record;
}

// A usage error: exit 2 on standard error, with each expected piece.
void expect_usage_error(const std::string& line, std::vector<std::string> pieces) {
  // Many calls come from loops, and a failure would otherwise point only at a line in this helper;
  // the trace adds the command line that failed.
  SCOPED_TRACE(line);
  const ParseExit exit = exit_of(line);
  EXPECT_EQ(exit.code, 2);
  EXPECT_FALSE(exit.to_stdout);
  // The prefix separates a real error from the plain help that an empty line or a bare group
  // prints with the same exit code, so those cases cannot use this helper.
  EXPECT_TRUE(exit.text.starts_with("error: ")) << exit.text;
  EXPECT_NE(exit.text.find("\nUsage: quarnel-cli"), std::string::npos) << exit.text;
  EXPECT_NE(exit.text.find("For more information, try '--help'."), std::string::npos);
  for (const std::string& piece : pieces) {
    EXPECT_NE(exit.text.find(piece), std::string::npos) << "missing '" << piece << "' in\n" << exit.text;
  }
}

TEST(Grammar, GlobalOptionsAnywhereAndCounted) {
  // Repeats add up, whether clustered or spelled out: `-vv` gives 2, and so does `-v --verbose`.
  EXPECT_EQ(parsed_as<Cli>("-vv crawl URL").verbose, 2);
  EXPECT_EQ(parsed_as<Cli>("crawl URL -v --verbose").verbose, 2);
  EXPECT_EQ(parsed_as<Cli>("-vvv crawl").verbose, 3);
  EXPECT_EQ(parsed_as<Cli>("crawl").verbose, 0);
  EXPECT_TRUE(parsed_as<Cli>("crawl -vq").quiet);

  // Comparing the whole records shows that a global option means the same before and after the
  // command and leaves nothing behind in the command's own arguments.
  const Cli after = parsed_as<Cli>("crawl URL --json --data-dir D");
  const Cli before = parsed_as<Cli>("--json --data-dir D crawl URL");
  EXPECT_EQ(after, before);
  EXPECT_TRUE(after.json);
  EXPECT_EQ(after.data_dir, Path("D"));
  EXPECT_EQ(parsed_as<Cli>("cards scenarios list latest --json").json, true);

  expect_usage_error("--json --json crawl URL", {"the argument '--json' cannot be used multiple times"});
  // Occurrences on both sides of the command count as the same option, so the second one is
  // refused and does not override the first.
  expect_usage_error("--data-dir a crawl --data-dir b",
                     {"the argument '--data-dir <DIR>' cannot be used multiple times"});
  expect_usage_error("--data-dir", {"a value is required for '--data-dir <DIR>' but none was supplied"});
}

TEST(Grammar, HelpVersionAndMissingCommands) {
  // A line with no arguments gets the help text on standard error with code 2, so a script notices
  // that nothing was run.
  const ParseExit nothing = exit_of(std::vector<std::string>{});
  EXPECT_EQ(nothing.code, 2);
  EXPECT_FALSE(nothing.to_stdout);
  EXPECT_TRUE(nothing.text.starts_with("Quarnel: SEO crawler")) << nothing.text;

  // One global option is enough to turn the same omission into a proper error that lists the
  // subcommands.
  expect_usage_error("--json", {"'quarnel-cli' requires a subcommand but one was not provided",
                                "[subcommands: crawl, export,"});

  // A group named without anything after it prints its help. The last entry shows that a global
  // option in front of the group does not change that, whereas `crawls --json` below, with the
  // option after the group, is an error.
  for (const char* group : {"crawls", "cards", "cards scenarios", "cards runs", "logs", "profiles",
                            "accepted", "plugins", "chromium", "schedule", "--json crawls"}) {
    SCOPED_TRACE(group);
    const ParseExit exit = exit_of(group);
    EXPECT_EQ(exit.code, 2);
    EXPECT_FALSE(exit.to_stdout);
    EXPECT_NE(exit.text.find("Usage: quarnel-cli "), std::string::npos);
    EXPECT_EQ(exit.text.find("error:"), std::string::npos) << exit.text;
  }
  expect_usage_error("crawls --json", {"'quarnel-cli crawls' requires a subcommand"});
  // A command that takes arguments reports the missing ones; it does not fall back to help as a
  // group does.
  expect_usage_error("cards build", {"the following required arguments were not provided:", "<CRAWL>"});

  // The version flag works at each level tried here and goes to standard output with code 0, even
  // where required arguments are missing, as for `cards runs show`.
  for (const char* line : {"--version", "-V", "crawl --version", "cards runs show -V"}) {
    const ParseExit exit = exit_of(line);
    EXPECT_EQ(exit.code, 0) << line;
    EXPECT_TRUE(exit.to_stdout);
    EXPECT_TRUE(exit.text.ends_with(" " + std::string(core::program_version()) + "\n")) << exit.text;
  }
  // The version line begins with the full command path, here `quarnel-cli crawl`, and ends with
  // exactly one newline.
  EXPECT_EQ(exit_of("crawl -V").text, "quarnel-cli crawl " + std::string(core::program_version()) + "\n");

  // `help` takes a path of commands from where it stands: `help cards scenarios` from the root,
  // `cards help runs` inside a group. The second has to give the same text as `cards runs --help`.
  const ParseExit help = exit_of("help cards scenarios");
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.to_stdout);
  EXPECT_NE(help.text.find("Usage: quarnel-cli cards scenarios [OPTIONS] <COMMAND>"), std::string::npos);
  EXPECT_EQ(exit_of("cards help runs").text, exit_of("cards runs --help").text);
  EXPECT_EQ(exit_of("help").text, exit_of("--help").text);
  expect_usage_error("help nothing", {"unrecognized subcommand 'nothing'"});

  // -h is the short help, --help the long one; both on standard output.
  const ParseExit short_help = exit_of("crawl -h");
  const ParseExit long_help = exit_of("crawl --help");
  EXPECT_EQ(short_help.code, 0);
  EXPECT_TRUE(short_help.to_stdout);
  // The short help puts the possible values in one bracket; the long help gives each its own line
  // with an explanation.
  EXPECT_NE(short_help.text.find("[possible values: respect, ignore, ignore-report]"), std::string::npos);
  EXPECT_NE(long_help.text.find("- ignore-report: Ignore robots.txt but report what it would have blocked"),
            std::string::npos);
  // Every value of the crawl's word options says what it does.
  for (const auto& words : {enum_words(CrawlModeArg{}), enum_words(RenderArg{}),
                            enum_words(PerformanceProfileArg{}), enum_words(RobotsArg{})}) {
    // A braced list in a range loop needs one common element type, so the four `enum_words` calls
    // above have to return the same type for this to compile.
    for (const Word& w : words) {
      EXPECT_FALSE(w.help.empty()) << w.word;
      // The search includes the dash, the colon and the newline, so the explanation has to stand
      // whole on a line of its own and cannot be cut or wrapped.
      EXPECT_NE(long_help.text.find("- " + std::string(w.word) + ": " + std::string(w.help) + "\n"),
                std::string::npos)
          << w.word;
    }
  }
  // Help wins over a missing required argument.
  EXPECT_EQ(exit_of("export --help").code, 0);
}

TEST(Grammar, UnknownWordsAndAbbreviations) {
  // Commands and options are matched whole. `craw` and `--max-url` are prefixes of real names and
  // are still refused, so adding a longer name later cannot change what an existing script means.
  expect_usage_error("crawlx", {"unrecognized subcommand 'crawlx'"});
  expect_usage_error("craw URL", {"unrecognized subcommand 'craw'"});
  expect_usage_error("crawl --max-url 5", {"unexpected argument '--max-url' found"});
  expect_usage_error("crawl -x", {"unexpected argument '-x' found"});
  // For `crawl` a single dash starts a cluster of one-letter flags, so `-np` fails at `-n`; the
  // wget reading of `-np` belongs to `mirror`.
  expect_usage_error("crawl -np", {"unexpected argument '-n' found"});
  expect_usage_error("filters extra", {"unexpected argument 'extra' found"});
  // A flag takes no value, so even a harmless looking `=yes` is refused and not ignored.
  expect_usage_error("urls --desc=yes latest", {"unexpected value 'yes' for '--desc' found"});
}

TEST(Grammar, ValueWordsMatchWholeAndCaseSensitive) {
  // The user's word has a dash where the enumerator has an underscore; the loop below shows that
  // the enumerator's spelling is not accepted.
  EXPECT_EQ(parsed_as<CrawlArgs>("crawl --robots ignore-report").robots, RobotsArg::ignore_report);
  EXPECT_EQ(parsed_as<CrawlArgs>("crawl --render js").render, RenderArg::js);
  EXPECT_EQ(parsed_as<CrawlArgs>("crawl --mode=list").mode, CrawlModeArg::list);
  // One case for each near miss: an underscore for the dash, a capital letter, and a prefix that
  // would fit both `ignore` and `ignore-report`.
  for (const char* bad : {"ignore_report", "Ignore", "ign"}) {
    expect_usage_error(std::string("crawl --robots ") + bad,
                       {std::string("invalid value '") + bad + "' for '--robots <ROBOTS>'",
                        "[possible values: respect, ignore, ignore-report]"});
  }
  expect_usage_error("crawl --render html", {"[possible values: text, js]"});
  expect_usage_error("crawl --render JS", {"invalid value 'JS'"});
  expect_usage_error("crawl --mode SITE", {"invalid value 'SITE'"});
  // An equals sign with nothing after it supplies an empty value, so the complaint is about an
  // invalid value, not a missing one.
  expect_usage_error("crawl --render=", {"invalid value '' for '--render <RENDER>'"});
  // The kind is checked against a word list but stored as text, hence the comparison with a
  // string.
  EXPECT_EQ(parsed_as<IssuesArgs>("issues latest --kind error").kind, "error");
  expect_usage_error("issues latest --kind errors", {"[possible values: error, notice, improvement]"});
  expect_usage_error("issues latest --kind Error", {"invalid value 'Error'"});
  EXPECT_EQ(parsed_as<Commands::Completions>("completions powershell").shell, Shell::powershell);
  expect_usage_error("completions POWERSHELL",
                     {"[possible values: bash, elvish, fish, powershell, zsh]"});
  expect_usage_error("completions", {"<SHELL>"});
  // Without `--format` the record has `auto_detect`; the word a user would type for it is `auto`.
  EXPECT_EQ(parsed_as<LogsImportArgs>("logs import latest a.log").format, LogFormatArg::auto_detect);
  EXPECT_EQ(parsed_as<NgramsArgs>("ngrams latest").source, NgramSourceArg::text);
  // The two exports differ on purpose in what an absent format means: `bulk-export` falls back to
  // csv, while `export` keeps an empty optional, so unset can be told from an explicit csv.
  EXPECT_EQ(parsed_as<BulkExportArgs>("bulk-export --list").format, ExportFormatArg::csv);
  EXPECT_EQ(parsed_as<ExportArgs>("export latest --out a.xlsx").format, std::nullopt);
}

TEST(Grammar, ExportFormatFromTheOutExtension) {
  // The extension is matched without regard to case, unlike the words of `--export-format`.
  // Anything unknown or absent gives csv: ".xlsx" is a file name with no extension, "a." has an
  // empty one, and in "x.xlsx/name" the dot belongs to the folder.
  const struct {
    const char* out;
    ExportFormatArg format;
  } kCases[] = {
      {"a.XLSX", ExportFormatArg::xlsx},  {"a.jsonl", ExportFormatArg::ndjson},
      {"dir/a.NDJSON", ExportFormatArg::ndjson}, {"a.json", ExportFormatArg::json},
      {"a.xml", ExportFormatArg::xml},    {"a.txt", ExportFormatArg::csv},
      {"name", ExportFormatArg::csv},     {".xlsx", ExportFormatArg::csv},
      {"a.", ExportFormatArg::csv},       {"x.xlsx/name", ExportFormatArg::csv},
  };
  for (const auto& c : kCases) EXPECT_EQ(export_format_from_extension(c.out), c.format) << c.out;
}

// A path option's leading "~" is the home folder, as a shell reads it, even
// quoted; another account's "~name" is refused, not made a folder so named.
TEST(Grammar, APathsLeadingTildeIsTheHomeFolder) {
  const char* const home = std::getenv("HOME");
  // The value is copied before `setenv`, because changing the variable may invalidate the pointer
  // from `getenv`. After that, `home` serves only to tell whether the variable was set.
  const std::string kept = home ? home : "";
  ::setenv("HOME", "/home/tester", 1);
  // A tilde followed by a slash or standing alone is replaced by the home folder; one inside a
  // name, as in `a~b`, is an ordinary character.
  EXPECT_EQ(parsed_as<CrawlArgs>("crawl --out ~/reports").exports.out, Path("/home/tester/reports"));
  EXPECT_EQ(parsed_as<CrawlArgs>("crawl --out ~").exports.out, Path("/home/tester"));
  EXPECT_EQ(parsed_as<CrawlArgs>("crawl --out a~b").exports.out, Path("a~b"));
  EXPECT_EQ(parsed_as<CrawlArgs>("crawl --save ~/x.quarnel").save, Path("/home/tester/x.quarnel"));
  expect_usage_error("crawl --out ~bob/x", {"invalid value '~bob/x' for '--out <DIR>'",
                                            "\"~name\" is not read as another account's home folder"});
  // A variable that was unset is removed again, not left empty, since later tests could tell the
  // two apart. `EXPECT` checks continue after a failure, so this restore is reached; an `ASSERT`
  // above would return first and skip it.
  if (home) ::setenv("HOME", kept.c_str(), 1);
  else ::unsetenv("HOME");
}

TEST(Grammar, CrawlDefaultsAndValues) {
  const CrawlArgs none = parsed_as<CrawlArgs>("crawl");
  // Equality with a default-built record covers every compared field at once, so an option whose
  // grammar default drifts from its member initialiser fails here.
  EXPECT_EQ(none, CrawlArgs{});
  EXPECT_EQ(none.exports.export_format, ExportFormatArg::csv);
  EXPECT_EQ(none.exports.out, Path("quarnel-output"));

  // The extra parentheses keep the preprocessor from splitting the braced list into separate macro
  // arguments at its comma.
  EXPECT_EQ(parsed_as<CrawlArgs>("crawl a b").urls, (std::vector<std::string>{"a", "b"}));
  // Naming a list file neither fills `urls` nor sets the mode; `mode` stays empty, and what it
  // then means is left to later code.
  const CrawlArgs listed = parsed_as<CrawlArgs>("crawl --list urls.txt");
  EXPECT_TRUE(listed.urls.empty());
  EXPECT_EQ(listed.list, Path("urls.txt"));
  EXPECT_EQ(listed.mode, std::nullopt);

  // 4294967295 is the largest 32-bit value and 4294967296 the first that does not fit. Overflow is
  // reported and does not wrap round to 0. The URL limit below has the same edge at 64 bits.
  EXPECT_EQ(parsed_as<CrawlArgs>("crawl --max-depth 4294967295").max_depth, 4294967295u);
  expect_usage_error("crawl --max-depth 4294967296",
                     {"invalid value '4294967296' for '--max-depth <N>': number too large"});
  EXPECT_EQ(parsed_as<CrawlArgs>("crawl --max-urls 18446744073709551615").max_urls,
            18446744073709551615ull);
  expect_usage_error("crawl --max-urls 18446744073709551616", {"number too large"});
  // A leading plus is allowed, and 0 is an ordinary number to the grammar.
  EXPECT_EQ(parsed_as<CrawlArgs>("crawl --threads +8").threads, 8u);
  EXPECT_EQ(parsed_as<CrawlArgs>("crawl --threads 0").threads, 0u);
  expect_usage_error("crawl --threads 8x", {"'--threads <N>': not an unsigned decimal number"});
  expect_usage_error("crawl --threads=", {"'--threads <N>'"});
  // A separate word beginning with a dash is read as an option, so `--threads` seems to have no
  // value and the message suggests the equals form. With that form the value arrives and then
  // fails as a number.
  expect_usage_error("crawl --threads -1",
                     {"a value is required for '--threads <N>' but none was supplied",
                      "use '--threads=-1'"});
  expect_usage_error("crawl --threads=-1", {"invalid value '-1'"});
  expect_usage_error("crawl --threads 1.5", {"not an unsigned decimal number"});

  // Patterns add up by repetition and are not split at commas, so the pattern `b,c` stays whole.
  EXPECT_EQ(parsed_as<CrawlArgs>(std::vector<std::string>{"crawl", "--include", "a", "--include",
                                                          "b,c"})
                .include,
            (std::vector<std::string>{"a", "b,c"}));
  expect_usage_error("crawl --max-urls 1 --max-urls 2", {"'--max-urls <N>' cannot be used multiple times"});
  expect_usage_error("crawl --resume --resume", {"'--resume' cannot be used multiple times"});
  EXPECT_TRUE(parsed_as<CrawlArgs>("crawl --no-performance").no_performance);
}

TEST(Grammar, CrawlRelations) {
  expect_usage_error("crawl --config c.json --profile p",
                     {"the argument '--config <FILE.json>' cannot be used with '--profile <NAME>'"});
  // The conflict is declared between the two options, not on their order, so swapping them on the
  // line is refused too. Only the common part of the message is checked here.
  expect_usage_error("crawl --profile p --config c.json", {"cannot be used with"});
  EXPECT_EQ(parsed_as<CrawlArgs>("crawl --config c.json").config, Path("c.json"));
  EXPECT_EQ(parsed_as<CrawlArgs>("crawl --profile p").profile, "p");

  // Each of these only refines an import, so it requires `--import-data`. The newline and two
  // spaces in the expected piece pin the layout of the list of missing arguments.
  for (const char* option : {"--import-name n", "--import-url-column 1", "--import-priority-column 2"}) {
    expect_usage_error(std::string("crawl ") + option,
                       {"the following required arguments were not provided:\n  --import-data <FILE>"});
  }
  const CrawlArgs imported = parsed_as<CrawlArgs>(
      "crawl --import-data d.csv --import-name n --import-url-column 1 --import-priority-column 2");
  EXPECT_EQ(imported.import_url_column, 1u);
  EXPECT_EQ(imported.import_priority_column, 2u);

  expect_usage_error("crawl --crawl 20240101", {"not provided:\n  --resume"});
  // `--crawl` picks the crawl to resume and needs `--resume`; a URL may still be given beside it
  // and is kept in `urls`.
  const CrawlArgs resumed = parsed_as<CrawlArgs>("crawl --resume --crawl c1 https://a/");
  EXPECT_TRUE(resumed.resume);
  EXPECT_EQ(resumed.crawl, "c1");
  EXPECT_EQ(resumed.urls, (std::vector<std::string>{"https://a/"}));

  // A resume crawls by the settings it started with: an option that would
  // change them is refused, not dropped; the steps after it still apply.
  expect_usage_error("crawl --resume --max-urls 3 --threads 0",
                     {"the argument '--max-urls <N>' cannot be used with '--resume'"});
  // One option at a time, so that when a conflict has been forgotten the trace names it. A new
  // crawl setting that a resume must not change belongs in this list.
  for (const char* option : {"--threads 2", "--max-depth 1", "--list l.txt", "--mode list", "--render js",
                             "--robots ignore", "--include a", "--exclude b", "--user-agent u",
                             "--config c.json", "--profile p", "--name n", "--accessibility",
                             "--no-performance", "--performance-profile mobile"}) {
    expect_usage_error(std::string("crawl --resume ") + option, {"cannot be used with '--resume'"});
  }
  // The counterpart of the loop above: saving, importing, reporting, skipping the analysis and the
  // error threshold concern what happens after the crawl, so they combine with `--resume`.
  const CrawlArgs finishing = parsed_as<CrawlArgs>(
      "crawl --resume --crawl c1 --save s.quarnel --import-data d.csv --report crawl_summary --no-analysis "
      "--fail-on-errors 2");
  EXPECT_EQ(finishing.save, Path("s.quarnel"));
  EXPECT_EQ(finishing.fail_on_errors, 2u);
}

TEST(Grammar, ExportOptionsSplitAtCommas) {
  // Commas and repetition can be mixed: `crawl_summary,redirect_map` followed by a second
  // `--report orphan_pages` gives three entries in the order typed.
  const CrawlArgs c = parsed_as<CrawlArgs>(
      "crawl --export internal:internal.html,page_titles:page_titles.missing --bulk-export "
      "link_graph --bulk-export redirect_hops --report crawl_summary,redirect_map --report "
      "orphan_pages --out {date}-x --export-format xlsx");
  // The member has a trailing underscore because `export` is a C++ keyword; the option is still
  // typed `--export`.
  EXPECT_EQ(c.exports.export_,
            (std::vector<std::string>{"internal:internal.html", "page_titles:page_titles.missing"}));
  EXPECT_EQ(c.exports.bulk_export, (std::vector<std::string>{"link_graph", "redirect_hops"}));
  EXPECT_EQ(c.exports.report,
            (std::vector<std::string>{"crawl_summary", "redirect_map", "orphan_pages"}));
  // The parser stores `{date}` literally and expands nothing.
  EXPECT_EQ(c.exports.out, Path("{date}-x"));
  EXPECT_EQ(c.exports.export_format, ExportFormatArg::xlsx);
  expect_usage_error("crawl --export-format XLSX", {"invalid value 'XLSX'"});
  expect_usage_error("crawl --export-format csv --export-format csv", {"cannot be used multiple times"});
  expect_usage_error("crawl --sitemap --sitemap", {"'--sitemap' cannot be used multiple times"});
  // Asking for a sitemap does not add an entry to the export list.
  const CrawlArgs sitemap_only = parsed_as<CrawlArgs>("crawl --sitemap");
  EXPECT_TRUE(sitemap_only.exports.sitemap);
  EXPECT_TRUE(sitemap_only.exports.export_.empty());
  EXPECT_EQ(parsed_as<ScheduleAddArgs>("schedule add n --when w").exports, ExportOpts{});
}

TEST(Grammar, Mirror) {
  EXPECT_EQ(parsed_as<MirrorArgs>("mirror"), MirrorArgs{});
  // URLs may stand between options and keep their order. The `-D` lists stay unsplit, one element
  // per occurrence, in contrast to `--export` and `--report`.
  const MirrorArgs m = parsed_as<MirrorArgs>("mirror URL1 -r URL2 -D a.com,b.com -D c.com -l 0");
  EXPECT_EQ(m.urls, (std::vector<std::string>{"URL1", "URL2"}));
  EXPECT_TRUE(m.recursive);
  EXPECT_EQ(m.domains, (std::vector<std::string>{"a.com,b.com", "c.com"}));
  EXPECT_EQ(m.level, 0u);
  for (const char* twice : {"mirror -r -r", "mirror --wait 1 --wait 2", "mirror --wget a --wget b"}) {
    expect_usage_error(twice, {"cannot be used multiple times"});
  }
  // Four ways for a number to fail: a word, a fraction, a value past 32 bits (4294967296) and an
  // empty text.
  for (const char* bad : {"mirror -l inf", "mirror -l 1.5", "mirror --tries 4294967296",
                          "mirror --concurrency="}) {
    expect_usage_error(bad, {"invalid value"});
  }
  expect_usage_error("mirror --cut-dirs -1", {"a value is required for '--cut-dirs <N>'"});
  EXPECT_EQ(parsed_as<MirrorArgs>("mirror --concurrency 0").concurrency, 0u);
  // A separator with nothing after it is accepted and leaves `raw` empty.
  EXPECT_TRUE(parsed_as<MirrorArgs>("mirror URL --").raw.empty());
  EXPECT_EQ(parsed_as<MirrorArgs>("mirror URL -- a -- b").raw,
            (std::vector<std::string>{"a", "--", "b"}));
  // The same option name means two things depending on its side of `--`: here it becomes plain
  // text in `raw`, and `accept_regex` stays unset.
  const MirrorArgs after = parsed_as<MirrorArgs>(
      std::vector<std::string>{"mirror", "URL", "-r", "--", "--accept-regex", "\\.html$"});
  EXPECT_EQ(after.raw, (std::vector<std::string>{"--accept-regex", "\\.html$"}));
  EXPECT_EQ(after.accept_regex, std::nullopt);
  // A wget option this grammar does not declare is an error in front of the separator and passes
  // untouched behind it.
  expect_usage_error("mirror URL --no-cookies", {"unexpected argument '--no-cookies' found"});
  EXPECT_EQ(parsed_as<MirrorArgs>("mirror URL -- --no-cookies").raw,
            (std::vector<std::string>{"--no-cookies"}));
  expect_usage_error("mirror --wget -r", {"a value is required for '--wget <COMMAND>'"});
  EXPECT_EQ(parsed_as<MirrorArgs>("mirror --wget=-r").wget, "-r");
  // Flags cluster behind one dash, and an option that takes a value may have it attached: `-l2` is
  // level 2.
  const MirrorArgs cluster = parsed_as<MirrorArgs>("mirror -mpkE -P site -l2");
  EXPECT_TRUE(cluster.mirror && cluster.page_requisites && cluster.convert_links &&
              cluster.adjust_extension);
  EXPECT_EQ(cluster.directory_prefix, Path("site"));
  EXPECT_EQ(cluster.level, 2u);
  // Case-sensitive short forms.
  const MirrorArgs shorts = parsed_as<MirrorArgs>("mirror -k -K -t 3 -T 9 -R x -P d -p");
  EXPECT_TRUE(shorts.convert_links && shorts.backup_converted && shorts.page_requisites);
  // `-t` and `-T` fill different members of different types, the number 3 and the text "9".
  EXPECT_EQ(shorts.tries, 3u);
  EXPECT_EQ(shorts.timeout, "9");
  EXPECT_EQ(shorts.reject, (std::vector<std::string>{"x"}));
}

TEST(Grammar, ExportCommands) {
  const ExportArgs e = parsed_as<ExportArgs>("export latest --out x.csv");
  EXPECT_EQ(e.crawl, "latest");
  // Each of the three is an optional, so a single false result shows that none was set.
  EXPECT_FALSE(e.tab || e.filter || e.format);
  // The two messages differ in form: a missing option is shown with its dashes and value name, a
  // missing positional only by its name in angle brackets.
  expect_usage_error("export latest", {"not provided:\n  --out <PATH>"});
  expect_usage_error("export --out x", {"not provided:\n  <CRAWL>"});
  expect_usage_error("export a b --out x", {"unexpected argument 'b' found"});

  // `--list` lifts the requirement for a crawl and for names, which the errors below show to be
  // needed otherwise. The listing flag may also stand beside them, as the report case shows.
  const BulkExportArgs listing = parsed_as<BulkExportArgs>("bulk-export --list");
  EXPECT_TRUE(listing.list);
  EXPECT_FALSE(listing.crawl);
  EXPECT_TRUE(listing.names.empty());
  EXPECT_EQ(listing.out, Path("quarnel-output"));
  EXPECT_TRUE(parsed_as<ReportArgs>("report --list latest crawl_summary").list);
  expect_usage_error("bulk-export latest", {"not provided:\n  <NAMES>..."});
  // With both missing, both are listed, in the order in which they are to be typed.
  expect_usage_error("bulk-export", {"not provided:\n  <CRAWL>\n  <NAMES>..."});
  EXPECT_EQ(parsed_as<BulkExportArgs>("bulk-export latest link_graph,redirect_hops").names,
            parsed_as<BulkExportArgs>("bulk-export latest link_graph redirect_hops").names);
  EXPECT_EQ(parsed_as<ReportArgs>("report latest crawl_path:https://a/x,y").names,
            (std::vector<std::string>{"crawl_path:https://a/x", "y"}));
  expect_usage_error("report latest x --format XML", {"invalid value 'XML'"});
  expect_usage_error("report latest x --out a --out b", {"cannot be used multiple times"});

  EXPECT_EQ(parsed_as<SitemapArgs>("sitemap latest"), with<SitemapArgs>([](auto& r) { r.crawl = "latest"; }));
  expect_usage_error("sitemap", {"<CRAWL>"});
  expect_usage_error("sitemap a b", {"unexpected argument 'b' found"});
  expect_usage_error("sitemap a --gzip --gzip", {"cannot be used multiple times"});
  // Sitemap patterns follow the rule of the crawl's `--include`, so "x,y" remains one pattern.
  EXPECT_EQ(parsed_as<SitemapArgs>("sitemap a --include x,y --include z").include,
            (std::vector<std::string>{"x,y", "z"}));
}

TEST(Grammar, QueryCommands) {
  const UrlsArgs urls = with<UrlsArgs>([](auto& r) { r.crawl = "latest"; });
  EXPECT_EQ(parsed_as<UrlsArgs>("urls latest"), urls);
  // This reads the default-built record, not a parsed one; together with the equality above it
  // fixes the value 50 in both the struct and the grammar.
  EXPECT_EQ(urls.limit, 50u);
  const IssuesArgs issues = with<IssuesArgs>([](auto& r) { r.crawl = "latest"; });
  EXPECT_EQ(parsed_as<IssuesArgs>("issues latest"), issues);
  EXPECT_EQ(issues.limit, 100u);
  EXPECT_EQ(parsed_as<IssuesArgs>("issues latest --limit 0").limit, 0u);
  expect_usage_error("issues latest --limit 1 --limit 1", {"cannot be used multiple times"});
  // The parser accepts a minimum above the maximum; the relation between them is not a matter of
  // grammar.
  const NgramsArgs ngrams = parsed_as<NgramsArgs>("ngrams latest --min-n 4 --max-n 2");
  EXPECT_EQ(ngrams.min_n, 4u);
  EXPECT_EQ(ngrams.max_n, 2u);
  EXPECT_EQ(ngrams.min_count, 2u);
  EXPECT_EQ(ngrams.limit, 50u);
  expect_usage_error("compare a", {"<B>"});
  // The aggregate is filled in member order: first crawl, second crawl, then the output path.
  EXPECT_EQ(parsed_as<CompareArgs>("compare a b"), (CompareArgs{"a", "b", std::nullopt}));
  expect_usage_error("compare a b c", {"unexpected argument 'c'"});
  EXPECT_EQ(parsed_as<FiltersArgs>("filters"), FiltersArgs{});
  expect_usage_error("serp title", {"<DESCRIPTION>"});
  EXPECT_EQ(parsed_as<SerpArgs>("serp t d").url, kSerpPlaceholderUrl);
  EXPECT_EQ(parsed_as<GradeArgs>("grade c https://a/").keyword, std::nullopt);
  expect_usage_error("grade c", {"<URL>"});
}

TEST(Grammar, ImportCommands) {
  EXPECT_EQ(parsed_as<ImportDataArgs>("import-data latest d.csv"), with<ImportDataArgs>([](auto& r) {
              r.crawl = "latest";
              r.file = "d.csv";
            }));
  expect_usage_error("import-data latest", {"not provided:\n  <FILE>"});
  expect_usage_error("import-data", {"not provided:\n  <CRAWL>\n  <FILE>"});
  const ImportDataArgs cols =
      parsed_as<ImportDataArgs>("import-data c d.csv --url-column 0 --priority-column +3");
  // Column 0 passes as a plain number, and "+3" is read as 3.
  EXPECT_EQ(cols.url_column, 0u);
  EXPECT_EQ(cols.priority_column, 3u);
  expect_usage_error("import-data c d --url-column=-1", {"invalid value '-1'"});
  expect_usage_error("import-data c d --url-column x", {"invalid value 'x'"});
  EXPECT_EQ(parsed_as<ImportDataArgs>("import-data c d --url-column 18446744073709551615").url_column,
            18446744073709551615ull);
  expect_usage_error("import-data c d --url-column 18446744073709551616", {"number too large"});

  const LogsImportArgs logs =
      parsed_as<LogsImportArgs>("logs import c a.log dir b.gz --format w3c");
  EXPECT_EQ(logs.paths, (std::vector<Path>{"a.log", "dir", "b.gz"}));
  EXPECT_EQ(logs.format, LogFormatArg::w3c);
  // Log files are separate words. A comma is part of the path here, so `a.log,b.log` is one file.
  EXPECT_EQ(parsed_as<LogsImportArgs>("logs import c a.log,b.log").paths,
            (std::vector<Path>{"a.log,b.log"}));
  expect_usage_error("logs import c", {"<FILE|DIR>..."});
  expect_usage_error("logs import c a --format nginx", {"[possible values: auto, combined, w3c]"});
  expect_usage_error("logs import c a --host h --host i", {"cannot be used multiple times"});
  expect_usage_error("logs summary", {"<CRAWL>"});
  // The index counts the alternatives of the variant inside `LogsCommand`, so reordering them
  // breaks this check even when parsing is unchanged.
  EXPECT_EQ(parsed_as<LogsCommand>("logs summary latest").value.index(), 1u);
}

TEST(Grammar, ScheduleAndServe) {
  EXPECT_EQ(parsed_as<ScheduleCommand>("schedule list").value.index(), 0u);
  // The time specification contains a space, so the line is passed as a vector to keep "daily
  // 03:00" as one argument.
  const ScheduleAddArgs add = parsed_as<ScheduleAddArgs>(
      std::vector<std::string>{"schedule", "add", "nightly", "--when", "daily 03:00", "--profile", "shop"});
  EXPECT_EQ(add.name, "nightly");
  EXPECT_EQ(add.when, "daily 03:00");
  EXPECT_EQ(add.profile, "shop");
  EXPECT_FALSE(add.config || add.mirror || add.webhook || add.disabled);
  expect_usage_error("schedule add n --profile p", {"not provided:\n  --when <SPEC>"});
  expect_usage_error("schedule add --when w", {"not provided:\n  <NAME>"});
  // Three options make three pairs, and each is tried so that none of the declarations can be
  // dropped unnoticed.
  for (const char* pair : {"--profile p --config c", "--profile p --mirror m", "--config c --mirror m"}) {
    expect_usage_error(std::string("schedule add n --when w ") + pair, {"cannot be used with"});
  }
  EXPECT_EQ(parsed_as<ScheduleAddArgs>("schedule add n --when w --import a.csv --import b.xlsx").import,
            (std::vector<Path>{"a.csv", "b.xlsx"}));
  EXPECT_EQ(parsed_as<ScheduleAddArgs>("schedule add n --when w --import a.csv,b.csv").import,
            (std::vector<Path>{"a.csv,b.csv"}));
  expect_usage_error("schedule add n --when a --when b", {"cannot be used multiple times"});
  expect_usage_error("schedule remove", {"<ID>"});
  const auto run = parsed_as<ScheduleCommand>("schedule run s1 --fail-on-regression");
  // `std::get` throws when another alternative is held, so a wrongly chosen subcommand fails the
  // test before any field is compared.
  EXPECT_EQ(std::get<ScheduleCommand::Run>(run.value), (ScheduleCommand::Run{"s1", true}));
  EXPECT_EQ(parsed_as<OsTaskArgs>("schedule os-task s1"), with<OsTaskArgs>([](auto& r) { r.id = "s1"; }));
  EXPECT_TRUE(parsed_as<OsTaskArgs>("schedule os-task s1 -y").yes);
  EXPECT_EQ(parsed_as<OsTaskArgs>("schedule os-task s1 --platform linux").platform, PlatformArg::linux);
  expect_usage_error("schedule os-task s1 --platform Linux", {"[possible values: macos, windows, linux]"});
  expect_usage_error("schedule os-task s1 --platform win", {"invalid value 'win'"});
  expect_usage_error("run-schedule", {"<ID>"});

  EXPECT_EQ(parsed_as<ServeArgs>("serve"), ServeArgs{});
  // The full comparison also shows that giving a port leaves `mcp` at its default; the parser does
  // not turn it on.
  EXPECT_EQ(parsed_as<ServeArgs>("serve --port 9000"), (ServeArgs{.port = 9000}));
  EXPECT_EQ(parsed_as<ServeArgs>("serve --port 0").port, 0);
  EXPECT_EQ(parsed_as<ServeArgs>("serve --port 65535").port, 65535);
  // The limit is part of the message because the port is held to 16 bits: 65535 passes and 65536
  // is one too many.
  expect_usage_error("serve --port 65536", {"number too large: at most 65535"});
  expect_usage_error("serve --background --no-scheduler",
                     {"the argument '--background' cannot be used with '--no-scheduler'"});
  EXPECT_TRUE(parsed_as<ServeArgs>("serve --background --mcp").background);
  expect_usage_error("serve --mcp --mcp", {"cannot be used multiple times"});
}

TEST(Grammar, Cards) {
  const auto list = std::get<CardsCommand::List>(parsed_as<CardsCommand>("cards list c").value);
  EXPECT_EQ(list, CardsCommand::List{.crawl = "c"});
  // Filter and sort have text defaults and no restricted word list, which is why `zz` and `yy` are
  // accepted just below.
  EXPECT_EQ(list.filter, "all");
  EXPECT_EQ(list.sort, "url");
  EXPECT_EQ(list.limit, 100u);
  const auto odd =
      std::get<CardsCommand::List>(parsed_as<CardsCommand>("cards list c --filter zz --sort yy --limit 0 --offset +5").value);
  EXPECT_EQ(odd.filter, "zz");
  EXPECT_EQ(odd.limit, 0u);
  EXPECT_EQ(odd.offset, 5u);
  expect_usage_error("cards list c --desc --desc", {"cannot be used multiple times"});
  expect_usage_error("cards list c --limit 18446744073709551616", {"number too large"});

  const auto exp = std::get<CardsExportArgs>(parsed_as<CardsCommand>("cards export c").value);
  EXPECT_EQ(exp, with<CardsExportArgs>([](auto& r) { r.crawl = "c"; }));
  // The formats are one string with commas in it, not a list. That is why a second `--formats` is
  // refused here, while `--export` may be repeated.
  EXPECT_EQ(exp.formats, "md,llms,openai-feed,merchant-feed,jsonld");
  EXPECT_EQ(exp.llms_limit, 50u);
  const auto kept = std::get<CardsExportArgs>(
      parsed_as<CardsCommand>("cards export c --formats md,jsonld --target-countries IT,DE").value);
  EXPECT_EQ(kept.formats, "md,jsonld");
  EXPECT_EQ(kept.target_countries, "IT,DE");
  expect_usage_error("cards export c --formats md --formats llms", {"cannot be used multiple times"});
  expect_usage_error("cards export c --llms-limit x", {"invalid value 'x'"});

  const auto decide = std::get<CardsCommand::Decide>(parsed_as<CardsCommand>("cards decide c u k accept").value);
  EXPECT_EQ(decide.action, DecideActionArg::accept);
  expect_usage_error("cards decide c u k Accept", {"[possible values: accept, reject]"});
  expect_usage_error("cards decide c u k", {"<ACTION>"});
  expect_usage_error("cards scenarios import c", {"<FILE>"});
  expect_usage_error("cards runs show c", {"<ID>"});
  // `cards scenarios` is a group inside a group, so the result is a variant within a variant and
  // takes two `std::get` calls to reach the record.
  const auto scenarios = parsed_as<CardsCommand>("cards scenarios export c out.csv");
  EXPECT_EQ(std::get<ScenariosCommand::Export>(std::get<ScenariosCommand>(scenarios.value).value).file,
            Path("out.csv"));
}

TEST(Grammar, ManagementCommands) {
  const auto del = parsed_as<CrawlsCommand>("crawls delete a b c");
  // The positional takes all the words, and the second member, `yes`, stays false when no
  // confirmation flag is given.
  EXPECT_EQ(std::get<CrawlsCommand::Delete>(del.value),
            (CrawlsCommand::Delete{{"a", "b", "c"}, false}));
  // The flag may stand before, between or after the crawl names without ending the list or being
  // taken for a name.
  for (const char* line : {"crawls delete -y a b", "crawls delete a --yes b", "crawls delete a b -y"}) {
    EXPECT_TRUE(std::get<CrawlsCommand::Delete>(parsed_as<CrawlsCommand>(line).value).yes) << line;
  }
  expect_usage_error("crawls delete --yes", {"<CRAWLS>..."});
  // An absent limit and a limit of 0 have to stay distinguishable, so the member is optional and
  // has no default number.
  EXPECT_EQ(std::get<CrawlsCommand::List>(parsed_as<CrawlsCommand>("crawls list").value).limit,
            std::nullopt);
  EXPECT_EQ(std::get<CrawlsCommand::List>(parsed_as<CrawlsCommand>("crawls list --limit 0").value).limit, 0u);
  expect_usage_error("crawls rename a", {"<NEW_NAME>"});
  expect_usage_error("profiles save p --config c.json --from-crawl x", {"cannot be used with"});
  EXPECT_EQ(std::get<ProfilesCommand::Save>(parsed_as<ProfilesCommand>("profiles save p").value),
            with<ProfilesCommand::Save>([](auto& r) { r.name = "p"; }));
  const auto add = std::get<AcceptedCommand::Add>(parsed_as<AcceptedCommand>("accepted add c r").value);
  // The last two members show two kinds of absence: an empty optional and an empty string.
  EXPECT_EQ(add, (AcceptedCommand::Add{"c", "r", std::nullopt, ""}));
  expect_usage_error("accepted remove c", {"<RULE>"});
  expect_usage_error("plugins enable", {"<ID>"});
  expect_usage_error("chromium install --yes", {"unexpected argument '--yes' found"});
}

TEST(Grammar, TextValuesMustBeUnicodeButPathsNeedNot) {
  // The bytes FF and FE occur nowhere in valid UTF-8, so this argument cannot be read as text
  // under any interpretation.
  const std::string invalid = "\xff\xfe";
  {
    const ParseExit exit = exit_of(std::vector<std::string>{"issues", invalid});
    EXPECT_EQ(exit.code, 2);
    EXPECT_NE(exit.text.find("not valid UTF-8"), std::string::npos) << exit.text;
  }
  // A path keeps the bytes as given, so a file whose name is not valid text can still be opened; a
  // text argument such as a crawl name is refused with the usual code 2.
  EXPECT_EQ(parsed_as<ImportDataArgs>(std::vector<std::string>{"import-data", "c", invalid}).file,
            Path(invalid));
}

TEST(Grammar, DesktopHelpList) {
  // The count below is 1 + 27 + 33 = 61 and changes with every command added or removed. It is an
  // `ASSERT` because the lines after it index into the list.
  const auto& texts = command_help_texts();
  // The root, its 27 commands and the 33 subcommands below them.
  ASSERT_EQ(texts.size(), 61u);
  EXPECT_EQ(texts[0].path, "quarnel-cli");
  EXPECT_EQ(texts[1].path, "quarnel-cli crawl");
  std::size_t cards_build = 0, scenarios_list = 0, logs = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].path == "quarnel-cli cards build") cards_build = i;
    if (texts[i].path == "quarnel-cli cards scenarios list") scenarios_list = i;
    if (texts[i].path == "quarnel-cli logs") logs = i;
    // The built-in `help` subcommands can be called but are left out of this list.
    EXPECT_FALSE(texts[i].path.ends_with(" help")) << texts[i].path;
  }
  // The list goes depth first: `cards build`, then the deeper `cards scenarios list`, and only
  // then the next top-level command `logs`. A listing level by level would put `logs` ahead of
  // both.
  EXPECT_LT(cards_build, scenarios_list);
  EXPECT_LT(scenarios_list, logs);
  // The root lists the global options and the version; commands below it neither.
  EXPECT_NE(texts[0].text.find("--data-dir <DIR>"), std::string::npos);
  EXPECT_NE(texts[0].text.find("--version"), std::string::npos);
  EXPECT_EQ(texts[1].text.find("--data-dir"), std::string::npos);
  EXPECT_EQ(texts[1].text.find("--version"), std::string::npos);
  // Brackets mark what may be left out and the dots what may repeat, so this usage line also pins
  // that `crawl` runs without a URL.
  EXPECT_NE(texts[1].text.find("Usage: quarnel-cli crawl [OPTIONS] [URLS]..."), std::string::npos);
}

}  // namespace
}  // namespace quarnel::cli
