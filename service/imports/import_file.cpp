#include "service/imports/import_file.h"

#include "core/fs/opened_file.h"

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

std::string folder_message(const std::string& folder) {
  return "the import folder " + folder +
         " set in Settings > MCP does not exist or is not a folder: choose an existing folder there, or clear "
         "it to allow any local file";
}

std::string outside_message(const std::string& path, const fs::path& folder) {
  return path + " is outside the allowed import folder " + folder.string() +
         ": move it there, or change the folder in Settings > MCP";
}

using core::fs::lies_inside;

// The canonical folder, or the refusal.
core::Result<fs::path, std::string> canonical_folder(const std::string& folder) {
  std::error_code ec;
  fs::path canonical = fs::canonical(folder, ec);
  if (ec || !fs::is_directory(canonical, ec) || ec) return core::fail(folder_message(folder));
  return canonical;
}

}  // namespace

std::optional<std::string> check_import_path(const std::string& path, const std::optional<std::string>& folder) {
  if (!folder) return std::nullopt;
  auto base = canonical_folder(*folder);
  if (!base) return base.error();
  std::error_code ec;
  const fs::path canonical = fs::canonical(path, ec);
  if (ec) return "cannot resolve " + path + ": " + ec.message();
  if (!lies_inside(canonical, *base)) return outside_message(path, *base);
  return std::nullopt;
}

std::optional<std::string> check_import_size(std::uint64_t size) {
  if (size <= kMaxImportFileBytes) return std::nullopt;
  return "the file is " + std::to_string(size / 1048576) +
         " MB: the import accepts at most 256 MB, split it by source or export fewer rows";
}

std::optional<std::string> check_input_file(std::string_view what, const std::string& path,
                                            const std::optional<std::string>& folder) {
  if (!folder) {
    return std::string(what) +
           ": files are read only from the import folder, and none is set: choose one in Settings > MCP "
           "(mcp.import_dir) and put the file there";
  }
  if (auto refused = check_import_path(path, folder)) return refused;
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec || !fs::is_regular_file(status)) return std::string(what) + ": " + path + " is not a regular file";
  const auto size = fs::file_size(path, ec);
  if (ec) return "cannot read " + path + ": " + ec.message();
  return check_import_size(size);
}

fs::path ImportFile::read_path() const { return fs::path("/proc/self/fd") / std::to_string(fd.get()); }

ServiceResult<ImportFile> open_import_file(const fs::path& path, const std::optional<std::string>& folder,
                                           bool limit_size) {
  auto missing = [&] {
    return core::fail(ServiceError::not_found(path.string() + " does not exist: choose the file to import"));
  };
  auto opened = core::fs::open_for_reading(path);
  if (!opened) {
    if (opened.error() == std::errc::no_such_file_or_directory || opened.error() == std::errc::not_a_directory) {
      return missing();
    }
    return core::fail(ServiceError::from_io(opened.error()));
  }
  if (opened->directory) return missing();
  if (folder) {
    auto base = canonical_folder(*folder);
    if (!base) return core::fail(ServiceError::invalid_input(base.error()));
    // Where the opened file really is, not where the path pointed when checked.
    auto real = opened->real_path();
    if (!real) return core::fail(ServiceError::from_io(real.error()));
    if (!lies_inside(*real, *base)) return core::fail(ServiceError::invalid_input(outside_message(path.string(), *base)));
    if (!opened->regular) return core::fail(ServiceError::invalid_input(path.string() + " is not a regular file"));
  }
  if (limit_size) {
    if (auto refused = check_import_size(opened->size)) return core::fail(ServiceError::invalid_input(*refused));
  }
  ImportFile file;
  file.path = path;
  file.fd = std::move(opened->fd);
  file.size = opened->size;
  return file;
}

}  // namespace quarnel::service
