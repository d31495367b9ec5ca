/*
 * Works on a copy of the limits, so a refused raise still reports the old soft limit; 0 means the
 * limits could not be read.
 */
#include "core/fs/open_file_limit.h"

#include <sys/resource.h>

namespace quarnel::core::fs {

std::uint64_t raise_open_file_limit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace quarnel::core::fs
