// What the crawl knows about one URL (its record, row, findings, links,
// plug-in columns, imported values and bot hits), the link pages, its
// findings resolved against their definitions, and the on-demand readings
// over an open crawl (folder tree, response times, n-grams, comparison).
#include <algorithm>
#include <map>

#include "analysis/finding_catalogue.h"
#include "analysis/site/crawl_comparison.h"
#include "core/text/unicode.h"
#include "crawler/url_list.h"
#include "service/runtime/blocking.h"
#include "service/exports/export_view.h"
#include "service/service.h"
#include "store/aggregates.h"
#include "store/bot_hits.h"
#include "store/findings.h"
#include "store/imported_data.h"
#include "store/links_read.h"
#include "store/meta.h"
#include "store/url_grid.h"

namespace quarnel::service {

namespace {

// Caps each of the two link lists that get_url_details returns; rows past it are read through
// link_rows with an offset.
constexpr std::uint64_t kDetailLinks = 200;

// Lifts a store result into a service result: the error is wrapped as a ServiceError, the value is
// moved out. The readings below pass their store calls through it, so a caller sees one error
// type.
template <class T>
ServiceResult<T> from_store(store::StoreResult<T> result) {
  if (!result) return core::fail(ServiceError::from_core(result.error()));
  return std::move(*result);
}

// A limit of 0 becomes 1 and one above kMaxRowsPerQuery is cut to it, so a request can neither ask
// for no rows nor for an unbounded number.
std::uint64_t clamp_limit(std::uint64_t limit) { return std::clamp<std::uint64_t>(limit, 1, kMaxRowsPerQuery); }

// `url` must already be the crawl's key for the address, as url_key gives it; nothing is resolved
// here. The offset and limit are echoed in the page next to the store's total, so a caller can
// work out the next page from the answer alone.
ServiceResult<LinkPage> read_links(OpenCrawl& crawl, const std::string& url, bool outgoing, std::uint64_t offset,
                                   std::uint64_t limit) {
  // Inlinks are the links the page's inlinks figure counts, on every path
  // that lists them: its own canonical or hreflang tag is none.
  auto page = from_store(outgoing ? store::link_rows_of_url(crawl.io->access(), url, true, offset, limit)
                                  : store::counted_inlink_rows_of_url(crawl.io->access(), url, offset, limit));
  if (!page) return core::fail(std::move(page).error());
  return LinkPage{std::move(page->rows), page->total, offset, limit};
}

// Expects a resolved key, as read_links does. Shared by the details of a URL and by
// imported_values_of_url, so both show the same values in the store's order.
ServiceResult<std::vector<ImportedValueRow>> imported_value_rows(OpenCrawl& crawl, const std::string& url) {
  auto values = from_store(store::imported_values(crawl.io->access(), url));
  if (!values) return core::fail(std::move(values).error());
  std::vector<ImportedValueRow> out;
  for (auto& v : *values) out.push_back({std::move(v.source), std::move(v.column), std::move(v.text), v.number});
  return out;
}

}  // namespace

// Takes a crawl the caller already holds, so there is no lookup by id. The job captures the shared
// pointer by value, which keeps the crawl alive until the pool has run it, even if the caller lets
// go of its own.
Awaitable<ServiceResult<std::vector<ImportedValueRow>>> Service::imported_values_of_url(
    std::shared_ptr<OpenCrawl> crawl, std::string url) const {
  auto run = [crawl, url]() -> ServiceResult<std::vector<ImportedValueRow>> {
    // The store is asked by the crawl's key for the address, not by the text the caller gave; an
    // address that yields no key ends the call with that error.
    auto key = crawl->url_key(url);
    if (!key) return core::fail(std::move(key).error());
    return imported_value_rows(*crawl, *key);
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

// The store's optional is handed on as it is: a URL without a row is a success with no value here,
// while get_url_details reports a URL without a record as an error.
Awaitable<ServiceResult<std::optional<store::PageRow>>> Service::url_row(std::string crawl_id, std::string url) const {
  auto found = co_await find_crawl(crawl_id);
  if (!found) co_return core::fail(std::move(found).error());
  auto run = [crawl = *found, url = std::move(url)]() -> ServiceResult<std::optional<store::PageRow>> {
    auto key = crawl->url_key(url);
    if (!key) return core::fail(std::move(key).error());
    return from_store(store::page_row(crawl->io->access(), *key));
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

// Gathers all parts in one job on the blocking pool, one read after the other. The first read that
// fails ends the job with its error, so a caller never gets details with a part silently left out.
Awaitable<ServiceResult<UrlDetails>> Service::get_url_details(std::string crawl_id, std::string url) const {
  auto found = co_await find_crawl(crawl_id);
  if (!found) co_return core::fail(std::move(found).error());
  // The plug-in column declarations are fetched while the job is being made, before it goes to the
  // pool; the job then works on its own copy of them.
  auto run = [crawl = *found, given = std::move(url),
              declared = plugins().column_declarations()]() -> ServiceResult<UrlDetails> {
    store::CrawlAccess& access = crawl->io->access();
    auto key = crawl->url_key(given);
    if (!key) return core::fail(std::move(key).error());
    // From here on `url` is the key that every read below uses; `given` keeps the caller's
    // spelling for the not-found message.
    const std::string url = std::move(*key);
    // Before the record, as for a page of rows.
    auto figures = from_store(crawl->file->link_figures());
    if (!figures) return core::fail(std::move(figures).error());
    auto page = from_store(crawl->io->page_record(url));
    if (!page) return core::fail(std::move(page).error());
    // The outer result says whether the read worked, the inner optional whether there is a record.
    // A missing record is first checked against the file's damaged ones: such a URL was crawled,
    // so it is told as a storage error and not as an unknown address.
    if (!*page) {
      if (auto damaged = crawl->file->damaged_record_of(url)) {
        return core::fail(ServiceError::storage(store::damaged_record_warning(*damaged)));
      }
      return core::fail(ServiceError::not_found(given + " is not in this crawl"));
    }
    UrlDetails details;
    details.link_figures = *figures;
    details.page = std::move(**page);
    // Unlike the record, the row may be missing without failing the call: the optional goes into
    // the details unchecked.
    auto row = from_store(store::page_row(access, url));
    if (!row) return core::fail(std::move(row).error());
    details.row = std::move(*row);
    auto findings = from_store(store::findings_of_url(access, url));
    if (!findings) return core::fail(std::move(findings).error());
    details.findings = std::move(*findings);
    // Both lists start at offset 0 and hold at most kDetailLinks rows.
    auto inlinks = read_links(*crawl, url, false, 0, kDetailLinks);
    if (!inlinks) return core::fail(std::move(inlinks).error());
    details.inlinks = std::move(*inlinks);
    auto outlinks = read_links(*crawl, url, true, 0, kDetailLinks);
    if (!outlinks) return core::fail(std::move(outlinks).error());
    details.outlinks = std::move(*outlinks);
    // Keyed by plug-in and column together, since two plug-ins may use the same column key. If one
    // pair is declared twice, the later label replaces the earlier.
    std::map<std::pair<std::string, std::string>, std::string> labels;
    for (const auto& d : declared) labels[{d.plugin_id, d.key}] = d.label;
    auto columns = crawl->plugin_data->columns_for_url(url);
    if (!columns) return core::fail(ServiceError::from_core(columns.error()));
    for (const auto& [plugin, object] : *columns) {
      for (const auto& member : object) {
        // Stored values decide which columns appear, not declarations: a value whose column is not
        // declared is still listed, with its key as the label, and a declared column without a
        // value is left out.
        auto label = labels.find({plugin, member.key});
        details.plugin_columns.push_back(
            {plugin, member.key, label == labels.end() ? member.key : label->second, member.value});
      }
    }
    auto imported = imported_value_rows(*crawl, url);
    if (!imported) return core::fail(std::move(imported).error());
    details.imported = std::move(*imported);
    auto hits = from_store(store::bot_hits_of_url(access, url));
    if (!hits) return core::fail(std::move(hits).error());
    details.bot_hits = std::move(*hits);
    return details;
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

// A direction of 1 lists the links going out of the URL; any other value lists its inlinks.
// get_inlinks and get_outlinks both come through here, so the limit is clamped in one place.
Awaitable<ServiceResult<LinkPage>> Service::link_rows(std::string crawl_id, std::string url, int direction,
                                                      std::uint64_t offset, std::uint64_t limit) const {
  auto found = co_await find_crawl(crawl_id);
  if (!found) co_return core::fail(std::move(found).error());
  // The captured limit is the clamped one, so the page returned states the limit that was applied,
  // not the one asked for.
  auto run = [crawl = *found, url, direction, offset, limit = clamp_limit(limit)]() -> ServiceResult<LinkPage> {
    auto key = crawl->url_key(url);
    if (!key) return core::fail(std::move(key).error());
    return read_links(*crawl, *key, direction == 1, offset, limit);
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

Awaitable<ServiceResult<LinkPage>> Service::get_inlinks(std::string crawl_id, std::string url, std::uint64_t offset,
                                                        std::uint64_t limit) const {
  co_return co_await link_rows(std::move(crawl_id), std::move(url), 0, offset, limit);
}

Awaitable<ServiceResult<LinkPage>> Service::get_outlinks(std::string crawl_id, std::string url, std::uint64_t offset,
                                                         std::uint64_t limit) const {
  co_return co_await link_rows(std::move(crawl_id), std::move(url), 1, offset, limit);
}

// Folds the stored findings of a URL into one entry for each issue id, in the order the ids first
// appear. The texts come from the definitions, the details from the rows.
Awaitable<ServiceResult<std::vector<UrlFinding>>> Service::findings_of_url(std::string crawl_id,
                                                                           std::string url) const {
  auto found = co_await find_crawl(crawl_id);
  if (!found) co_return core::fail(std::move(found).error());
  auto run = [crawl = *found, url]() -> ServiceResult<std::vector<UrlFinding>> {
    // Comes before both reads below. A failed flush ends the call, so no answer is built from a
    // store that lacks what was still waiting to be written.
    if (auto flushed = crawl->plugin_data->flush_columns(); !flushed) {
      return core::fail(ServiceError::from_core(flushed.error()));
    }
    auto key = crawl->url_key(url);
    if (!key) return core::fail(std::move(key).error());
    auto rows = from_store(store::findings_of_url(crawl->io->access(), *key));
    if (!rows) return core::fail(std::move(rows).error());
    auto defs = crawl->plugin_data->select_issue_defs();
    if (!defs) return core::fail(ServiceError::from_core(defs.error()));
    // Of two definitions of one id, the later one counts.
    std::map<std::string, PluginFindingDeclaration> declared;
    for (auto& d : *defs) declared.insert_or_assign(d.id, std::move(d));
    std::vector<UrlFinding> out;
    for (const store::Finding& row : *rows) {
      // A linear search over the entries made so far, which keeps their order of first appearance
      // without a second index.
      auto existing = std::find_if(out.begin(), out.end(), [&](const UrlFinding& f) { return f.id == row.issue_id; });
      if (existing == out.end()) {
        UrlFinding entry;
        entry.id = row.issue_id;
        // The built-in catalogue is asked first, so a plug-in that declares an id the catalogue
        // also holds does not change its label, fix or priority.
        if (const analysis::FilterDef* def = analysis::find_filter(row.issue_id)) {
          // A catalogue filter that is no finding is skipped before an entry is added, so further
          // rows of the same id take this path again and are skipped too.
          if (!def->is_finding) continue;
          entry.label = std::string(def->name);
          entry.description = std::string(def->description);
          entry.fix = std::string(def->fix);
          entry.kind = static_cast<std::uint8_t>(def->kind);
          entry.priority = static_cast<std::uint8_t>(def->priority);
        } else if (auto d = declared.find(row.issue_id); d != declared.end()) {
          // Plug-in definitions carry no name of their own here, so the trimmed description serves
          // as the label, or the issue id when the description is blank. The description itself is
          // kept untrimmed.
          const std::string_view label = core::text::trim_white_space(d->second.description);
          entry.label = label.empty() ? row.issue_id : std::string(label);
          entry.description = d->second.description;
          entry.fix = d->second.fix;
          entry.kind = d->second.kind;
          entry.priority = d->second.priority;
        } else {
          // An id that neither the catalogue nor a plug-in defines has no text to show, so its
          // rows are dropped.
          continue;
        }
        out.push_back(std::move(entry));
        // Adding an entry can move the vector's storage and invalidates the end iterator found
        // above, so the position is taken afresh before the detail is written through it.
        existing = out.end() - 1;
      }
      const std::string detail = row.detail.value_or("");
      // A row with a blank detail adds no text, but its entry already stands: the finding is
      // listed even if none of its rows has a detail.
      if (core::text::trim_white_space(detail).empty()) continue;
      // Details are joined in row order, and one that the text already contains is not added
      // again: rows with "a", "b" and "a" give "a; b".
      if (!existing->detail) {
        existing->detail = detail;
      } else if (existing->detail->find(detail) == std::string::npos) {
        *existing->detail += "; " + detail;
      }
    }
    return out;
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

// Returns a flat list in the store's order, not nested nodes; a reader rebuilds the tree from each
// node's prefix and depth.
Awaitable<ServiceResult<std::vector<DirectoryNode>>> Service::directory_tree(std::string crawl_id) const {
  auto found = co_await find_crawl(crawl_id);
  if (!found) co_return core::fail(std::move(found).error());
  auto run = [crawl = *found]() -> ServiceResult<std::vector<DirectoryNode>> {
    auto counts = from_store(store::directory_counts(crawl->io->access()));
    if (!counts) return core::fail(std::move(counts).error());
    std::vector<DirectoryNode> out;
    for (const auto& c : *counts) {
      // Name and depth start out empty and 0 and are filled in below, once the prefix has been
      // split.
      DirectoryNode node{c.prefix, "", c.pages, c.indexable, 0, c.worst_status, c.urls};
      std::string_view rest = c.prefix;
      // Without this the scheme would count as a piece of its own and push every depth one level
      // down.
      if (auto scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
      std::vector<std::string_view> pieces;
      for (std::size_t start = 0; start <= rest.size();) {
        const std::size_t slash = rest.find('/', start);
        // With no slash left, npos is passed as the length and takes the rest of the text. A start
        // equal to the size is still valid for substr and gives an empty piece.
        const std::string_view piece = rest.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
      }
      // A prefix with no pieces keeps depth 0 and an empty name; the test also keeps the unsigned
      // size() - 1 from wrapping around.
      if (!pieces.empty()) {
        node.depth = pieces.size() - 1;
        node.name = std::string(pieces.back());
      }
      out.push_back(std::move(node));
    }
    return out;
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

Awaitable<ServiceResult<std::vector<TimeBucket>>> Service::response_time_histogram(std::string crawl_id) const {
  auto found = co_await find_crawl(crawl_id);
  if (!found) co_return core::fail(std::move(found).error());
  auto run = [crawl = *found]() -> ServiceResult<std::vector<TimeBucket>> {
    // The bucket edges come from the store's own constant, so the histogram has no second set of
    // bounds to keep in step with it.
    const std::vector<std::uint64_t> bounds(std::begin(store::RESPONSE_TIME_BOUNDS_MS),
                                            std::end(store::RESPONSE_TIME_BOUNDS_MS));
    auto buckets = from_store(store::response_time_histogram(crawl->io->access(), bounds));
    if (!buckets) return core::fail(std::move(buckets).error());
    std::vector<TimeBucket> out;
    // The initialiser is positional, and the upper bound goes in before the lower one.
    for (const auto& b : *buckets) out.push_back({b.to_ms, b.from_ms, b.count});
    return out;
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

// An empty `urls` means the whole crawl: its internal HTML pages with status 200. A list that is
// given is used as it stands, without that filter.
Awaitable<ServiceResult<std::vector<analysis::NgramRow>>> Service::ngrams(std::string crawl_id,
                                                                          std::vector<std::string> urls,
                                                                          analysis::NgramOptions options) const {
  auto found = co_await find_crawl(crawl_id);
  if (!found) co_return core::fail(std::move(found).error());
  // Mutable because the job changes its own copy of `urls`, either filling it from the walk or
  // replacing each address by its key.
  auto run = [crawl = *found, urls, options]() mutable -> ServiceResult<std::vector<analysis::NgramRow>> {
    if (urls.empty()) {
      // Collects only the addresses and returns true to go on with the walk; counting starts after
      // the walk has ended.
      auto walked = store::for_each_page_row(crawl->io->access(), [&](const store::PageRow& row) {
        if (row.is_internal && row.resource_type == core::ResourceType::html && row.status == 200) {
          urls.push_back(row.url);
        }
        return true;
      });
      if (!walked) return core::fail(ServiceError::from_core(walked.error()));
    } else {
      for (std::string& url : urls) {
        // One address that cannot be resolved fails the whole request, so the counts are never
        // made over fewer pages than were named.
        auto key = crawl->url_key(url);
        if (!key) return core::fail(std::move(key).error());
        url = std::move(*key);
      }
    }
    return from_store(analysis::count_ngrams(*crawl->io, urls, options));
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

// Compares two crawls by their URLs and withholds what an incomplete crawl cannot prove. Both
// lookups and both states are settled before the job starts, so the pool only does the comparison.
Awaitable<ServiceResult<CrawlComparison>> Service::compare_crawls(std::string older_id, std::string newer_id) const {
  auto older = co_await find_crawl(older_id);
  if (!older) co_return core::fail(std::move(older).error());
  auto newer = co_await find_crawl(newer_id);
  if (!newer) co_return core::fail(std::move(newer).error());
  // Whether each crawl went well, as every program tells it.
  auto older_status = co_await job_snapshot(*older);
  if (!older_status) co_return core::fail(std::move(older_status).error());
  auto newer_status = co_await job_snapshot(*newer);
  if (!newer_status) co_return core::fail(std::move(newer_status).error());
  // Partial is whatever ok() does not accept: a crawl still running, paused, stopped or failed,
  // and also one that finished without a page.
  const bool older_partial = !older_status->told.ok();
  const bool newer_partial = !newer_status->told.ok();
  auto run = [older = *older, newer = *newer, older_partial, newer_partial]() -> ServiceResult<CrawlComparison> {
    auto diff = from_store(analysis::diff_crawls(*older->io, *newer->io));
    if (!diff) return core::fail(std::move(diff).error());
    CrawlComparison out;
    // The counts and the two totals below need the full lists, so they are taken before any list
    // is moved out of the diff.
    out.counts = analysis::diff_counts(*diff);
    out.older_partial = older_partial;
    out.newer_partial = newer_partial;
    // Each total is the URLs both crawls share plus those only that crawl has. With 90 unchanged,
    // 5 changed, 3 removed and 2 new, the older crawl has 98 URLs and the newer 97.
    out.older_urls = diff->unchanged + diff->changed.size() + diff->removed_urls.size();
    out.newer_urls = diff->unchanged + diff->changed.size() + diff->new_urls.size();
    // An address the partial crawl lacks may be one it had not reached.
    if (!older_partial) out.new_urls = std::move(diff->new_urls);
    // The same rule the other way round: a URL missing from a partial newer crawl is not proof
    // that it was removed, so the list stays empty.
    if (!newer_partial) out.removed_urls = std::move(diff->removed_urls);
    for (auto& [kind, count] : out.counts) {
      // A withheld list has its count cleared to no value, not set to 0, so that a reader can tell
      // "not known" from "none". The kinds are matched by name, so these strings must stay those
      // that diff_counts uses.
      if ((kind == "new_urls" && older_partial) || (kind == "removed_urls" && newer_partial)) count.reset();
    }
    out.unchanged = diff->unchanged;
    // Changed URLs are reported even when a crawl is partial, since both crawls hold a record to
    // compare.
    for (auto& changed : diff->changed) {
      ChangedUrl row{std::move(changed.url), {}};
      for (auto& c : changed.changes) {
        row.changes.push_back({std::string(analysis::change_kind_name(c.kind)), std::move(c.old_value),
                               std::move(c.new_value)});
      }
      out.changed.push_back(std::move(row));
    }
    return out;
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

namespace {

// A baseline read as the current crawl is: with its exclusion patterns,
// without plug-in definitions.
ServiceResult<store::CrawlReadView> baseline_view(const Service& service, const OpenCrawl& current,
                                                  std::shared_ptr<store::CrawlReader> baseline) {
  // The patterns are built from the current crawl and not the baseline's own, so an issue excluded
  // now is hidden on both sides and does not show up as a difference between them.
  auto filter = service.build_issue_exclude_filter(current);
  if (!filter) return core::fail(std::move(filter).error());
  return store::CrawlReadView(std::move(baseline), std::make_shared<IssueExcludeFilter>(std::move(*filter)), {},
                              analysis::catalogue_for_store());
}

// The creation time the crawl file holds; none when it holds none.
ServiceResult<std::optional<std::string>> created_at_of(store::CrawlFile& file) {
  auto connection = file.read_connection();
  if (!connection) return core::fail(ServiceError::from_core(connection.error()));
  // The time is handed on as the stored text, unparsed; summarize_changes compares it as a string,
  // so it must match exactly.
  auto created = store::get_meta(**connection, "created_at");
  if (!created) return core::fail(ServiceError::from_core(created.error()));
  return std::move(*created);
}

}  // namespace

// Reads the same stored text that summarize_changes checks, so a caller can keep this value and
// pass it later as `baseline_created_at`.
Awaitable<ServiceResult<std::optional<std::string>>> Service::crawl_created_at(std::string crawl_id) const {
  auto found = co_await find_crawl(crawl_id);
  if (!found) co_return core::fail(std::move(found).error());
  auto read = [crawl = *found]() { return created_at_of(*crawl->file); };
  co_return co_await on_blocking_pool(blocking(), std::move(read));
}

// Compares a baseline given as a file with a crawl given by id. Once the baseline file is open,
// every way out of the job closes it.
Awaitable<ServiceResult<ChangeSummary>> Service::summarize_changes(std::filesystem::path baseline_file,
                                                                   std::string crawl_id,
                                                                   std::optional<std::string> baseline_created_at) const {
  auto found = co_await find_crawl(crawl_id);
  if (!found) co_return core::fail(std::move(found).error());
  // The job holds a copy of the service, since it builds views through it on the pool and must not
  // depend on this object still being there.
  auto run = [self = *this, crawl = *found, baseline_file, baseline_created_at]() -> ServiceResult<ChangeSummary> {
    // Built before the baseline is opened, so a failure here leaves no file to close.
    auto current = self.export_view(crawl);
    if (!current) return core::fail(std::move(current).error());
    // Only read: the baseline may be open here or run elsewhere, and its
    // file keeps one writer.
    auto file = store::CrawlFile::open_read_only(baseline_file);
    if (!file) return core::fail(ServiceError::from_core(file.error()));
    // A path can come to hold a different crawl, so a caller that knows the baseline's creation
    // time has it checked. Without one the check is skipped.
    if (baseline_created_at) {
      auto created = created_at_of(**file);
      // A file that holds no creation time counts as a mismatch too, as an empty optional never
      // equals the expected value.
      if (!created || *created != baseline_created_at) {
        (void)(*file)->close();
        // A failure to read the time is told as itself; only a time that was read and differs is a
        // conflict.
        if (!created) return core::fail(std::move(created).error());
        return core::fail(ServiceError::conflict(baseline_file.string() +
                                                 " holds another crawl than the baseline that had its name"));
      }
    }
    auto baseline = baseline_view(self, *crawl, std::make_shared<store::CrawlFileIo>(*file));
    if (!baseline) {
      (void)(*file)->close();
      return core::fail(std::move(baseline).error());
    }
    // The summary is complete before the file is closed, because the baseline view reads from that
    // file while it is being built.
    auto summary = from_store(analysis::build_change_summary(*baseline, **current));
    (void)(*file)->close();
    return summary;
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

// Compares the findings of two crawls that are both given by id. The baseline is read through the
// older crawl's own access, so unlike summarize_changes it opens no file and closes none.
Awaitable<ServiceResult<analysis::FindingChanges>> Service::compare_findings(std::string baseline_id,
                                                                             std::string current_id) const {
  auto older = get_crawl(baseline_id);
  if (!older) co_return core::fail(std::move(older).error());
  auto newer = get_crawl(current_id);
  if (!newer) co_return core::fail(std::move(newer).error());
  auto run = [self = *this, older = *older, newer = *newer]() -> ServiceResult<analysis::FindingChanges> {
    auto current = self.export_view(newer);
    if (!current) return core::fail(std::move(current).error());
    // The newer crawl supplies the exclusion patterns and the older one only the data; swapping
    // the two would filter the baseline by its own patterns.
    auto baseline = baseline_view(self, *newer, older->io);
    if (!baseline) return core::fail(std::move(baseline).error());
    return from_store(analysis::compare_findings(*baseline, **current));
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

// The keyword is optional and goes to the grader as given. An empty result is a success without a
// grade, not an error.
Awaitable<ServiceResult<std::optional<analysis::ContentGrade>>> Service::content_grade(
    std::string crawl_id, std::string url, std::optional<std::string> keyword) const {
  auto found = co_await find_crawl(crawl_id);
  if (!found) co_return core::fail(std::move(found).error());
  auto run = [crawl = *found, url, keyword]() -> ServiceResult<std::optional<analysis::ContentGrade>> {
    auto key = crawl->url_key(url);
    if (!key) return core::fail(std::move(key).error());
    return from_store(analysis::grade_page_for_keyword(*crawl->io, *key, keyword));
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

// Needs no crawl, only a path; the file is read on the blocking pool like the store reads above.
Awaitable<ServiceResult<std::vector<std::string>>> Service::load_url_list(std::filesystem::path path) const {
  auto run = [path]() -> ServiceResult<std::vector<std::string>> {
    // The one reader of URL lists: the window loads what `crawl --list` reads.
    auto urls = crawler::read_url_list(path.string());
    if (!urls) return core::fail(ServiceError::from_core(urls.error()));
    return std::move(*urls);
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

}  // namespace quarnel::service
