/*
 * Compares two crawls, a baseline and a newer one, and reports which URLs appeared, vanished or
 * changed and which findings are new or resolved. Each crawl is reduced to a map of page snapshots
 * by URL and, where findings matter, a sorted list of (finding id, URL) pairs; the two sides are
 * read in parallel and then compared on the calling thread. diff_crawls stops at the pages and
 * compare_findings at the pairs, while build_change_summary joins both with the health scores into
 * counts, reasons and a regression flag, from which change_verdict picks one verdict. A failed
 * read ends the call with its error, so no result rests on a half-read crawl.
 */
#include "analysis/site/crawl_comparison.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <unordered_set>

#include "analysis/finding_catalogue.h"
#include "core/async/thread_start.h"
#include "analysis/site/stored_snapshots.h"

namespace quarnel::analysis {

namespace {

// Caps worsened_findings. The cut comes after the sort by growth, so the ids that gained the most
// URLs are the ones kept.
constexpr std::size_t kMostWorsened = 20;

// A reader backed by a crawl file takes its snapshots from stored_snapshots; any other reader has
// its page records walked one by one and folded into the map by snapshot_page.
store::StoreResult<SnapshotMap> snapshots(store::CrawlReader& reader) {
  if (store::CrawlFile* file = reader.stored_file()) return stored_snapshots(*file);
  SnapshotMap map;
  if (auto r = reader.all_page_records([&](const core::PageRecord& page) { return snapshot_page(map, page); });
      !r) {
    return core::fail(std::move(r).error());
  }
  return map;
}

// build_change_summary recognises a lost page by these exact words, so a change of wording here
// must be made there too.
std::string indexability_text(std::uint8_t value) { return value == 0 ? "Indexable" : "NonIndexable"; }

std::string joined(const std::vector<std::string>& list) {
  std::string out;
  for (const auto& t : list) {
    if (!out.empty()) out += ", ";
    out += t;
  }
  return out;
}

// (finding id, URL) pairs, sorted and unique, without plain filters.
using FindingPairs = std::vector<std::pair<std::string, std::string>>;

// The catalogue entry of the finding id last asked for: rows and pairs come
// grouped by id, and the catalogue is searched entry by entry.
class FilterMemo {
 public:
  // Remembers a null entry as well, so an id unknown to the catalogue is searched once per run of
  // equal ids. asked_ tells the first call from a remembered empty id. The id is kept as a copy
  // because finding_pairs moves the original string away right after asking.
  const FilterDef* find(std::string_view id) {
    if (!asked_ || id != id_) {
      id_.assign(id);
      entry_ = find_filter(id);
      asked_ = true;
    }
    return entry_;
  }

 private:
  bool asked_ = false;
  std::string id_;
  const FilterDef* entry_ = nullptr;
};

store::StoreResult<FindingPairs> finding_pairs(store::CrawlReader& reader) {
  auto all = reader.all_findings();
  if (!all) return core::fail(std::move(all).error());
  FindingPairs pairs;
  pairs.reserve(all->size());
  FilterMemo memo;
  for (store::Finding& f : *all) {
    const FilterDef* entry = memo.find(f.issue_id);
    // Only known plain filters are dropped. An id the catalogue does not know stays and can show
    // as new or resolved, though urls_by_kind and kind_of pass over it.
    if (entry != nullptr && !entry->is_finding) continue;
    pairs.emplace_back(std::move(f.issue_id), std::move(f.url));
  }
  // Everything downstream relies on this order: set_difference needs both lists sorted the same
  // way, unique only removes equal neighbours, and urls_per_id can count URLs by counting pairs
  // only because no pair repeats.
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

bool from_log_import(const std::string& id) { return id.starts_with("logs."); }

// The one reckoning of new and resolved findings. Leaves out of both sets of
// pairs the log findings, when only one crawl has imported logs.
FindingChanges finding_changes_of(FindingPairs& a, FindingPairs& b, bool logs_a, bool logs_b) {
  FindingChanges changes;
  // With logs on one side only, each log finding of that crawl would otherwise show as new or
  // resolved merely because the other crawl had no logs to find it in. When both or neither have
  // logs, nothing is dropped.
  if (logs_a != logs_b) {
    auto drop = [](FindingPairs& pairs) {
      return std::erase_if(pairs, [](const auto& pair) { return from_log_import(pair.first); }) > 0;
    };
    // Two separate calls, because joining them directly with || would skip the second list
    // whenever the first had dropped something.
    const bool dropped_a = drop(a);
    const bool dropped_b = drop(b);
    changes.log_findings_left_out = dropped_a || dropped_b;
  }
  FindingPairs only_a, only_b;
  // The newer crawl minus the baseline gives the new findings, the reverse gives the resolved
  // ones. With (x, u1), (x, u2) before and (x, u2), (x, u3) after, u3 is new and u1 resolved. The
  // differences hold copies, so the moves below leave both input lists whole for the counts made
  // later.
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(only_b));
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only_a));
  for (auto& [id, url] : only_b) changes.new_findings.push_back({std::move(url), std::move(id)});
  for (auto& [id, url] : only_a) changes.resolved_findings.push_back({std::move(url), std::move(id)});
  return changes;
}

