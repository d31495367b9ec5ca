// Test-only helpers: locating conformance data beside the checkout, reading
// files, and reading JSON the way JavaScript would.
#pragma once

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace quarnel::core::testing {

inline std::filesystem::path testdata_dir() {
  return QUARNEL_TESTDATA_DIR;
}
#ifdef QUARNEL_SOURCE_DIR
inline std::filesystem::path source_dir() {
  return QUARNEL_SOURCE_DIR;
}
#endif

inline std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// JSON text with every lone UTF-16 surrogate escape replaced by \uFFFD, as
// JavaScript's conversion to a scalar-value string does; Boost.JSON rejects
// lone surrogates outright.
inline std::string replace_lone_surrogate_escapes(const std::string& json) {
  auto hex4 = [&](size_t i) -> int {
    if (i + 6 > json.size() || json[i] != '\\' || json[i + 1] != 'u') return -1;
    int v = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
      char c = json[k];
      int d = c >= '0' && c <= '9'                     ? c - '0'
              : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                       : -1;
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
  };
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size();) {
    if (json[i] != '\\') {
      out.push_back(json[i++]);
      continue;
    }
    int unit = hex4(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      int low = hex4(i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.append(json, i, 12);
        i += 12;
      } else {
        out.append("\\uFFFD");
        i += 6;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out.append("\\uFFFD");
      i += 6;
    } else {
      out.append(json, i, 2);  // any escape: keep its two first characters together
      i += 2;
    }
  }
  return out;
}

inline std::optional<boost::json::value> read_json(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text) return std::nullopt;
  boost::system::error_code ec;
  auto value = boost::json::parse(replace_lone_surrogate_escapes(*text), ec);
  if (ec) return std::nullopt;
  return value;
}

inline std::string str(const boost::json::value& v) {
  return v.is_string() ? std::string(v.as_string()) : std::string();
}

}  // namespace quarnel::core::testing
