/*
 * Renames a list of files in order and, at the first failure, undoes the finished renames through
 * the same helper with its paths swapped. The caller gets that first error either way. A failed
 * undo only lengthens its message.
 */
#include "service/crawls/file_moves.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

// A rename that never replaces a file at the target.
ServiceResult<void> move_file(const fs::path& from, const fs::path& to) {
  // The kernel checks the target and renames in one step, so a file appearing there meanwhile is
  // not overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return core::fail(ServiceError::conflict(to.string() + " already exists"));
    return core::fail(ServiceError::from_io(std::error_code(errno, std::generic_category()), from));
  }
  return {};
}

}  // namespace

ServiceResult<void> move_files_together(const std::vector<FileMove>& moves,
                                        const std::function<void(const FileMove&)>& before_each) {
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (before_each) before_each(moves[i]);
    auto moved = move_file(moves[i].from, moves[i].to);
    if (moved) continue;
    ServiceError error = std::move(moved).error();
    bool all_back = true;
    // With i = 2 this undoes 1, then 0; with i = 0, nothing. The call stands left of && so one
    // failed undo does not skip the rest.
    for (std::size_t back = i; back-- > 0;) all_back = move_file(moves[back].to, moves[back].from) && all_back;
    if (all_back) return core::fail(std::move(error));
    // Said file by file, so that the user can put them together by hand.
    std::string where;
    for (std::size_t k = 0; k < moves.size(); ++k) {
      std::error_code ec;
      // Moves from i on never happened, so a file at their target is not ours.
      const bool at_new = k < i && fs::exists(fs::symlink_status(moves[k].to, ec));
      where += (where.empty() ? "" : ", ") + moves[k].what + (k == 0 ? " is at " : " at ") +
               (at_new ? moves[k].to : moves[k].from).string();
    }
    error.message += "; moving back failed: " + where;
    return core::fail(std::move(error));
  }
  return {};
}

}  // namespace quarnel::service