store::StoreResult<bool> has_imported_logs(store::CrawlReader& reader) {
  auto summary = reader.log_import_summary();
  if (!summary) return core::fail(std::move(summary).error());
  // The outer result tells whether the read worked, the inner optional whether there is an import
  // at all.
  return summary->has_value();
}

std::optional<FindingKind> kind_of(const std::string& id) {
  const FilterDef* entry = find_filter(id);
  if (entry == nullptr || !entry->is_finding) return std::nullopt;
  return entry->kind;
}

// The distinct URLs with a finding of each kind, in FindingKind order.
std::array<std::uint64_t, 3> urls_by_kind(const FindingPairs& pairs) {
  // The sets hold views into the strings of pairs, which outlive this call. A URL counts once per
  // kind however many findings it has, but one with both an error and a notice counts under each.
  std::array<std::unordered_set<std::string_view>, 3> urls;
  FilterMemo memo;
  for (const auto& [id, url] : pairs) {
    const FilterDef* entry = memo.find(id);
    if (entry == nullptr || !entry->is_finding) continue;
    const auto k = static_cast<std::size_t>(entry->kind);
    if (k < urls.size()) urls[k].insert(url);
  }
  return {urls[0].size(), urls[1].size(), urls[2].size()};
}

std::map<std::string, std::uint64_t> urls_per_id(const FindingPairs& pairs) {
  std::map<std::string, std::uint64_t> out;
  for (const auto& [id, url] : pairs) ++out[id];  // pairs are unique
  return out;
}

// Gives no value for empty text or any character that is not a digit. "404" builds up as 4, 40,
// 404.
std::optional<std::uint64_t> decimal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

}  // namespace

std::string_view change_kind_name(ChangeKind kind) {
  // Indexed by the enum's numeric value, so the names must stand in the order of ChangeKind; a
  // kind added or moved there has to be added or moved here as well.
  static constexpr std::array<std::string_view, kChangeKinds> names = {
      "status_code_changed", "indexability_changed", "title_changed",       "meta_description_changed",
      "h1_changed",          "word_count_changed",   "crawl_depth_changed", "inlinks_changed",
      "outlinks_changed",    "structured_data_changed"};
  return names[static_cast<std::size_t>(kind)];
}

bool change_values_are_numbers(std::string_view kind_name) {
  for (ChangeKind kind : {ChangeKind::status_code_changed, ChangeKind::word_count_changed,
                          ChangeKind::crawl_depth_changed, ChangeKind::inlinks_changed, ChangeKind::outlinks_changed}) {
    if (change_kind_name(kind) == kind_name) return true;
  }
  return false;
}

