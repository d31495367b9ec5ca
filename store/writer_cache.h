// The page cache of a crawl file's writer connection. During a run it holds
// the pages the run wrote last, up to its cache size (64 MiB); once the run
// has ended nothing reads them again soon, and an open crawl kept on screen
// would hold them for as long as it stays open.
#pragma once

#include <cstdint>

namespace quarnel::store {

class CrawlFile;

// Hands the writer's page cache back to the allocator; takes the writer lock
// for that moment. Nothing for a closed or read-only file.
void release_writer_cache(CrawlFile& file);
// The bytes the writer's page cache holds now; 0 for a closed or read-only file.
std::uint64_t writer_cache_bytes(CrawlFile& file);

}  // namespace quarnel::store
