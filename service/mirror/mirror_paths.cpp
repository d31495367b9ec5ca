/*
 * Applies one set of rules to the paths in a mirror's options: make them absolute, refuse relative
 * ones, or pass them through a caller's function. The three functions that take options share
 * is_default_mirror_folder, so that the default output folder is left alone by each.
 */
#include "service/mirror/mirror_paths.h"

#include "core/fs/typed_path.h"

namespace quarnel::service {

// Normalizing first lets other spellings of the working folder count too: "a/.." becomes "." and
// is the default.
bool is_default_mirror_folder(const std::filesystem::path& prefix) {
  return prefix.empty() || prefix.lexically_normal() == "." || prefix.lexically_normal() == "./";
}

ServiceResult<void> refuse_relative_mirror_paths(const mirror::MirrorOptions& options, std::string_view again) {
  const auto refuse = [&](std::string_view what, const std::filesystem::path& path) -> ServiceResult<void> {
    return core::fail(ServiceError::invalid_input("the " + std::string(what) + " " + path.string() +
                                                  " is not a full path: " + std::string(again)));
  };
  // The default test has to come along with is_relative(), because "." and the empty path are
  // themselves relative and would be refused.
  if (!is_default_mirror_folder(options.directory_prefix) && options.directory_prefix.is_relative()) {
    return refuse("download folder", options.directory_prefix);
  }
  if (options.load_cookies && options.load_cookies->is_relative()) return refuse("cookies file", *options.load_cookies);
  return {};
}

void convert_mirror_paths(mirror::MirrorOptions& options, const MirrorPathConvert& convert) {
  if (!is_default_mirror_folder(options.directory_prefix)) options.directory_prefix = convert(options.directory_prefix);
  if (options.load_cookies) options.load_cookies = convert(*options.load_cookies);
}

void convert_mirror_report_paths(mirror::MirrorReport& report, const MirrorPathConvert& convert) {
  // Unlike the options' folder, the report's output folder has no default exemption: it is
  // converted whatever it holds.
  report.output_dir = convert(report.output_dir);
  if (report.root_index_path) report.root_index_path = convert(*report.root_index_path);
  report.state_file = convert(report.state_file);
}

ServiceResult<void> make_mirror_paths_absolute(mirror::MirrorOptions& options) {
  // Without this test "." would turn into the working folder's full path and lose its meaning as
  // the default.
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
