/*
 * Turns a crawl comparison and the list of stored crawls into the texts and figures a compare view
 * shows, keeping no state between calls. A row's comma-separated change string is split and
 * labelled, change_look gives it a colour, and where the row holds values the text becomes the old
 * and new ones. The picker labels are worked out over the whole list, since how much one must say
 * depends on which others read alike. Texts are translated at the time of the call, so after a
 * change of language they must be asked for again.
 */
#include "app/screens/compare/change_list.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "app/i18n/translate.h"
#include "app/screens/history/history_rows.h"
#include "app/ui/number_format.h"
#include "core/url/iri_form.h"
#include "service/schedules/schedule.h"

namespace quarnel::app::screens {

// Keys outside the table never reach translate: "canonical_changed" simply becomes "canonical
// changed". A new kind therefore needs an entry here as well as a translation.
std::string change_kind_label(std::string_view key) {
  static constexpr std::array<std::string_view, 10> kKnown = {
      "status_code_changed",      "indexability_changed", "title_changed",
      "meta_description_changed", "h1_changed",           "word_count_changed",
      "crawl_depth_changed",      "inlinks_changed",      "outlinks_changed",
      "structured_data_changed"};
  if (std::find(kKnown.begin(), kKnown.end(), key) != kKnown.end()) {
    return translate("compare.change." + std::string(key)).str();
  }
  std::string text(key);
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

std::vector<std::string> change_kind_labels(std::string_view what) {
  std::vector<std::string> labels;
  std::size_t at = 0;
  // The piece is stored before the test for a further comma, so the last one is kept too:
  // "title_changed,,h1_changed" gives three labels, the middle one empty, and an empty string
  // gives one empty label.
  while (true) {
    const std::size_t comma = what.find(',', at);
    labels.push_back(change_kind_label(
        what.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at)));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return labels;
}

// The match is exact, so "new" or "Removed " with a space falls through to the list of kinds. The
// warning colour returned there also tells the row overload that the address changed rather than
// came or went.
ChangeLook change_look(std::string_view what) {
  if (what == "Removed") return {translate("compare.changes.removed").str(), ChangeColour::danger};
  if (what == "New") return {translate("compare.changes.new").str(), ChangeColour::info};
  std::string text;
  const std::vector<std::string> labels = change_kind_labels(what);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) text += ", ";
    text += labels[i];
  }
  return {text, ChangeColour::warning};
}

namespace {

// A value the comparison words by a fixed name, in the window's language;
// the page's own texts (titles, addresses) as they are.
std::string value_text(std::string_view kind, const std::string& value) {
  // Any other value of this kind falls through and is shown as it came.
  if (kind == "indexability_changed") {
    if (value == "Indexable") return translate("ui.indexability.indexable").str();
    if (value == "NonIndexable") return translate("ui.indexability.non_indexable").str();
  }
  return value;
}

std::vector<std::string> value_lines(const ComparisonRow& row) {
  std::vector<std::string> lines;
  for (const ComparisonValue& value : row.values) {
    const TextArg args[] = {arg("label", change_kind_label(value.kind)), arg("old", value_text(value.kind, value.before)),
                            arg("new", value_text(value.kind, value.after))};
    lines.push_back(translate("compare.change.value", std::nullopt, args).str());
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += separator;
    text += lines[i];
  }
  return text;
}

}  // namespace

ChangeLook change_look(const ComparisonRow& row) {
  ChangeLook look = change_look(row.change);
  // New and removed rows keep their single word even if they hold values, and a changed row
  // without values keeps the bare names of its kinds.
  if (look.colour == ChangeColour::warning && !row.values.empty()) look.text = joined(value_lines(row), "; ");
  return look;
}

std::string change_details(const ComparisonRow& row) {
  if (row.values.empty()) return change_look(row.change).text;
  return joined(value_lines(row), "\n");
}

std::string imported_findings_note(const CrawlComparison& c) {
  return c.imported_findings_left_out ? translate("compare.imports.left_out").str() : std::string();
}

std::string partial_note(const CrawlComparison& c) {
  // Both must be tested first, or the baseline's note would hide that the current crawl is
  // unfinished too.
  if (c.baseline_unfinished && c.current_unfinished) return translate("compare.partial.both").str();
  if (c.baseline_unfinished) return translate("compare.partial.baseline").str();
  if (c.current_unfinished) return translate("compare.partial.current").str();
  return {};
}

namespace {

// How many labels equal each one.
std::vector<std::size_t> label_counts(const std::vector<std::string>& labels) {
  // The counts run parallel to the labels and each is at least 1, as a label counts itself: "a",
  // "b", "a" gives 2, 1, 2.
  std::vector<std::size_t> counts;
  for (const std::string& label : labels) counts.push_back(std::count(labels.begin(), labels.end(), label));
  return counts;
}

}  // namespace

