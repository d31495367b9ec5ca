// Website downloads as the desktop starts and lists them: the mirror
// layer's options, and one row of the download list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirror/options.h"

namespace quarnel::app {

using mirror::MirrorOptions;

// A file the job gave up on, with the error of its last attempt.
struct MirrorFailedFile {
  std::string url;
  std::string error;
  friend bool operator==(const MirrorFailedFile&, const MirrorFailedFile&) = default;
};

struct MirrorJobRow {
  std::string id;
  std::string target;  // the first URL, "(+n more)" after it when there are others
  std::string folder;
  std::string activity;
  std::optional<std::string> error;
  std::optional<std::string> offline_index;
  std::vector<MirrorFailedFile> failed_files;  // from the finished job's report, in its order
  // The files whose links were read in part, each with why (the report's
  // links_cut): what they link to past the cut was not queued.
  std::vector<MirrorFailedFile> links_cut;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  float percent = 0;
  std::uint8_t state = 1;  // 1 running, 2 finished, 3 cancelled, 4 failed
  // Cut short (cancelled, or the program closed while it ran): a run into
  // the same folder continues from what the job saved.
  bool resumable = false;
  friend bool operator==(const MirrorJobRow&, const MirrorJobRow&) = default;
};

}  // namespace quarnel::app
