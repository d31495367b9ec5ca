// The most of a file that is read whole for its contents (a list of URLs
// for a crawl or a download, an import): what lies past it would be held
// in memory at once.
#pragma once

#include <cstdint>

namespace quarnel::core::fs {

inline constexpr std::uint64_t kMaxReadFileBytes = 268435456;  // 256 MiB

// A size in whole MB (MiB), rounded up: a file one byte past a cap in
// whole MB never reads as that cap.
constexpr std::uint64_t megabytes_up(std::uint64_t bytes) { return bytes / 1048576 + (bytes % 1048576 != 0); }

}  // namespace quarnel::core::fs
