/*
 * Turns the findings of a crawl into Markdown and a ZIP package. export_ai_fix_bundle drives the
 * package: it builds the exclusion matcher, has ai_fix_groups count, sort and number the findings,
 * renders the instructions, writes one CSV per group into a temporary folder and lets libzip pack
 * everything when the archive is closed. The same matcher goes to the counting and to the CSV
 * writing. The output is committed only after the archive has closed without error.
 */
#include "export/ai_fix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

#include "analysis/finding_catalogue.h"
#include "core/text/unicode.h"
#include "export/output_file.h"
#include "export/table_writer.h"
#include "store/crawl_file_access.h"
#include "store/findings.h"

namespace quarnel::exporting {

namespace fs = std::filesystem;

// The first field that differs decides: an error of impact 0 comes before a notice of impact 2,
// and of two errors of equal impact the one with 7 URLs comes before the one with 5. Fully equal
// groups compare as not less either way, as stable_sort requires.
void sort_finding_groups(std::vector<FindingGroup>& groups) {
  std::stable_sort(groups.begin(), groups.end(), [](const FindingGroup& a, const FindingGroup& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.impact != b.impact) return a.impact > b.impact;
    if (a.url_count != b.url_count) return a.url_count > b.url_count;
    return a.id < b.id;
  });
}

// The position keeps the names apart where slugs cannot: the ids "a.b" and "a-b" both give the
// slug "a-b".
std::string ai_fix_csv_name(std::size_t position, std::string_view id) {
  std::string slug;
  for (char c : id) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-';
    slug += keep ? c : '-';
  }
  // "..x y.." has become "--x-y--" here; the first kept character is at 2 and the last at 4, so 4
  // - 2 + 1 = 3 characters remain, "x-y". A slug of dashes alone becomes empty, since substr would
  // throw when given npos.
  const std::size_t first = slug.find_first_not_of('-');
  slug = first == std::string::npos ? std::string() : slug.substr(first, slug.find_last_not_of('-') - first + 1);
  std::string number = std::to_string(position);
  // 12 becomes "012". The size test also keeps 3 - size from wrapping around for longer numbers
  // such as 1234.
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  return "findings/" + number + "-" + slug + ".csv";
}

// Sorts a copy, so a caller may pass groups in any order and keeps its own list unchanged. Kind
// and impact index the two name tables, which have entries for 0 to 2.
std::string render_ai_fix_findings(const std::vector<FindingGroup>& unsorted, AiFixMode mode) {
  std::vector<FindingGroup> groups = unsorted;
  sort_finding_groups(groups);
  static constexpr std::string_view kinds[] = {"Error", "Notice", "Improvement"};
  static constexpr std::string_view impacts[] = {"Low", "Medium", "High"};
  std::string out;
  for (std::uint8_t kind = 0; kind < 3; ++kind) {
    if (std::none_of(groups.begin(), groups.end(), [&](const FindingGroup& g) { return g.kind == kind; })) continue;
    out += "## " + std::string(kinds[kind]) + "\n\n";
    // The counter is signed because the loop ends by going below 0, which an unsigned type never
    // does.
    for (int impact = 2; impact >= 0; --impact) {
      // The impact heading is written with the first group that falls under it, so an impact
      // without findings leaves no empty section.
      bool heading = false;
      for (const FindingGroup& g : groups) {
        if (g.kind != kind || g.impact != impact) continue;
        if (!heading) {
          out += "### " + std::string(impacts[impact]) + " impact\n\n";
          heading = true;
        }
        out += "#### " + g.title + "\n\n";
        out += "- **Finding ID:** `" + g.id + "`\n";
        if (mode == AiFixMode::package) {
          out += "- **Affected URLs:** " + std::to_string(g.url_count) + "\n";
          if (g.csv_name) out += "- **CSV:** `" + *g.csv_name + "`\n";
        }
        if (g.detail && !core::text::trim_white_space(*g.detail).empty()) {
          out += "- **Detail:** " + core::text::collapse_white_space(*g.detail) + "\n";
        }
        // A description that only repeats the title is left out. That can happen with plug-in
        // findings, whose title ai_fix_groups takes from the description.
        const std::string description = core::text::collapse_white_space(g.description);
        if (!description.empty() && description != core::text::trim_white_space(g.title)) {
          out += "- **Description:** " + description + "\n";
        }
        out += "- **Suggested fix:** " + core::text::collapse_white_space(g.fix) + "\n";
        out += "\n";
      }
    }
  }
  return out;
}

