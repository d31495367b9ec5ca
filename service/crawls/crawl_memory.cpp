/*
 * Both entry points differ only in how they word the occasion; one shared helper measures resident
 * memory, has the allocator release its free pages, measures again and logs both figures.
 */
#include "service/crawls/crawl_memory.h"

#include <string>

#include "core/log.h"
#include "core/memory/free_memory.h"

namespace quarnel::service {

namespace {

void release_and_log(std::string_view occasion) {
  // The two readings must stand on either side of the release, or the logged difference no longer
  // shows its effect.
  const std::uint64_t before = core::resident_memory_bytes();
  const core::MemoryReleaser releaser = core::release_free_memory();
  const std::uint64_t after = core::resident_memory_bytes();
  constexpr double kMiB = 1024.0 * 1024.0;
  core::module_log("quarnel::service")
      ->info("{}: resident memory {:.0f} MiB, {:.0f} MiB after the {} release", occasion,
             static_cast<double>(before) / kMiB, static_cast<double>(after) / kMiB, core::releaser_name(releaser));
}

}  // namespace

void release_memory_of(std::string_view crawl_id) { release_and_log("crawl " + std::string(crawl_id) + " ended"); }

void release_memory_after(std::string_view what) { release_and_log(what); }

}  // namespace quarnel::service
