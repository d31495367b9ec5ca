// Public suffixes ("com", "co.uk", "github.io") and registrable domains
// ("example.co.uk") of hosts, by the Public Suffix List's rules: the longest
// matching rule wins, "*" rules match any one label, "!" rules make an
// exception, and a last label no rule names is a suffix by itself.
//
// The data is Debian's publicsuffix package as libpsl loads it (the newer of
// its built-in copy and /usr/share/publicsuffix), loaded once; every function
// here is safe to call from any thread.
//
// By default the list's private section (blogspot.com, github.io, ...) counts,
// as in browsers' cookie and site rules, so "a.github.io" and "b.github.io"
// are different sites. SuffixRules::kIcannOnly counts only the ICANN section,
// as the DNS sees the delegations.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarnel::core {

enum class SuffixRules { kIcannAndPrivate, kIcannOnly };

// Length of `host`'s public suffix, counting a trailing dot as part of it;
// 0 for an empty host and for IP addresses. `host` is a URL host: ASCII,
// lower-case, Punycode for non-ASCII labels.
size_t public_suffix_length(std::string_view host,
                            SuffixRules rules = SuffixRules::kIcannAndPrivate);

// The public suffix and one more label ("www.example.co.uk" ->
// "example.co.uk"), as a view into `host`; "" when `host` is itself a public
// suffix or is not a domain.
std::string_view registrable_domain(std::string_view host,
                                    SuffixRules rules = SuffixRules::kIcannAndPrivate);

}  // namespace quarnel::core
