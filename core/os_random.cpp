/*
 * Draws random bytes from the kernel and spells them as hex or as UUIDs. Each UUID function builds
 * on the one above it: sixteen bytes get their fixed bits, become hex, then gain hyphens.
 */
#include "core/os_random.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace quarnel::core {

std::string os_random_bytes(std::size_t count) {
  std::string out(count, '\0');
  std::size_t filled = 0;
  // getrandom may give fewer bytes than asked, so each pass requests only the rest; a count of 0
  // makes no call.
  while (filled < count) {
    const ssize_t n = getrandom(out.data() + filled, count - filled, 0);
    if (n < 0) {
      // A signal interrupted the call before it gave any bytes; nothing was filled, so the same
      // request is repeated.
      if (errno == EINTR) continue;
      // Without a random source no token or temporary name is safe to make.
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(n);
  }
  return out;
}

std::string lower_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, so that a byte from 0x80 up shifts to an index of 8 to 15 and not to a negative one.
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string random_uuid_hex() {
  std::string bytes = os_random_bytes(16);
  // Sets the version digit to 4 and, in byte 8, the top two bits to 10: 0xff becomes 0x4f here and
  // 0xbf there.
  bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0f) | 0x40);
  bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3f) | 0x80);
  return lower_hex(bytes);
}

std::string random_uuid() {
  std::string hex = random_uuid_hex();
  // Ascending order matters, as each position counts the hyphens already put in: 13 is eight
  // digits, one hyphen and four digits.
  for (std::size_t at : {8u, 13u, 18u, 23u}) hex.insert(at, 1, '-');
  return hex;
}

}  // namespace quarnel::core
