// The history table as texts and widths: what each cell of a stored crawl's
// row reads, how wide the URLs and Health columns are for the rows at hand,
// which columns a narrow window leaves out, and the lists other screens take
// from the stored crawls. Pure functions of the rows and the UI language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/stored_crawl_row.h"

namespace quarnel::app::screens {

// Below this viewport width the Size and Duration columns are left out.
inline constexpr int kHistoryNarrowWidth = 1100;

struct HistoryRowLayout {
  float urls_width = 90;
  float health_width = 90;
  bool compact = false;
  friend bool operator==(const HistoryRowLayout&, const HistoryRowLayout&) = default;
};

// "%{n} URLs" with the count grouped, one per row in order.
std::vector<std::string> url_count_labels(const std::vector<StoredCrawlRow>& rows);
// "72 · Fair"; empty without a score.
std::string health_text(std::optional<std::uint8_t> score);
// "m:ss" below an hour, else "h:mm:ss"; empty without a duration.
std::string duration_text(std::optional<std::int64_t> secs);
// The first 15 characters and "…" when the text is longer: a crawl's name
// begins with its start time ("20261227-223015-shop"), and the date alone
// would read the same for every crawl of a day. Fifteen fit the ID column.
inline constexpr std::size_t kShortIdLength = 15;
std::string short_id_text(std::string_view text);
// The crawl-mode badge's key: a site or a list crawl; none when the row names no mode.
std::optional<std::string_view> mode_badge_key(const StoredCrawlRow& row);
// The crawl file's name without its extension and without the start time
// that names every crawl ("20261227-223015-" of "20261227-223015-peak-shop");
// a name that is only its time stays whole.
std::string crawl_name_text(std::string_view file_text);
// The name a rename gives the crawl file when it is not the text as typed
// (a file name turns spaces and signs into "-", crawl_naming.h); none when
// the text is kept or gives no name.
std::optional<std::string> rename_saved_as(std::string_view typed);
// "start  ·  name  ·  folder"; the whole path is the line's tooltip.
std::string path_line(const StoredCrawlRow& row);
// "The start URL gave no page: Could not resolve host shop.example", shown
// beside the state of a crawl that reached no page; none for the others.
std::optional<std::string> start_problem_line(const StoredCrawlRow& row);

// One row of the table: a stored crawl, and the tries of the same start URL
// that reached no page either and stand right after it in the list (the
// same address tried again and again while its site was down): the row
// stands for them all, and its delete removes them all.
struct HistoryEntry {
  StoredCrawlRow row;
  std::vector<std::string> older_tries;  // their ids (path_text), in list order
  std::string first_try_created;         // the oldest try's start time; empty without tries
  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};
// The rows in their order, each run of failed tries of one address as one
// entry: its newest try. A try that is the open crawl stays a row of its own.
std::vector<HistoryEntry> history_entries(const std::vector<StoredCrawlRow>& rows);
// The ids an entry's delete removes: its crawl's, then its older tries'.
std::vector<std::string> entry_ids(const HistoryEntry& entry);
// "3 tries" for an entry that stands for older tries; none otherwise.
std::optional<std::string> tries_text(const HistoryEntry& entry);

// At least 90 and at most 200 px: the widest of the texts and the header
// label measured at 14 px, with 8 % and 4 px to spare.
float fit_column_width(const std::vector<std::string>& texts, std::string_view header_key);
HistoryRowLayout history_layout(const std::vector<StoredCrawlRow>& rows, int viewport_width);

enum class StateColour : std::uint8_t { muted, info, warning, success, danger };
struct StateLook {
  std::string_view key;
  StateColour colour;
};
// A paused crawl that no job runs (`stopped`) reads as stopped.
StateLook state_look(crawler::CrawlState state, bool stopped = false);
// A row's Status cell: a crawl that ended without reaching a page (its start
// URL gave none) failed, whatever state its run ended in.
StateLook row_state_look(const StoredCrawlRow& row);

// The loaded crawl's row while a crawl runs, pauses or analyses: its URL
// count and duration follow the crawl's progress (the figures the status
// bar shows); none when it is not on show.
struct LiveRow {
  crawler::CrawlState state = crawler::CrawlState::idle;
  bool stopped = false;
  std::uint64_t pages = 0;
  double elapsed_secs = 0;
};
bool row_is_live(const StoredCrawlRow& row);
// Applies the crawl's figures of now to the live row of `entries`; false
// when the crawl's state moved on and the list is to be read again.
bool follow_live_row(std::vector<HistoryEntry>& entries, const LiveRow& now);

// The crawl a delete question names, beside its address: its id and start
// time ("Crawl 20261104-091200-shop, started 2026-11-04 09:12"), or for a
// row of failed tries the time of the first and of the last.
std::string delete_subject_line(const HistoryEntry& entry);

// The rows whose crawl is not the loaded one, in their order.
std::vector<StoredCrawlRow> exclude_open_crawls(std::vector<StoredCrawlRow> rows);

// What a delete-all reports: the first failure's text is the only one kept.
struct DeleteAllOutcome {
  std::uint64_t done = 0;
  std::uint64_t failed = 0;
  std::optional<std::string> error;
  friend bool operator==(const DeleteAllOutcome&, const DeleteAllOutcome&) = default;
};
// The notification's text; an error when some deletion failed.
std::string delete_all_message(const DeleteAllOutcome& outcome);

}  // namespace quarnel::app::screens
