// Stored values that no longer read: a page record, a page's stored HTML or
// summary with a flipped byte, cut or empty, or past the inflate cap; a cell
// of the wrong storage class (a BLOB in a TEXT column of a hand-edited file).
// A crawl file may come from someone else or from a failing disk, so one such
// value must not fail a whole export, report or analysis: every walk over
// stored values passes it over (the page keeps its `pages` row), its file
// names it once in a warning, and the console reports at its end that values
// were left out.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::store {

// What a damaged value was, as its warning names it.
inline constexpr std::string_view kDamagedRecord = "record";
inline constexpr std::string_view kDamagedHtml = "HTML";
inline constexpr std::string_view kDamagedSummary = "summary";
inline constexpr std::string_view kDamagedLink = "link";
inline constexpr std::string_view kDamagedFinding = "finding";
inline constexpr std::string_view kDamagedPageRow = "page row";
inline constexpr std::string_view kDamagedUrl = "URL";

struct DamagedRecord {
  std::int64_t id = 0;  // the URL id of its page; 0 when unknown
  std::string url;      // empty when the URL row is missing too, or unknown
  std::string error;    // why the value does not read
  std::string what = std::string(kDamagedRecord);
  // False for a value rebuilt from what else the file holds (a summary from
  // its record): nothing is missing from the output.
  bool left_out = true;
  friend bool operator==(const DamagedRecord&, const DamagedRecord&) = default;
};

inline constexpr const char* kNotABlob = "page record is not stored as a blob";

// "the stored record of {url} does not read ({error}); the page is skipped"
// for a record; for other values "the stored {what} of {url} ..." and "it is
// left out" (or "it is rebuilt from the page's record").
std::string damaged_record_warning(const DamagedRecord& record);

// Damaged page records reported in this process, each once per open file.
std::uint64_t damaged_records_reported();
// Damaged values of every kind left out in this process, records included.
std::uint64_t damaged_values_reported();

// "1 stored page record did not read and was left out", "{n} stored values
// did not read and were left out": the count of `values` of every kind, of
// which `records` are page records.
std::string left_out_message(std::uint64_t records, std::uint64_t values);

// Warns of `value` and counts it; callers that see a value more than once
// (CrawlFile::report_damaged) name it once.
void warn_damaged_value(const DamagedRecord& value);

// The damaged values met while it lives, whether their file named them
// before or not: what one export or report left out, for its answer. It
// collects on the thread that made it, and on the threads of a pass started
// there (store/page_stream.h) through Adopted; an outer collector gets the
// values of an inner one too.
class DamagedValues {
 public:
  DamagedValues();
  ~DamagedValues();
  DamagedValues(const DamagedValues&) = delete;
  DamagedValues& operator=(const DamagedValues&) = delete;

  // In the order met, each once.
  std::vector<DamagedRecord> values() const;

  // The collector of this thread; null when none.
  static DamagedValues* current();

  // Makes `collector` (which outlives it) this thread's for its life.
  class Adopted {
   public:
    explicit Adopted(DamagedValues* collector);
    ~Adopted();
    Adopted(const Adopted&) = delete;
    Adopted& operator=(const Adopted&) = delete;

   private:
    DamagedValues* previous_;
  };

  // Hands `value` to this thread's collectors.
  static void note(const DamagedRecord& value);

 private:
  void add(const DamagedRecord& value);
  DamagedValues* outer_;
  mutable std::mutex mutex_;
  std::vector<DamagedRecord> values_;
};

}  // namespace quarnel::store
