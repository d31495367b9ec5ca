/*
 * Opens a ZIP archive read-only through libzip and unpacks single members into memory, up to a
 * size limit. open() puts the library handle into an Impl, and contains() and read() look names up
 * in it without regard to case. read() keeps three results apart: a failure, an empty optional for
 * a member that is not there, and the unpacked bytes, which may be an empty string. The handle is
 * discarded together with the Impl that holds it.
 */
#include "crawler/zip_archive.h"

#include <zip.h>

namespace quarnel::crawler {

struct ZipArchive::Impl {
  zip_t* archive = nullptr;
  ~Impl() {
    if (archive != nullptr) zip_discard(archive);
  }
};

ZipArchive::ZipArchive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, since unique_ptr has to destroy it. A moved-from archive
// has no Impl and must not be read.
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

core::Result<ZipArchive, std::string> ZipArchive::open(const std::string& path) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // Copied before zip_error_fini, which releases the text.
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return core::fail("cannot open " + path + " as a ZIP archive: " + message);
  }
  auto impl = std::make_unique<Impl>();
  impl->archive = archive;
  return ZipArchive(std::move(impl));
}

bool ZipArchive::contains(std::string_view name) const {
  return zip_name_locate(impl_->archive, std::string(name).c_str(), ZIP_FL_NOCASE) >= 0;
}

core::Result<std::optional<std::string>, std::string> ZipArchive::read(std::string_view name,
                                                                       std::size_t max_bytes) const {
  const std::string member(name);
  zip_int64_t index = zip_name_locate(impl_->archive, member.c_str(), ZIP_FL_NOCASE);
  if (index < 0) return std::optional<std::string>();
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(impl_->archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
      stat.size > max_bytes) {
    return core::fail(member + " is larger than " + std::to_string(max_bytes) +
                      " bytes unpacked");
  }
  zip_file_t* file = zip_fopen_index(impl_->archive, index, 0);
  if (file == nullptr) {
    return core::fail("cannot read " + member + ": " + zip_strerror(impl_->archive));
  }
  std::string out;
  char buffer[64 * 1024];
  for (;;) {
    // With a limit of 100000 bytes, 65536 held and 40000 more read make 105536, which fails before
    // the append; exactly 100000 passes.
    zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      std::string message = zip_error_strerror(zip_file_get_error(file));
      zip_fclose(file);
      return core::fail("cannot read " + member + ": " + message);
    }
    if (n == 0) break;
    // The size in the directory may lie; the count of bytes read does not.
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
      zip_fclose(file);
      return core::fail(member + " is larger than " + std::to_string(max_bytes) +
                        " bytes unpacked");
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  zip_fclose(file);
  return std::optional<std::string>(std::move(out));
}

}  // namespace quarnel::crawler
