/*
 * Lends out connections of one shared CrawlFile. Each lease carries a callback holding the pooled
 * connection or writer lock, so the connection stays valid until the lease lets go. Reads take a
 * pooled connection without flushing, and a caller that needs buffered rows flushes first.
 */
#include "store/crawl_file_access.h"

namespace quarnel::store {

StoreResult<void> CrawlFileAccess::flush_pending() {
  return file_->flush_pending();
}

StoreResult<ConnectionLease> CrawlFileAccess::read_connection() {
  STORE_TRY(pooled, file_->read_connection());
  // The lease owns the pooled handle; dropping it gives the connection back.
  auto held = std::make_shared<CrawlFile::PooledConnection>(std::move(pooled));
  sqlite::Connection& connection = **held;
  return ConnectionLease(connection, [held]() mutable { held.reset(); });
}

StoreResult<ConnectionLease> CrawlFileAccess::writer(bool flush_first) {
  STORE_TRY(lock, file_->lock_writer());
  auto held = std::make_shared<CrawlFile::WriterLock>(std::move(lock));
  // Flushes under the lock already held, so no other writer gets in between. If it fails, held
  // goes out of scope and the lock is released with it.
  if (flush_first) STORE_CHECK(file_->flush(*held));
  sqlite::Connection& connection = held->connection();
  return ConnectionLease(connection, [held]() mutable { held.reset(); });
}

std::uint64_t CrawlFileAccess::page_count() const {
  return file_->page_count();
}

std::optional<ContentVersion> CrawlFileAccess::content_version() const {
  return file_->content_version();
}

bool CrawlFileAccess::has_sort_index(std::string_view column) const {
  return file_->sort_indexes().count(std::string(column)) != 0;
}

StoreResult<void> CrawlFileAccess::ensure_sort_index(std::string_view column) {
  STORE_TRY(lock, file_->lock_writer());
  return file_->ensure_sort_index(lock.connection(), column);
}

}  // namespace quarnel::store
