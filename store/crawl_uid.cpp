/*
 * Makes crawl ids, checks their form, and reads one from a database's main file, giving none for
 * whatever fails on the way.
 */
#include "store/crawl_uid.h"

#include "core/os_random.h"
#include "store/meta.h"
#include "store/sqlite/sqlite.h"

namespace quarnel::store {

// 16 random bytes give the 32 digits that is_crawl_uid requires.
std::string new_crawl_uid() { return core::lower_hex(core::os_random_bytes(16)); }

bool is_crawl_uid(std::string_view text) {
  if (text.size() != 32) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::string> main_file_uid(const std::filesystem::path& crawl_file,
                                         const std::optional<FileIdentity>& expected, std::string_view key) {
  // Immutable: SQLite reads the main file as it is, never its -wal.
  auto connection = sqlite::Connection::open(crawl_file.string(), sqlite::OpenMode::read_only_immutable, 0,
                                             expected ? sqlite::Links::refuse : sqlite::Links::follow);
  if (!connection) return std::nullopt;
  if (expected) {
    const auto& opened = (*connection)->opened_file();
    // The opened file's own identity is preferred, as the name may point elsewhere by now; the
    // name is checked only when that identity is unknown.
    if (opened ? *opened != *expected : !names_file(crawl_file, *expected)) return std::nullopt;
  }
  auto uid = get_meta(**connection, key);
  if (!uid || !*uid || !is_crawl_uid(**uid)) return std::nullopt;
  return std::move(**uid);
}

}  // namespace quarnel::store
