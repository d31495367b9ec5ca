// The parsed command line of `quarnel-cli`: one record per command, filled by
// the grammar (cli/grammar.h) and handed by value to the dispatcher. A command
// that only groups subcommands is a choice record (`...Command`) whose
// `value` holds one alternative per subcommand, in declaration order. Fields
// stand in declaration order; absent options are empty optionals, empty lists
// or false, and the grammar's own defaults are filled in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/value_enums.h"

namespace quarnel::cli {

using Path = std::filesystem::path;

// The six post-crawl export options that `crawl` and `schedule add` share.
struct ExportOpts {
  // `export` is a C++ keyword, hence the trailing underscore. The option's id is passed to
  // Fields::option as a separate string; an id written with the underscore would come out as
  // `export-`.
  std::vector<std::string> export_;  // `tab` or `tab:filter`, split at commas
  // detail::store clears a list field before it appends the parsed values, so an initial list set
  // here would be replaced, not extended. With comma_split, `a,b` arrives as two values and
  // becomes two entries.
  std::vector<std::string> bulk_export;
  std::vector<std::string> report;
  bool sitemap = false;
  // For a word enum, detail::convert casts the index of the matched word straight to the enum. The
  // word list and the enumerators must therefore run in the same order from 0, or a typed word
  // would select the wrong format.
  ExportFormatArg export_format = ExportFormatArg::csv;
  Path out = "quarnel-output";
  bool operator==(const ExportOpts&) const = default;
};

// The optional fields keep "not given" apart from any typed value: a max_urls of 0 is stored as 0,
// while an absent option leaves nullopt. Code that reads the record must test for a value before
// using it.
struct CrawlArgs {
  std::vector<std::string> urls;
  std::optional<Path> list;
  std::optional<CrawlModeArg> mode;
  std::optional<std::uint64_t> max_urls;
  std::optional<std::uint32_t> max_depth;
  std::optional<std::size_t> threads;
  std::optional<RenderArg> render;
  // A flag field is written on each build: true when the flag was present, false otherwise. An
  // initializer of true would thus be lost, so switching something off takes a `no_` field of its
  // own that starts false.
  bool no_performance = false;
  std::optional<PerformanceProfileArg> performance_profile;
  bool accessibility = false;
  std::optional<RobotsArg> robots;
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  std::optional<std::string> user_agent;
  std::optional<Path> config;
  std::optional<std::string> profile;
  std::optional<Path> save;
  std::optional<std::string> name;
  std::optional<Path> import_data;
  std::optional<std::string> import_name;
  std::optional<std::size_t> import_url_column;
  std::optional<std::size_t> import_priority_column;
  // Filled through nested<>, which wraps each store function so that it gets the address of this
  // member instead of the whole CrawlArgs. A bare ExportOpts store run on the outer record would
  // write to the wrong place.
  ExportOpts exports;
  bool no_analysis = false;
  bool resume = false;
  std::optional<std::string> crawl;
  std::optional<std::uint64_t> fail_on_errors;
  bool operator==(const CrawlArgs&) const = default;
};

struct ExportArgs {
  std::string crawl;
  std::optional<std::string> tab;
  std::optional<std::string> filter;
  // Optional here, whereas ExportOpts and NamedExportArgs start at csv: the reader of this record
  // can tell that no format was typed.
  std::optional<ExportFormatArg> format;
  // Has no initial value, so it is an empty path unless one is stored. Fields::option doesn't mark
  // an option as required by itself; that takes is_required().
  Path out;
  bool operator==(const ExportArgs&) const = default;
};

struct ImportDataArgs {
  std::string crawl;
  Path file;
  std::optional<std::string> name;
  std::optional<std::size_t> url_column;
  std::optional<std::size_t> priority_column;
  bool operator==(const ImportDataArgs&) const = default;
};

struct CardsExportArgs {
  std::string crawl;
  std::optional<Path> out;
  // One string, commas included. It must not be declared with split_at_commas(): for a field that
  // is no list, detail::store keeps just the first value, so `md,llms` would shrink to `md`.
  std::string formats = "md,llms,openai-feed,merchant-feed,jsonld";
  // Plain strings, so an absent option and an empty typed value look the same to the reader.
  std::string seller_name;
  std::string target_countries;
  std::string store_country;
  bool include_unverified_price = false;
  std::size_t llms_limit = 50;
  bool operator==(const CardsExportArgs&) const = default;
};

struct ScenariosCommand {
  struct List {
    std::string crawl;
    bool operator==(const List&) const = default;
  };
  struct Import {
    std::string crawl;
    Path file;
    bool operator==(const Import&) const = default;
  };
  // Same fields as Import, yet a type of its own: group() unpacks the chosen record with
  // std::any_cast, which needs the exact type of the alternative.
  struct Export {
    std::string crawl;
    Path file;
    bool operator==(const Export&) const = default;
  };
  // The order must match the subcommand list given to group(), which picks the alternative by
  // index. Its assert compares the sizes alone; a swapped pair gets past it and then fails in
  // std::any_cast with std::bad_any_cast.
  std::variant<List, Import, Export> value;
  bool operator==(const ScenariosCommand&) const = default;
};

struct RunsCommand {
  struct List {
    std::string crawl;
    bool operator==(const List&) const = default;
  };
  struct Show {
    std::string crawl;
    std::string id;
    bool operator==(const Show&) const = default;
  };
  std::variant<List, Show> value;
  bool operator==(const RunsCommand&) const = default;
};

// Groups nest, each level wrapping the value built below it. A chosen RunsCommand::Show is
// alternative 1 of RunsCommand, which is alternative 5 here, and CardsCommand in turn is
// alternative 3 of Commands.
struct CardsCommand {
  struct Build {
    std::string crawl;
    bool operator==(const Build&) const = default;
  };
  struct List {
    std::string crawl;
    std::string filter = "all";
    std::string sort = "url";
    bool desc = false;
    std::uint64_t offset = 0;
    // Any stored number replaces the 100, including 0, so a reader can't tell a typed 100 from the
    // default.
    std::uint64_t limit = 100;
    bool operator==(const List&) const = default;
  };
  struct Decide {
    std::string crawl;
    std::string url;
    std::string key;
    DecideActionArg action = DecideActionArg::accept;
    bool operator==(const Decide&) const = default;
  };
  std::variant<Build, List, CardsExportArgs, Decide, ScenariosCommand, RunsCommand> value;
  bool operator==(const CardsCommand&) const = default;
};

struct LogsImportArgs {
  std::string crawl;
  // Fields::positional doesn't mark a list as required. If declared that way, the list can arrive
  // empty unless is_required() is added.
  std::vector<Path> paths;
  std::optional<std::string> host;
  LogFormatArg format = LogFormatArg::auto_detect;
  bool operator==(const LogsImportArgs&) const = default;
};

struct LogsSummaryArgs {
  std::string crawl;
  bool operator==(const LogsSummaryArgs&) const = default;
};

struct LogsCommand {
  std::variant<LogsImportArgs, LogsSummaryArgs> value;
  bool operator==(const LogsCommand&) const = default;
};

// `bulk-export` and `report` share one shape.
struct NamedExportArgs {
  std::optional<std::string> crawl;
  std::vector<std::string> names;  // split at commas
  bool list = false;
  ExportFormatArg format = ExportFormatArg::csv;
  Path out = "quarnel-output";
  bool operator==(const NamedExportArgs&) const = default;
};
// Adds no fields; the separate type keeps this command and ReportArgs apart in the Commands
// variant, where std::get and std::visit overloads go by type. The defaulted comparison covers the
// inherited fields.
struct BulkExportArgs : NamedExportArgs {
  bool operator==(const BulkExportArgs&) const = default;
};
struct ReportArgs : NamedExportArgs {
  bool operator==(const ReportArgs&) const = default;
};

struct SitemapArgs {
  std::string crawl;
  Path out = "quarnel-output";
  // A different flag from include_images below. Both are bool, so a declaration that names the
  // wrong member would still compile.
  bool images = false;
  std::optional<std::string> base_url;
  bool include_noindex = false;
  bool include_non_200 = false;
  bool include_canonicalised = false;
  bool include_paginated = false;
  bool include_pdfs = false;
  bool include_images = false;
  bool hreflang = false;
  bool gzip = false;
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  bool operator==(const SitemapArgs&) const = default;
};

struct IssuesArgs {
  std::string crawl;
  // Held as text, so the type itself rules out no word; a limit on the accepted words has to come
  // from ArgSpec::restricted_to.
  std::optional<std::string> kind;  // error, notice or improvement
  std::optional<std::string> id;
  std::uint64_t limit = 100;
  bool operator==(const IssuesArgs&) const = default;
};

struct UrlsArgs {
  std::string crawl;
  std::optional<std::string> tab;
  std::optional<std::string> filter;
  std::optional<std::string> search;
  std::optional<std::string> sort;
  bool desc = false;
  std::uint64_t limit = 50;
  std::uint64_t offset = 0;
  bool operator==(const UrlsArgs&) const = default;
};

struct CompareArgs {
  std::string a;  // the older crawl
  std::string b;  // the newer crawl
  std::optional<Path> out;
  bool operator==(const CompareArgs&) const = default;
};

struct NgramsArgs {
  std::string crawl;
  NgramSourceArg source = NgramSourceArg::text;
  // The numbers are stored independently of each other: typing just a max_n of 5 leaves min_n at 1
  // and min_count at 2.
  std::size_t min_n = 1;
  std::size_t max_n = 3;
  std::size_t min_count = 2;
  bool keep_stopwords = false;
  std::size_t limit = 50;
  bool operator==(const NgramsArgs&) const = default;
};

struct GradeArgs {
  std::string crawl;
  std::string url;
  std::optional<std::string> keyword;
  bool operator==(const GradeArgs&) const = default;
};

struct CrawlsCommand {
  struct List {
    // No default number, unlike the limits of IssuesArgs and UrlsArgs: nullopt means that no limit
    // was typed.
    std::optional<std::size_t> limit;
    bool operator==(const List&) const = default;
  };
  struct Delete {
    std::vector<std::string> crawls;
    bool yes = false;
    bool operator==(const Delete&) const = default;
  };
  struct Rename {
    std::string crawl;
    std::string new_name;
    bool operator==(const Rename&) const = default;
  };
  std::variant<List, Delete, Rename> value;
  bool operator==(const CrawlsCommand&) const = default;
};

struct ProfilesCommand {
  struct List {
    bool operator==(const List&) const = default;
  };
  struct Show {
    std::string name;
    bool operator==(const Show&) const = default;
  };
  struct Save {
    std::string name;
    // The record can hold both sources, one or neither. Rules between them belong in the ArgSpec
    // relations, such as conflicts_with and required_unless_present, not in these types.
    std::optional<Path> config;
    std::optional<std::string> from_crawl;
    bool operator==(const Save&) const = default;
  };
  struct Delete {
    std::string name;
    bool operator==(const Delete&) const = default;
  };
  std::variant<List, Show, Save, Delete> value;
  bool operator==(const ProfilesCommand&) const = default;
};

struct AcceptedCommand {
  struct List {
    std::string crawl;
    bool operator==(const List&) const = default;
  };
  struct Add {
    std::string crawl;
    std::string rule;
    // Absent and empty differ for url but not for note, which is a plain string.
    std::optional<std::string> url;
    std::string note;
    bool operator==(const Add&) const = default;
  };
  struct Remove {
    std::string crawl;
    std::string rule;
    std::optional<std::string> url;
    bool operator==(const Remove&) const = default;
  };
  std::variant<List, Add, Remove> value;
  bool operator==(const AcceptedCommand&) const = default;
};

struct FiltersArgs {
  std::optional<std::string> tab;
  bool issues_only = false;
  bool operator==(const FiltersArgs&) const = default;
};

struct PluginsCommand {
  // A subcommand without arguments still needs a record, since its type and index are what tell
  // the dispatcher which one was chosen. Two values of such an empty type compare equal.
  struct List {
    bool operator==(const List&) const = default;
  };
  struct Enable {
    std::string id;
    bool operator==(const Enable&) const = default;
  };
  struct Disable {
    std::string id;
    bool operator==(const Disable&) const = default;
  };
  std::variant<List, Enable, Disable> value;
  bool operator==(const PluginsCommand&) const = default;
};

struct ChromiumCommand {
  struct Status {
    bool operator==(const Status&) const = default;
  };
  struct Install {
    bool operator==(const Install&) const = default;
  };
  std::variant<Status, Install> value;
  bool operator==(const ChromiumCommand&) const = default;
};

// The page address `serp` shows when --url is not given.
inline constexpr std::string_view kSerpPlaceholderUrl = "https://www.example.com/";

struct SerpArgs {
  std::string title;
  std::string description;
  // Braces are needed because std::string converts from std::string_view by an explicit
  // constructor; `=` would not compile.
  std::string url{kSerpPlaceholderUrl};
  bool operator==(const SerpArgs&) const = default;
};

struct MirrorArgs {
  std::vector<std::string> urls;
  std::optional<std::string> wget;
  bool recursive = false;
  std::optional<std::uint32_t> level;
  bool mirror = false;
  bool page_requisites = false;
  bool convert_links = false;
  bool backup_converted = false;
  bool adjust_extension = false;
  bool no_parent = false;
  bool span_hosts = false;
  std::vector<std::string> domains;
  std::vector<std::string> exclude_domains;
  std::vector<std::string> accept;
  std::vector<std::string> reject;
  std::optional<std::string> accept_regex;
  std::optional<std::string> reject_regex;
  std::vector<std::string> include_directories;
  std::vector<std::string> exclude_directories;
  bool ignore_case = false;
  bool relative = false;
  bool no_host_directories = false;
  bool no_directories = false;
  std::optional<std::uint32_t> cut_dirs;
  std::optional<Path> directory_prefix;
  std::optional<std::string> restrict_file_names;
  // Text, not a number, so value_kind() gives it no numeric kind and the typed form is kept for
  // the reader to interpret. The same goes for waitretry, limit_rate, quota and timeout, while
  // level, cut_dirs and tries are parsed as 32-bit integers.
  std::optional<std::string> wait;
  bool random_wait = false;
  std::optional<std::string> waitretry;
  std::optional<std::string> limit_rate;
  std::optional<std::string> quota;
  std::optional<std::uint32_t> tries;
  std::optional<std::string> timeout;
  std::optional<std::string> user_agent;
  std::vector<std::string> header;
  std::optional<Path> load_cookies;
  std::optional<std::string> http_user;
  std::optional<std::string> http_password;
  bool no_check_certificate = false;
  bool timestamping = false;
  bool continue_download = false;
  bool no_clobber = false;
  std::vector<std::string> execute;
  std::optional<std::string> proxy;
  std::optional<std::size_t> concurrency;
  bool sitemaps = false;
  bool render = false;
  std::vector<std::string> raw;  // the words after `--`
  bool operator==(const MirrorArgs&) const = default;
};

struct ServeArgs {
  bool mcp = false;
  // The 16-bit type selects ValueKind::u16. A change of the field's type changes the value kind of
  // the option with it.
  std::optional<std::uint16_t> port;
  bool no_scheduler = false;
  bool background = false;
  bool show_token = false;
  bool operator==(const ServeArgs&) const = default;
};

struct ScheduleAddArgs {
  std::string name;
  std::string when;
  std::optional<std::string> profile;
  std::optional<Path> config;
  std::optional<std::string> mirror;
  std::optional<std::string> webhook;
  std::vector<Path> import;
  bool disabled = false;
  // Declared through nested<> with ScheduleAddArgs as the outer record, so the same ExportOpts
  // declarations can serve here and in CrawlArgs.
  ExportOpts exports;
  bool operator==(const ScheduleAddArgs&) const = default;
};

struct OsTaskArgs {
  std::string id;
  std::optional<PlatformArg> platform;
  bool install = false;
  bool yes = false;
  bool operator==(const OsTaskArgs&) const = default;
};

struct ScheduleCommand {
  struct List {
    bool operator==(const List&) const = default;
  };
  struct Remove {
    std::string id;
    bool operator==(const Remove&) const = default;
  };
  struct Run {
    std::string id;
    bool fail_on_regression = false;
    bool operator==(const Run&) const = default;
  };
  // OsTaskArgs and ScheduleAddArgs are declared outside this struct but count as alternatives like
  // the nested ones: List is 0, ScheduleAddArgs 1, Remove 2, Run 3 and OsTaskArgs 4.
  std::variant<List, ScheduleAddArgs, Remove, Run, OsTaskArgs> value;
  bool operator==(const ScheduleCommand&) const = default;
};

// The 27 commands in the order of the command list.
struct Commands {
  struct Mcp {
    bool operator==(const Mcp&) const = default;
  };
  // Not the same type as ScheduleCommand::Run, which also carries fail_on_regression.
  struct RunSchedule {
    std::string id;
    bool operator==(const RunSchedule&) const = default;
  };
  struct Completions {
    Shell shell = Shell::bash;
    bool operator==(const Completions&) const = default;
  };
  struct Doctor {
    bool operator==(const Doctor&) const = default;
  };
  // A new command needs its record here at the same position as its CommandSpec in the list.
  // Inserting one in the middle shifts the index of those after it, so both places must change
  // together.
  std::variant<CrawlArgs, ExportArgs, ImportDataArgs, CardsCommand, LogsCommand, BulkExportArgs,
               ReportArgs, SitemapArgs, IssuesArgs, UrlsArgs, CompareArgs, NgramsArgs, GradeArgs,
               CrawlsCommand, ProfilesCommand, AcceptedCommand, FiltersArgs, PluginsCommand,
               ChromiumCommand, SerpArgs, MirrorArgs, ServeArgs, Mcp, ScheduleCommand, RunSchedule,
               Completions, Doctor>
      value;
  bool operator==(const Commands&) const = default;
};

// Neither leaf() nor group() can build this record: leaf() ignores the chosen subcommand's value
// and group() ignores the command's own arguments. The root needs a build function that uses both.
struct Cli {
  std::optional<Path> data_dir;
  bool json = false;
  // A std::uint8_t field is always a counter in this grammar, never a typed number: three
  // occurrences give 3, and 300 stop at 255 instead of wrapping to 44.
  std::uint8_t verbose = 0;
  bool quiet = false;
  Commands command;
  bool operator==(const Cli&) const = default;
};

}  // namespace quarnel::cli
