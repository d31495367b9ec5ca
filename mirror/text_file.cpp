/*
 * Gathers a file in blocks of up to 64 KiB until read returns 0, then accepts or refuses the text
 * as a whole.
 */
#include "mirror/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/encoding/utf8.h"
#include "core/fs/unique_fd.h"

namespace quarnel::mirror {

core::Result<std::string, std::string> read_text_file(const std::filesystem::path& path) {
  core::fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return core::fail(std::string(std::strerror(errno)));
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A signal cut the read short before any data came; trying again loses nothing.
      if (errno == EINTR) continue;
      return core::fail(std::string(std::strerror(errno)));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  // Checked after the loop because a multi-byte character may be split between two blocks.
  if (!core::is_valid_utf8(text))
    return core::fail(std::string("stream did not contain valid UTF-8"));
  return text;
}

}  // namespace quarnel::mirror
