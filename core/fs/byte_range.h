// A record lock's byte range for fcntl: the locks that name their holder by
// the offset they take (a folder's and a crawl file's) build theirs here.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

namespace quarnel::core::fs {

inline struct flock byte_range(short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return lock;
}

}  // namespace quarnel::core::fs
