/*
 * Collects the pages that carry hreflang annotations in one walk over the page records, then hands
 * them to a Builder that makes the single table for the requested report id. What is known about
 * an annotated URL comes either from that page map or from a store lookup that is cached as long
 * as the Builder lives. The map is ordered, so rows come out by page URL and, in tables with a row
 * per annotation, in the page's own annotation order. Page and target URLs are matched as exact
 * strings.
 */
#include "export/reports/hreflang_reports.h"

#include <set>
#include <unordered_set>

#include "core/indexability/canonical_reading.h"
#include "core/text/ascii.h"
#include "export/export_helpers.h"
#include "export/reports/hreflang_check.h"

namespace quarnel::exporting {

bool canonical_points_elsewhere(const core::PageRecord& record) {
  return record.data && core::read_canonical(record.data->canonicals, record.url).state ==
                            core::CanonicalState::elsewhere;
}

// A none directive counts too, because it stands for noindex together with nofollow. The stored
// reason is consulted even when the record has no page data.
bool page_is_noindex(const core::PageRecord& record) {
  // The stored reason also keeps a noindex of the fetched HTML that a
  // script took out of the rendered page, which search engines still obey.
  return (record.data && (record.data->directives.noindex || record.data->directives.none)) ||
         (record.indexability_reason &&
          core::text::ascii_iequals(*record.indexability_reason, core::indexability_reason::kNoindex));
}

// The returned reference stays valid while further URLs are added, because an unordered_map does
// not move its elements when it rehashes. It must not outlive the cache.
const HreflangTarget& lookup_hreflang_target(HreflangTargetCache& cache, store::CrawlReader& reader,
                                             const std::string& url) {
  if (auto it = cache.find(url); it != cache.end()) return it->second;
  HreflangTarget target;
  auto read = reader.page_record(url);
  // The read can fail, or succeed without finding a record. In both cases the default target, with
  // crawled false, goes into the cache, so the same URL is not read again.
  if (read && *read) {
    const core::PageRecord& record = **read;
    target.crawled = true;
    target.status = shown_status(record);
    target.has_page_data = record.data.has_value();
    target.noindex = page_is_noindex(record);
    target.canonical_elsewhere = canonical_points_elsewhere(record);
  }
  return cache.emplace(url, target).first->second;
}

namespace {

using core::ReportId;

std::string_view source_label(core::HreflangSource source) {
  switch (source) {
    case core::HreflangSource::html: return "HTML";
    case core::HreflangSource::header: return "HTTP Header";
    case core::HreflangSource::sitemap: return "Sitemap";
  }
  return "";
}

// Folds case but trims nothing: " x-default" has ten characters and so does not match "x-default".
bool same_folded(std::string_view a, std::string_view b) { return a.size() == b.size() && core::text::ascii_iequals(a, b); }

Row tag_row(const std::string& page, const core::HreflangRef& ref) {
  return Row{Cell::TextOrEmpty(page), Cell::TextOrEmpty(ref.lang), Cell::TextOrEmpty(ref.url)};
}

// The extra columns follow the three that tag_row fills, so a caller has to append its own cells
// in the order in which it names them here.
RowTable hreflang_table(std::vector<std::string> extra) {
  std::vector<std::string> columns{"URL", "Hreflang", "Hreflang URL"};
  columns.insert(columns.end(), extra.begin(), extra.end());
  return RowTable(std::move(columns));
}

RowTable page_level_table() { return RowTable({"URL", "Hreflang tags found"}); }

bool has_self_tag(const std::string& url, const HreflangPage& page) {
  for (const auto& ref : page.hreflang) {
    if (ref.url == url) return true;
  }
  return false;
}

// Owns the collected pages and the target cache but only borrows the reader, which has to outlive
// it. The table methods leave pages_ unchanged, so references and pointers into it hold while a
// table is built.
class Builder {
 public:
  Builder(store::CrawlReader& reader, HreflangPages pages) : reader_(reader), pages_(std::move(pages)) {}

