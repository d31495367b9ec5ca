/*
 * Both functions reach the writer's SQLite connection only under the writer lock, and treat a
 * read-only file or one without a writer as having no cache.
 */
#include "store/writer_cache.h"

#include <sqlite3.h>

#include <algorithm>

#include "store/crawl_file.h"

namespace quarnel::store {

void release_writer_cache(CrawlFile& file) {
  if (file.read_only()) return;
  auto writer = file.lock_writer();
  if (!writer) return;
  sqlite3_db_release_memory(writer->connection().handle());
}

std::uint64_t writer_cache_bytes(CrawlFile& file) {
  if (file.read_only()) return 0;
  auto writer = file.lock_writer();
  if (!writer) return 0;
  int cached = 0;
  int highest = 0;
  if (sqlite3_db_status(writer->connection().handle(), SQLITE_DBSTATUS_CACHE_USED, &cached, &highest, 0) != SQLITE_OK) {
    return 0;
  }
  // Clamped before the cast, since a negative int would turn into a huge unsigned count.
  return static_cast<std::uint64_t>(std::max(cached, 0));
}

}  // namespace quarnel::store
