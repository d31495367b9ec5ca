#include "service/mirror/mirror_paths.h"

#include "core/fs/typed_path.h"

namespace quarnel::service {

bool is_default_mirror_folder(const std::filesystem::path& prefix) {
  return prefix.empty() || prefix.lexically_normal() == "." || prefix.lexically_normal() == "./";
}

ServiceResult<void> refuse_relative_mirror_paths(const mirror::MirrorOptions& options, std::string_view again) {
  const auto refuse = [&](std::string_view what, const std::filesystem::path& path) -> ServiceResult<void> {
    return core::fail(ServiceError::invalid_input("the " + std::string(what) + " " + path.string() +
                                                  " is not a full path: " + std::string(again)));
  };
  if (!is_default_mirror_folder(options.directory_prefix) && options.directory_prefix.is_relative()) {
    return refuse("download folder", options.directory_prefix);
  }
  if (options.load_cookies && options.load_cookies->is_relative()) return refuse("cookies file", *options.load_cookies);
  return {};
}

mirror::MirrorOptions mirror_paths_stored(mirror::MirrorOptions options, const core::fs::DataDirPlace& data_dir) {
  if (!is_default_mirror_folder(options.directory_prefix)) {
    options.directory_prefix = core::fs::stored_in_data_dir(options.directory_prefix, data_dir);
  }
  if (options.load_cookies) options.load_cookies = core::fs::stored_in_data_dir(*options.load_cookies, data_dir);
  return options;
}

void read_mirror_paths(mirror::MirrorOptions& options, const std::filesystem::path& data_dir) {
  if (!is_default_mirror_folder(options.directory_prefix)) {
    options.directory_prefix = core::fs::read_from_data_dir(options.directory_prefix, data_dir);
  }
  if (options.load_cookies) options.load_cookies = core::fs::read_from_data_dir(*options.load_cookies, data_dir);
}

mirror::MirrorReport mirror_report_paths_stored(mirror::MirrorReport report, const core::fs::DataDirPlace& data_dir) {
  report.output_dir = core::fs::stored_in_data_dir(report.output_dir, data_dir);
  if (report.root_index_path) report.root_index_path = core::fs::stored_in_data_dir(*report.root_index_path, data_dir);
  report.state_file = core::fs::stored_in_data_dir(report.state_file, data_dir);
  return report;
}

void read_mirror_report_paths(mirror::MirrorReport& report, const std::filesystem::path& data_dir) {
  report.output_dir = core::fs::read_from_data_dir(report.output_dir, data_dir);
  if (report.root_index_path) report.root_index_path = core::fs::read_from_data_dir(*report.root_index_path, data_dir);
  report.state_file = core::fs::read_from_data_dir(report.state_file, data_dir);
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
