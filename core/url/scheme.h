// Scheme kinds: the URL Standard's special schemes get hierarchical parsing,
// a host that is a domain or an IP address, and (but file) a default port.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarnel::core {

enum class SchemeType : uint8_t { kNotSpecial, kHttp, kHttps, kWs, kWss, kFtp, kFile };

// `scheme` must already be ASCII lower-case.
inline SchemeType scheme_type(std::string_view scheme) {
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return SchemeType::kWs;
      break;
    case 3:
      if (scheme == "wss") return SchemeType::kWss;
      if (scheme == "ftp") return SchemeType::kFtp;
      break;
    case 4:
      if (scheme == "http") return SchemeType::kHttp;
      if (scheme == "file") return SchemeType::kFile;
      break;
    case 5:
      if (scheme == "https") return SchemeType::kHttps;
      break;
  }
  return SchemeType::kNotSpecial;
}

inline bool is_special(SchemeType type) {
  return type != SchemeType::kNotSpecial;
}

// -1 when the scheme has no default port.
inline int default_port(SchemeType type) {
  switch (type) {
    case SchemeType::kHttp:
      return 80;
    case SchemeType::kHttps:
      return 443;
    case SchemeType::kWs:
      return 80;
    case SchemeType::kWss:
      return 443;
    case SchemeType::kFtp:
      return 21;
    default:
      return -1;
  }
}

}  // namespace quarnel::core
