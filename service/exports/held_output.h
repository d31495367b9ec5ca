// Where the files written on a remote caller's behalf land. The output path
// was checked against its folder (the exports folder) as text; the writing
// comes later. The folder that receives the files (the one holding an
// output file, or an output folder itself) is created and opened beneath
// that folder's descriptor, and the writers are handed its descriptor path,
// so every file lands where the check said, whatever links are swapped into
// the path meanwhile. The writers create each file under a fresh temporary
// name there and rename it onto its name, which replaces a link of that
// name instead of following it.
#pragma once

#include <filesystem>
#include <string>

#include "core/fs/confined_folder.h"
#include "service/service_error.h"

namespace quarnel::service {

struct HeldOutput {
  core::fs::ConfinedFolder folder;  // the receiving folder, held open
  std::filesystem::path shown;      // that folder as the caller named it
  std::filesystem::path write_path;  // what the writer is given

  // A written path, or a message naming one, as the caller named it.
  std::filesystem::path shown_path(const std::filesystem::path& written) const;
  std::string shown_message(std::string message) const;
};

// `target` (a file, or a folder when `is_folder`) must lie inside `root`,
// as written or beneath `root` with its links resolved; anything else is
// refused naming both (invalid input). Creates `root` and the folders up to
// the receiving one, refusing a link that leads out of `root`. Blocking.
ServiceResult<HeldOutput> hold_output(const std::filesystem::path& root, const std::filesystem::path& target,
                                      bool is_folder);

}  // namespace quarnel::service
