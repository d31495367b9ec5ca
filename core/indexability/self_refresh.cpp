/*
 * Compares URLs as plain text up to the first '#', so the target must already be resolved to an
 * absolute URL.
 */
#include "core/indexability/self_refresh.h"

namespace quarnel::core {

bool is_self_refresh(std::string_view target, std::string_view page_url, std::string_view final_url) {
  auto before_fragment = [](std::string_view url) { return url.substr(0, url.find('#')); };
  const std::string_view t = before_fragment(target);
  return t == before_fragment(page_url) || (!final_url.empty() && t == before_fragment(final_url));
}

}  // namespace quarnel::core