  // An error comes from an id that is not an hreflang report or from the link walk of
  // targets_not_linked. The other methods return a plain table, which becomes a successful result.
  core::Result<RowTable, core::CoreError> build(ReportId id) {
    switch (id) {
      case ReportId::hreflang_every_tag: return every_tag();
      case ReportId::hreflang_broken_targets: return broken_targets();
      case ReportId::hreflang_targets_not_linked: return targets_not_linked();
      case ReportId::hreflang_missing_return_tags: return missing_return_tags();
      case ReportId::hreflang_return_language_mismatch: return return_language_mismatch();
      case ReportId::hreflang_return_non_canonical: return annotated_targets(&HreflangTarget::canonical_elsewhere);
      case ReportId::hreflang_return_noindex: return annotated_targets(&HreflangTarget::noindex);
      case ReportId::hreflang_invalid_codes: return invalid_codes();
      case ReportId::hreflang_duplicate_language: return duplicate_language();
      case ReportId::hreflang_no_self_tag:
        return pages_where([](const std::string& url, const HreflangPage& p) { return !has_self_tag(url, p); });
      case ReportId::hreflang_non_canonical_page:
        return pages_where([](const std::string&, const HreflangPage& p) { return p.canonical_elsewhere; });
      case ReportId::hreflang_no_x_default:
        return pages_where([](const std::string&, const HreflangPage& p) {
          for (const auto& ref : p.hreflang) {
            if (same_folded(ref.lang, "x-default")) return false;
          }
          return true;
        });
      default: return core::fail(core::CoreError::config("not an hreflang report"));
    }
  }

 private:
  const HreflangTarget& target(const std::string& url) { return lookup_hreflang_target(cache_, reader_, url); }

  RowTable every_tag() {
    RowTable table = hreflang_table({"Source", "Status Code", "Indexability"});
    for (const auto& [url, page] : pages_) {
      for (const auto& ref : page.hreflang) {
        const HreflangTarget& t = target(ref.url);
        Row row = tag_row(url, ref);
        row.push_back(Cell::Text(std::string(source_label(ref.source))));
        Cell status;
        Cell indexability;
        // A target that was not crawled leaves both cells empty, so that its default status 0 and
        // unset flags are not shown as findings.
        if (t.crawled) {
          status = Cell::Int(t.status);
          // Only noindex and the canonical decide here. The status has no part in it: a 404 target
          // with neither flag reads "Indexable" next to its 404.
          indexability = Cell::Text(t.noindex || t.canonical_elsewhere ? "Non-indexable" : "Indexable");
        }
        row.push_back(std::move(status));
        row.push_back(std::move(indexability));
        table.push(std::move(row));
      }
    }
    return table;
  }

  RowTable broken_targets() {
    RowTable table = hreflang_table({"Status Code", "Status"});
    for (const auto& [url, page] : pages_) {
      for (const auto& ref : page.hreflang) {
        const HreflangTarget& t = target(ref.url);
        // Redirects count as broken as well, since only a crawled 200 is skipped. A crawled target
        // without an answer shows status 0, while one that was not crawled shows an empty status
        // cell.
        if (t.crawled && t.status == 200) continue;
        Row row = tag_row(url, ref);
        row.push_back(t.crawled ? Cell::Int(t.status) : Cell());
        row.push_back(t.crawled ? status_text_cell(t.status) : Cell::Text("Not Crawled"));
        table.push(std::move(row));
      }
    }
    return table;
  }

  core::Result<RowTable, core::CoreError> targets_not_linked() {
    // Gathered before the link walk so that the walk can ignore links to other URLs. The linked
    // set then grows with the number of distinct targets, not with the number of links.
    std::unordered_set<std::string> targets;
    for (const auto& [url, page] : pages_) {
      for (const auto& ref : page.hreflang) targets.insert(ref.url);
    }
    std::unordered_set<std::string> linked;
    auto walked = reader_.all_links([&](const core::Link& link) {
      // A page linking to itself does not make it linked, and neither does a canonical or another
      // kind of reference that is not a hyperlink.
      if (link.kind == core::LinkKind::hyperlink && link.to != link.from && targets.contains(link.to)) {
        linked.insert(link.to);
      }
      return true;
    });
    if (!walked) return core::fail(std::move(walked).error());
    RowTable table = hreflang_table({});
    for (const auto& [url, page] : pages_) {
      for (const auto& ref : page.hreflang) {
        if (!linked.contains(ref.url)) table.push(tag_row(url, ref));
      }
    }
    return table;
  }

  RowTable missing_return_tags() {
    RowTable table = hreflang_table({});
    for (const auto& [url, page] : pages_) {
      for (const auto& ref : page.hreflang) {
        if (ref.url == url) continue;
        bool missing = false;
        // A target in the map has annotations that can be searched for this page. One outside it
        // has none, so the return tag is missing if its page data was stored; without page data
        // nothing can be said about its tags and no row is written.
        if (auto other = pages_.find(ref.url); other != pages_.end()) {
          missing = !has_self_tag(url, other->second);
        } else {
          missing = target(ref.url).has_page_data;
        }
        if (missing) table.push(tag_row(url, ref));
      }
    }
    return table;
  }

