// Page records that no longer decode: a flipped byte, a cut or empty blob, a
// value past the inflate cap, a record stored as something else than a blob.
// A crawl file may come from someone else or from a failing disk, so one such
// record must not fail a whole export, report or analysis: every walk over
// the records passes it over (the page keeps its `pages` row), its file names
// it once in a warning, and the console reports at its end that pages were
// skipped.
#pragma once

#include <cstdint>
#include <string>

namespace quarnel::store {

struct DamagedRecord {
  std::int64_t id = 0;
  std::string url;    // empty when the URL row is missing too
  std::string error;  // why the record does not decode
};

inline constexpr const char* kNotABlob = "page record is not stored as a blob";

// "the stored record of {url} does not read ({error}); the page is skipped"
std::string damaged_record_warning(const DamagedRecord& record);

// Damaged records reported in this process, each once per open file.
std::uint64_t damaged_records_reported();

}  // namespace quarnel::store
