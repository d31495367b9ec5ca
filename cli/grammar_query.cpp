// The query commands: `issues`, `urls`, `compare`, `ngrams`, `grade`,
// `filters` and `serp`.
#include "cli/args.h"
#include "cli/grammar_commands.h"

namespace quarnel::cli::grammar {

CommandSpec issues_command() {
  using F = Fields<IssuesArgs>;
  std::vector<ArgSpec> a;
  a.push_back(F::positional<&IssuesArgs::crawl>("crawl", "CRAWL").help(kCrawlHelpShort));
  // `restricted_to` limits the accepted words, yet the member stays text: `--kind error` stores
  // "error", while "errors" and "Error" are refused with the list of possible values.
  a.push_back(F::option<&IssuesArgs::kind>("kind").restricted_to(issue_kind_words()).help(
      "Only this kind"));
  a.push_back(F::option<&IssuesArgs::id>("id").value("ISSUE_ID").help(
      "List the URLs affected by this issue id (e.g. `page_titles.missing`)"));
  // This default is parsed like typed text. The member initialiser in `IssuesArgs` carries the
  // same 100, and the tests compare a parsed record with a default-built one, so change both
  // together. An explicit 0 is passed on as 0.
  a.push_back(F::option<&IssuesArgs::limit>("limit").default_value("100").help("Rows to print with --id"));
  return leaf<IssuesArgs>("issues", "Issue summary of a crawl (or the URLs of one issue)",
                          std::move(a));
}

// The tab, filter and sort words are not restricted here, so a misspelt one passes the grammar and
// has to be judged by the code that runs the command.
CommandSpec urls_command() {
  using F = Fields<UrlsArgs>;
  std::vector<ArgSpec> a;
  a.push_back(F::positional<&UrlsArgs::crawl>("crawl", "CRAWL").help(kCrawlHelpShort));
  a.push_back(F::option<&UrlsArgs::tab>("tab"));
  a.push_back(F::option<&UrlsArgs::filter>("filter").help(
      "Filter id (see `filters`), e.g. `response_codes.client_error_4xx`"));
  a.push_back(F::option<&UrlsArgs::search>("search").help("Substring of the URL or title"));
  a.push_back(F::option<&UrlsArgs::sort>("sort").help(
      "Column to sort by (address, status_code, response_time, title_len, inlinks, ...)"));
  a.push_back(F::option<&UrlsArgs::desc>("desc"));
  // The same pairing holds here: 50 is also the default of the `UrlsArgs` member.
  a.push_back(F::option<&UrlsArgs::limit>("limit").default_value("50"));
  a.push_back(F::option<&UrlsArgs::offset>("offset").default_value("0"));
  return leaf<UrlsArgs>("urls", "Print the URLs of a tab / filter as a table", std::move(a));
}

CommandSpec compare_command() {
  using F = Fields<CompareArgs>;
  std::vector<ArgSpec> a;
  // Positionals are filled in the order they are pushed, so swapping these two lines would
  // silently exchange the older and the newer crawl. With one word given, as in `compare a`, the
  // error names the missing `<B>`.
  a.push_back(F::positional<&CompareArgs::a>("a", "A").help("The older crawl"));
  a.push_back(F::positional<&CompareArgs::b>("b", "B").help("The newer crawl"));
  a.push_back(F::option<&CompareArgs::out>("out").value("PATH").help(
      "Write the full result to this file (.json, or .csv for one row per change)"));
  return leaf<CompareArgs>("compare", "Compare two crawls", std::move(a));
}

CommandSpec ngrams_command() {
  using F = Fields<NgramsArgs>;
  std::vector<ArgSpec> a;
  a.push_back(F::positional<&NgramsArgs::crawl>("crawl", "CRAWL").help(kCrawlHelpShort));
  // The default is a word that goes through the same parsing as user input and becomes
  // `NgramSourceArg::text`, so it has to be one of the accepted words.
  a.push_back(F::option<&NgramsArgs::source>("source").default_value("text"));
  // The grammar judges each bound by itself and does not compare them: `--min-n 4 --max-n 2`
  // arrives as 4 and 2.
  a.push_back(F::option<&NgramsArgs::min_n>("min_n").default_value("1"));
  a.push_back(F::option<&NgramsArgs::max_n>("max_n").default_value("3"));
  a.push_back(F::option<&NgramsArgs::min_count>("min_count").default_value("2"));
  a.push_back(F::option<&NgramsArgs::keep_stopwords>("keep_stopwords").help("Keep stop words"));
  a.push_back(F::option<&NgramsArgs::limit>("limit").default_value("50"));
  return leaf<NgramsArgs>("ngrams", "N-gram analysis of the page content of a crawl", std::move(a));
}

CommandSpec grade_command() {
  using F = Fields<GradeArgs>;
  std::vector<ArgSpec> a;
  a.push_back(F::positional<&GradeArgs::crawl>("crawl", "CRAWL").help(kCrawlHelpShort));
  a.push_back(F::positional<&GradeArgs::url>("url", "URL").help("URL of the page to grade"));
  // There is no default value, so a missing keyword arrives as an empty optional and the command
  // can tell it from one the user typed.
  a.push_back(F::option<&GradeArgs::keyword>("keyword").help(
      "Keyword to grade for (default: the page's main keyword, the words its title and H1 share)"));
  return leaf<GradeArgs>(
      "grade",
      "How well a page covers a keyword: on-page checks, a score and related terms from similar "
      "pages",
      std::move(a));
}

CommandSpec filters_command() {
  using F = Fields<FiltersArgs>;
  std::vector<ArgSpec> a;
  // With no positional declared, a stray word such as `filters extra` is refused as unexpected.
  a.push_back(F::option<&FiltersArgs::tab>("tab").help("Only this tab"));
  a.push_back(F::option<&FiltersArgs::issues_only>("issues_only").help(
      "Only filters that are reported as errors / notices / improvements"));
  return leaf<FiltersArgs>(
      "filters", "List the tabs, filters and issue ids usable with --tab / --filter / --export",
      std::move(a));
}

CommandSpec serp_command() {
  using F = Fields<SerpArgs>;
  std::vector<ArgSpec> a;
  a.push_back(F::positional<&SerpArgs::title>("title", "TITLE"));
  a.push_back(F::positional<&SerpArgs::description>("description", "DESCRIPTION"));
  // The default is the shared constant, not a copy of its text, so the parsed record and code that
  // compares against `kSerpPlaceholderUrl` agree.
  a.push_back(F::option<&SerpArgs::url>("url").default_value(kSerpPlaceholderUrl).help(
      "Page URL shown in the snippet"));
  return leaf<SerpArgs>("serp", "Preview a title and meta description as a Google snippet",
                        std::move(a));
}

}  // namespace quarnel::cli::grammar