  RowTable return_language_mismatch() {
    RowTable table = hreflang_table({"Return Hreflang", "Expected Hreflang"});
    for (const auto& [url, page] : pages_) {
      // The language other pages should use for this page is the one in its first self tag, or
      // failing that the page's own lang. With neither there is nothing to compare against and the
      // page is skipped.
      std::optional<std::string> expected;
      for (const auto& ref : page.hreflang) {
        if (ref.url == url) {
          expected = ref.lang;
          break;
        }
      }
      if (!expected) expected = page.lang;
      if (!expected) continue;
      for (const auto& ref : page.hreflang) {
        if (ref.url == url) continue;
        auto other = pages_.find(ref.url);
        if (other == pages_.end()) continue;
        // Only the first tag pointing back is compared, and a target without one is left to
        // missing_return_tags. If a page tags itself "en-gb", a return tag "en" gives a row with
        // "en" and "en-gb", while "EN-GB" passes because case is folded.
        const core::HreflangRef* back = nullptr;
        for (const auto& r : other->second.hreflang) {
          if (r.url == url) {
            back = &r;
            break;
          }
        }
        if (!back || same_folded(back->lang, *expected)) continue;
        Row row = tag_row(url, ref);
        row.push_back(Cell::TextOrEmpty(back->lang));
        row.push_back(Cell::TextOrEmpty(*expected));
        table.push(std::move(row));
      }
    }
    return table;
  }

  // The member pointer selects which flag is tested, so the noindex and the canonical report share
  // this loop. Self tags are left out, as the page would otherwise be listed as its own target.
  RowTable annotated_targets(bool HreflangTarget::*flag) {
    RowTable table = hreflang_table({});
    for (const auto& [url, page] : pages_) {
      for (const auto& ref : page.hreflang) {
        if (ref.url != url && target(ref.url).*flag) table.push(tag_row(url, ref));
      }
    }
    return table;
  }

  RowTable invalid_codes() {
    RowTable table = hreflang_table({"Reason"});
    for (const auto& [url, page] : pages_) {
      for (const auto& ref : page.hreflang) {
        // The check returns a value only for a refused code, so an accepted one adds no row.
        if (auto reason = check_hreflang_code(ref.lang)) {
          Row row = tag_row(url, ref);
          row.push_back(Cell::Text(std::move(*reason)));
          table.push(std::move(row));
        }
      }
    }
    return table;
  }

  RowTable duplicate_language() {
    RowTable table({"URL", "Hreflang", "Occurrences", "Hreflang URLs"});
    for (const auto& [url, page] : pages_) {
      // Keys are lower-cased: "en-GB" and "EN-gb" form one group "en-gb" with 2 occurrences. Two
      // tags with the same language and the same URL count as two as well. The ordered map lists a
      // page's languages alphabetically.
      std::map<std::string, std::vector<const std::string*>> groups;
      for (const auto& ref : page.hreflang) groups[core::text::ascii_lower(ref.lang)].push_back(&ref.url);
      for (const auto& [lang, targets] : groups) {
        if (targets.size() < 2) continue;
        std::string joined;
        for (std::size_t i = 0; i < targets.size(); ++i) {
          if (i) joined += " | ";
          joined += *targets[i];
        }
        table.push(Row{Cell::TextOrEmpty(url), Cell::TextOrEmpty(lang), count_cell(targets.size()),
                       Cell::TextOrEmpty(std::move(joined))});
      }
    }
    return table;
  }

  // Writes one row per page that satisfies the predicate, with its total number of tags. Pages
  // without annotations are not in pages_, so they cannot appear, not even in the report on
  // missing self tags.
  template <class Pred>
  RowTable pages_where(Pred pred) {
    RowTable table = page_level_table();
    for (const auto& [url, page] : pages_) {
      if (pred(url, page)) table.push(Row{Cell::TextOrEmpty(url), count_cell(page.hreflang.size())});
    }
    return table;
  }

  store::CrawlReader& reader_;
  HreflangPages pages_;
  HreflangTargetCache cache_;
};

}  // namespace

ReportResult hreflang_report(store::CrawlReader& reader, core::ReportId id) {
  HreflangPages pages;
  auto walked = reader.all_page_records([&](const core::PageRecord& record) {
    if (record.data && !record.data->hreflang.empty()) {
      // A later record with the same URL replaces the earlier one. The canonical is judged here
      // because the record itself is not kept after the walk.
      pages.insert_or_assign(record.url, HreflangPage{record.data->hreflang, record.data->lang,
                                                      canonical_points_elsewhere(record)});
    }
    return true;
  });
  if (!walked) return core::fail(std::move(walked).error());
  Builder builder(reader, std::move(pages));
  auto table = builder.build(id);
  if (!table) return core::fail(std::move(table).error());
  ReportTables tables;
  tables.push_back(ReportTable::from_rows("Hreflang", std::move(*table)));
  return tables;
}

}  // namespace quarnel::exporting