// The first snapshot is the older one, and its value comes first in each change. An empty result
// is what diff_snapshots counts as an unchanged page.
std::vector<FieldChange> snapshot_changes(const PageSnapshot& a, const PageSnapshot& b) {
  std::vector<FieldChange> out;
  auto number = [&](ChangeKind kind, std::uint64_t x, std::uint64_t y) {
    if (x != y) out.push_back({kind, std::to_string(x), std::to_string(y)});
  };
  auto text = [&](ChangeKind kind, const std::string& x, const std::string& y) {
    if (x != y) out.push_back({kind, x, y});
  };
  number(ChangeKind::status_code_changed, a.status, b.status);
  if (a.indexability != b.indexability) {
    out.push_back({ChangeKind::indexability_changed, indexability_text(a.indexability),
                   indexability_text(b.indexability)});
  }
  text(ChangeKind::title_changed, a.title, b.title);
  text(ChangeKind::meta_description_changed, a.description, b.description);
  text(ChangeKind::h1_changed, a.h1, b.h1);
  if (a.word_count != b.word_count) {
    // The smaller count is taken from the larger because the difference of unsigned numbers would
    // wrap below zero.
    const double gap = a.word_count > b.word_count ? static_cast<double>(a.word_count - b.word_count)
                                                   : static_cast<double>(b.word_count - a.word_count);
    // A page that had no words is measured against 1, which avoids a division by zero and lets any
    // gain count: 0 to 1 gives 1.0, above the limit.
    const double base = a.word_count == 0 ? 1.0 : static_cast<double>(a.word_count);
    // Small shifts in length are not reported: the gap must exceed a tenth of the old count. 100
    // to 110 gives exactly 0.1 and is left out, 100 to 111 is listed. The measure is not
    // symmetric: 111 to 100 gives about 0.099 and is left out.
    if (gap / base > 0.1) {
      out.push_back({ChangeKind::word_count_changed, std::to_string(a.word_count), std::to_string(b.word_count)});
    }
  }
  // A page that lost or gained its depth (no link reaches it) changed too;
  // "" stands for none, as in the exports.
  if (a.depth != b.depth) {
    auto depth_text = [](const std::optional<std::uint32_t>& d) { return d ? std::to_string(*d) : std::string(); };
    out.push_back({ChangeKind::crawl_depth_changed, depth_text(a.depth), depth_text(b.depth)});
  }
  number(ChangeKind::inlinks_changed, a.inlinks, b.inlinks);
  number(ChangeKind::outlinks_changed, a.outlinks, b.outlinks);
  // The lists are compared element by element, so a different order of the same types counts as a
  // change.
  if (a.schema_types != b.schema_types) {
    out.push_back({ChangeKind::structured_data_changed, joined(a.schema_types), joined(b.schema_types)});
  }
  return out;
}

