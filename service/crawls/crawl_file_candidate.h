// Which entries of a folder listing are crawl files: the one rule of every
// look through the crawls folder.
#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

namespace quarnel::service {

struct CrawlFileCandidate {
  std::filesystem::file_time_type last_write;
  std::filesystem::path path;
};

// A crawl file: a name whose extension (after its last full stop, which is
// not its first character) is exactly "quarnel"; so neither a capital
// letter, nor the database's side files, nor a backup with a further
// extension count. `error` set means the listing could not read the entry,
// which is skipped.
std::optional<CrawlFileCandidate> crawl_file_candidate(const std::filesystem::directory_entry& entry,
                                                       std::error_code error = {});

}  // namespace quarnel::service
