#include "store/crawl_file_proof.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/fs/unique_fd.h"
#include "store/kept_descriptors.h"
#include "store/raw_file_bytes.h"
#include "store/side_files.h"

namespace quarnel::store {

namespace {

constexpr std::size_t kHeaderBytes = 100;
constexpr std::size_t kApplicationIdOffset = 68;
constexpr std::size_t kWalHeaderBytes = 32;
constexpr std::size_t kFrameHeaderBytes = 24;

core::fs::UniqueFd open_read_only(const std::filesystem::path& path) {
  return core::fs::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
}

// The application id in the newest committed frame of page 1, if any. Frames
// count only while their salts match the log's header, as SQLite reads them.
std::optional<std::uint32_t> wal_application_id(const std::filesystem::path& wal_path) {
  const core::fs::UniqueFd fd = open_read_only(wal_path);
  if (!fd) return std::nullopt;
  std::array<unsigned char, kWalHeaderBytes> header{};
  if (!read_at(fd.get(), header.data(), header.size(), 0)) return std::nullopt;
  const std::uint32_t magic = big_endian(header.data());
  if (magic != 0x377f0682 && magic != 0x377f0683) return std::nullopt;
  const std::uint32_t page_size = big_endian(header.data() + 8);
  if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0) return std::nullopt;
  std::optional<std::uint32_t> pending, committed;
  off_t offset = kWalHeaderBytes;
  std::array<unsigned char, kFrameHeaderBytes> frame{};
  while (read_at(fd.get(), frame.data(), frame.size(), offset)) {
    if (std::memcmp(frame.data() + 8, header.data() + 16, 8) != 0) break;
    const off_t page = offset + static_cast<off_t>(kFrameHeaderBytes);
    if (big_endian(frame.data()) == 1) {
      std::array<unsigned char, 4> id{};
      if (!read_at(fd.get(), id.data(), id.size(), page + static_cast<off_t>(kApplicationIdOffset))) break;
      pending = big_endian(id.data());
    }
    if (big_endian(frame.data() + 4) != 0 && pending) committed = pending;
    offset = page + static_cast<off_t>(page_size);
  }
  return committed;
}

StoreError not_a_crawl_file() { return StoreError::storage(std::string(kNotACrawlFile)); }

}  // namespace

StoreResult<void> prove_crawl_file(const std::filesystem::path& path, const std::optional<FileIdentity>& expected) {
  struct stat info{};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return core::fail(not_a_crawl_file());
  // Through a descriptor this process keeps: closing one of its own would
  // drop the locks this process's connections hold on the file.
  std::array<unsigned char, kHeaderBytes> header{};
  bool read = false;
  const int error = kept::with_descriptor(
      path,
      [&](int fd) {
        struct stat opened{};
        read = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && read_at(fd, header.data(), header.size(), 0);
      },
      expected);
  if (error != 0) {
    if (error == ENOENT) return core::fail(StoreError::storage(does_not_exist_message(path.string())));
    const std::error_code ec(error, std::generic_category());
    return core::fail(StoreError::io(path.string() + ": " + ec.message(), ec));
  }
  if (!read) return core::fail(not_a_crawl_file());
  if (std::memcmp(header.data(), "SQLite format 3", 16) != 0) return core::fail(not_a_crawl_file());
  const auto wanted = static_cast<std::uint32_t>(kApplicationId);
  if (big_endian(header.data() + kApplicationIdOffset) == wanted) return {};
  // Bytes 18 and 19 are 2 in a database that keeps a write-ahead log; one
  // that is another file's says nothing of this one.
  // A log that does not say the file is a crawl file is not looked at
  // further: a look-alike's side files are not ours to move.
  if (header[18] == 2 && header[19] == 2) {
    std::filesystem::path wal = path;
    wal += "-wal";
    if (wal_application_id(wal) == wanted && !log_belongs_elsewhere(path, expected)) return {};
  }
  return core::fail(not_a_crawl_file());
}

}  // namespace quarnel::store