namespace {

// What the comparison reads of one crawl; the pairs only when asked for.
struct CrawlSide {
  store::StoreResult<SnapshotMap> snapshots = SnapshotMap{};
  store::StoreResult<FindingPairs> pairs = FindingPairs{};
};

CrawlSide read_side(store::CrawlReader& reader, bool with_pairs) {
  CrawlSide side;
  side.snapshots = snapshots(reader);
  // Pairs are not read after a failed snapshot read, and then hold their default, an empty
  // success. Callers must therefore check snapshots before they trust pairs.
  if (side.snapshots && with_pairs) side.pairs = finding_pairs(reader);
  return side;
}

// The two crawls are two files: the baseline is read on a thread of its
// own while this one reads the newer crawl. A thread that cannot start (a
// process at its thread limit) leaves both to this one: the baseline is
// read all the same, never taken as empty.
template <class Read>
auto read_both(store::CrawlReader& baseline, store::CrawlReader& current, Read read) {
  using Side = decltype(read(baseline));
  std::optional<Side> before;
  // What the baseline's read throws is thrown here, as it would be were
  // it read on this thread: a thread's own exception ends the program.
  std::exception_ptr thrown;
  // The same read object is called from both threads at once, so it must not change state of its
  // own. The callers' lambdas capture at most a bool.
  auto reading = core::async::start_thread("reading the baseline crawl", [&] {
    try {
      before.emplace(read(baseline));
    } catch (...) {
      thrown = std::current_exception();
    }
  });
  // Joins the thread if reading the current crawl throws. Without it the std::thread would be
  // destroyed while joinable, which ends the program, and the thread could write to before and
  // thrown after they are gone. Being declared after them, it is destroyed first.
  struct Join {
    std::thread* thread;
    ~Join() {
      if (thread) thread->join();
    }
  } join{reading ? &*reading : nullptr};
  Side after = read(current);
  if (join.thread) {
    // The join must come before any look at before or thrown, which the other thread writes.
    // Clearing the pointer then keeps the destructor from joining a second time, also when the
    // rethrow below leaves the function.
    join.thread->join();
    join.thread = nullptr;
    if (thrown) std::rethrow_exception(thrown);
  } else {
    before.emplace(read(baseline));
  }
  return std::pair<Side, Side>{std::move(*before), std::move(after)};
}

std::pair<CrawlSide, CrawlSide> read_sides(store::CrawlReader& baseline, store::CrawlReader& current,
                                           bool with_pairs) {
  return read_both(baseline, current, [with_pairs](store::CrawlReader& reader) { return read_side(reader, with_pairs); });
}

bool listed(const std::vector<ChangeKind>& kinds, ChangeKind kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The change kinds of figures one crawl of the pair lacks: a count its
// analysis has not made is no value, and a change from or to it none either.
store::StoreResult<std::vector<ChangeKind>> kinds_not_compared(store::CrawlReader& baseline,
                                                               store::CrawlReader& current) {
  auto before = store::link_figures(baseline);
  if (!before) return core::fail(std::move(before).error());
  auto after = store::link_figures(current);
  if (!after) return core::fail(std::move(after).error());
  std::vector<ChangeKind> kinds;
  auto both_have = [&](store::LinkFigure figure) {
    return store::has_figure(*before, figure) && store::has_figure(*after, figure);
  };
  if (!both_have(store::LinkFigure::inlinks)) kinds.push_back(ChangeKind::inlinks_changed);
  if (!both_have(store::LinkFigure::outlinks)) kinds.push_back(ChangeKind::outlinks_changed);
  return kinds;
}

// One pass over the newer map finds the new URLs, one over the baseline finds the removed and
// changed ones. The sorts at the end make the lists independent of the order in which the maps are
// walked.
CrawlDiff diff_snapshots(const SnapshotMap& before, const SnapshotMap& after, std::vector<ChangeKind> not_compared) {
  CrawlDiff diff;
  diff.not_compared = std::move(not_compared);
  for (const auto& [url, snapshot] : after) {
    if (!before.contains(url)) diff.new_urls.push_back(url);
  }
  for (const auto& [url, snapshot] : before) {
    auto found = after.find(url);
    if (found == after.end()) {
      diff.removed_urls.push_back(url);
      continue;
    }
    auto changes = snapshot_changes(snapshot, found->second);
    // Dropped before the test for emptiness, so a page whose only difference is, say, an inlink
    // count that one crawl lacks counts as unchanged.
    if (!diff.not_compared.empty()) {
      std::erase_if(changes, [&](const FieldChange& c) { return listed(diff.not_compared, c.kind); });
    }
    if (changes.empty()) {
      ++diff.unchanged;
    } else {
      diff.changed.push_back({url, std::move(changes)});
    }
  }
  std::sort(diff.new_urls.begin(), diff.new_urls.end());
  std::sort(diff.removed_urls.begin(), diff.removed_urls.end());
  std::sort(diff.changed.begin(), diff.changed.end(),
            [](const UrlChange& a, const UrlChange& b) { return a.url < b.url; });
  return diff;
}

}  // namespace

store::StoreResult<CrawlDiff> diff_crawls(store::CrawlReader& baseline, store::CrawlReader& current) {
  // Before the pages, as a grid reads its rows.
  auto not_compared = kinds_not_compared(baseline, current);
  if (!not_compared) return core::fail(std::move(not_compared).error());
  auto [before, after] = read_sides(baseline, current, false);
  if (!before.snapshots) return core::fail(std::move(before.snapshots).error());
  if (!after.snapshots) return core::fail(std::move(after.snapshots).error());
  return diff_snapshots(*before.snapshots, *after.snapshots, std::move(*not_compared));
}

// The first test that holds decides, so a regression hides the milder verdicts. A rise in URLs
// with errors is reported only when neither of the tests before it holds.
ChangeVerdict change_verdict(const ChangeSummary& summary) {
  if (summary.regression) return ChangeVerdict::regression;
  if (summary.shown_broken() > 0) return ChangeVerdict::new_broken;
  if (summary.urls_with_errors_after > summary.urls_with_errors_before) return ChangeVerdict::more_errors;
  return ChangeVerdict::no_regression;
}

// New and removed URLs come first, then a row for each kind in enum order. A kind that was not
// compared gets no value rather than 0, which would claim that nothing changed. A URL counts once
// in each kind it changed in, so one with a new title and a new h1 adds to two rows.
ChangeCounts diff_counts(const CrawlDiff& diff) {
  ChangeCounts counts = {{"new_urls", diff.new_urls.size()}, {"removed_urls", diff.removed_urls.size()}};
  for (std::size_t k = 0; k < kChangeKinds; ++k) {
    const auto kind = static_cast<ChangeKind>(k);
    if (listed(diff.not_compared, kind)) {
      counts.emplace_back(std::string(change_kind_name(kind)), std::nullopt);
      continue;
    }
    std::uint64_t n = 0;
    for (const UrlChange& c : diff.changed) {
      if (std::any_of(c.changes.begin(), c.changes.end(), [&](const FieldChange& f) { return f.kind == kind; })) ++n;
    }
    counts.emplace_back(std::string(change_kind_name(kind)), n);
  }
  return counts;
}

store::StoreResult<ChangeSummary> build_change_summary(store::CrawlReader& baseline,
                                                       store::CrawlReader& current) {
  auto not_compared = kinds_not_compared(baseline, current);
  if (!not_compared) return core::fail(std::move(not_compared).error());
  auto [before, after] = read_sides(baseline, current, true);
  if (!before.snapshots) return core::fail(std::move(before.snapshots).error());
  if (!after.snapshots) return core::fail(std::move(after.snapshots).error());
  if (!before.pairs) return core::fail(std::move(before.pairs).error());
  if (!after.pairs) return core::fail(std::move(after.pairs).error());
  const CrawlDiff diff = diff_snapshots(*before.snapshots, *after.snapshots, std::move(*not_compared));
  auto logs_a = has_imported_logs(baseline);
  if (!logs_a) return core::fail(std::move(logs_a).error());
  auto logs_b = has_imported_logs(current);
  if (!logs_b) return core::fail(std::move(logs_b).error());
  FindingChanges changes = finding_changes_of(*before.pairs, *after.pairs, *logs_a, *logs_b);
  // Taken after finding_changes_of has trimmed the lists in place, so the counts by kind and by id
  // below leave out the same log findings as the new and resolved lists do.
  const FindingPairs& a = *before.pairs;
  const FindingPairs& b = *after.pairs;
  auto health_a = baseline.health_score();
  if (!health_a) return core::fail(std::move(health_a).error());
  auto health_b = current.health_score();
  if (!health_b) return core::fail(std::move(health_b).error());

  ChangeSummary s;
  s.health_before = *health_a;
  s.health_after = *health_b;
  // No response, a client or a server error.
  const auto is_broken = [](std::uint64_t status) { return status == 0 || (status >= 400 && status <= 599); };
  for (const UrlChange& change : diff.changed) {
    bool lost = false, broken = false, newly_broken = false;
    for (const FieldChange& f : change.changes) {
      if (f.kind == ChangeKind::indexability_changed && f.old_value == "Indexable" &&
          f.new_value == "NonIndexable") {
        lost = true;
      }
      if (f.kind == ChangeKind::status_code_changed) {
        const auto old_status = decimal(f.old_value), new_status = decimal(f.new_value);
        // Only a step from working to broken counts; 404 to 500 does not.
        if (old_status && new_status && is_broken(*new_status) && !is_broken(*old_status)) {
          newly_broken = true;
          // The narrower count asks for a success before: 200 to 404 adds to both counts, 301 to
          // 404 only to newly_broken. Only the narrower one becomes a reason for a regression.
          broken = *old_status >= 200 && *old_status <= 299;
        }
      }
    }
    s.lost_indexable += lost;
    s.new_broken += broken;
    s.newly_broken += newly_broken;
  }
  // A URL the baseline did not have that is broken now was not broken
  // before either.
  for (const std::string& url : diff.new_urls) {
    // The lookup cannot miss, since new_urls was filled from the keys of this same map.
    s.newly_broken += is_broken(after.snapshots->at(url).status);
  }
  const auto kinds_a = urls_by_kind(a), kinds_b = urls_by_kind(b);
  constexpr auto kError = static_cast<std::size_t>(FindingKind::error);
  constexpr auto kNotice = static_cast<std::size_t>(FindingKind::notice);
  constexpr auto kImprovement = static_cast<std::size_t>(FindingKind::improvement);
  s.urls_with_errors_before = kinds_a[kError];
  s.urls_with_errors_after = kinds_b[kError];
  s.urls_with_notices_before = kinds_a[kNotice];
  s.urls_with_notices_after = kinds_b[kNotice];
  s.urls_with_improvements_before = kinds_a[kImprovement];
  s.urls_with_improvements_after = kinds_b[kImprovement];
  s.new_findings = std::move(changes.new_findings);
  s.resolved_findings = std::move(changes.resolved_findings);

  const auto count_a = urls_per_id(a);
  const auto count_b = urls_per_id(b);
  // Inside this loop before and after are URL counts of one id and hide the crawl sides of the
  // same names. An id absent from the baseline starts at 0. An id that moved to other URLs without
  // growing in number is not listed.
  for (const auto& [id, after] : count_b) {
    auto found = count_a.find(id);
    const std::uint64_t before = found == count_a.end() ? 0 : found->second;
    if (after > before) s.worsened_findings.push_back({id, before, after});
  }
  std::stable_sort(s.worsened_findings.begin(), s.worsened_findings.end(),
                   [](const WorsenedFinding& x, const WorsenedFinding& y) {
                     // Cannot wrap, since only ids with after above before were added. Equal gains
                     // are ordered by id, which keeps the cut below repeatable.
                     const auto gx = x.after - x.before, gy = y.after - y.before;
                     return gx != gy ? gx > gy : x.issue_id < y.issue_id;
                   });
  if (s.worsened_findings.size() > kMostWorsened) s.worsened_findings.resize(kMostWorsened);

  // A drop needs a score on both sides; a crawl without one gives no reason here.
  if (s.health_before && s.health_after && *s.health_after < *s.health_before) s.reasons.push_back("health_drop");
  // Each finding id once: the catalogue is searched entry by entry.
  std::set<std::string> error_types_a;
  for (const auto& [id, urls] : count_a) {
    if (kind_of(id) == FindingKind::error) error_types_a.insert(id);
  }
  for (const auto& [id, urls] : count_b) {
    // Fires when an error id is found that no baseline URL had. A known error spreading to more
    // URLs does not count, and the break keeps the reason from being listed twice.
    if (kind_of(id) == FindingKind::error && !error_types_a.contains(id)) {
      s.reasons.push_back("new_error_type");
      break;
    }
  }
  if (s.lost_indexable > 0) s.reasons.push_back("lost_indexable");
  if (s.new_broken > 0) s.reasons.push_back("new_broken");
  // Must stay after the last reason is added, since the flag is simply whether there is any.
  s.regression = !s.reasons.empty();
  s.counts = diff_counts(diff);
  return s;
}

// Reads no page snapshots, only the pairs, and goes through the same finding_changes_of as
// build_change_summary, so both give the same new and resolved findings for the same two crawls.
store::StoreResult<FindingChanges> compare_findings(store::CrawlReader& baseline, store::CrawlReader& current) {
  auto [before, after] = read_both(baseline, current, [](store::CrawlReader& reader) { return finding_pairs(reader); });
  if (!before) return core::fail(std::move(before).error());
  if (!after) return core::fail(std::move(after).error());
  auto logs_a = has_imported_logs(baseline);
  if (!logs_a) return core::fail(std::move(logs_a).error());
  auto logs_b = has_imported_logs(current);
  if (!logs_b) return core::fail(std::move(logs_b).error());
  return finding_changes_of(*before, *after, *logs_a, *logs_b);
}

}  // namespace quarnel::analysis
