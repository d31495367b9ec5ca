// Bytes from the operating system's cryptographically secure random source,
// for tokens and the names of temporary files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel::core {

// Blocks until the kernel's pool is ready; never returns fewer bytes.
std::string os_random_bytes(std::size_t count);

// Each byte as two lower-case hexadecimal digits, in order.
std::string lower_hex(std::string_view bytes);

// A version-4 UUID as 32 lower-case hexadecimal digits, without hyphens.
std::string random_uuid_hex();
// The same in its 36-character form: 8-4-4-4-12 digits joined by hyphens.
std::string random_uuid();

}  // namespace quarnel::core
