#include "mirror/options_redact.h"

#include "core/config/redact.h"
#include "core/text/unicode.h"

namespace quarnel::mirror {

std::string mask_header_line(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::string(line);
  const std::string_view name = core::text::trim_white_space(line.substr(0, colon));
  const std::string_view value = line.substr(colon + 1);
  std::string out(line.substr(0, colon + 1));
  // The line keeps its own spacing where nothing is hidden.
  if (core::is_plain_header(name)) return out + core::mask_url_passwords(value);
  if (core::text::trim_white_space(value).empty()) return std::string(line);
  out += ' ';
  out += core::kSecretMask;
  return out;
}

MirrorOptions redact_mirror_options(const MirrorOptions& options) {
  MirrorOptions out = options;
  for (std::string& url : out.urls) url = core::mask_url_password(url);
  for (std::string& header : out.headers) header = mask_header_line(header);
  if (out.http_password && !out.http_password->empty())
    out.http_password = std::string(core::kSecretMask);
  if (out.proxy) *out.proxy = core::mask_url_password(*out.proxy);
  if (out.referer) *out.referer = core::mask_url_password(*out.referer);
  return out;
}

}  // namespace quarnel::mirror
