// Read-only access to the members of a ZIP file (the container of XLSX, XLSM,
// XLSB and ODS workbooks), with a cap on how much one member may unpack to, so
// that a small crafted file cannot make the reader allocate gigabytes.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quarnel::crawler {

inline constexpr std::size_t kMaxZipMemberBytes = 256u * 1024 * 1024;

class ZipArchive {
 public:
  static core::Result<ZipArchive, std::string> open(const std::string& path);
  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  bool contains(std::string_view name) const;
  // The unpacked member; none when there is no such member. Errors name the
  // member (unreadable, or larger than `max_bytes` unpacked).
  core::Result<std::optional<std::string>, std::string> read(
      std::string_view name, std::size_t max_bytes = kMaxZipMemberBytes) const;

 private:
  struct Impl;
  explicit ZipArchive(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarnel::crawler