std::string ai_fix_readme(const std::vector<FindingGroup>& groups) {
  return "# Resolve Quarnel findings with AI\n"
         "\n"
         "This package groups every finding of the crawl by type and impact. The CSV of each finding lists its "
         "affected URLs, one row per distinct URL, with the finding id and the detail found on the page.\n"
         "\n" +
         render_ai_fix_findings(groups, AiFixMode::package) +
         "## How to use this package\n"
         "\n"
         "1. Read every finding below, highest impact first.\n"
         "2. Open its CSV: one row per affected URL, with the finding id and the detail found on that page (after "
         "the crawl's exclusion patterns). A URL appears once even when the finding hit it more than once.\n"
         "3. Find the code or content of those URLs in the website project you have open and fix the cause.\n"
         "4. Verify the change (rebuild, test or manual check) and keep every edit related to the findings above.\n"
         "\n"
         "Do not invent URLs, content or facts. Ask before ambiguous edits, and report which files changed and how "
         "each finding was verified.\n";
}

// Page mode leaves out the URL count and the CSV name, which belong to the package; the detail
// carries what was found on this page.
std::string ai_fix_instructions(std::string_view page_url, const std::vector<FindingGroup>& groups) {
  return "# Fix the findings on " + std::string(page_url) +
         "\n"
         "\n"
         "Quarnel found the following findings on this page. Each one lists the detail found here, what it means "
         "and the suggested fix.\n"
         "\n" +
         render_ai_fix_findings(groups, AiFixMode::page) +
         "## Instructions\n"
         "\n"
         "Fix the confirmed findings above in the website project you have open. Work by impact (high first), "
         "and:\n"
         "\n"
         "1. Find the code or content that causes each finding before changing anything.\n"
         "2. Keep the required change minimal and consistent with the existing project.\n"
         "3. Do not make unrelated changes and do not invent content, URLs or facts that are not in the project.\n"
         "4. Explain which files you changed and how you verified each fix (rebuild, test or manual check).\n"
         "\n"
         "If a finding is ambiguous or the cause is not in the project, ask before editing.\n";
}

core::Result<std::vector<FindingGroup>, core::CoreError> ai_fix_groups(ExportCrawl& crawl,
                                                                      const ExclusionMatcher& matcher) {
  if (auto flushed = crawl.flush_plugin_columns(); !flushed) return core::fail(std::move(flushed).error());
  store::CrawlFileAccess access(crawl.file());
  auto counts = finding_counts_after_exclusions(access, matcher, crawl.finding_count_cache());
  if (!counts) return core::fail(std::move(counts).error());
  std::map<std::string, std::uint64_t> count_of;
  // Negative counts become 0 before the cast, as they would otherwise turn into huge unsigned
  // numbers. A count of 0 then drops the finding below, just like an id that is not in the map.
  for (const auto& [id, n] : *counts) count_of[id] = static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0));
  std::vector<FindingGroup> groups;
  for (const analysis::FilterDef& def : analysis::filter_catalogue()) {
    if (!def.is_finding) continue;
    auto it = count_of.find(std::string(def.id));
    if (it == count_of.end() || it->second == 0) continue;
    groups.push_back({std::string(def.id), std::string(def.name), std::string(def.description),
                      std::string(def.fix), std::nullopt, std::nullopt, it->second,
                      static_cast<std::uint8_t>(def.kind), static_cast<std::uint8_t>(def.priority)});
  }
  auto defs = crawl.plugin_finding_definitions();
  if (!defs) return core::fail(std::move(defs).error());
  for (const PluginFindingDef& def : *defs) {
    auto it = count_of.find(def.id);
    if (it == count_of.end() || it->second == 0) continue;
    // Plug-in definitions have no separate title here, so the trimmed description serves, or the
    // id when the description is blank.
    const std::string_view title = core::text::trim_white_space(def.description);
    groups.push_back({def.id, title.empty() ? def.id : std::string(title), def.description, def.fix,
                      std::nullopt, std::nullopt, it->second, def.kind, def.priority});
  }
  // Numbering must follow the sort, so that file 001 belongs to the first finding in the
  // instructions. The renderer sorts its copy by the same rule and so keeps this order.
  sort_finding_groups(groups);
  for (std::size_t i = 0; i < groups.size(); ++i) groups[i].csv_name = ai_fix_csv_name(i + 1, groups[i].id);
  return groups;
}

