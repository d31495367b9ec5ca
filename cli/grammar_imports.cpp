// `import-data` and `logs`.
#include "cli/args.h"
#include "cli/grammar_commands.h"

namespace quarnel::cli::grammar {

// Offers the same import as the import options of `crawl`, for a crawl that already exists. The
// ids lack the prefix used there: `url_column` here is `import_url_column` there. A change to the
// meaning or the help of one has to be made in the other too.
CommandSpec import_data_command() {
  using F = Fields<ImportDataArgs>;
  using I = ImportDataArgs;
  std::vector<ArgSpec> a;
  a.push_back(F::positional<&I::crawl>("crawl", "CRAWL").help(kCrawlHelpLong));
  a.push_back(F::positional<&I::file>("file", "FILE").help("CSV, TSV or XLSX file with one row per URL"));
  a.push_back(F::option<&I::name>("name").help(
      "Source name; importing the same name again replaces it (default: the file name without "
      "extension)"));
  // Counts from 0, so 2 means the third column. Having no default keeps "recognise it from the
  // file" distinct from an explicit 0.
  a.push_back(F::option<&I::url_column>("url_column").value("N").help(
      "0-based index of the column holding the URLs (default: recognised from the file)"));
  a.push_back(F::option<&I::priority_column>("priority_column").value("N").help(
      "0-based index of the numeric column that becomes the crawl's priority column"));
  return leaf<ImportDataArgs>("import-data",
                              "Import a CSV, TSV or XLSX file with one row per URL into a crawl",
                              std::move(a));
}

CommandSpec logs_command() {
  using FI = Fields<LogsImportArgs>;
  // The crawl has to be pushed before the paths, since the paths take more than one word: in `logs
  // import latest a.log old` the first word is the crawl and the other two are paths. At least one
  // path is required. The format defaults to the value "auto", so recognising it is a choice the
  // user can also type.
  std::vector<ArgSpec> import;
  import.push_back(FI::positional<&LogsImportArgs::crawl>("crawl", "CRAWL").help(kCrawlHelpLong));
  import.push_back(FI::positional<&LogsImportArgs::paths>("paths", "FILE|DIR")
                       .is_required()
                       .help("Log files or folders (.log, .txt, .gz); a folder is read in sorted "
                             "order"));
  import.push_back(FI::option<&LogsImportArgs::host>("host").help(
      "Host the lines are attributed to (default: the line's own host, else the crawl's start "
      "URL)"));
  import.push_back(FI::option<&LogsImportArgs::format>("format").default_value("auto").help(
      "Log format (default: recognised from the files)"));

  using FS = Fields<LogsSummaryArgs>;
  std::vector<ArgSpec> summary;
  // The crawl is enough to identify the import, because a new import replaces the previous one and
  // a crawl has a single current log import.
  summary.push_back(FS::positional<&LogsSummaryArgs::crawl>("crawl", "CRAWL").help(kCrawlHelpLong));

  std::vector<CommandSpec> subs;
  subs.push_back(leaf<LogsImportArgs>(
      "import", "Import server logs into a crawl; a new import replaces the previous one",
      std::move(import)));
  subs.push_back(leaf<LogsSummaryArgs>(
      "summary", "Show the current log import: summary, per-bot totals and the filter counts",
      std::move(summary)));
  return group<LogsCommand>(
      "logs", "Server logs: import them into a crawl and show the \"Bot hits\" readings",
      std::move(subs));
}

}  // namespace quarnel::cli::grammar
