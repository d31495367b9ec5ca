/*
 * Keeps a process-wide override of the link read limit in an atomic, where 0 means none is set,
 * and words the message for a document read only in part.
 */
#include "mirror/link_read_limit.h"

#include <atomic>

namespace quarnel::mirror {
namespace {

std::atomic<std::uint64_t> g_limit{0};

}  // namespace

std::uint64_t link_read_limit() {
  const std::uint64_t set = g_limit.load(std::memory_order_relaxed);
  return set == 0 ? kMaxLinkReadBytes : set;
}

void set_link_read_limit_for_testing(std::uint64_t bytes) { g_limit.store(bytes, std::memory_order_relaxed); }

std::string links_cut_message(std::uint64_t limit, std::uint64_t size) {
  return "links read from the first " + std::to_string(limit) + " bytes of " + std::to_string(size) + " only";
}

}  // namespace quarnel::mirror