// Merges rows into records by comparing each URL with the one before it, which needs the rows of
// one URL to arrive next to each other. The open record and the previous URL live outside the page
// loop, so a URL whose rows span two pages still gives one record.
core::Result<std::uint64_t, core::CoreError> write_finding_csv(
    store::CrawlAccess& crawl, const std::string& id, const ExclusionMatcher& matcher,
    const std::function<core::Result<void, core::CoreError>(std::string_view bytes)>& write) {
  std::string out;
  append_csv_record(out, {"URL", "Finding ID", "Detail"}, ',', false);
  std::uint64_t records = 0;
  std::optional<std::string> url;
  std::vector<std::string> details;
  auto finish_record = [&] {
    // No record is open before the first row or after an excluded URL, so there is nothing to
    // write then.
    if (!url) return;
    std::string joined;
    for (const std::string& d : details) joined += (joined.empty() ? "" : "; ") + d;
    // Crawled text may start like a formula; a spreadsheet must not run it.
    append_csv_record(out, {*url, id, joined}, ',', true);
    ++records;
    url.reset();
    details.clear();
  };
  std::string previous;
  bool have_previous = false;
  store::FindingCursor cursor;
  for (;;) {
    auto rows = store::next_finding_urls(crawl, id, cursor, kFindingRowsPage);
    if (!rows) return core::fail(std::move(rows).error());
    for (const store::Finding& row : *rows) {
      const bool same = have_previous && row.url == previous;
      previous = row.url;
      have_previous = true;
      if (!same) {
        finish_record();
        // The matcher is asked once per run of equal URLs. For an excluded one `url` stays empty,
        // and the test below skips its remaining rows.
        if (!matcher.matches(row.url)) url = row.url;
      }
      if (!url || !row.detail) continue;
      const std::string_view detail = *row.detail;
      if (core::text::trim_white_space(detail).empty()) continue;
      // Details are compared exactly and kept in order of first appearance: "first", "second",
      // "first" and two blank ones join to "first; second".
      if (std::find(details.begin(), details.end(), detail) == details.end()) details.emplace_back(detail);
    }
    // Each page is handed on at once, so memory use does not grow with the whole CSV. The first
    // call carries the header, even when the finding has no rows.
    if (auto w = write(out); !w) return core::fail(std::move(w).error());
    out.clear();
    // A short page is the last one. When the row count is an exact multiple of the page size, one
    // more, empty page is read before the loop ends.
    if (rows->size() < kFindingRowsPage) break;
  }
  // The last URL has no following row to close its record, so that is done here, and its bytes
  // need one more write.
  finish_record();
  if (auto w = write(out); !w) return core::fail(std::move(w).error());
  return records;
}

namespace {

// A file-system failure inside libzip is an Io error with the system's text;
// anything else the archive library's own message.
core::CoreError zip_failure(zip_error_t* error, const fs::path& path) {
  if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0) {
    return io_error(path, zip_error_code_system(error));
  }
  return core::CoreError::other(std::string("zip: ") + zip_error_strerror(error));
}

// Takes the error stored in the archive, which must not yet be closed or discarded. In a return
// statement this runs before the guard's destructor frees the archive.
core::CoreError zip_failure(zip_t* archive, const fs::path& path) {
  return zip_failure(zip_get_error(archive), path);
}

