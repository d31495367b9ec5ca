// A file system path in JSON: its text as a string.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/json/codec.h"

namespace quarnel::core::json {

// Carries a file system path by way of StringCodec: both readers fill a local string and assign it
// to the path only on success, so a failed read leaves the target unchanged, and writing passes on
// the native string.
struct PathCodec {
  using value_type = std::filesystem::path;
  static constexpr std::string_view expecting = "a path string";
  static bool read(TextReader& in, std::filesystem::path& out) {
    std::string text;
    if (!StringCodec::read(in, text)) return false;
    out = text;
    return true;
  }
  static bool read(ValueReader& in, const Value& v, std::filesystem::path& out) {
    std::string text;
    if (!StringCodec::read(in, v, text)) return false;
    out = text;
    return true;
  }
  static void write(Writer& out, const std::filesystem::path& p) { out.string(p.native()); }
};

}  // namespace quarnel::core::json
