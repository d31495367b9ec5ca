// `crawl` and the post-crawl export options it shares with `schedule add`.
#include "cli/args.h"
#include "cli/grammar_commands.h"

namespace quarnel::cli::grammar {

// The member pointers refer to ExportOpts, not to the record of the command that uses them. A
// caller whose record holds an ExportOpts has to redirect them to that member, as crawl_command
// does with nested().
std::vector<ArgSpec> export_opts_args() {
  using F = Fields<ExportOpts>;
  std::vector<ArgSpec> args;
  // The field ends in an underscore because `export` is a C++ keyword; the id passed as text keeps
  // the plain word. The example in the help splits at its comma into two entries,
  // `internal:internal.html` and `page_titles:page_titles.missing`, and the colon inside an entry
  // is left for later code to read.
  args.push_back(F::option<&ExportOpts::export_>("export")
                     .value("TAB[:FILTER]")
                     .split_at_commas()
                     .help("Tab exports `tab[:filter],...`, e.g. "
                           "`internal:internal.html,page_titles:page_titles.missing` (see `filters`)"));
  args.push_back(F::option<&ExportOpts::bulk_export>("bulk_export")
                     .value("NAME")
                     .split_at_commas()
                     .help("Bulk exports by name, e.g. `link_graph,redirect_hops` (see `bulk-export "
                           "--list`)"));
  args.push_back(F::option<&ExportOpts::report>("report")
                     .value("NAME")
                     .split_at_commas()
                     .help("Reports by name, e.g. `crawl_summary,redirect_map` (see `report --list`)"));
  args.push_back(F::option<&ExportOpts::sitemap>("sitemap").help("Also generate an XML sitemap"));
  args.push_back(F::option<&ExportOpts::export_format>("export_format")
                     .default_value("csv")
                     .help("File format of the exports (default csv)"));
  // The braces are ordinary text here. {date}, {time} and {crawl} pass through the grammar
  // unreplaced, since their values belong to a run and not to the tree.
  args.push_back(F::option<&ExportOpts::out>("out")
                     .value("DIR")
                     .default_value("quarnel-output")
                     .help("Directory the exports are written to (may contain {date}, {time}, "
                           "{crawl})"));
  return args;
}

// The order of the steps below matters. Options pushed before the loop are made to conflict with
// --resume, apart from the exceptions it names; options pushed after it stay usable with --resume.
// Decide on which side a new option belongs before adding it.
CommandSpec crawl_command() {
  using F = Fields<CrawlArgs>;
  std::vector<ArgSpec> args;
  // Not marked is_required(), because there are calls without a URL: `--list FILE` takes the URLs
  // from a file, and `--resume` alone picks the most recent resumable crawl.
  args.push_back(F::positional<&CrawlArgs::urls>("urls", "URLS")
                     .help("Start URL(s); in list mode the URLs to crawl"));
  args.push_back(F::option<&CrawlArgs::list>("list").value("FILE").help(
      "File with URLs (.txt, .csv, .xlsx or a sitemap .xml); implies --mode list"));
  args.push_back(F::option<&CrawlArgs::mode>("mode").help(
      "Crawl mode: `site` follows links from the start URL (default), `list` crawls only the given "
      "URLs"));
  args.push_back(F::option<&CrawlArgs::max_urls>("max_urls").value("N").help("Stop after this many URLs"));
  args.push_back(F::option<&CrawlArgs::max_depth>("max_depth").value("N").help("Maximum click depth"));
  args.push_back(F::option<&CrawlArgs::threads>("threads").value("N").help("Concurrent requests"));
  args.push_back(F::option<&CrawlArgs::render>("render"));
  args.push_back(F::option<&CrawlArgs::no_performance>("no_performance")
                     .help("With --render js: do not measure LCP, CLS, TBT and page weight (measured "
                           "by default)"));
  args.push_back(F::option<&CrawlArgs::performance_profile>("performance_profile")
                     .value("PROFILE")
                     .help("With --render js: measure under mobile conditions (CPU 4x slower, Slow "
                           "4G)"));
  args.push_back(F::option<&CrawlArgs::accessibility>("accessibility")
                     .help("With --render js: run the axe-core accessibility audit on every page"));
  args.push_back(F::option<&CrawlArgs::robots>("robots"));
  // Not split at commas, unlike the export lists, because a regex may contain one: `/p/[0-9]{1,3}`
  // has to arrive whole. Several patterns are given by repeating the option.
  args.push_back(F::option<&CrawlArgs::include>("include")
                     .value("RE")
                     .help("Only crawl URLs matching this regex (repeatable)"));
  args.push_back(F::option<&CrawlArgs::exclude>("exclude")
                     .value("RE")
                     .help("Skip URLs matching this regex (repeatable)"));
  args.push_back(F::option<&CrawlArgs::user_agent>("user_agent").value("S"));
  // A file and a saved profile are two sources for the same base configuration, so just one may be
  // given. The conflict is declared on this side alone. The loop below adds a second conflict to
  // this option, so conflicts_with() has to add to earlier ones and not replace them.
  args.push_back(F::option<&CrawlArgs::config>("config")
                     .value("FILE.json")
                     .conflicts_with("profile")
                     .help("Crawl configuration (CrawlConfig JSON); flags override it"));
  args.push_back(F::option<&CrawlArgs::profile>("profile")
                     .value("NAME")
                     .help("Saved profile name (see `profiles list`)"));
  args.push_back(F::option<&CrawlArgs::save>("save")
                     .value("PATH.quarnel")
                     .help("Also copy the finished crawl file to this path"));
  args.push_back(F::option<&CrawlArgs::name>("name")
                     .value("NAME")
                     .help("Name used in the crawl file name instead of the host"));
  args.push_back(F::option<&CrawlArgs::import_data>("import_data")
                     .value("FILE")
                     .help("After the crawl and its analysis, import this CSV / TSV / XLSX file (one "
                           "row per URL)"));
  // This option and the two column options describe the file given by --import-data and mean
  // nothing without it, hence requires_arg().
  args.push_back(F::option<&CrawlArgs::import_name>("import_name")
                     .value("NAME")
                     .requires_arg("import_data")
                     .help("Source name of --import-data; importing the same name again replaces it "
                           "(default: the file name without extension)"));
  // Counts from 0, so the second column of the file is 1. Without the option the column is
  // recognised from the file, which is why no default is set.
  args.push_back(F::option<&CrawlArgs::import_url_column>("import_url_column")
                     .value("N")
                     .requires_arg("import_data")
                     .help("0-based index of the URL column of --import-data (default: recognised "
                           "from the file)"));
  args.push_back(F::option<&CrawlArgs::import_priority_column>("import_priority_column")
                     .value("N")
                     .requires_arg("import_data")
                     .help("0-based index of the numeric column of --import-data that becomes the "
                           "crawl's priority column"));
  // A resume continues the crawl by the settings it was started with: an
  // option that would change them is refused rather than dropped.
  for (ArgSpec& arg : args) {
    // Three kinds of argument are exempt: the URL positional, which can select the crawl to
    // resume, --save, and the import options, which act after the crawl. rfind() with position 0
    // tests just the start of the id: "import_name" gives 0 and is skipped, while "threads" gives
    // npos and gets the conflict.
    if (!arg.positional && arg.id != "save" && arg.id.rfind("import_", 0) != 0) {
      arg = std::move(arg).conflicts_with("resume");
    }
  }
  // Joined after the loop on purpose: the exports run on the finished crawl, so `--resume --export
  // internal` has to stay possible. Before the loop these options would be refused together with
  // --resume.
  args = concat(std::move(args), nested<CrawlArgs, &CrawlArgs::exports>(export_opts_args()));
  args.push_back(F::option<&CrawlArgs::no_analysis>("no_analysis")
                     .help("Do not re-run the post-crawl analysis when the crawl ended without it "
                           "(e.g. after Ctrl-C)"));
  // Has to come after the loop as well, or the option would be declared in conflict with itself.
  args.push_back(F::option<&CrawlArgs::resume>("resume").help(
      "Continue an interrupted crawl instead of starting a new one (the most recent resumable "
      "crawl, matching the URL if given)"));
  // Replaces the choice of the most recent resumable crawl by a named one, so it depends on
  // --resume.
  args.push_back(F::option<&CrawlArgs::crawl>("crawl")
                     .value("ID|PATH")
                     .requires_arg("resume")
                     .help("With --resume: the crawl (id or .quarnel path) to continue"));
  // The limit itself still passes: with N = 5, five errors do not trigger exit code 3 and six do.
  // With 0 a single error is enough. There is no default, so leaving the option out differs from
  // giving 0.
  args.push_back(F::option<&CrawlArgs::fail_on_errors>("fail_on_errors")
                     .value("N")
                     .help("Exit with code 3 when the crawl found more than N errors (not notices / "
                           "improvements)"));
  return leaf<CrawlArgs>(
      "crawl", "Crawl a site (or a URL list) headless, analyse it and export the results",
      std::move(args));
}

}  // namespace quarnel::cli::grammar
