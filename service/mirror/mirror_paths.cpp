#include "service/mirror/mirror_paths.h"

#include "core/fs/typed_path.h"

namespace quarnel::service {

bool is_default_mirror_folder(const std::filesystem::path& prefix) {
  return prefix.empty() || prefix.lexically_normal() == "." || prefix.lexically_normal() == "./";
}

ServiceResult<void> make_mirror_paths_absolute(mirror::MirrorOptions& options) {
  if (!is_default_mirror_folder(options.directory_prefix)) {
    auto prefix = core::fs::absolute_as_typed(options.directory_prefix);
    if (!prefix) return core::fail(ServiceError::from_core(prefix.error()));
    options.directory_prefix = std::move(*prefix);
  }
  auto cookies = core::fs::absolute_as_typed(options.load_cookies);
  if (!cookies) return core::fail(ServiceError::from_core(cookies.error()));
  options.load_cookies = std::move(*cookies);
  return {};
}

}  // namespace quarnel::service
