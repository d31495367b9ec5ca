/*
 * Prepares the texts, states and groups that the list of stored crawls shows. history_entries
 * folds neighbouring failed starts of one URL into a single entry, and entry_ids, tries_text and
 * delete_subject_line read that group back. State looks go through outcome_look, whether the
 * outcome was told to the row or is worked out from its stored state. Between rebuilds,
 * follow_live_row moves a running crawl's figures on in place and reports when that is not enough.
 */
#include "app/screens/history/history_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/dialogs/confirmation_dialogs.h"
#include "app/i18n/translate.h"
#include "app/screens/crawl/text_column_width.h"
#include "app/ui/number_format.h"
#include "app/ui/start_problem_text.h"
#include "core/config/crawl_config.h"
#include "core/text/unicode.h"
#include "core/url_utils/url_utils.h"
#include "service/crawls/crawl_naming.h"
#include "service/crawls/crawl_outcome.h"

namespace quarnel::app::screens {

// Returns one label for each row, in the rows' order. history_layout measures the same labels to
// size their column.
std::vector<std::string> url_count_labels(const std::vector<StoredCrawlRow>& rows) {
  std::vector<std::string> labels;
  labels.reserve(rows.size());
  for (const StoredCrawlRow& row : rows) {
    const TextArg grouped[] = {arg("n", ui::format_count(row.pages))};
    labels.push_back(translate_plural("history.urls", row.pages, grouped).str());
  }
  return labels;
}

std::string health_text(std::optional<std::uint8_t> score) {
  if (!score) return {};
  // From 80 up is good, 50 to 79 is fair and below 50 is poor. A missing score has already
  // returned an empty text, so it is not mistaken for a score of 0.
  const std::string_view level = *score >= 80  ? "crawl.health.good"
                                 : *score < 50 ? "crawl.health.poor"
                                               : "crawl.health.fair";
  const TextArg args[] = {arg("score", std::to_string(*score)),
                          arg("level", translate(level).str())};
  return translate("crawl.health.value", std::nullopt, args).str();
}

std::string duration_text(std::optional<std::int64_t> secs) {
  if (!secs) return {};
  // A negative duration counts as zero; cast as it is, it would become a huge unsigned number.
  const auto s = static_cast<unsigned long long>(std::max<std::int64_t>(*secs, 0));
  char buffer[48];
  // Hours appear only from 3600 seconds on, and the leading part is not padded: 75 gives 1:15,
  // 3599 gives 59:59 and 3725 gives 1:02:05.
  if (s < 3600)
    std::snprintf(buffer, sizeof buffer, "%llu:%02llu", s / 60, s % 60);
  else
    std::snprintf(buffer, sizeof buffer, "%llu:%02llu:%02llu", s / 3600, (s % 3600) / 60, s % 60);
  return buffer;
}

std::string short_id_text(std::string_view text) {
  // Length is counted in Unicode scalars, not bytes, so the cut cannot split a character's UTF-8
  // sequence. The ellipsis comes on top of the limit.
  if (core::text::scalar_count(text) <= kShortIdLength) return std::string(text);
  return std::string(core::text::scalar_prefix(text, kShortIdLength)) + "\u2026";
}

std::optional<std::string_view> mode_badge_key(const StoredCrawlRow& row) {
  switch (row.selection) {
    case 0: return "history.mode.spider";
    case 1: return "history.mode.list";
    default: return std::nullopt;
  }
}

std::string crawl_name_text(std::string_view file_text) {
  const std::filesystem::path file(file_text);
  std::string stem = file.filename().string();
  if (stem.ends_with(".quarnel")) stem.resize(stem.size() - std::string_view(".quarnel").size());
  // "%Y%m%d-%H%M%S-": the start time the line already shows.
  constexpr std::size_t kStamp = 16;
  // The length test comes first so that the indexes below exist, and it asks for more than the
  // stamp so that the name left over is not empty. Only the shape is checked, eight digits, a
  // dash, six digits and a dash: 99999999-999999-shop also becomes shop.
  const auto stamped = [&] {
    if (stem.size() <= kStamp || stem[8] != '-' || stem[15] != '-') return false;
    for (std::size_t i = 0; i < 15; ++i) {
      if (i != 8 && (stem[i] < '0' || stem[i] > '9')) return false;
    }
    return true;
  };
  return stamped() ? stem.substr(kStamp) : stem;
}

std::optional<std::string> rename_saved_as(std::string_view typed) {
  std::string slug = service::slugify_crawl_name(typed);
  // Nothing is returned when no usable name is left, or when the name would be saved just as
  // typed. Spaces around the typed text do not count as a difference.
  if (slug.empty() || slug == core::text::trim_white_space(typed)) return std::nullopt;
  return slug;
}

std::string path_line(const StoredCrawlRow& row) {
  // The name before the folder: a long folder cut at the line's end would
  // otherwise cut the one part that tells the crawls apart.
  const std::string folder = std::filesystem::path(row.file_text).parent_path().string();
  std::string line = ui::format_date_time_text(row.created_text) + "  \u00b7  " + crawl_name_text(row.file_text);
  // A bare file name has no parent folder, and the line then ends without a dangling separator.
  if (!folder.empty()) line += "  \u00b7  " + folder;
  return line;
}

std::optional<std::string> start_problem_line(const StoredCrawlRow& row) {
  if (!row.start_problem) return std::nullopt;
  const TextArg args[] = {arg("reason", ui::start_problem_text(*row.start_problem))};
  return translate("crawl.start_problem.notice", std::nullopt, args).str();
}

// Expects the rows newest first, since later rows become the older tries. Three failed starts of
// one URL in a row give one entry: the newest as its row, the other two in older_tries and the
// oldest one's time in first_try_created.
std::vector<HistoryEntry> history_entries(const std::vector<StoredCrawlRow>& rows) {
  // Tries of one start URL in any spelling (HTTP://Shop.test, http://shop.test/)
  // are one URL's tries: the crawl's key decides.
  static const core::CrawlConfig kConfig = core::default_crawl_config();
  const auto key = [](const std::string& url) { return core::url_utils::url_key(url, kConfig); };
  std::vector<HistoryEntry> entries;
  for (const StoredCrawlRow& row : rows) {
    if (!entries.empty()) {
      HistoryEntry& last = entries.back();
      // Only the entry just before is compared, so a crawl that did start, or another URL, splits
      // the tries into separate entries. A loaded row never joins an earlier entry, which keeps it
      // visible as a row of its own.
      const bool tries = last.row.start_problem && row.start_problem && !row.is_loaded;
      if (tries && key(last.row.start_url) == key(row.start_url)) {
        last.older_tries.push_back(row.path_text);
        // Overwritten by each folded row, so the last one, the oldest, decides.
        last.first_try_created = row.created_text;
        continue;
      }
    }
    entries.push_back({row, {}, {}});
  }
  return entries;
}

// The shown row's path comes first and the folded tries follow, so the list holds at least one id.
std::vector<std::string> entry_ids(const HistoryEntry& entry) {
  std::vector<std::string> ids{entry.row.path_text};
  ids.insert(ids.end(), entry.older_tries.begin(), entry.older_tries.end());
  return ids;
}

std::optional<std::string> tries_text(const HistoryEntry& entry) {
  if (entry.older_tries.empty()) return std::nullopt;
  // older_tries leaves out the shown row, hence the one added: two older tries read as three.
  const std::uint64_t n = entry.older_tries.size() + 1;
  const TextArg args[] = {arg("n", ui::format_count(n))};
  return translate_plural("history.tries", n, args).str();
}

float fit_column_width(const std::vector<std::string>& texts, std::string_view header_key) {
  // The cap keeps one very long text from widening the column past 200.
  return std::min(fit_text_width(90, translate(header_key).str(), texts), 200.0f);
}

// The widths come from all the rows together, so rows drawn with one layout line up.
HistoryRowLayout history_layout(const std::vector<StoredCrawlRow>& rows, int viewport_width) {
  HistoryRowLayout layout;
  layout.compact = viewport_width < kHistoryNarrowWidth;
  layout.urls_width = fit_column_width(url_count_labels(rows), "history.col.urls");
  std::vector<std::string> health;
  for (const StoredCrawlRow& row : rows) {
    if (row.health_score) health.push_back(health_text(row.health_score));
  }
  layout.health_width = fit_column_width(health, "history.col.health");
  return layout;
}

// An idle outcome leaves the switch and shares the last return with any value the cases do not
// name.
StateLook outcome_look(service::CrawlOutcome outcome) {
  using service::CrawlOutcome;
  switch (outcome) {
    case CrawlOutcome::running: return {"history.state.running", StateColour::info};
    case CrawlOutcome::paused: return {"history.state.paused", StateColour::warning};
    // As in the status bar: nothing runs, nothing to wait for.
    case CrawlOutcome::stopped: return {"history.state.stopped", StateColour::muted};
    case CrawlOutcome::analysing: return {"history.state.analysing", StateColour::info};
    case CrawlOutcome::finished: return {"history.state.finished", StateColour::success};
    case CrawlOutcome::failed: return {"history.state.failed", StateColour::danger};
    case CrawlOutcome::idle: break;
  }
  return {"history.state.idle", StateColour::muted};
}

// The false stands where row_state_look passes whether the crawl had a start problem, which a
// state and a flag alone cannot tell.
StateLook state_look(crawler::CrawlState state, bool stopped) {
  return outcome_look(service::crawl_outcome(state, stopped, false));
}

StateLook row_state_look(const StoredCrawlRow& row) {
  // An outcome told to the row wins over the one worked out from its stored fields.
  if (row.told) return outcome_look(row.told->outcome);
  return outcome_look(service::crawl_outcome(row.state, row.stopped, row.start_problem.has_value()));
}

bool row_is_live(const StoredCrawlRow& row) { return row.is_loaded && crawl_in_progress(row.state, row.stopped); }

// Returns false when a live row's state or stopped flag no longer matches, because new figures
// alone cannot bring such a row up to date. Entries that are not live are passed over, so a list
// without a live row returns true.
bool follow_live_row(std::vector<HistoryEntry>& entries, const LiveRow& now) {
  for (HistoryEntry& entry : entries) {
    StoredCrawlRow& row = entry.row;
    if (!row_is_live(row)) continue;
    if (now.state != row.state || now.stopped != row.stopped) return false;
    // A figure never goes back: the list's own may be a moment newer.
    row.pages = std::max(row.pages, now.pages);
    // A negative time counts as zero and the fraction is cut, so 61.9 becomes 61. A row without a
    // stored time starts from 0 below.
    const auto elapsed = static_cast<std::int64_t>(std::max(now.elapsed_secs, 0.0));
    row.elapsed_secs = std::max(row.elapsed_secs.value_or(0), elapsed);
  }
  return true;
}

std::string delete_subject_line(const HistoryEntry& entry) {
  // first_try_created is filled only when tries were folded, so the range of times is used only
  // then. A single crawl is named by its name and time instead.
  if (!entry.older_tries.empty()) {
    const TextArg args[] = {arg("first", ui::format_date_time_text(entry.first_try_created)),
                            arg("last", ui::format_date_time_text(entry.row.created_text))};
    return translate("history.delete.tries_range", std::nullopt, args).str();
  }
  const TextArg args[] = {arg("id", entry.row.name), arg("date", ui::format_date_time_text(entry.row.created_text))};
  return translate("history.delete.crawl", std::nullopt, args).str();
}

// Works on its own copy and drops each loaded row, whether or not its crawl is still running.
std::vector<StoredCrawlRow> exclude_open_crawls(std::vector<StoredCrawlRow> rows) {
  std::erase_if(rows, [](const StoredCrawlRow& row) { return row.is_loaded; });
  return rows;
}

std::string delete_all_message(const DeleteAllOutcome& outcome) {
  // The error decides which message is used, not the count of failures, as only the partial
  // message has room for a reason.
  if (!outcome.error) {
    const TextArg args[] = {arg("n", ui::format_count(outcome.done))};
    return translate_plural("history.msg.deleted_all", outcome.done, args).str();
  }
  const TextArg args[] = {arg("done", ui::format_count(outcome.done)),
                          arg("failed", ui::format_count(outcome.failed)),
                          arg("err", *outcome.error)};
  return translate("history.msg.delete_all_partial", std::nullopt, args).str();
}

}  // namespace quarnel::app::screens
