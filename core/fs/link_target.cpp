#include "core/fs/link_target.h"

namespace quarnel::core::fs {

namespace stdfs = std::filesystem;

namespace {
// As the kernel's own limit on a chain of links.
constexpr int kMaxLinks = 40;

stdfs::path folder_of(const stdfs::path& path) {
  return path.parent_path().empty() ? stdfs::path(".") : path.parent_path();
}
}  // namespace

Result<stdfs::path, std::error_code> link_target(const stdfs::path& path) {
  stdfs::path at = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    std::error_code ec;
    if (!stdfs::is_symlink(stdfs::symlink_status(at, ec))) {
      if (hop == 0) return at;
      // Named from the folder as the kernel reaches it, a ".." in the last
      // link taken from there, not folded away by name.
      stdfs::path folder = stdfs::canonical(folder_of(at), ec);
      return ec ? at : folder / at.filename();
    }
    stdfs::path next = stdfs::read_symlink(at, ec);
    if (ec) return fail(ec);
    if (next.is_absolute()) {
      at = std::move(next);
      continue;
    }
    // A relative link is taken from the folder that holds it, reached as
    // the kernel reaches it: through every link on the way, so that a ".."
    // leads out of the folder a linked folder names, not out of its name.
    stdfs::path folder = stdfs::canonical(folder_of(at), ec);
    if (ec) return fail(ec);
    at = folder / next;
  }
  return fail(std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

}  // namespace quarnel::core::fs
