#include "service/crawls/crawl_memory.h"

#include "core/log.h"
#include "core/memory/free_memory.h"

namespace quarnel::service {

void release_memory_of(std::string_view crawl_id) {
  const std::uint64_t before = core::resident_memory_bytes();
  const core::MemoryReleaser releaser = core::release_free_memory();
  const std::uint64_t after = core::resident_memory_bytes();
  constexpr double kMiB = 1024.0 * 1024.0;
  core::module_log("quarnel::service")
      ->info("crawl {} ended: resident memory {:.0f} MiB, {:.0f} MiB after the {} release", crawl_id,
             static_cast<double>(before) / kMiB, static_cast<double>(after) / kMiB, core::releaser_name(releaser));
}

}  // namespace quarnel::service