// A folder only this user can enter, removed with everything in it.
class PrivateFolder {
 public:
  static core::Result<PrivateFolder, core::CoreError> create() {
    std::string pattern = (fs::temp_directory_path() / ".quarnel-ai-fix-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // and holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) return core::fail(io_error(pattern, errno));
    return PrivateFolder(pattern);
  }
  // The source is left with an empty path, which its destructor ignores. Otherwise the temporary
  // returned by create() would delete the folder that the new owner is about to use.
  PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  ~PrivateFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    // The error_code overload does not report a failed removal by throwing, which would end the
    // program inside a destructor.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit PrivateFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

// A write may take only part of the bytes: if 4 of 10 are taken, the loop goes on with the
// remaining 6. A call interrupted by a signal is repeated.
core::Result<void, core::CoreError> write_all(int fd, std::string_view bytes, const fs::path& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return core::fail(io_error(path, errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

core::Result<AiFixPackage, core::CoreError> export_ai_fix_bundle(ExportCrawl& crawl, const fs::path& path) {
  auto matcher = crawl_exclusion_matcher(crawl);
  if (!matcher) return core::fail(std::move(matcher).error());
  auto groups = ai_fix_groups(crawl, *matcher);
  if (!groups) return core::fail(std::move(groups).error());
  if (auto made = create_parent_folders(path); !made) return core::fail(std::move(made).error());
  // Declared before the archive guard, so it is destroyed after it: the CSV files must still exist
  // when zip_close reads them.
  auto folder = PrivateFolder::create();
  if (!folder) return core::fail(std::move(folder).error());

  // The archive is made under the output's own reserved name (libzip
  // writes beside it and moves its file there on zip_close), and the output
  // then goes where the name leads as every output does: a link stays a
  // link, a FIFO or device is written in place. A failure leaves `path` as
  // it was.
  auto out = OutputFile::create(path, true);
  if (!out) return core::fail(std::move(out).error());
  int zip_error_code = 0;
  zip_t* archive = zip_open(out->temp_path().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zip_error_code);
  if (archive == nullptr) {
    zip_error_t error;
    // Without an archive there is only the error code to go by. For system errors libzip also
    // picks up the current errno here, so no call that may change it should come between zip_open
    // and this line.
    zip_error_init_with_code(&error, zip_error_code);
    core::CoreError failure = zip_failure(&error, path);
    zip_error_fini(&error);
    return core::fail(std::move(failure));
  }
  // Holds a reference to the pointer, not a copy, so that setting `archive` to null after a
  // successful close switches the guard off. On every earlier return it frees the archive without
  // writing it.
  struct Discard {
    zip_t*& archive;
    ~Discard() {
      if (archive) zip_discard(archive);
    }
  } discard{archive};

  // Takes over the source in every case: libzip owns it once zip_file_add succeeds, and until then
  // a failure must free it here. A null source means that creating it failed, with the reason
  // stored in the archive.
  auto add = [&](const std::string& name, zip_source_t* source) -> core::Result<void, core::CoreError> {
    if (source == nullptr) return core::fail(zip_failure(archive, path));
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return core::fail(zip_failure(archive, path));
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
      return core::fail(zip_failure(archive, path));
    }
    return {};
  };

  const std::string readme = ai_fix_readme(*groups);
  // The buffer must live until zip_close: libzip reads sources then.
  if (auto a = add(std::string(kAiFixInstructionsEntry),
                   zip_source_buffer(archive, readme.data(), readme.size(), 0));
      !a) {
    return core::fail(std::move(a).error());
  }
  store::CrawlFileAccess access(crawl.file());
  std::uint64_t rows = 0;
  for (std::size_t i = 0; i < groups->size(); ++i) {
    const FindingGroup& g = (*groups)[i];
    const fs::path csv = folder->path() / (std::to_string(i + 1) + ".csv");
    const int fd = ::open(csv.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return core::fail(io_error(csv, errno));
    auto written = write_finding_csv(access, g.id, *matcher, [&](std::string_view bytes) { return write_all(fd, bytes, csv); });
    // Closed before either result is checked, so the descriptor is not leaked when writing failed.
    // The close result counts too, because some file systems report a failed write only then.
    const int closed = ::close(fd);
    if (!written) return core::fail(std::move(written).error());
    if (closed != 0) return core::fail(io_error(csv, errno));
    rows += *written;
    // Length -1 with start 0 means the whole file. libzip opens it by name later, so no descriptor
    // stays open per finding.
    if (auto a = add(*g.csv_name, zip_source_file(archive, csv.c_str(), 0, -1)); !a) {
      return core::fail(std::move(a).error());
    }
  }
  // The sources are read and compressed here, so a missing or unreadable CSV shows up now. After a
  // failure the archive still exists and the guard discards it; after success it is already freed,
  // and discarding it again would be a double free.
  const int closed = zip_close(archive);
  if (closed != 0) return core::fail(zip_failure(archive, path));
  archive = nullptr;
  if (auto committed = out->commit(); !committed) return core::fail(std::move(committed).error());
  return AiFixPackage{{path}, groups->size(), rows};
}

}  // namespace quarnel::exporting
