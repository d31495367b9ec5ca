// A file read on someone else's behalf, opened once: the checks of where it
// really is, what it is and how large, and every later read, see that one
// opened file, whatever is swapped in at its path meanwhile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "core/fs/unique_fd.h"
#include "core/result.h"

namespace quarnel::core::fs {

struct OpenedFile {
  UniqueFd fd;
  bool regular = false;
  bool directory = false;
  std::uint64_t size = 0;

  // The opened file by its descriptor, for readers that take a path.
  std::filesystem::path read_path() const;
  // Where the opened file really is (links resolved when it was opened).
  Result<std::filesystem::path, std::error_code> real_path() const;
};

// Opens `path` for reading; a FIFO does not hold the open up, and reads
// block as usual afterwards.
Result<OpenedFile, std::error_code> open_for_reading(const std::filesystem::path& path);

// Whether the components of `folder` are a prefix of those of `path` (both
// canonical; the folder itself lies inside).
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace quarnel::core::fs
