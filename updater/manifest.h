// The update manifest ("/latest.json" on the feed): the release's version
// text, its notes and one installer per operating system. It is read only
// after its signature verified, from the bytes that were signed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quarnel::updater {

struct Asset {
  std::string url;
  std::string sha256;  // hexadecimal, either case
  std::uint64_t size = 0;  // 0: unknown
  friend bool operator==(const Asset&, const Asset&) = default;
};

struct Platforms {
  std::optional<Asset> macos;
  std::optional<Asset> windows;
  std::optional<Asset> linux;
  friend bool operator==(const Platforms&, const Platforms&) = default;
};

struct Manifest {
  std::string version;
  std::string notes;
  Platforms platforms;
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// Absent "version" and "notes" read as empty, an absent or null platform as
// none, an absent "size" as 0; a missing "url" or "sha256", a value of
// another type, a repeated key or trailing text make it unreadable (the
// reason is for logs only).
core::Result<Manifest, std::string> read_manifest(std::string_view bytes);

}  // namespace quarnel::updater
