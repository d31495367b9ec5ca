#include "core/url/public_suffix.h"

#include <libpsl.h>

#include <string>

#include "core/url/ip_address.h"

namespace quarnel::core {
namespace {

const psl_ctx_t* suffix_list() {
  static const psl_ctx_t* const psl = [] {
    const psl_ctx_t* loaded = psl_latest(nullptr);
    if (!loaded) loaded = psl_builtin();
    if (!loaded) loaded = psl_load_file("/usr/share/publicsuffix/public_suffix_list.dat");
    return loaded;
  }();
  return psl;
}

bool is_ip_address(std::string_view host) {
  return (!host.empty() && host.front() == '[') || ends_in_a_number(host);
}

// Offset in `name` (no trailing dot) where its public suffix starts.
size_t suffix_start(const std::string& name, SuffixRules rules) {
  const psl_ctx_t* psl = suffix_list();
  int type = rules == SuffixRules::kIcannOnly ? PSL_TYPE_ICANN : PSL_TYPE_ANY;
  // Labels from the left: the first suffix the list calls public is the longest.
  for (size_t start = 0; start < name.size();) {
    if (psl && psl_is_public_suffix2(psl, name.c_str() + start, type)) return start;
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // No rule, or no data: the last label.
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? 0 : dot + 1;
}

}  // namespace

size_t public_suffix_length(std::string_view host, SuffixRules rules) {
  if (host.empty() || is_ip_address(host)) return 0;
  bool trailing_dot = host.back() == '.';
  std::string name(host.substr(0, host.size() - trailing_dot));
  if (name.empty() || name.back() == '.') return 0;
  return name.size() - suffix_start(name, rules) + trailing_dot;
}

std::string_view registrable_domain(std::string_view host, SuffixRules rules) {
  size_t suffix = public_suffix_length(host, rules);
  if (suffix == 0 || suffix >= host.size()) return {};
  size_t before = host.size() - suffix;  // host[before - 1] is the dot before the suffix
  if (before < 2 || host[before - 1] != '.') return {};
  size_t dot = host.rfind('.', before - 2);
  size_t start = dot == std::string_view::npos ? 0 : dot + 1;
  if (start == before - 1) return {};  // empty label before the suffix
  return host.substr(start);
}

}  // namespace quarnel::core
