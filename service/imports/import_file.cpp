#include "service/imports/import_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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

// The folder's components are a prefix of the path's.
bool lies_inside(const fs::path& path, const fs::path& folder) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end();
}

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
  ImportFile file;
  file.path = path;
  file.fd = core::fs::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.fd) {
    if (errno == ENOENT || errno == ENOTDIR) return missing();
    return core::fail(ServiceError::from_io(std::error_code(errno, std::generic_category())));
  }
  struct stat info{};
  if (::fstat(file.fd.get(), &info) != 0) {
    return core::fail(ServiceError::from_io(std::error_code(errno, std::generic_category())));
  }
  if (S_ISDIR(info.st_mode)) return missing();
  if (folder) {
    auto base = canonical_folder(*folder);
    if (!base) return core::fail(ServiceError::invalid_input(base.error()));
    // Where the opened file really is, not where the path pointed when checked.
    std::error_code ec;
    const fs::path real = fs::read_symlink(file.read_path(), ec);
    if (ec) return core::fail(ServiceError::from_io(ec));
    if (!lies_inside(real, *base)) return core::fail(ServiceError::invalid_input(outside_message(path.string(), *base)));
  }
  if (folder && !S_ISREG(info.st_mode)) {
    return core::fail(ServiceError::invalid_input(path.string() + " is not a regular file"));
  }
  file.size = static_cast<std::uint64_t>(info.st_size);
  if (limit_size) {
    if (auto refused = check_import_size(file.size)) return core::fail(ServiceError::invalid_input(*refused));
  }
  // Reads block again: O_NONBLOCK only kept a FIFO from holding the open.
  ::fcntl(file.fd.get(), F_SETFL, ::fcntl(file.fd.get(), F_GETFL) & ~O_NONBLOCK);
  return file;
}

}  // namespace quarnel::service
