#include "core/fs/link_target.h"

namespace quarnel::core::fs {

namespace stdfs = std::filesystem;

namespace {
// As the kernel's own limit on a chain of links.
constexpr int kMaxLinks = 40;
}  // namespace

Result<stdfs::path, std::error_code> link_target(const stdfs::path& path) {
  stdfs::path at = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    std::error_code ec;
    if (!stdfs::is_symlink(stdfs::symlink_status(at, ec))) return at;
    stdfs::path next = stdfs::read_symlink(at, ec);
    if (ec) return fail(ec);
    at = next.is_absolute() ? next : (at.parent_path() / next).lexically_normal();
  }
  return fail(std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

}  // namespace quarnel::core::fs