std::vector<std::string> crawl_picker_labels(const std::vector<StoredCrawlRow>& crawls) {
  // Each crawl by its site and its minute; crawls that read alike take the
  // second they began, then their name, then their file's name, until every
  // label tells its crawl apart.
  const auto labels_with = [&](int detail) {
    // The detail levels add up: 1 brings the seconds, 2 also the name, 3 also the file's stem. The
    // state is part of the label at every level, so two crawls of one minute in different states
    // already differ at level 0.
    std::vector<std::string> labels;
    labels.reserve(crawls.size());
    for (const StoredCrawlRow& crawl : crawls) {
      const std::string shown = core::iri_form(crawl.start_url);
      // A view into shown, which has to live until the label is built.
      std::string_view url = shown;
      while (!url.empty() && url.back() == '/') url.remove_suffix(1);
      std::string when = crawl.created_text;
      // A crawl without a recorded start keeps its stored text at every level.
      if (detail >= 1 && crawl.told && crawl.told->created) {
        when = service::format_local_time(*crawl.told->created, "%Y-%m-%d %H:%M:%S");
      }
      std::string label = std::string(url) + "  \u00b7  " + ui::format_date_time_text(when);
      if (detail >= 2 && !crawl.name.empty()) label += "  \u00b7  " + crawl.name;
      if (detail >= 3) label += "  \u00b7  " + std::filesystem::path(crawl.path_text).stem().string();
      // A crawl whose figures are partial says so before it is picked.
      const StateLook look = row_state_look(crawl);
      if (look.key != "history.state.finished" && look.key != "history.state.idle") {
        label += "  \u00b7  " + translate(look.key).str();
      }
      labels.push_back(std::move(label));
    }
    return labels;
  };
  std::vector<std::string> labels = labels_with(0);
  std::vector<std::size_t> counts = label_counts(labels);
  for (int detail = 1; detail <= 3; ++detail) {
    if (std::all_of(counts.begin(), counts.end(), [](std::size_t n) { return n == 1; })) break;
    const std::vector<std::string> finer = labels_with(detail);
    // Only labels still shared are replaced. With two crawls in one minute and a third in another,
    // the counts are 2, 2, 1: the first two get their seconds, the third keeps its minute.
    // Counting again then decides whether another pass is needed.
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (counts[i] > 1) labels[i] = finer[i];
    }
    counts = label_counts(labels);
  }
  return labels;
}

std::vector<CompareStat> compare_strip(const CrawlComparison& c, int strip) {
  if (strip == 0) {
    // An address only the finished crawl has may be one the other has not reached.
    auto known = [](bool computed, std::uint64_t n) { return computed ? std::optional(n) : std::nullopt; };
    // An address counts as new or removed by its absence from the other crawl, which means
    // something only if that crawl finished. With the current crawl unfinished, the removed count
    // is none while the new count still stands.
    return {{"compare.stat.baseline_urls", c.baseline_urls, ChangeColour::plain},
            {"compare.stat.current_urls", c.current_urls, ChangeColour::plain},
            {"compare.stat.new_urls", known(!c.baseline_unfinished, c.new_urls), ChangeColour::info},
            {"compare.stat.removed_urls", known(!c.current_unfinished, c.removed_urls), ChangeColour::danger}};
  }
  std::vector<CompareStat> stats = {
      {"compare.stat.titles_changed", c.titles_changed, ChangeColour::warning},
      {"compare.stat.content_changed", c.content_changed, ChangeColour::warning},
      {"compare.stat.status_changed", c.status_changed, ChangeColour::warning}};
  // The two findings cards come together: one new issue and none fixed gives five cards, with the
  // fixed one at 0.
  if (c.issues_fixed > 0 || c.issues_new > 0) {
    stats.push_back({"compare.stat.issues_fixed", c.issues_fixed, ChangeColour::success});
    stats.push_back({"compare.stat.issues_new", c.issues_new, ChangeColour::danger});
  }
  return stats;
}

std::string changes_heading(const CrawlComparison& c) {
  // The rows may be a cut list, so 500 rows of 812 changes read as 812; a total below the number
  // of rows gives way to the rows.
  const std::uint64_t n = std::max<std::uint64_t>(c.rows.size(), c.total_changes);
  const TextArg args[] = {arg("n", ui::format_count(n))};
  return translate("compare.changes.heading", std::nullopt, args).str();
}

std::string truncation_note(const CrawlComparison& c) {
  // A total equal to or below the rows listed means nothing was cut: 250 of 250 gives no note, 500
  // of 812 does.
  if (c.rows.size() >= c.total_changes) return {};
  const TextArg args[] = {arg("shown", std::to_string(c.rows.size())),
                          arg("total", ui::format_count(c.total_changes))};
  return translate("crawl.grid.truncated", std::nullopt, args).str();
}

}  // namespace quarnel::app::screens
