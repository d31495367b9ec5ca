// `export`, `bulk-export`, `report` and `sitemap`.
#include "cli/args.h"
#include "cli/grammar_commands.h"

namespace quarnel::cli::grammar {
namespace {

// Holds the shape that `bulk-export` and `report` share. R has to offer the members crawl, names,
// list, format and out, because their addresses are taken below. F depends on R, so the calls need
// the `template` keyword to compile.
template <class R>
CommandSpec named_export(std::string_view name, std::string_view about,
                         std::string_view names_help) {
  using F = Fields<R>;
  std::vector<ArgSpec> a;
  // The crawl and the names are both required unless --list is present. `report --list` therefore
  // parses with no positional at all, while `report latest` is refused because the names are
  // missing.
  a.push_back(F::template positional<&R::crawl>("crawl", "CRAWL")
                  .is_required()
                  .required_unless_present("list")
                  .help(kCrawlHelpShort));
  // Commas separate names, so `crawl_summary,redirect_map` is stored as two entries.
  a.push_back(F::template positional<&R::names>("names", "NAMES")
                  .is_required()
                  .required_unless_present("list")
                  .split_at_commas()
                  .help(names_help));
  a.push_back(F::template option<&R::list>("list").help("Print the available names and exit"));
  a.push_back(F::template option<&R::format>("format").default_value("csv"));
  a.push_back(F::template option<&R::out>("out")
                  .value("DIR")
                  .default_value("quarnel-output")
                  .help("Output directory"));
  return leaf<R>(name, about, std::move(a));
}

}  // namespace

// Does not use named_export: it writes one tab to one file, so it takes --tab and --filter instead
// of a list of names and has no --list.
CommandSpec export_command() {
  using F = Fields<ExportArgs>;
  std::vector<ArgSpec> a;
  a.push_back(F::positional<&ExportArgs::crawl>("crawl", "CRAWL").help(kCrawlHelpLong));
  // Left optional because a catalogue id such as `page_titles.missing` given to --filter is enough
  // to find the tab.
  a.push_back(F::option<&ExportArgs::tab>("tab").help(
      "Tab name (see `filters`); optional when --filter is a catalogue id"));
  a.push_back(F::option<&ExportArgs::filter>("filter").help("Filter id, e.g. `page_titles.missing`"));
  // Deliberately without default_value(): the command has to see that no format was given in order
  // to infer it from the extension of --out. A "csv" default here would hide that.
  a.push_back(F::option<&ExportArgs::format>("format").help(
      "Default: inferred from the --out extension, else csv"));
  // Required, where the neighbouring commands fall back to the "quarnel-output" directory, because
  // this path can name the file itself and can also decide its format.
  a.push_back(F::option<&ExportArgs::out>("out").value("PATH").is_required().help(
      "Output file (or an existing directory: the file name is generated)"));
  return leaf<ExportArgs>("export", "Export one tab (optionally one filter) of a crawl to a file",
                          std::move(a));
}

CommandSpec bulk_export_command() {
  // The record type is the main difference from `report`: it tells the two commands apart once
  // they are parsed, although their arguments are the same.
  return named_export<BulkExportArgs>(
      "bulk-export", "Bulk exports (link graph, redirect hops, response headers, ...)",
      "Bulk export names, comma separated (`inlinks_of:URL` / `outlinks_of:URL` for one URL)");
}

CommandSpec report_command() {
  return named_export<ReportArgs>("report",
                                  "Reports (crawl summary, redirects, hreflang, orphan pages, ...)",
                                  "Report names, comma separated (`crawl_path:URL` for one URL)");
}

CommandSpec sitemap_command() {
  using F = Fields<SitemapArgs>;
  using S = SitemapArgs;
  std::vector<ArgSpec> a;
  a.push_back(F::positional<&S::crawl>("crawl", "CRAWL").help(kCrawlHelpShort));
  a.push_back(F::option<&S::out>("out").value("DIR").default_value("quarnel-output").help(
      "Output directory"));
  // Not to be confused with --include-images below: this one produces an image sitemap in place of
  // the URL sitemap, the other adds image entries to the URL sitemap.
  a.push_back(F::option<&S::images>("images").help(
      "Generate an image sitemap instead of the URL sitemap"));
  // The fallback is the origin of the first URL, which is known only once a crawl is read, so it
  // is described in the help and not set as a default.
  a.push_back(F::option<&S::base_url>("base_url").value("URL").help(
      "Public location of the sitemap files (default: origin of the first URL)"));
  a.push_back(F::option<&S::include_noindex>("include_noindex"));
  a.push_back(F::option<&S::include_non_200>("include_non_200"));
  a.push_back(F::option<&S::include_canonicalised>("include_canonicalised"));
  a.push_back(F::option<&S::include_paginated>("include_paginated"));
  a.push_back(F::option<&S::include_pdfs>("include_pdfs"));
  a.push_back(F::option<&S::include_images>("include_images").help("Add image entries to the URL sitemap"));
  a.push_back(F::option<&S::hreflang>("hreflang").help("Add hreflang alternates"));
  a.push_back(F::option<&S::gzip>("gzip").help("gzip the sitemap files"));
  a.push_back(F::option<&S::include>("include").value("RE").help(
      "Only URLs matching this regex (repeatable)"));
  a.push_back(F::option<&S::exclude>("exclude").value("RE").help(
      "Skip URLs matching this regex (repeatable)"));
  return leaf<SitemapArgs>("sitemap", "Generate XML / image sitemaps from a crawl", std::move(a));
}

}  // namespace quarnel::cli::grammar
