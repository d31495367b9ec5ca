// `mirror`: wget's vocabulary. Values stay text here; the mirror's wget
// option parser reads and judges them.
#include "cli/args.h"
#include "cli/grammar_commands.h"

namespace quarnel::cli::grammar {
namespace {

// The wget two-letter forms named in this text have no short flag in the table below, since
// `short_flag` takes one character. In the third example the regex after `--` lands in `raw`, not
// in `accept_regex`; the doubled backslash is C++ escaping, so the user reads `\.html$`.
constexpr std::string_view kAfterHelp =
    "Examples:\n"
    "  quarnel-cli mirror https://example.com/ -m -p -k -E -np -P ./site\n"
    "  quarnel-cli mirror --wget \"wget -r -l 2 -k -p https://example.com/\"\n"
    "  quarnel-cli mirror https://example.com/ -r -- --accept-regex '\\.html$'\n"
    "\n"
    "The wget short forms -np -nd -nH -nc are accepted. Anything after `--` is passed to the wget "
    "parser as is.";

}  // namespace

// Each entry ties one argument to the `MirrorArgs` member named in its template argument. Ids use
// underscores and the user types dashes, so `cut_dirs` is matched as `--cut-dirs`. A new option
// needs both a member and an entry here.
CommandSpec mirror_command() {
  using F = Fields<MirrorArgs>;
  using M = MirrorArgs;
  std::vector<ArgSpec> a;
  a.push_back(F::positional<&M::urls>("urls", "URLS").help("URL(s) to download"));
  // The whole command has to arrive as one shell argument. A value that itself begins with a dash
  // needs the equals form: `--wget=-r` stores "-r", while `--wget -r` is refused because the next
  // word is read as an option. Giving `--wget` twice is refused as well.
  a.push_back(F::option<&M::wget>("wget").value("COMMAND").help(
      "A full wget command line (quoting honoured; the leading `wget` is optional)"));
  a.push_back(F::option<&M::recursive>("recursive").short_flag('r').help("-r: follow links recursively"));
  // The depth is parsed as a number, so `-l 0` arrives as 0 but wget's own word `inf` is refused
  // as an invalid value.
  a.push_back(F::option<&M::level>("level").short_flag('l').value("N").help(
      "-l: maximum depth (0 = infinite)"));
  a.push_back(F::option<&M::mirror>("mirror").short_flag('m').help(
      "-m: recursive, infinite depth, timestamping"));
  a.push_back(F::option<&M::page_requisites>("page_requisites").short_flag('p').help(
      "-p: also fetch images, CSS, JS needed to display the pages"));
  a.push_back(F::option<&M::convert_links>("convert_links").short_flag('k').help(
      "-k: rewrite links to point at the local copies"));
  // Short flags are case-sensitive, and several letters carry two meanings: `-k` and `-K`, `-p`
  // and `-P`, `-t` and `-T`, `-l` and `-L`. Check both cases before giving out a new letter.
  a.push_back(F::option<&M::backup_converted>("backup_converted").short_flag('K').help(
      "-K: keep the original file as .orig when converting links"));
  a.push_back(F::option<&M::adjust_extension>("adjust_extension").short_flag('E').help(
      "-E: add .html / .css extensions according to the content type"));
  a.push_back(F::option<&M::no_parent>("no_parent").help("-np: never ascend to the parent directory"));
  a.push_back(F::option<&M::span_hosts>("span_hosts").short_flag('H').help(
      "-H: follow links to other hosts"));
  // List values are stored as given, one element per occurrence, without splitting at commas: `-D
  // a.com,b.com -D c.com` gives the two elements "a.com,b.com" and "c.com".
  a.push_back(F::option<&M::domains>("domains").short_flag('D').value("LIST").help(
      "-D: with -H, only these domains (comma separated)"));
  a.push_back(F::option<&M::exclude_domains>("exclude_domains").value("LIST"));
  a.push_back(F::option<&M::accept>("accept").short_flag('A').value("LIST").help(
      "-A: accepted suffixes / globs (comma separated)"));
  a.push_back(F::option<&M::reject>("reject").short_flag('R').value("LIST").help(
      "-R: rejected suffixes / globs (comma separated)"));
  a.push_back(F::option<&M::accept_regex>("accept_regex").value("RE"));
  a.push_back(F::option<&M::reject_regex>("reject_regex").value("RE"));
  a.push_back(F::option<&M::include_directories>("include_directories")
                  .short_flag('I')
                  .value("LIST")
                  .help("-I: only these directories"));
  a.push_back(F::option<&M::exclude_directories>("exclude_directories")
                  .short_flag('X')
                  .value("LIST")
                  .help("-X: skip these directories"));
  a.push_back(F::option<&M::ignore_case>("ignore_case"));
  a.push_back(F::option<&M::relative>("relative").short_flag('L').help("-L: follow relative links only"));
  a.push_back(F::option<&M::no_host_directories>("no_host_directories")
                  .help("-nH: do not create host directories"));
  a.push_back(F::option<&M::no_directories>("no_directories")
                  .help("-nd: put every file into the output directory"));
  // A negative count never gets as far as number parsing: in `--cut-dirs -1` the second word looks
  // like an option, so the message is that a value is required.
  a.push_back(F::option<&M::cut_dirs>("cut_dirs").value("N"));
  a.push_back(F::option<&M::directory_prefix>("directory_prefix")
                  .short_flag('P')
                  .value("DIR")
                  .help("-P: output directory (default: the current directory)"));
  a.push_back(F::option<&M::restrict_file_names>("restrict_file_names").value("MODE"));
  a.push_back(F::option<&M::wait>("wait").short_flag('w').value("SECONDS").help(
      "-w: seconds between requests"));
  a.push_back(F::option<&M::random_wait>("random_wait"));
  a.push_back(F::option<&M::waitretry>("waitretry").value("SECONDS"));
  a.push_back(F::option<&M::limit_rate>("limit_rate").value("RATE").help(
      "Bandwidth limit, e.g. 500k, 2m"));
  a.push_back(F::option<&M::quota>("quota").short_flag('Q').value("SIZE").help(
      "-Q: stop after this much data, e.g. 100m"));
  // The attempts are a 32-bit number: 4294967295 is the largest value that fits, and 4294967296 is
  // refused here.
  a.push_back(F::option<&M::tries>("tries").short_flag('t').value("N").help("-t: attempts per file"));
  // Unlike `tries`, the timeout is kept as text, so `-T 9` stores the string "9" and the grammar
  // does not check that it is a number.
  a.push_back(F::option<&M::timeout>("timeout").short_flag('T').value("SECONDS").help(
      "-T: network timeout in seconds"));
  a.push_back(F::option<&M::user_agent>("user_agent").short_flag('U').value("S").help("-U: User-Agent"));
  a.push_back(F::option<&M::header>("header").value("HEADER").help(
      "Extra request header `Name: value` (repeatable)"));
  a.push_back(F::option<&M::load_cookies>("load_cookies").value("FILE"));
  a.push_back(F::option<&M::http_user>("http_user"));
  a.push_back(F::option<&M::http_password>("http_password"));
  a.push_back(F::option<&M::no_check_certificate>("no_check_certificate"));
  a.push_back(F::option<&M::timestamping>("timestamping").short_flag('N').help(
      "-N: only download files newer than the local copy"));
  a.push_back(F::option<&M::continue_download>("continue_download").short_flag('c').help(
      "-c: continue partially downloaded files"));
  a.push_back(F::option<&M::no_clobber>("no_clobber").help("-nc: never overwrite existing files"));
  a.push_back(F::option<&M::execute>("execute").short_flag('e').value("COMMAND").help(
      "-e: a wgetrc command such as `robots=off` (repeatable)"));
  a.push_back(F::option<&M::proxy>("proxy").value("URL").help("Proxy URL"));
  // An explicit 0 passes the grammar and reaches the record as 0; an empty value, as in
  // `--concurrency=`, is refused.
  a.push_back(F::option<&M::concurrency>("concurrency").value("N").help(
      "Parallel downloads (wget is sequential)"));
  a.push_back(F::option<&M::sitemaps>("sitemaps").help("Also seed the mirror from sitemap.xml"));
  a.push_back(F::option<&M::render>("render").help(
      "Save the Chromium-rendered HTML (needs the managed Chromium)"));
  // `last()` reserves this positional for the words after the first `--`; words before it go to
  // `urls`, wherever they stand among the options. A second `--` is ordinary data: `URL -- a -- b`
  // gives "a", "--", "b". Nothing after the separator is matched against the options above, which
  // is how wget options unknown to this table get through.
  a.push_back(F::positional<&M::raw>("raw", "RAW").last().help("Extra wget arguments, after `--`"));
  CommandSpec c = leaf<MirrorArgs>("mirror", "Download a website for offline use (wget-like)",
                                   std::move(a));
  // `leaf` takes no closing text, so it is set on the finished spec. The view points at a string
  // literal, which lives as long as the program.
  c.after_help = kAfterHelp;
  return c;
}

}  // namespace quarnel::cli::grammar
